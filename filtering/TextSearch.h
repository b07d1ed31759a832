#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnwell {

class TTextFilter;
struct TEvaluationContext;

// Finds the patterns of many text filters in one pass over each body text (Aho-Corasick),
// instead of one search per filter. The results for a message are computed when first asked
// for, and are the same as each filter searching for itself.
//
// Filters come and go one at a time. Patterns added since the automaton was made are read by a
// second, small one; once reading the texts a second time has cost about what making the whole
// automaton again costs, it is made again with every pattern.
class TTextSearch {
 public:
  // Takes the patterns of exactly these filters and makes the automaton now.
  void Build(const std::vector<const TTextFilter*>& filters);
  // Takes one filter's pattern, or lets it go (the filter as it was added). A filter whose
  // pattern or case flag change later is answered by its own search.
  void Add(const TTextFilter& filter);
  void Remove(const TTextFilter& filter);
  void Clear();
  // Forgets the results of the previous message.
  void Reset() { computed_ = false; }
  // The result of `filter` on the context's texts; false when this search cannot answer for it.
  bool Lookup(const TTextFilter& filter, const TEvaluationContext& context, bool& result);
  // The pattern number of a filter as it was added, −1 for one that was not. Numbers stay the
  // same as long as a filter with that pattern is held.
  [[nodiscard]] int32_t EntryOf(const TTextFilter& filter) const;
  // The pattern numbers found in the context's texts, each once.
  const std::vector<int32_t>& Found(const TEvaluationContext& context);
  [[nodiscard]] size_t PatternCount() const { return index_.size(); }

 private:
  // A pattern as one or more filters search for it: exactly, or with case folded.
  struct TEntry {
    std::string text;  // lower-cased unless exact
    bool exact = false;
    int32_t refs = 0;   // filters that hold it
    bool held = false;  // in `index_`; a free entry is not
    uint8_t in = 0;     // the automaton that reads it: 0 none, 1 the main one, 2 the small one
    int32_t next = -1;  // the next entry with the same lower-cased text in its automaton
  };
  // Per entry and per text (bit t of each field).
  struct THit {
    uint8_t occurs = 0;
    uint8_t word = 0;
  };
  // The scan tables of one automaton.
  struct TAutomaton {
    // The automaton reads every byte as its lower-case form; exact entries are checked byte for
    // byte where their folded form was found.
    std::array<uint8_t, 256> byteClass{};
    int classes = 1;
    int stride = 1;                      // entries per table row
    bool compact = false;                // the table is `compactTable`
    std::vector<uint32_t> table;         // state row offset + class → next state's row offset
    std::vector<uint16_t> compactTable;  // the same in 16 bits
    uint32_t reportFrom = 0;             // rows from here on are states that report
    std::vector<int32_t> firstEntry;     // per state: the first entry ending there, or −1
    std::vector<int32_t> dictionary;     // per state: the nearest suffix state where an entry
                                         // ends, or −1
    size_t longest = 0;                  // the longest entry's length
    [[nodiscard]] bool Empty() const { return longest == 0; }
    [[nodiscard]] size_t Cells() const { return table.size() + compactTable.size(); }
  };

  // A stretch [begin, end) of one text to be read, and which bits its results take. Matches ending
  // at or before `sharedLast[k]` also count for the texts of `sharedMask[k]`, whose bytes are the
  // same up to there.
  struct TLane {
    const unsigned char* text;
    size_t length;  // of the whole text
    size_t begin;
    size_t end;
    uint8_t mask;
    std::array<uint8_t, 2> sharedMask{};
    std::array<size_t, 2> sharedLast{};
  };

  // Stretches read side by side: more than three gain nothing on current processors.
  static constexpr size_t kLanes = 3;
  // Makes the automata current before a message is read.
  void Prepare();
  void Compile(TAutomaton& automaton, uint8_t which);
  void Scan(const TAutomaton& automaton, std::vector<TLane>& lanes);
  template <int N, bool Compact>
  void ScanLanes(const TAutomaton& automaton, TLane* lanes);
  // Records the entries that end at byte i of the lane, where the automaton reached `offset`.
  void Report(const TAutomaton& automaton, const TLane& lane, uint32_t offset, size_t i);
  void Compute(const TEvaluationContext& context);

  std::vector<TEntry> entries_;
  std::vector<int32_t> free_;                       // entries that are not held
  size_t dead_ = 0;                                 // entries held that no filter holds
  std::unordered_map<std::string, int32_t> index_;  // "E"/"F" + text → entry
  // The filters added, with the pattern each had then, found without building a key.
  struct TKnownFilter {
    int32_t entry;
    std::string text;
    uint8_t caseMatters;
  };
  std::unordered_map<const TTextFilter*, TKnownFilter> known_;
  TAutomaton main_;
  TAutomaton recent_;
  bool mainStale_ = false;    // entries were let go: make the main automaton again
  bool recentStale_ = false;  // entries were added: make the small automaton again
  size_t recentRead_ = 0;     // bytes read by the small automaton since the main one was made
  std::vector<THit> hits_;
  std::vector<int32_t> found_;    // the entries with hits, whose records the next message clears
  std::vector<TLane> stretches_;  // per text, what is to be read of it
  std::vector<TLane> lanes_;      // the stretches cut into pieces
  // Per entry, bit t: found as a word in text t, so nothing is left to learn there.
  std::vector<uint8_t> done_;
  bool computed_ = false;
  uint8_t empty_ = 0;
  std::array<uint8_t, 2> upper_{};  // [exact, folded]: which texts are upper case
  std::array<bool, 2> upperKnown_{};
};

}  // namespace tarnwell
