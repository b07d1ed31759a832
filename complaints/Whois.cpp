/*
 * Runs whois queries over a TLineClient connection and reads the servers answers name. Query
 * resets its state, connects and sends while waiting in the loop, and HandleRead gathers bytes
 * until the server closes; ErrorText turns the kept code into text. WhoisReferral hands each
 * referral value to ParseWhoisServer.
 */
#include "complaints/Whois.h"

#include "message/QStrings.h"
#include "platform/EventLoop.h"

namespace tarnwell {

const char* const kWhoisServerRule =
    "takes a host name or IPv4 address, followed by \":\" and a port from 1 to 65535 when the "
    "port is not 43.";

namespace {

// The server closed the connection before it sent anything.
constexpr int32_t kNoAnswer = -10;

bool IsHostLabel(std::string_view label) {
  // A DNS label: 1 to 63 letters, digits or hyphens, with no hyphen at either end.
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
    return false;
  return NonEmptyAllInSet(label, kAlphanumerics | TCharSet{"-"});
}

bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (IsIPv4(host)) return true;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    // With no dot left, dot - start spans the rest; an empty label from "a..b", a leading dot or a
    // trailing dot fails.
    if (!IsHostLabel(host.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// The value of a "name: value" line whose name is `name` (letter case ignored), or nothing.
std::optional<std::string> ValueOf(std::string_view line, std::string_view name) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || !SameText(Trim(line.substr(0, colon)), name))
    return std::nullopt;
  return Trim(line.substr(colon + 1));
}

}  // namespace

TWhois::TWhois() : TLineClient("WHOIS") { SetTimeout(30); }

TWhois::~TWhois() { CloseSilently(); }

std::string TWhois::Query(std::string_view host, int port, std::string_view query) {
  AddLog("WHOIS: Asking " + std::string(host) + ":" + std::to_string(port) + " about " +
         std::string(query));
  // One TWhois can run several queries, so each starts with no error, not aborted and an empty
  // answer.
  errorCode_ = 0;
  aborted_ = false;
  host_ = std::string(host);
  answer_.clear();
  InstallHandlers();
  PrepareConnection(port, false, {});
  ResolveHost(host);
  RaisePendingError();
  OpenConnection();
  timer_.SetEnabled(true);
  // The timer runs only during a wait, so no timeout counts between the waits.
  WaitUntil([this] { return errorCode_ != 0 || connection_.Connected(); });
  timer_.SetEnabled(false);
  RaisePendingError();

  connection_.SendText(std::string(query) + "\r\n");
  timer_.SetEnabled(true);
  WaitUntil([this] {
    return errorCode_ != 0 || !connection_.Connected() || answer_.size() >= kMaxAnswer;
  });
  timer_.SetEnabled(false);
  // A close with nothing received becomes kNoAnswer, so an empty answer is raised as an error
  // rather than returned.
  if (errorCode_ == 0 && answer_.empty()) errorCode_ = kNoAnswer;
  RaisePendingError();
  CloseSilently();
  // The last read can overshoot the cap, so the answer is cut to exactly kMaxAnswer bytes.
  if (answer_.size() > kMaxAnswer) answer_.resize(kMaxAnswer);
  AddLog("WHOIS: Answer of " + std::to_string(answer_.size()) + " bytes");
  return std::move(answer_);
}

void TWhois::HandleRead(TLineConnection& connection) {
  answer_ += connection.ReceiveText();
  // A server that keeps sending is still there: the timeout waits for it to fall silent.
  if (timer_.Enabled()) {
    timer_.SetEnabled(false);
    timer_.SetEnabled(true);
  }
}

std::string TWhois::ErrorText() {
  const int32_t code = errorCode_;
  // Reading the text clears the code, so a later call does not report the same error again.
  errorCode_ = 0;
  if (code == kNoAnswer) return "The whois server " + host_ + " closed the connection unanswered.";
  return CommonErrorText(code);
}

std::optional<THostPort> WhoisReferral(std::string_view answer) {
  for (const std::string& raw : SplitTextLines(answer)) {
    const std::string line = Trim(raw);
    std::optional<std::string> value = ValueOf(line, "refer");
    if (!value) value = ValueOf(line, "whois");
    if (!value) value = ValueOf(line, "Whois Server");
    if (!value) value = ValueOf(line, "Registrar WHOIS Server");
    if (!value) {
      value = ValueOf(line, "ReferralServer");
      // Other schemes (rwhois://) speak other protocols.
      if (value && !(value->size() > 8 && SameText(value->substr(0, 8), "whois://"))) value.reset();
    }
    if (!value) continue;
    std::string text = *value;
    if (text.size() > 8 && SameText(text.substr(0, 8), "whois://")) text.erase(0, 8);
    while (!text.empty() && text.back() == '/') text.pop_back();
    THostPort server;
    // A value that does not parse does not end the search; later lines are still tried.
    if (ParseWhoisServer(text, server)) return server;
  }
  return std::nullopt;
}

bool ParseWhoisServer(std::string_view text, THostPort& server) {
  const std::string trimmed = Trim(text);
  const size_t colon = trimmed.find(':');
  // Without a colon, substr(0, npos) takes the whole text and the port stays 43.
  THostPort parsed{trimmed.substr(0, colon), kWhoisPort};
  if (colon != std::string::npos) {
    const std::string port = trimmed.substr(colon + 1);
    int64_t number = 0;
    // Only the first colon splits: "host:4343" gives 4343, while "host:", "host:0", "host:+43",
    // "host:123456" and "h:1:2" fail.
    if (!NonEmptyAllInSet(port, kDigits) || port.size() > 5 || !ToInteger(port, number) ||
        number < 1 || number > 65535)
      return false;
    parsed.port = static_cast<int>(number);
  }
  if (!IsHostName(parsed.host)) return false;
  server = std::move(parsed);
  return true;
}

}  // namespace tarnwell
