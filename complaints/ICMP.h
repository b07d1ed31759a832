#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/EventLoop.h"
#include "platform/HostLookup.h"
#include "platform/Launcher.h"

namespace tarnwell {

// The status codes of an echo, numbered as the system's ICMP library numbers them; the echo
// keeps one as its error code.
enum : int {
  icmpDestNetUnreachable = 11002,
  icmpDestHostUnreachable = 11003,
  icmpDestProtocolUnreachable = 11004,
  icmpDestPortUnreachable = 11005,
  icmpTimedOut = 11010,
  icmpTtlExpired = 11013,
  icmpBadDestination = 11018,
  icmpGeneralFailure = 11050,
};

class TICMPException : public TError {
 public:
  using TError::TError;
};

// How the echo goes out: an unprivileged ICMP datagram socket, which the kernel allows to the
// groups of net.ipv4.ping_group_range, or the system's ping program. Automatic takes the socket
// where it is allowed.
enum class TEchoMethod { Automatic, Socket, Program };

// The header of the last echo reply, as the system's echo-reply structure holds it.
struct TEchoReply {
  // The dotted address that answered.
  std::string Address;
  int Status = 0;
  // Whole milliseconds.
  uint32_t RoundTripTime = 0;
  uint16_t DataSize = 0;
  uint8_t TTL = 0;
};

// An echo reply to our `sequence` from an ICMP datagram socket, which gives the ICMP message
// without the IP header; nothing for any other packet.
[[nodiscard]] std::optional<TEchoReply> ParseEchoPacket(std::string_view packet, uint16_t sequence);
// What the ping program's output and exit status say of its one echo: the reply's header, or
// the status of the failure (icmpTimedOut when it got no answer).
[[nodiscard]] TEchoReply ParsePingOutput(std::string_view output, int exitStatus);

// Sends ICMP echo requests, one at a time, without ever waiting: the answer comes from the loop.
class TICMP {
 public:
  // Raises TICMPException "Unable to get ICMP handle." when `method` cannot be had (Automatic:
  // neither can).
  explicit TICMP(TEchoMethod method = TEchoMethod::Automatic,
                 TEventLoop& loop = TEventLoop::Current());
  ~TICMP();
  TICMP(const TICMP&) = delete;
  TICMP& operator=(const TICMP&) = delete;

  // A different name clears the resolved flag.
  void SetTarget(const std::string& name);
  [[nodiscard]] const std::string& Target() const { return target_; }
  [[nodiscard]] const std::string& HostName() const { return hostName_; }
  [[nodiscard]] const std::string& AddressText() const { return address_; }
  [[nodiscard]] bool Resolved() const { return resolved_; }
  // The method the echoes use.
  [[nodiscard]] TEchoMethod Method() const { return method_; }

  // Sends one echo to the target, resolving it first when it is a name (IPv4 only). The answer
  // comes through OnEchoReply with the count of replies (0 or 1), never before Echo returns;
  // ErrorCode is then 0 or the status of the failure and Reply holds the reply's header. An
  // echo started while one runs ends the running one, whose OnEchoReply never comes.
  void Echo();
  // Ends the running echo; its OnEchoReply never comes.
  void Cancel();
  [[nodiscard]] bool Busy() const { return busy_; }
  [[nodiscard]] int ErrorCode() const { return error_; }
  [[nodiscard]] const TEchoReply& Reply() const { return reply_; }

  // Milliseconds to wait for the reply.
  uint32_t Timeout = 5000;
  // Bytes of data in the request (all blanks).
  int Size = 56;
  int TTL = 64;

  std::function<void(const std::string& text)> OnDisplay;
  std::function<void()> OnEchoRequest;
  std::function<void(int count)> OnEchoReply;

  // The ping program of the Program method: "ping" from the PATH or the system's folders,
  // unless a test names another ("" restores that).
  static void SetPingProgram(std::string path);

 private:
  void Resolve();
  void Send();
  void SendPacket();
  void SendByProgram();
  void OnSocket(unsigned events);
  void OnProgramEnded(int status, const std::string& output);
  // Ends the running echo with `count` replies, from the loop.
  void Finish(int count);

  TEventLoop& loop_;
  TEchoMethod method_;
  // The datagram socket of the Socket method; -1 for none.
  int handle_ = -1;
  std::string pingProgram_;
  std::unique_ptr<TFdWatch> watch_;
  THostLookup lookup_;
  TProgramRun program_;
  TTimer timeout_;
  std::string target_;
  std::string hostName_;
  std::string address_;
  bool resolved_ = false;
  bool busy_ = false;
  uint16_t sequence_ = 0;
  int64_t sentAt_ = 0;
  int error_ = 0;
  TEchoReply reply_;
  // Told when this object ends, so that an ending posted to the loop is dropped with it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnwell
