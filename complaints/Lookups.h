#pragma once

#include <string>
#include <vector>

namespace tarnwell {

// The prefix lines of "Lookups.txt" in `folder` (the program folder), in file order; none when
// the file is missing or cannot be read.
[[nodiscard]] std::vector<std::string> ReadLookupPrefixes(const std::string& folder);

// The names the domain-lookup window looks up for `name`: the name itself, then, for a name
// that is no dotted IPv4 address and a valid domain, each prefix followed directly by the
// registered domain of the name (a prefix carries its own trailing dot).
[[nodiscard]] std::vector<std::string> LookupNames(const std::string& name,
                                                   const std::vector<std::string>& prefixes);

}  // namespace tarnwell
