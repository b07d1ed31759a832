/*
 * Keeps an open-addressing table of four-byte pieces, a bit filter over those pieces, and one
 * string of folded pattern texts in step as patterns come and go. Add folds the pattern into
 * `texts_`, grows the table to stay at most half full, and picks the piece to file it under;
 * Insert sets both the slot and the filter bit. Remove finds the slot again from the stored
 * offset, closes the hole by backward shift, and gives the number back for reuse. Compact later
 * drops the dead texts.
 */
#include "filtering/PatternIndex.h"

#include <algorithm>

#include "filtering/FreeNumbers.h"

namespace tarnwell {

namespace {

constexpr size_t kFirstSlots = 16;
// Bits of the filter per pattern: with one bit per pattern set, a text's piece that no pattern
// is filed under is let through one time in sixteen.
constexpr size_t kFilterBitsPerPattern = 16;

// ASCII letters only, the same folding `Fold` applies to scanned texts, so stored patterns and
// texts compare byte for byte.
unsigned char FoldByte(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Smallest power of two not below n, as its exponent: 16 gives 4, 17 gives 5.
unsigned Log2(size_t n) {
  unsigned bits = 0;
  while ((size_t{1} << bits) < n) ++bits;
  return bits;
}

}  // namespace

// Walks the probe chain up to the first empty slot; this is exact only because Remove leaves no
// holes inside a chain.
size_t TPatternIndex::CountOf(uint32_t gram) const {
  if (slots_.empty()) return 0;
  const size_t mask = slots_.size() - 1;
  size_t count = 0;
  for (size_t i = Home(gram); slots_[i].id >= 0; i = (i + 1) & mask)
    count += slots_[i].gram == gram;
  return count;
}

// `slots` must be a power of two for the masks. With slots = 16: shift_ = 28, bits = max(1024,
// 128) = 1024, filterShift_ = 22, 16 filter words. Rebuilding clears the filter bits of removed
// patterns.
void TPatternIndex::Rehash(size_t slots) {
  std::vector<TSlot> old = std::move(slots_);
  slots_.assign(slots, TSlot{});
  shift_ = 32 - Log2(slots);
  const size_t bits = std::max<size_t>(1024, slots * kFilterBitsPerPattern / 2);
  filterShift_ = 32 - Log2(bits);
  filter_.assign((size_t{1} << Log2(bits)) / 64, 0);
  used_ = 0;
  for (const TSlot& slot : old)
    if (slot.id >= 0) Insert(slot.gram, slot.id);
}

void TPatternIndex::Insert(uint32_t gram, int32_t id) {
  const size_t mask = slots_.size() - 1;
  size_t i = Home(gram);
  while (slots_[i].id >= 0) i = (i + 1) & mask;
  slots_[i] = TSlot{gram, id};
  ++used_;
  const uint32_t bit = (gram * kFilterFactor) >> filterShift_;
  filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
}

int32_t TPatternIndex::Add(std::string_view pattern) {
  // The length is stored in a byte.
  pattern = pattern.substr(0, 255);
  if (pattern.empty()) return -1;
  const int32_t id = TakeFreeNumber(patterns_, free_);
  TPattern& entry = patterns_[static_cast<size_t>(id)];
  entry.at = static_cast<uint32_t>(texts_.size());
  entry.length = static_cast<uint8_t>(pattern.size());
  for (const char c : pattern) texts_ += static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
  // Growing first keeps an empty slot for every probe loop to stop at: 8 used of 16 gives 2·9 >
  // 16, so the table becomes 32.
  if (slots_.empty() || 2 * (used_ + 1) > slots_.size())
    Rehash(std::max(kFirstSlots, slots_.size() * 2));
  const auto* bytes = reinterpret_cast<const unsigned char*>(texts_.data() + entry.at);
  const size_t size = entry.length;
  entry.offset = 0;
  uint32_t gram;
  if (size < 4) {
    gram = Gram(bytes, size);
    shortLengths_ = static_cast<uint8_t>(shortLengths_ | 1u << size);
  } else {
    // The piece the fewest others are filed under keeps every look-up short.
    gram = Gram(bytes, 4);
    // Stops early once a piece no other pattern uses is found.
    size_t fewest = CountOf(gram);
    for (size_t at = 1; at + 4 <= size && fewest > 0; ++at) {
      const uint32_t candidate = Gram(bytes + at, 4);
      const size_t count = CountOf(candidate);
      if (count < fewest) {
        fewest = count;
        gram = candidate;
        entry.offset = static_cast<uint8_t>(at);
      }
    }
  }
  Insert(gram, id);
  ++count_;
  return id;
}

void TPatternIndex::Remove(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= patterns_.size() || slots_.empty()) return;
  TPattern& entry = patterns_[static_cast<size_t>(id)];
  if (entry.length == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(texts_.data() + entry.at);
  const uint32_t gram =
      entry.length < 4 ? Gram(bytes, entry.length) : Gram(bytes + entry.offset, 4);
  const size_t mask = slots_.size() - 1;
  size_t i = Home(gram);
  while (slots_[i].id >= 0 && slots_[i].id != id) i = (i + 1) & mask;
  if (slots_[i].id < 0) return;
  // Backward shift: the slots after the freed one that could live in it move up, so that no
  // look-up stops early at a hole.
  for (size_t next = (i + 1) & mask; slots_[next].id >= 0; next = (next + 1) & mask) {
    const size_t home = Home(slots_[next].gram);
    // The entry moves into the hole unless its home lies cyclically after the hole and up to its
    // own slot.
    if (((next - home) & mask) >= ((next - i) & mask)) {
      slots_[i] = slots_[next];
      i = next;
    }
  }
  slots_[i] = TSlot{};
  --used_;
  --count_;
  // The text stays in `texts_` until Compact.
  unused_ += entry.length;
  entry = TPattern{};
  free_.push_back(id);
  if (unused_ > 4096 && 2 * unused_ > texts_.size()) Compact();
}

void TPatternIndex::Compact() {
  std::string texts;
  texts.reserve(texts_.size() - unused_);
  for (TPattern& pattern : patterns_) {
    if (pattern.length == 0) continue;
    const auto at = static_cast<uint32_t>(texts.size());
    texts.append(texts_, pattern.at, pattern.length);
    pattern.at = at;
  }
  texts_ = std::move(texts);
  unused_ = 0;
}

}  // namespace tarnwell
