/*
 * Loads the country table from a text file of "code,name=flag" lines, keeps a blocked flag per
 * country, and writes the table back as CRLF lines only after a flag has changed. Every change to
 * a flag marks the table dirty and invalidates the suffix maps. FirstBlockedSuffix rebuilds those
 * maps from the blocked codes before it looks up a domain's dot-led suffixes. Lookups by code or
 * name fold ASCII case only.
 */
#include "filtering/Countries.h"

#include <algorithm>

#include "platform/Error.h"
#include "platform/Files.h"

namespace tarnwell {

namespace {

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// std::ranges::equal fails on strings of different lengths. Only A to Z are folded, so every other
// byte must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return folded;
}

int IndexOf(const std::vector<std::string>& list, std::string_view text) {
  const auto it =
      std::ranges::find_if(list, [&](const std::string& s) { return SameText(s, text); });
  // When two entries differ only in letter case, the one earlier in table order is returned.
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

void TLandInfo::LoadFromFile(const std::string& fileName) {
  std::string data;
  if (!ReadWholeFile(fileName, data)) throw TError("Could not read the file \"" + fileName + "\".");
  // The three vectors are cleared and filled together, so an index names the same country in each.
  codes_.clear();
  names_.clear();
  blocked_.clear();
  std::string_view rest = data;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Lines written by SaveIfDirty end in CRLF; without this step the '\r' would be read as the
    // flag.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (IsBlank(line)) continue;
    // The line ends in "=" and the flag; the code stops at the first comma, so a name may hold
    // commas of its own.
    const size_t comma = line.find(',');
    const size_t nameStart = comma == std::string_view::npos ? 0 : comma + 1;
    // The last two characters are taken as "=" and the flag. For "de,Germany=1" (size 12, comma at
    // 2) the name is [3, 10), "Germany". A line shorter than two characters gets an empty name.
    const size_t nameEnd = line.size() < 2 ? 0 : line.size() - 2;
    codes_.emplace_back(comma == std::string_view::npos ? std::string_view()
                                                        : line.substr(0, comma));
    names_.emplace_back(nameStart < nameEnd ? line.substr(nameStart, nameEnd - nameStart)
                                            : std::string_view());
    // Any last character other than '0' counts as blocked.
    blocked_.push_back(line.back() == '0' ? 0 : 1);
  }
  fileName_ = fileName;
  dirty_ = false;
  toggleState_ = false;
  // Forces the suffix maps to be rebuilt on next use, so they never hold the codes of an earlier
  // file.
  suffixesReady_ = false;
}

void TLandInfo::SaveIfDirty() {
  if (!dirty_) return;
  std::string data;
  for (size_t i = 0; i < codes_.size(); ++i)
    data += codes_[i] + "," + names_[i] + "=" + (blocked_[i] ? "1" : "0") + "\r\n";
  WriteFileAtomic(fileName_, data);
  dirty_ = false;
}

void TLandInfo::ToggleAll() {
  toggleState_ = !toggleState_;
  std::ranges::fill(blocked_, toggleState_ ? 1 : 0);
  dirty_ = true;
  suffixesReady_ = false;
}

void TLandInfo::SetBlocked(int index, bool flag) {
  blocked_.at(Slot(index)) = flag ? 1 : 0;
  dirty_ = true;
  suffixesReady_ = false;
}

void TLandInfo::MakeSuffixes() const {
  exactSuffixes_.clear();
  foldedSuffixes_.clear();
  for (size_t i = 0; i < codes_.size(); ++i) {
    if (!blocked_[i]) continue;
    const std::string suffix = "." + codes_[i];
    // emplace keeps an existing entry, so when a code repeats, the lowest index stays, which is
    // the table-order rule FirstBlockedSuffix relies on.
    exactSuffixes_.emplace(suffix, static_cast<int>(i));
    foldedSuffixes_.emplace(Folded(suffix), static_cast<int>(i));
  }
  suffixesReady_ = true;
}

int TLandInfo::FirstBlockedSuffix(std::string_view domain, bool caseMatters) const {
  if (!suffixesReady_) MakeSuffixes();
  const auto& suffixes = caseMatters ? exactSuffixes_ : foldedSuffixes_;
  if (suffixes.empty()) return -1;
  const std::string text = caseMatters ? std::string(domain) : Folded(domain);
  // Every suffix "." + code begins at a dot of the domain; of those that are blocked codes, the
  // first country in the table wins.
  int first = -1;
  // For "a.example.co.uk" the lookups are ".example.co.uk", ".co.uk" and ".uk". A domain without
  // any dot yields -1.
  for (size_t dot = text.find('.'); dot != std::string::npos; dot = text.find('.', dot + 1)) {
    const auto it = suffixes.find(text.substr(dot));
    if (it != suffixes.end() && (first < 0 || it->second < first)) first = it->second;
  }
  return first;
}

int TLandInfo::IndexOfCode(std::string_view code) const { return IndexOf(codes_, code); }

int TLandInfo::IndexOfName(std::string_view name) const { return IndexOf(names_, name); }

}  // namespace tarnwell
