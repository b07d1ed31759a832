// Arbitrary bytes as the answer of a whois server: the addresses taken from it must be valid,
// sorted and unique, a referral must name a usable server, and the candidate list made from the
// addresses must keep the roles at its end with the chosen position inside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "complaints/AbuseContacts.h"
#include "complaints/Whois.h"
#include "message/DomainLists.h"
#include "message/QStrings.h"
#include "message/SvcString.h"

using namespace tarnwell;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = [] {
    LoadDomainLists(TARNWELL_SOURCE_DATA_DIR);
    return true;
  }();
  (void)loaded;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> entries = AbuseContactEntries(answer);
  for (size_t i = 0; i < entries.size(); ++i) {
    Check(IsValidAddress(entries[i]));
    Check(entries[i] == LowerCase(entries[i]));
    if (i > 0) Check(entries[i - 1] < entries[i]);
  }

  if (const std::optional<THostPort> server = WhoisReferral(answer)) {
    Check(!server->host.empty());
    Check(server->port >= 1 && server->port <= 65535);
    THostPort again;
    Check(ParseWhoisServer(server->host + ":" + std::to_string(server->port), again));
    Check(again.host == server->host && again.port == server->port);
  }
  THostPort setting;
  if (ParseWhoisServer(answer, setting)) Check(setting.port >= 1 && setting.port <= 65535);

  const std::string domain = entries.empty() ? std::string("pushy.info") : DomainPart(entries[0]);
  std::vector<std::string> candidates;
  const int position = MergeAbuseContacts(domain, entries, candidates);
  Check(candidates.size() >= RoleNames().size());
  Check(std::equal(RoleNames().begin(), RoleNames().end(),
                   candidates.end() - static_cast<std::ptrdiff_t>(RoleNames().size())));
  Check(position >= 0 && static_cast<size_t>(position) < candidates.size());
  return 0;
}
