#include "filtering/TextSearch.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "filtering/Filters.h"
#include "filtering/FreeNumbers.h"
#include "message/QStrings.h"

namespace tarnwell {

namespace {

// Reading the texts with the small automaton as well costs about one step per byte, making the
// main one about one per table cell; this much reading is allowed before that comparison counts,
// so that a small list is not made again after every change.
constexpr size_t kLeastRecentRead = size_t{1} << 20;

}  // namespace

void TTextSearch::Clear() {
  entries_.clear();
  free_.clear();
  dead_ = 0;
  index_.clear();
  known_.clear();
  main_ = TAutomaton{};
  recent_ = TAutomaton{};
  mainStale_ = false;
  recentStale_ = false;
  recentRead_ = 0;
  hits_.clear();
  found_.clear();
  done_.clear();
  computed_ = false;
}

void TTextSearch::Build(const std::vector<const TTextFilter*>& filters) {
  Clear();
  for (const TTextFilter* filter : filters) Add(*filter);
  mainStale_ = true;
  Prepare();
}

void TTextSearch::Add(const TTextFilter& filter) {
  Remove(filter);
  const bool exact = filter.CaseMatters == 1;
  std::string text = exact ? filter.Text1() : LowerLocale(filter.Text1());
  const auto [it, added] = index_.try_emplace((exact ? "E" : "F") + text, -1);
  if (added) {
    const int32_t id = TakeFreeNumber(entries_, free_);
    hits_.resize(entries_.size());
    done_.resize(entries_.size());
    entries_[static_cast<size_t>(id)] = TEntry{std::move(text), exact, 0, true, 0, -1};
    it->second = id;
    ++dead_;
  }
  TEntry& entry = entries_[static_cast<size_t>(it->second)];
  if (entry.refs++ == 0) {
    --dead_;
    if (entry.in == 0) recentStale_ = true;
  }
  known_.insert_or_assign(&filter, TKnownFilter{it->second, filter.Text1(), filter.CaseMatters});
  computed_ = false;
}

void TTextSearch::Remove(const TTextFilter& filter) {
  const auto known = known_.find(&filter);
  if (known == known_.end()) return;
  TEntry& entry = entries_[static_cast<size_t>(known->second.entry)];
  known_.erase(known);
  // An entry no filter holds stays in its automaton, found to no purpose, until the main
  // automaton is made again; that is done once such entries are many.
  if (--entry.refs == 0 && ++dead_ > 64 && 2 * dead_ > index_.size()) mainStale_ = true;
}

void TTextSearch::Prepare() {
  size_t pending = 0;
  if (recentStale_)
    for (const TEntry& entry : entries_) pending += entry.refs > 0 && entry.in != 1;
  // A first list, or many new patterns, go straight into the main automaton.
  if (mainStale_ || (pending > 0 && (main_.Empty() || 4 * pending > index_.size()))) {
    for (size_t id = 0; id < entries_.size(); ++id) {
      TEntry& entry = entries_[id];
      entry.in = 0;
      if (!entry.held || entry.refs > 0) continue;
      index_.erase((entry.exact ? "E" : "F") + entry.text);
      std::string().swap(entry.text);
      entry.held = false;
      free_.push_back(static_cast<int32_t>(id));
    }
    dead_ = 0;
    Compile(main_, 1);
    recent_ = TAutomaton{};
    recentRead_ = 0;
    mainStale_ = false;
    recentStale_ = false;
  } else if (recentStale_) {
    Compile(recent_, 2);
    recentStale_ = false;
  }
}

void TTextSearch::Compile(TAutomaton& automaton, uint8_t which) {
  // The main automaton reads every pattern held; the small one those the main one lacks.
  const auto takes = [which](const TEntry& entry) {
    return entry.refs > 0 && (which == 1 || entry.in != 1);
  };
  // Bytes that occur in no pattern share class 0, which keeps the table small; every byte is
  // read as its lower-case form.
  std::array<uint8_t, 256> lower{};
  for (int b = 0; b < 256; ++b)
    lower[b] = static_cast<uint8_t>(LowerLocale(std::string(1, static_cast<char>(b)))[0]);
  std::array<uint8_t, 256>& byteClass = automaton.byteClass;
  byteClass.fill(0);
  int classes = 1;
  for (const TEntry& entry : entries_) {
    if (!takes(entry)) continue;
    for (const char c : entry.text) {
      uint8_t& cls = byteClass[lower[static_cast<unsigned char>(c)]];
      if (cls == 0) cls = static_cast<uint8_t>(classes++);
    }
  }
  for (int b = 0; b < 256; ++b) byteClass[b] = byteClass[lower[b]];
  automaton.classes = classes;

  // The trie of the folded patterns, first as a map of its edges, then, its states counted, as
  // the table the scan reads, so that only the table is ever held whole.
  std::unordered_map<uint64_t, uint32_t> edges;
  std::vector<int32_t> firstEntry(1, -1);
  for (size_t id = 0; id < entries_.size(); ++id) {
    TEntry& entry = entries_[id];
    if (!takes(entry)) continue;
    entry.in = which;
    entry.next = -1;
    if (entry.text.empty()) continue;
    uint32_t state = 0;
    for (const char c : entry.text) {
      const uint64_t edge = uint64_t{state} << 8 | byteClass[static_cast<unsigned char>(c)];
      const auto [it, added] = edges.try_emplace(edge, static_cast<uint32_t>(firstEntry.size()));
      if (added) firstEntry.push_back(-1);
      state = it->second;
    }
    entry.next = firstEntry[state];
    firstEntry[state] = static_cast<int32_t>(id);
  }
  const size_t states = firstEntry.size();
  constexpr uint32_t kMissing = UINT32_MAX;
  std::vector<uint32_t> next(states * static_cast<size_t>(classes), kMissing);
  for (const auto& [edge, child] : edges)
    next[static_cast<size_t>(edge >> 8) * classes + (edge & 0xFF)] = child;
  std::unordered_map<uint64_t, uint32_t>().swap(edges);

  // Breadth first: failure links complete the transitions, and each state links to its nearest
  // suffix state where an entry ends.
  std::vector<uint32_t> fail(states, 0);
  std::vector<int32_t> dictionary(states, -1);
  // The states in the order they are met, shallow ones first.
  std::vector<uint32_t> breadthFirst(1, 0);
  breadthFirst.reserve(states);
  for (int cls = 0; cls < classes; ++cls) {
    if (next[cls] == kMissing)
      next[cls] = 0;
    else
      breadthFirst.push_back(next[cls]);
  }
  for (size_t at = 1; at < breadthFirst.size(); ++at) {
    const uint32_t state = breadthFirst[at];
    const uint32_t suffix = fail[state];
    if (state != 0)
      dictionary[state] =
          firstEntry[suffix] >= 0 ? static_cast<int32_t>(suffix) : dictionary[suffix];
    for (int cls = 0; cls < classes; ++cls) {
      uint32_t& edge = next[static_cast<size_t>(state) * classes + cls];
      const uint32_t viaSuffix = next[static_cast<size_t>(suffix) * classes + cls];
      if (edge == kMissing) {
        edge = viaSuffix;
      } else {
        fail[edge] = viaSuffix;
        breadthFirst.push_back(edge);
      }
    }
  }
  std::vector<uint32_t>().swap(fail);
  // The scan table holds, for each state and class, the offset of the next state's row, so
  // that the step from byte to byte is one load and one addition. States where something is to
  // be reported are numbered last: an offset at or past `reportFrom` says so without a flag to
  // mask off. Within each part, states are in breadth-first order: the shallow states a text
  // keeps coming back to lie together. A table whose offsets fit is stored in 16 bits, which
  // keeps more of it in the cache. The table is renumbered where it is: its cells first, then
  // its rows, cycle by cycle.
  std::vector<uint32_t> renumbered(states);
  const auto reports = [&](uint32_t state) {
    return firstEntry[state] >= 0 || dictionary[state] >= 0;
  };
  uint32_t quiet = 0;
  for (const uint32_t state : breadthFirst)
    if (!reports(state)) renumbered[state] = quiet++;
  uint32_t loud = quiet;
  for (const uint32_t state : breadthFirst)
    if (reports(state)) renumbered[state] = loud++;
  std::vector<uint32_t>().swap(breadthFirst);
  automaton.firstEntry.assign(states, -1);
  automaton.dictionary.assign(states, -1);
  for (size_t state = 0; state < states; ++state) {
    automaton.firstEntry[renumbered[state]] = firstEntry[state];
    automaton.dictionary[renumbered[state]] =
        dictionary[state] < 0 ? -1 : static_cast<int32_t>(renumbered[dictionary[state]]);
  }
  const int stride = automaton.stride = classes;
  automaton.reportFrom = quiet * static_cast<uint32_t>(stride);
  for (uint32_t& cell : next) cell = renumbered[cell] * static_cast<uint32_t>(stride);
  std::vector<bool> placed(states, false);
  std::vector<uint32_t> carried(static_cast<size_t>(stride)), displaced(carried.size());
  for (size_t start = 0; start < states; ++start) {
    if (placed[start]) continue;
    // Row `start` goes to row renumbered[start], whose row goes on, until the cycle closes.
    std::copy_n(next.begin() + static_cast<ptrdiff_t>(start * stride), stride, carried.begin());
    for (size_t row = renumbered[start]; !placed[start]; row = renumbered[row]) {
      const auto at = next.begin() + static_cast<ptrdiff_t>(row * stride);
      std::copy_n(at, stride, displaced.begin());
      std::copy_n(carried.begin(), stride, at);
      carried.swap(displaced);
      placed[row] = true;
    }
  }
  const bool compact = automaton.compact = next.size() <= 0x10000;
  automaton.compactTable.clear();
  automaton.table.clear();
  if (compact)
    automaton.compactTable.assign(next.begin(), next.end());
  else
    automaton.table = std::move(next);
  automaton.longest = 0;
  for (const TEntry& entry : entries_)
    if (entry.in == which) automaton.longest = std::max(automaton.longest, entry.text.size());
}

void TTextSearch::Report(const TAutomaton& automaton, const TLane& lane, uint32_t offset,
                         size_t i) {
  const unsigned char* bytes = lane.text;
  uint8_t mask = lane.mask;
  for (size_t k = 0; k < lane.sharedMask.size(); ++k)
    if (i <= lane.sharedLast[k]) mask |= lane.sharedMask[k];
  const bool letterAfter = i + 1 < lane.length && IsLetter(bytes[i + 1]);
  const auto state = static_cast<int32_t>(offset / static_cast<uint32_t>(automaton.stride));
  const std::vector<int32_t>& firstEntry = automaton.firstEntry;
  const std::vector<int32_t>& dictionary = automaton.dictionary;
  for (int32_t s = firstEntry[state] >= 0 ? state : dictionary[state]; s >= 0; s = dictionary[s]) {
    for (int32_t id = firstEntry[s]; id >= 0; id = entries_[id].next) {
      if ((done_[id] & mask) == mask) continue;
      const TEntry& e = entries_[id];
      const size_t start = i + 1 - e.text.size();
      if (e.exact && std::memcmp(bytes + start, e.text.data(), e.text.size()) != 0) continue;
      THit& hit = hits_[id];
      if (hit.occurs == 0) found_.push_back(id);
      hit.occurs |= mask;
      if (!letterAfter && (start == 0 || !IsLetter(bytes[start - 1]))) {
        hit.word |= mask;
        done_[id] |= mask;
      }
    }
  }
}

template <int N, bool Compact>
void TTextSearch::ScanLanes(const TAutomaton& automaton, TLane* lanes) {
  using TEntryType = std::conditional_t<Compact, uint16_t, uint32_t>;
  const TEntryType* table;
  if constexpr (Compact)
    table = automaton.compactTable.data();
  else
    table = automaton.table.data();
  const uint32_t reportFrom = automaton.reportFrom;
  const uint8_t* cls = automaton.byteClass.data();
  // Each byte's step waits for the previous one's table look-up; running the lanes side by
  // side, with their states in registers, lets those waits overlap. What is to be reported is
  // noted and reported after each block, so that the loop over the bytes calls nothing and
  // keeps all it needs in registers.
  const unsigned char* bytes[N];
  uint32_t offset[N];
  size_t common = lanes[0].end - lanes[0].begin;
  for (int l = 0; l < N; ++l) {
    bytes[l] = lanes[l].text + lanes[l].begin;
    offset[l] = 0;
    common = std::min(common, lanes[l].end - lanes[l].begin);
  }
  constexpr size_t kBlock = 256;
  struct TPending {
    uint32_t offset;
    uint32_t lane;
    size_t at;
  };
  TPending pending[kBlock * N];
  for (size_t block = 0; block < common; block += kBlock) {
    const size_t stop = std::min(common, block + kBlock);
    size_t count = 0;
    for (size_t i = block; i < stop; ++i) {
#pragma GCC unroll 3
      for (int l = 0; l < N; ++l) {
        offset[l] = table[offset[l] + cls[bytes[l][i]]];
        if (offset[l] >= reportFrom) pending[count++] = {offset[l], static_cast<uint32_t>(l), i};
      }
    }
    for (size_t k = 0; k < count; ++k) {
      const TLane& lane = lanes[pending[k].lane];
      Report(automaton, lane, pending[k].offset, lane.begin + pending[k].at);
    }
  }
  for (int l = 0; l < N; ++l) {
    const TLane& lane = lanes[l];
    uint32_t state = offset[l];
    for (size_t i = lane.begin + common; i < lane.end; ++i) {
      state = table[state + cls[lane.text[i]]];
      if (state >= reportFrom) Report(automaton, lane, state, i);
    }
  }
}

void TTextSearch::Scan(const TAutomaton& automaton, std::vector<TLane>& lanes) {
  // Lanes of similar length side by side, longest first.
  std::sort(lanes.begin(), lanes.end(),
            [](const TLane& a, const TLane& b) { return a.end - a.begin > b.end - b.begin; });
  for (size_t at = 0; at < lanes.size(); at += kLanes) {
    const size_t count = std::min<size_t>(kLanes, lanes.size() - at);
    TLane* group = lanes.data() + at;
    switch (count * 2 + automaton.compact) {
      case 2: ScanLanes<1, false>(automaton, group); break;
      case 3: ScanLanes<1, true>(automaton, group); break;
      case 4: ScanLanes<2, false>(automaton, group); break;
      case 5: ScanLanes<2, true>(automaton, group); break;
      case 6: ScanLanes<3, false>(automaton, group); break;
      case 7: ScanLanes<3, true>(automaton, group); break;
      default: break;
    }
  }
}

namespace {

size_t CommonPrefixLength(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  if (a.data() == b.data()) return n;
  // Large blocks first, as texts mostly agree for long stretches, then smaller ones where they
  // part.
  size_t i = 0;
  for (const size_t block : {size_t{4096}, size_t{64}})
    while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block) == 0) i += block;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

void TTextSearch::Compute(const TEvaluationContext& context) {
  for (const int32_t id : found_) {
    hits_[static_cast<size_t>(id)] = THit{};
    done_[static_cast<size_t>(id)] = 0;
  }
  found_.clear();
  empty_ = 0;
  upperKnown_ = {false, false};
  for (int t = 0; t < 3; ++t)
    if (context.BodyText(t).empty()) empty_ |= static_cast<uint8_t>(1u << t);
  computed_ = true;
  Prepare();
  const size_t longest = std::max(main_.longest, recent_.longest);
  if (longest == 0) return;

  // The texts mostly differ only here and there (the decoded text of a plain message is the
  // raw one without its line-end blanks), so a text whose beginning equals an earlier text's
  // takes that text's matches there and is read only from shortly before the two part.
  stretches_.clear();
  std::array<int, 3> whole{-1, -1, -1};  // the stretch that reads text t from its start
  for (int t = 0; t < 3; ++t) {
    const std::string_view text = context.BodyText(t);
    if (text.empty()) continue;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto bit = static_cast<uint8_t>(1u << t);
    size_t shared = 0;
    int from = -1;
    for (int s = 0; s < t; ++s) {
      if (whole[s] < 0) continue;
      const size_t length = CommonPrefixLength(text, context.BodyText(s));
      if (length > shared) {
        shared = length;
        from = s;
      }
    }
    if (from >= 0 && shared > 2 * longest) {
      TLane& source = stretches_[whole[from]];
      const size_t k = source.sharedMask[0] == 0 ? 0 : 1;
      source.sharedMask[k] = bit;
      // A match ending there still has its following byte in the shared part.
      source.sharedLast[k] = shared - 2;
      stretches_.push_back(TLane{bytes, text.size(), shared - longest, text.size(), bit});
    } else {
      whole[t] = static_cast<int>(stretches_.size());
      stretches_.push_back(TLane{bytes, text.size(), 0, text.size(), bit});
    }
  }

  // Long stretches are cut into pieces read side by side. A piece starts early enough to see
  // every match that ends in it; a match seen twice sets the same bits twice.
  size_t total = 0;
  for (const TLane& stretch : stretches_) total += stretch.end - stretch.begin;
  constexpr size_t kSmallest = 1024;
  const size_t piece = std::max({(total + kLanes - 1) / kLanes, kSmallest, 4 * longest});
  lanes_.clear();
  for (const TLane& stretch : stretches_) {
    for (size_t at = stretch.begin; at < stretch.end;) {
      TLane lane = stretch;
      lane.begin = at == stretch.begin ? at : at + 1 - longest;
      lane.end = stretch.end - at < piece + piece / 4 ? stretch.end : at + piece;
      lanes_.push_back(lane);
      at = lane.end;
    }
  }
  if (!main_.Empty()) Scan(main_, lanes_);
  if (!recent_.Empty()) {
    Scan(recent_, lanes_);
    recentRead_ += total;
    if (recentRead_ > std::max(kLeastRecentRead, main_.Cells())) mainStale_ = true;
  }
}

int32_t TTextSearch::EntryOf(const TTextFilter& filter) const {
  const auto known = known_.find(&filter);
  if (known != known_.end() && known->second.caseMatters == filter.CaseMatters &&
      known->second.text == filter.Text1())
    return known->second.entry;
  const bool exact = filter.CaseMatters == 1;
  const auto it =
      index_.find((exact ? "E" : "F") + (exact ? filter.Text1() : LowerLocale(filter.Text1())));
  return it == index_.end() ? -1 : it->second;
}

const std::vector<int32_t>& TTextSearch::Found(const TEvaluationContext& context) {
  if (!computed_) Compute(context);
  return found_;
}

bool TTextSearch::Lookup(const TTextFilter& filter, const TEvaluationContext& context,
                         bool& result) {
  const int32_t entry = EntryOf(filter);
  if (entry < 0) return false;
  const bool exact = filter.CaseMatters == 1;
  if (!computed_) Compute(context);
  const bool empty = entries_[entry].text.empty();
  const THit& hit = hits_[entry];
  switch (filter.Condition1) {
    case cnContains: result = empty || hit.occurs != 0; break;
    case cnContainsWord: result = !empty && hit.word != 0; break;
    case cnNotContains: result = !empty && hit.occurs != 0x7; break;
    case cnBlank: result = empty_ != 0; break;
    case cnUppercase: {
      const int set = exact ? 0 : 1;
      if (!upperKnown_[set]) {
        upper_[set] = 0;
        for (int t = 0; t < 3; ++t)
          if (IsUppercase(exact ? context.BodyText(t) : context.LowerBodyText(t)))
            upper_[set] |= static_cast<uint8_t>(1u << t);
        upperKnown_[set] = true;
      }
      result = upper_[set] != 0;
      break;
    }
    default: result = false; break;
  }
  return true;
}

}  // namespace tarnwell
