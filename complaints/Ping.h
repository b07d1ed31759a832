#pragma once

#include <functional>
#include <string>

#include "complaints/ICMP.h"
#include "platform/EventLoop.h"
#include "platform/HostLookup.h"

namespace tarnwell {

// Looks a host name up without waiting and sends it an ICMP echo through its TICMP.
class TPing {
 public:
  // Raises TICMPException when the echo cannot be had (see TICMP).
  explicit TPing(TEchoMethod method = TEchoMethod::Automatic,
                 TEventLoop& loop = TEventLoop::Current());
  // Ends a pending lookup without telling OnResolved: its owner is going too.
  ~TPing();
  TPing(const TPing&) = delete;
  TPing& operator=(const TPing&) = delete;

  // The name the echo goes to.
  void SetAddress(const std::string& name) { address_ = name; }
  [[nodiscard]] const std::string& Address() const { return address_; }
  void SetSize(int size) { icmp_.Size = size; }
  [[nodiscard]] int Size() const { return icmp_.Size; }
  void SetTimeout(uint32_t ms) { icmp_.Timeout = ms; }
  [[nodiscard]] uint32_t Timeout() const { return icmp_.Timeout; }
  void SetTTL(int ttl) { icmp_.TTL = ttl; }
  [[nodiscard]] int TTL() const { return icmp_.TTL; }

  // Looks `name` up, ending a pending lookup. A dotted IPv4 address needs none: OnResolved (0)
  // comes before this returns; otherwise it comes from the loop.
  void StartLookup(const std::string& name);
  // Ends a pending lookup, telling OnResolved (wsaInterrupted).
  void Cancel();
  [[nodiscard]] bool Pending() const { return lookup_.Running(); }
  // The dotted IPv4 address found by the last lookup; empty while there is none.
  [[nodiscard]] const std::string& AddressText() const { return addressText_; }

  // Sends one echo to the address found by the lookup, or to `Address` without one (see
  // TICMP::Echo); OnEchoReply tells the count of replies.
  void Echo();
  [[nodiscard]] int ErrorCode() const { return icmp_.ErrorCode(); }
  [[nodiscard]] const TEchoReply& Reply() const { return icmp_.Reply(); }
  [[nodiscard]] TEchoMethod Method() const { return icmp_.Method(); }

  // The code is 0 or the Windows Sockets code of the failure.
  std::function<void(int code)> OnResolved;
  std::function<void(const std::string& text)> OnDisplay;
  std::function<void()> OnEchoRequest;
  std::function<void(int count)> OnEchoReply;

 private:
  TICMP icmp_;
  THostLookup lookup_;
  std::string address_;
  std::string addressText_;
};

}  // namespace tarnwell
