/*
 * Wraps a TICMP with a host lookup: StartLookup fills the dotted address, at once or from the
 * loop, Echo aims the TICMP at it, and the TICMP's callbacks pass on to this object's own.
 */
#include "complaints/Ping.h"

#include <vector>

#include "message/SvcString.h"
#include "platform/SocketErrors.h"

namespace tarnwell {

TPing::TPing(TEchoMethod method, TEventLoop& loop) : icmp_(method, loop), lookup_(loop) {
  icmp_.OnDisplay = [this](const std::string& text) {
    if (OnDisplay) OnDisplay(text);
  };
  icmp_.OnEchoRequest = [this] {
    if (OnEchoRequest) OnEchoRequest();
  };
  icmp_.OnEchoReply = [this](int count) {
    if (OnEchoReply) OnEchoReply(count);
  };
}

TPing::~TPing() { lookup_.Cancel(); }

void TPing::StartLookup(const std::string& name) {
  addressText_.clear();
  // Only text that already is an IPv4 address gives a non-empty dotted form, so no lookup starts
  // for it.
  const std::string dotted = NormalisedIPv4(name);
  if (!dotted.empty()) {
    lookup_.Cancel();
    addressText_ = dotted;
    if (OnResolved) OnResolved(0);
    return;
  }
  lookup_.Start(name, [this](int code, std::vector<sockaddr_storage> addresses) {
    // The echo is IPv4, so the first IPv4 address is the one.
    if (code == 0) addressText_ = FirstIPv4(addresses);
    // A lookup that succeeded but gave no IPv4 address is reported as wsaNoData.
    if (code == 0 && addressText_.empty()) code = wsaNoData;
    if (OnResolved) OnResolved(code);
  });
}

void TPing::Cancel() {
  if (!lookup_.Running()) return;
  lookup_.Cancel();
  if (OnResolved) OnResolved(wsaInterrupted);
}

void TPing::Echo() {
  icmp_.SetTarget(addressText_.empty() ? address_ : addressText_);
  icmp_.Echo();
}

}  // namespace tarnwell
