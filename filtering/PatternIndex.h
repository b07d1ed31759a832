#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Finds which of many patterns occur in short texts (header values, addresses, host names),
// with ASCII letters folded. Each pattern is filed under one four-byte piece of it, the piece
// that the fewest other patterns share, so that a text is read once with one look-up per
// position, however many patterns there are; shorter patterns are looked up whole. Patterns come
// and go one at a time.
class TPatternIndex {
 public:
  // Files a pattern (1 to 255 bytes; an empty one is not filed and gets −1) and gives its
  // number; the same text added twice is two patterns.
  int32_t Add(std::string_view pattern);
  void Remove(int32_t id);
  [[nodiscard]] bool Empty() const { return count_ == 0; }

  // Calls `found` (number, start, end) for every pattern that occurs in `text`, once for each
  // place.
  template <typename F>
  void Scan(std::string_view text, F&& found) const;

 private:
  struct TPattern {
    uint32_t at = 0;     // where its folded text lies in `texts_`
    uint8_t length = 0;  // 0 for a free number
    uint8_t offset = 0;  // where in it the piece it is filed under begins
  };
  struct TSlot {
    uint32_t gram = 0;
    int32_t id = -1;  // −1: empty
  };

  [[nodiscard]] static uint32_t Gram(const unsigned char* bytes, size_t length) {
    uint32_t gram = 0;
    if (length == 4) {
      std::memcpy(&gram, bytes, 4);
      return gram;
    }
    for (size_t i = 0; i < length; ++i) gram |= uint32_t{bytes[i]} << (8 * i);
    // Pieces shorter than four bytes carry their length, apart from the four-byte ones.
    return gram | static_cast<uint32_t>(length) << 24;
  }
  [[nodiscard]] size_t Home(uint32_t gram) const {
    return static_cast<size_t>((gram * 0x9E3779B1u) >> shift_);
  }
  static constexpr uint32_t kFilterFactor = 0x85EBCA77u;
  [[nodiscard]] bool MayHold(uint32_t gram) const {
    const uint32_t bit = (gram * kFilterFactor) >> filterShift_;
    return (filter_[bit >> 6] >> (bit & 63)) & 1u;
  }
  [[nodiscard]] size_t CountOf(uint32_t gram) const;
  void Insert(uint32_t gram, int32_t id);
  void Rehash(size_t slots);
  void Fold(std::string_view text) const {
    folded_.resize(text.size());
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* out = reinterpret_cast<unsigned char*>(folded_.data());
    for (size_t i = 0; i < text.size(); ++i)
      out[i] = static_cast<unsigned char>(in[i] +
                                          (static_cast<unsigned char>(in[i] - 'A') < 26 ? 32 : 0));
  }
  template <typename F>
  void Probe(uint32_t gram, size_t at, size_t length, F& found) const;

  // Drops the texts of removed patterns from `texts_` once they take most of it.
  void Compact();

  std::vector<TPattern> patterns_;
  std::string texts_;  // the patterns' folded texts, one after another
  size_t unused_ = 0;  // bytes of `texts_` no pattern holds
  std::vector<int32_t> free_;
  std::vector<TSlot> slots_;      // open addressing, several slots may share a gram
  std::vector<uint64_t> filter_;  // bits by gram: no pattern is filed under a gram whose bit is 0
  unsigned shift_ = 32;
  unsigned filterShift_ = 32;
  size_t count_ = 0;
  size_t used_ = 0;
  uint8_t shortLengths_ = 0;  // bit n: a pattern of n bytes (1..3) is filed
  mutable std::string folded_;
};

template <typename F>
void TPatternIndex::Probe(uint32_t gram, size_t at, size_t length, F& found) const {
  const size_t mask = slots_.size() - 1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(folded_.data());
  for (size_t i = Home(gram);; i = (i + 1) & mask) {
    const TSlot& slot = slots_[i];
    if (slot.id < 0) return;
    if (slot.gram != gram) continue;
    const TPattern& pattern = patterns_[static_cast<size_t>(slot.id)];
    if (pattern.offset > at) continue;
    const size_t start = at - pattern.offset;
    const size_t size = pattern.length;
    if (start + size <= length && std::memcmp(bytes + start, texts_.data() + pattern.at, size) == 0)
      found(slot.id, start, start + size);
  }
}

template <typename F>
void TPatternIndex::Scan(std::string_view text, F&& found) const {
  if (count_ == 0 || text.empty()) return;
  Fold(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(folded_.data());
  const size_t n = text.size();
  // The filter turns away almost every place, so that loop keeps what it needs at hand.
  const uint64_t* filter = filter_.data();
  const unsigned filterShift = filterShift_;
  for (size_t i = 0; i + 4 <= n; ++i) {
    const uint32_t gram = Gram(bytes + i, 4);
    const uint32_t bit = (gram * kFilterFactor) >> filterShift;
    if ((filter[bit >> 6] >> (bit & 63)) & 1u) Probe(gram, i, n, found);
  }
  if (shortLengths_ == 0) return;
  for (size_t length = 1; length <= 3; ++length) {
    if (!((shortLengths_ >> length) & 1u)) continue;
    for (size_t i = 0; i + length <= n; ++i) {
      const uint32_t gram = Gram(bytes + i, length);
      if (MayHold(gram)) Probe(gram, i, n, found);
    }
  }
}

}  // namespace tarnwell
