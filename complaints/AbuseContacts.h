#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "complaints/Whois.h"

namespace tarnwell {

// What the complaint dialog says when the abuse-contact service knows no address.
extern const char* const kNoAddressesFound;

// "abuse", "postmaster" and "webmaster", in that order; role names compare exactly.
[[nodiscard]] const std::vector<std::string>& RoleNames();
[[nodiscard]] bool IsRoleName(std::string_view text);

// The addresses an answer of the abuse-contact service names, lower-cased, sorted, each once.
// Each line counts by its first word when that is an e-mail address, and by the first word of
// its value when it is a "name: value" line whose name speaks of abuse ("abuse-mailbox:",
// "OrgAbuseEmail:"). Comments and anything else that is no address are passed over.
[[nodiscard]] std::vector<std::string> AbuseContactEntries(std::string_view answer);

// Makes `candidates` the roles of `domain` with the entries that are not role addresses of
// that domain in front of them (each inserted at the top, in the entries' order). The first
// role address of the domain among the entries chooses its role; the result is that role's
// position in the candidates, or 0 when none was chosen.
int MergeAbuseContacts(std::string_view domain, const std::vector<std::string>& entries,
                       std::vector<std::string>& candidates);

// "<service> reports this complaint address:" (or "these ... addresses:"), two line breaks and
// each entry followed by a line break; lines break at "\r".
[[nodiscard]] std::string AbuseContactsReport(std::string_view service,
                                              const std::vector<std::string>& entries);
// "Unable to contact <service>."
[[nodiscard]] std::string UnableToContact(std::string_view service);

// The abuse-contact service of the setting WhoisServer, or the default service when the setting
// names none; its name in the messages is its host.
[[nodiscard]] THostPort AbuseContactServer();

// Asks the abuse-contact service which addresses take complaints about a domain, following a
// referral in its answer one step.
class TAbuseContactLookup {
 public:
  explicit TAbuseContactLookup(THostPort server = AbuseContactServer());

  // The entries of the answers about `domain`; none after Stop. Raises TError with
  // UnableToContact when the service cannot be asked. A referred server that fails leaves the
  // service's own answer.
  [[nodiscard]] std::vector<std::string> Ask(std::string_view domain);
  // Ends a question in progress; its Ask returns no entries.
  void Stop();

  [[nodiscard]] const std::string& ServiceName() const { return server_.host; }
  [[nodiscard]] bool Stopped() const { return stopped_; }

 private:
  THostPort server_;
  TWhois whois_;
  bool stopped_ = false;
};

}  // namespace tarnwell
