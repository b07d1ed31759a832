/*
 * Reads the lookup prefixes of the program folder and builds from them, with LookupNames, the list
 * of names to look up for one name.
 */
#include "complaints/Lookups.h"

#include "message/QStrings.h"
#include "message/SvcString.h"
#include "platform/Files.h"

namespace tarnwell {

std::vector<std::string> ReadLookupPrefixes(const std::string& folder) {
  std::string text;
  if (!ReadWholeFile(folder + "Lookups.txt", text)) return {};
  return SplitTextLines(text);
}

std::vector<std::string> LookupNames(const std::string& name,
                                     const std::vector<std::string>& prefixes) {
  std::vector<std::string> names{name};
  // An IPv4 address or an invalid domain gets only itself, with no prefixed names.
  if (IsIPv4(name) || !IsValidDomain(name)) return names;
  const std::string domain = RegisteredDomain(name);
  for (const std::string& prefix : prefixes) names.push_back(prefix + domain);
  return names;
}

}  // namespace tarnwell
