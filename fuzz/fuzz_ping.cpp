// Arbitrary bytes as the ping program's output, as a packet on an ICMP datagram socket and as
// a "Lookups.txt" file. Nothing may crash, and what is read must hold together: a reply has a
// dotted address or none, a failure names no time, and the names built from the prefixes keep
// the looked-up name first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "complaints/ICMP.h"
#include "complaints/Lookups.h"
#include "message/QStrings.h"
#include "message/SvcString.h"

using namespace tarnwell;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void FuzzPingOutput(std::string_view output, int exitStatus) {
  const TEchoReply reply = ParsePingOutput(output, exitStatus);
  if (reply.Status != 0) {
    Check(reply.Address.empty() && reply.RoundTripTime == 0 && reply.DataSize == 0);
    return;
  }
  Check(reply.Address.empty() || NormalisedIPv4(reply.Address) == reply.Address);
}

void FuzzPacket(std::string_view packet) {
  for (const uint16_t sequence : {0, 1, 0x1234}) {
    const auto reply = ParseEchoPacket(packet, sequence);
    if (reply) Check(reply->DataSize + 8u == packet.size() || reply->DataSize == 0xffff);
  }
}

void FuzzPrefixes(std::string_view text) {
  const std::vector<std::string> prefixes = SplitTextLines(text);
  for (const std::string& name : {std::string("mail.spam-shop.com"), std::string(text)}) {
    const std::vector<std::string> names = LookupNames(name, prefixes);
    Check(!names.empty() && names.front() == name);
    Check(names.size() == 1 || names.size() == prefixes.size() + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FuzzPingOutput(text, size == 0 ? 0 : data[0] % 4 - 1);
  FuzzPacket(text);
  FuzzPrefixes(text);
  return 0;
}
