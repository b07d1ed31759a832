/*
 * Fakes a DNS server on a loopback UDP port for tests. Listen binds the socket, registers Answer
 * with the event loop and points THostLookup at the port, and the destructor points it away again.
 * Answer reads each datagram, finds its first question and builds a reply. The reply echoes the
 * id, the recursion-desired bit and the question, and adds at most one answer record. The record
 * comes from the zone when one was given, otherwise from the fixed TAnswer. Zone names are keyed
 * in lower case, and addresses under their reverse names, so a question's name can be looked up as
 * it arrives.
 */
#include "tests/support/FakeResolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>
#include <vector>

#include "platform/HostLookup.h"
#include "tests/support/ChildProcess.h"

namespace tarnwell::test {

namespace {

// DNS header flags and codes (RFC 1035 4.1.1).
constexpr unsigned kResponse = 0x8000;
constexpr unsigned kRecursionDesired = 0x0100;
constexpr unsigned kRecursionAvailable = 0x0080;
constexpr unsigned kTypeA = 1;
constexpr unsigned kTypePtr = 12;
constexpr unsigned kNoSuchName = 3;

// Big-endian, as on the wire: 0x1f90 is pushed as 0x1f then 0x90.
void PutShort(std::vector<unsigned char>& out, unsigned value) {
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value & 0xff));
}

unsigned ShortAt(const unsigned char* data, size_t at) {
  return static_cast<unsigned>(data[at]) << 8 | data[at + 1];
}

// The end of the first question, or 0 when the packet holds none that is whole.
size_t QuestionEnd(const unsigned char* data, size_t size) {
  // The question section starts after the 12-byte header.
  size_t at = 12;
  while (at < size && data[at] != 0) {
    if (data[at] >= 64) return 0;  // compressed or reserved; resolvers do not send these
    at += data[at] + 1u;
  }
  // For "a.b" the labels end at 16, so the question ends at 16 + 5 = 21.
  at += 1 + 4;  // the root label, the type and the class
  return at <= size ? at : 0;
}

// The dotted, lower-case name of the question that QuestionEnd found whole.
std::string QuestionName(const unsigned char* data) {
  std::string name;
  // Reads without bounds checks, relying on QuestionEnd having found the name whole.
  for (size_t at = 12; data[at] != 0; at += data[at] + 1u) {
    if (!name.empty()) name += '.';
    for (size_t i = 1; i <= data[at]; ++i) name += static_cast<char>(std::tolower(data[at + i]));
  }
  return name;
}

// "D.C.B.A.in-addr.arpa" for the address "A.B.C.D".
std::string ReverseName(const std::string& address) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    throw std::runtime_error("not an IPv4 address: " + address);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&parsed);
  return std::to_string(bytes[3]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[1]) + "." + std::to_string(bytes[0]) + ".in-addr.arpa";
}

// Writes the wire form of a dotted name: "ab.c" becomes 2 'a' 'b' 1 'c' 0, and an empty name
// becomes the single 0.
void PutName(std::vector<unsigned char>& out, const std::string& name) {
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find('.', start);
    if (end == std::string::npos) end = name.size();
    out.push_back(static_cast<unsigned char>(end - start));
    out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
               name.begin() + static_cast<std::ptrdiff_t>(end));
    start = end + 1;
  }
  out.push_back(0);
}

// An answer record for the name of the question.
void PutRecord(std::vector<unsigned char>& out, unsigned type,
               const std::vector<unsigned char>& data) {
  // A compression pointer to offset 12, where the echoed question's name starts in every reply.
  PutShort(out, 0xc00c);  // the name of the question
  PutShort(out, type);
  PutShort(out, 1);  // IN
  // This short and the next form the 32-bit TTL.
  PutShort(out, 0);
  PutShort(out, 60);  // TTL
  // The length of the record's data: 4 for an A record, the encoded name for a PTR record.
  PutShort(out, static_cast<unsigned>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Answers the same way to every question, and the lookups still use the hosts file.
TFakeResolver::TFakeResolver(TAnswer answer) : answer_(answer) { Listen(true); }

// answer_ is not used while a zone is set; Answer takes its codes and records from FromZone.
TFakeResolver::TFakeResolver(TZone zone) : answer_(TAnswer::NoSuchName) {
  // Keyed by the names of the questions.
  TZone keyed;
  for (const auto& [name, address] : zone.Addresses) keyed.Addresses[Lower(name)] = address;
  // ReverseName throws for a key that is not an IPv4 address, so a bad zone fails at construction.
  for (const auto& [address, host] : zone.HostNames) keyed.HostNames[ReverseName(address)] = host;
  zone_ = std::move(keyed);
  Listen(false);
}

void TFakeResolver::Listen(bool hostsFile) {
  // Non-blocking, so Answer can read until the queue is empty and stop when recvfrom fails.
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  const int port = BindLoopbackPort(fd_, "cannot bind a UDP socket on 127.0.0.1");
  watch_ = std::make_unique<TFdWatch>(fd_, TEventLoop::evRead, [this](unsigned) { Answer(); });
  THostLookup::SetServers("127.0.0.1:" + std::to_string(port), hostsFile);
}

TFakeResolver::~TFakeResolver() {
  // Lookups are pointed away first, and the watch goes before the descriptor it watches is closed.
  THostLookup::SetServers("");
  watch_.reset();
  ::close(fd_);
}

void TFakeResolver::FromZone(const std::string& name, unsigned type, unsigned& code,
                             std::vector<unsigned char>& record) const {
  const auto address = zone_->Addresses.find(name);
  const auto host = zone_->HostNames.find(name);
  // Unknown under both maps: name error. A known name asked for another type falls through to code
  // 0 with no record.
  if (address == zone_->Addresses.end() && host == zone_->HostNames.end()) {
    code = kNoSuchName;
    return;
  }
  std::vector<unsigned char> data;
  if (type == kTypeA && address != zone_->Addresses.end()) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, address->second.c_str(), &parsed) != 1)
      throw std::runtime_error("not an IPv4 address: " + address->second);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&parsed);
    data.assign(bytes, bytes + 4);
  } else if (type == kTypePtr && host != zone_->HostNames.end()) {
    PutName(data, host->second);
  } else {
    return;  // the name has no record of this type
  }
  PutRecord(record, type, data);
}

void TFakeResolver::Answer() {
  unsigned char packet[512];
  for (;;) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Nothing more queued: every datagram that was waiting has been handled.
    if (n < 0) return;
    // Counted even when the packet holds no whole question or gets no reply.
    ++questions_;
    const auto size = static_cast<size_t>(n);
    // A packet shorter than the header holds no question and is dropped unanswered.
    const size_t end = size >= 12 ? QuestionEnd(packet, size) : 0;
    if (end != 0 && OnQuestion) OnQuestion(QuestionName(packet));
    if (answer_ == TAnswer::Silent || end == 0) continue;
    // Type and class take the last 4 bytes of the question, and the type comes first.
    const unsigned type = ShortAt(packet, end - 4);
    unsigned code = 0;
    std::vector<unsigned char> record;
    if (zone_) {
      FromZone(QuestionName(packet), type, code, record);
    } else {
      // Loopback and NoAddresses leave code 0: NoAddresses answers with no records, and Loopback
      // adds one only for A questions.
      switch (answer_) {
        case TAnswer::NoSuchName: code = kNoSuchName; break;
        case TAnswer::ServerFailure: code = 2; break;
        case TAnswer::FormatError: code = 1; break;
        default: break;
      }
      if (answer_ == TAnswer::Loopback && type == kTypeA) PutRecord(record, kTypeA, {127, 0, 0, 1});
    }
    std::vector<unsigned char> reply;
    PutShort(reply, ShortAt(packet, 0));
    // Sets the response bit, copies the recursion-desired bit from the question, claims recursion
    // and puts the code in the low bits.
    PutShort(reply,
             kResponse | (ShortAt(packet, 2) & kRecursionDesired) | kRecursionAvailable | code);
    // One question, zero or one answer, no authority or additional records.
    PutShort(reply, 1);
    PutShort(reply, record.empty() ? 0 : 1);
    PutShort(reply, 0);
    PutShort(reply, 0);
    // Echoes the question exactly as received, so the answer's pointer to offset 12 finds its
    // name.
    reply.insert(reply.end(), packet + 12, packet + end);
    reply.insert(reply.end(), record.begin(), record.end());
    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
}

}  // namespace tarnwell::test
