#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "message/SvcString.h"
#include "transport/LineClient.h"

namespace tarnwell {

inline constexpr int kWhoisPort = 43;

// A whois client (RFC 3912): one query per connection, the answer is everything the server sends
// until it closes. It waits in the event loop as the mail clients do, so the windows stay alive
// and `Abort` ends the wait.
class TWhois : public TLineClient {
 public:
  // Answers longer than this are cut here; no whois answer comes near it.
  static constexpr size_t kMaxAnswer = 256 * 1024;

  TWhois();
  ~TWhois() override;

  // Connects to `host` on `port`, sends `query` and CR LF and returns the answer. Raises an
  // EServerError naming the server when it cannot be reached, times out (the timeout counts
  // from the last bytes that came), was aborted, or closes without answering.
  [[nodiscard]] std::string Query(std::string_view host, int port, std::string_view query);
  [[nodiscard]] std::string ErrorText() override;

 private:
  void HandleRead(TLineConnection& connection) override;

  std::string host_;
  std::string answer_;
};

// The whois server an answer refers the query to: a "refer:" line, a "ReferralServer:" with a
// "whois://" address, or a "Whois Server:" line (also "Registrar WHOIS Server:"), "host" or
// "host:port". None when it names no usable server.
[[nodiscard]] std::optional<THostPort> WhoisReferral(std::string_view answer);

// How a whois server is named, as a refusal says it.
extern const char* const kWhoisServerRule;
// A whois server as the setting names it: a host name or IPv4 address, optionally ":" and a
// port from 1 to 65535 (43 without one). False when the text is none of that.
[[nodiscard]] bool ParseWhoisServer(std::string_view text, THostPort& server);

}  // namespace tarnwell
