/*
 * Sends one ICMP echo request to a named or dotted IPv4 target and reports the reply through
 * OnEchoReply. It uses an unprivileged ICMP datagram socket when one can be opened, and otherwise
 * runs a ping program and parses its text output. Echo cancels any earlier echo, resolves the
 * target once per SetTarget, and then sends. The reply can come from OnSocket, OnProgramEnded or
 * the timeout timer, and each path ends in Finish. Finish posts the ending to the event loop,
 * guarded by the alive_ generation flag, so that Cancel or destruction silences endings from older
 * echoes.
 */
#include "complaints/ICMP.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "message/SvcString.h"
#include "platform/Clock.h"
#include "platform/SocketErrors.h"

namespace tarnwell {

namespace {

// ICMP message types (RFC 792).
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestinationUnreachable = 3;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr size_t kHeaderSize = 8;
// The most data one IPv4 datagram carries after the IP and ICMP headers.
constexpr int kMaxData = 65507;

// Set through SetPingProgram; it is shared by every TICMP because it is a function-local static.
std::string& PingProgramOverride() {
  static std::string path;
  return path;
}

// "ping" on the PATH or in the system's folders; empty when there is none.
std::string FindPingProgram() {
  const std::string& given = PingProgramOverride();
  // A given path is used alone; if it is not executable, the search fails instead of falling back
  // to PATH.
  if (!given.empty()) return ::access(given.c_str(), X_OK) == 0 ? given : std::string();
  std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
  folders += ":/usr/bin:/bin:/usr/sbin:/sbin";
  size_t start = 0;
  // The fixed system folders are appended after PATH. Empty components such as "::" are skipped.
  // The loop runs until start passes one beyond the last character.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (end > start) {
      const std::string path = folders.substr(start, end - start) + "/ping";
      if (::access(path.c_str(), X_OK) == 0) return path;
    }
    start = end + 1;
  }
  return {};
}

// The status of an ICMP error message about our request.
int StatusOfIcmpError(uint8_t type, uint8_t code) {
  if (type == kTimeExceeded) return icmpTtlExpired;
  if (type != kDestinationUnreachable) return icmpGeneralFailure;
  // Unreachable codes without their own status, such as host-unreachable code 1, all map to host
  // unreachable.
  switch (code) {
    case 0: return icmpDestNetUnreachable;
    case 2: return icmpDestProtocolUnreachable;
    case 3: return icmpDestPortUnreachable;
    default: return icmpDestHostUnreachable;
  }
}

int StatusOfErrno(int error) {
  switch (error) {
    case ENETUNREACH: return icmpDestNetUnreachable;
    case EHOSTUNREACH: return icmpDestHostUnreachable;
    default: return icmpGeneralFailure;
  }
}

// The decimal number after `key` in `line`, its fraction left out; nothing without digits.
std::optional<uint32_t> NumberAfter(std::string_view line, std::string_view key) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  size_t i = at + key.size();
  // Requiring a digit right after the key makes "time=abc" yield nothing instead of 0.
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
  uint32_t value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(line[i] - '0'), 99999999);
  return value;
}

std::string BlankRequest(uint16_t sequence, int size) {
  std::string packet(kHeaderSize + static_cast<size_t>(size), ' ');
  // The kernel sets the identifier and the checksum of a datagram socket's echo.
  packet[0] = static_cast<char>(kEchoRequest);
  // These bytes zero the code, the checksum (bytes 2–3) and the identifier (bytes 4–5). The
  // sequence follows in network byte order, and the data bytes stay as spaces.
  packet[1] = packet[2] = packet[3] = packet[4] = packet[5] = 0;
  packet[6] = static_cast<char>(sequence >> 8);
  packet[7] = static_cast<char>(sequence & 0xff);
  return packet;
}

}  // namespace

std::optional<TEchoReply> ParseEchoPacket(std::string_view packet, uint16_t sequence) {
  if (packet.size() < kHeaderSize) return std::nullopt;
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(packet[at]); };
  // Only type 0 with code 0 counts, and the sequence must match the last request, so late replies
  // to earlier echoes are dropped.
  if (byte(0) != kEchoReply || byte(1) != 0) return std::nullopt;
  if ((byte(6) << 8 | byte(7)) != sequence) return std::nullopt;
  TEchoReply reply;
  reply.DataSize = static_cast<uint16_t>(std::min<size_t>(packet.size() - kHeaderSize, 0xffff));
  return reply;
}

TEchoReply ParsePingOutput(std::string_view output, int exitStatus) {
  static const struct {
    std::string_view text;
    int status;
  } kFailures[] = {
      {"Destination Net Unreachable", icmpDestNetUnreachable},
      {"Destination Host Unreachable", icmpDestHostUnreachable},
      {"Destination Protocol Unreachable", icmpDestProtocolUnreachable},
      {"Destination Port Unreachable", icmpDestPortUnreachable},
      {"Time to live exceeded", icmpTtlExpired},
  };
  TEchoReply reply;
  // An exit status of 1 is read as no reply; any other status without a parsed reply line is a
  // general failure.
  reply.Status = exitStatus == 1 ? icmpTimedOut : icmpGeneralFailure;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    // "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms"
    const size_t from = line.find(" bytes from ");
    const auto time =
        NumberAfter(line, "time=") ? NumberAfter(line, "time=") : NumberAfter(line, "time<");
    if (from != std::string_view::npos && time) {
      reply.Status = 0;
      reply.RoundTripTime = *time;
      // An empty key matches at position 0, so this reads the leading byte count. That count
      // includes the 8-byte ICMP header: "64 bytes" gives DataSize 56.
      const auto bytes = NumberAfter(line, "");
      reply.DataSize = static_cast<uint16_t>(
          std::min<uint32_t>(bytes && *bytes > kHeaderSize ? *bytes - kHeaderSize : 0, 0xffff));
      reply.TTL =
          static_cast<uint8_t>(std::min<uint32_t>(NumberAfter(line, "ttl=").value_or(0), 255));
      // The value 12 is the length of " bytes from ". The address ends at the first colon or
      // blank, and "-n" keeps ping from printing a host name there.
      std::string_view host = line.substr(from + 12);
      host = host.substr(0, std::min(host.find(':'), host.find(' ')));
      reply.Address = NormalisedIPv4(host);
      return reply;
    }
    // Failure lines do not end the scan; a later matching line overrides an earlier one, and a
    // reply line still wins outright.
    for (const auto& failure : kFailures)
      if (line.find(failure.text) != std::string_view::npos) reply.Status = failure.status;
  }
  return reply;
}

TICMP::TICMP(TEchoMethod method, TEventLoop& loop)
    : loop_(loop), method_(method), lookup_(loop), program_(loop), timeout_(loop) {
  // Program skips the socket. Socket makes a socket failure fatal. Any other method falls back to
  // the ping program when the socket cannot be opened.
  if (method != TEchoMethod::Program) {
    handle_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (handle_ >= 0) {
      method_ = TEchoMethod::Socket;
      const int on = 1;
      // ICMP errors about our requests come through the error queue, and replies with their TTL.
      ::setsockopt(handle_, SOL_IP, IP_RECVERR, &on, sizeof on);
      ::setsockopt(handle_, SOL_IP, IP_RECVTTL, &on, sizeof on);
      watch_ = std::make_unique<TFdWatch>(
          handle_, TEventLoop::evRead, [this](unsigned events) { OnSocket(events); }, loop_);
    } else if (method == TEchoMethod::Socket) {
      throw TICMPException("Unable to get ICMP handle.");
    }
  }
  if (handle_ < 0) {
    method_ = TEchoMethod::Program;
    pingProgram_ = FindPingProgram();
    if (pingProgram_.empty()) throw TICMPException("Unable to get ICMP handle.");
  }
  // The timer ends an echo that got no answer; Finish turns it off again on every other ending.
  timeout_.SetOnTimer([this] {
    error_ = icmpTimedOut;
    Finish(0);
  });
}

TICMP::~TICMP() {
  *alive_ = false;
  watch_.reset();
  if (handle_ >= 0) ::close(handle_);
}

void TICMP::SetPingProgram(std::string path) { PingProgramOverride() = std::move(path); }

void TICMP::SetTarget(const std::string& name) {
  // Keeping resolved_ for an unchanged name lets repeated echoes skip the lookup.
  if (name == target_) return;
  target_ = name;
  resolved_ = false;
}

void TICMP::Echo() {
  // Cancelling first means only this echo's generation, timer and program stay active.
  Cancel();
  busy_ = true;
  error_ = 0;
  reply_ = {};
  if (resolved_)
    Send();
  else
    Resolve();
}

void TICMP::Cancel() {
  // A new generation drops the ending posted for the old echo.
  *alive_ = false;
  alive_ = std::make_shared<bool>(true);
  busy_ = false;
  lookup_.Cancel();
  program_.Stop();
  timeout_.SetEnabled(false);
}

void TICMP::Resolve() {
  hostName_.clear();
  address_.clear();
  // A target that already reads as dotted IPv4 is used directly without a lookup.
  const std::string dotted = NormalisedIPv4(target_);
  if (!dotted.empty()) {
    hostName_ = target_;
    address_ = dotted;
    resolved_ = true;
    Send();
    return;
  }
  lookup_.Start(target_, [this](int code, std::vector<sockaddr_storage> addresses) {
    const std::string address = code == 0 ? FirstIPv4(addresses) : std::string();
    if (address.empty()) {
      error_ = code != 0 ? code : wsaNoData;
      if (OnDisplay) OnDisplay("Unable to resolve " + target_);
    } else {
      hostName_ = target_;
      address_ = address;
      resolved_ = true;
    }
    // Send is called even on failure; with no address, it ends the echo and shows "Invalid
    // address.".
    Send();
  });
}

void TICMP::Send() {
  if (!resolved_ || address_.empty()) {
    error_ = icmpBadDestination;
    if (OnDisplay) OnDisplay("Invalid address.");
    Finish(0);
    return;
  }
  if (OnEchoRequest) OnEchoRequest();
  // OnEchoRequest may call Cancel, which clears busy_; in that case nothing is sent.
  if (!busy_) return;  // the handler ended the echo
  // A Timeout of 0 would leave the timer without a usable interval, so at least 1 is used.
  timeout_.SetInterval(std::max<uint32_t>(Timeout, 1));
  timeout_.SetEnabled(true);
  if (method_ == TEchoMethod::Socket)
    SendPacket();
  else
    SendByProgram();
}

void TICMP::SendPacket() {
  // The TTL is set on each send, because TTL and Size may change between echoes.
  const int ttl = std::clamp(TTL, 1, 255);
  ::setsockopt(handle_, SOL_IP, IP_TTL, &ttl, sizeof ttl);
  // Incrementing first gives every request a new sequence number, which OnSocket and
  // ParseEchoPacket match replies against.
  const std::string packet = BlankRequest(++sequence_, std::clamp(Size, 0, kMaxData));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  ::inet_pton(AF_INET, address_.c_str(), &to.sin_addr);
  // The send time is taken just before sendto, so the round-trip time in OnSocket excludes
  // building the packet.
  sentAt_ = TClock::Current().MonotonicMs();
  if (::sendto(handle_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0) {
    error_ = StatusOfErrno(errno);
    Finish(0);
  }
}

void TICMP::SendByProgram() {
  // ping's -W takes whole seconds, so the timeout is rounded up: 1500 gives 2, and 0 gives 1.
  const uint32_t seconds = std::max<uint32_t>(1, (Timeout + 999) / 1000);
  const std::vector<std::string> arguments{"-n",
                                           "-c",
                                           "1",
                                           "-W",
                                           std::to_string(seconds),
                                           "-s",
                                           std::to_string(std::clamp(Size, 0, kMaxData)),
                                           "-t",
                                           std::to_string(std::clamp(TTL, 1, 255)),
                                           address_};
  // The C locale keeps the decimal point of the times that the output is read for.
  if (!program_.Start(pingProgram_, arguments, {"LC_ALL=C"},
                      [this](int status, std::string output) { OnProgramEnded(status, output); })) {
    error_ = icmpGeneralFailure;
    Finish(0);
  }
}

void TICMP::OnProgramEnded(int status, const std::string& output) {
  const TEchoReply reply = ParsePingOutput(output, status);
  error_ = reply.Status;
  if (error_ == 0) reply_ = reply;
  Finish(error_ == 0 ? 1 : 0);
}

void TICMP::OnSocket(unsigned) {
  // The buffer fits the largest datagram, plus room for the headers the error queue returns with a
  // request.
  unsigned char buffer[65536 + 512];
  char control[512];
  // ICMP errors about a request of ours: the error queue holds the request with its header.
  for (;;) {
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(handle_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) break;
    // Error-queue entries carry our original request, so its sequence bytes identify which echo
    // the error concerns.
    const bool ours =
        n >= static_cast<ssize_t>(kHeaderSize) && (buffer[6] << 8 | buffer[7]) == sequence_;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err error{};
      std::memcpy(&error, CMSG_DATA(c), sizeof error);
      // After the first matching error, busy_ is false, so further queued errors and the reply
      // loop below are only drained.
      if (busy_ && ours && error.ee_origin == SO_EE_ORIGIN_ICMP) {
        error_ = StatusOfIcmpError(error.ee_type, error.ee_code);
        Finish(0);
      }
    }
  }
  for (;;) {
    iovec part{buffer, sizeof buffer};
    sockaddr_in from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(handle_, &message, MSG_DONTWAIT);
    if (n < 0) return;
    // Datagrams that arrive with no echo in progress are still read, so they do not pile up in the
    // socket.
    if (!busy_) continue;
    auto reply = ParseEchoPacket(
        std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n)), sequence_);
    if (!reply) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    reply->Address = text;
    reply->RoundTripTime =
        static_cast<uint32_t>(std::max<int64_t>(0, TClock::Current().MonotonicMs() - sentAt_));
    // The TTL comes from the IP_TTL control message that IP_RECVTTL enables; without it, the
    // parsed reply's TTL stays as it was.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_TTL) continue;
      int ttl = 0;
      std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
      reply->TTL = static_cast<uint8_t>(ttl);
    }
    reply_ = *reply;
    error_ = 0;
    Finish(1);
  }
}

void TICMP::Finish(int count) {
  timeout_.SetEnabled(false);
  program_.Stop();
  // The ending always comes from the loop, so that Echo has returned and the handler may start
  // the next echo or end this object.
  std::weak_ptr<bool> alive = alive_;
  // Clearing busy_ before posting keeps the other reply paths from finishing the same echo twice.
  busy_ = false;
  loop_.Post([this, alive, count] {
    const auto still = alive.lock();
    // An ending posted before a Cancel or destruction finds its generation flag false or gone, and
    // is dropped.
    if (!still || !*still) return;
    if (OnEchoReply) OnEchoReply(count);
  });
}

}  // namespace tarnwell
