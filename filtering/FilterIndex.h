#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filtering/PatternIndex.h"
#include "filtering/TextSearch.h"

namespace tarnwell {

class TEmail;
class TFilter;
struct TEvaluationContext;

// The passes of classification: the filters marked to be tried first, the friends of
// friends-only mode, and the accepting, killing and marking filters.
enum class TPass : uint8_t { CheckFirst, Friends, Accept, Kill, Mark };

// Finds, for one message, the first filter in list order that matches in a pass, in time that
// does not grow with the number of filters.
//
// Filters that match alike (the same kind, conditions, patterns, options and case) share a key,
// and a key is decided once per message by trying one of its filters. Which keys can match at
// all comes from the message: a key whose condition needs its pattern to occur ("contains",
// "equals", "starts with", …) is looked at only when the pattern was found in the values it
// reads (the subject, the addresses and host names of the sender headers, a header's values,
// the From and To addresses, or the body texts through the shared text search). The other keys
// (negative conditions, conditions without a pattern, options that take their pattern from the
// message) are few in any real list; they are tried in list order, and those on a header the
// message lacks not at all. A filter whose matching changes the filter itself in a way that
// matters (a header filter that drops an address option the first time it looks) is tried as it
// is, in its place, until it no longer does.
//
// The index follows the list's changes one filter at a time. The filter list must tell it of
// every change of a filter's matching fields or action.
class TFilterIndex {
 public:
  TFilterIndex();
  ~TFilterIndex();
  TFilterIndex(const TFilterIndex&) = delete;
  TFilterIndex& operator=(const TFilterIndex&) = delete;

  // Takes the filters of a list, in list order (grouped by kind).
  void Reset(const std::vector<std::unique_ptr<TFilter>>& entries);
  // A filter added after every other filter of its kind.
  void Add(TFilter& filter);
  void Remove(const TFilter& filter);
  // A filter whose fields changed; its place in the list did not.
  void Update(TFilter& filter);
  // The search every text filter of the list is in.
  [[nodiscard]] TTextSearch& TextSearch() { return textSearch_; }

  // Starts a message; the context must stay as it is until `End`.
  void Begin(const TEmail& message, const TEvaluationContext& context);
  // The first filter in list order of the pass that matches the message, or none. The main
  // passes look only at the kinds in `activeKinds` (bit n = kind n) and count a filter that
  // fails as not matching; the others pass its failure on. A country filter found writes its
  // country, as its own matching does.
  TFilter* First(TPass pass, uint8_t activeKinds);
  void End();

 private:
  struct TSlot;
  struct TKey;
  struct TField;
  struct TGroup;
  struct TKindIndex;

  uint32_t NewSlot(TFilter& filter, uint64_t order);
  void Attach(uint32_t slot);
  void Detach(uint32_t slot);
  int32_t NewKey(const TFilter& filter, size_t hash);
  void DropKey(int32_t key);
  void PlaceKey(int32_t key, const TFilter& filter);
  int32_t FieldOf(uint8_t kind, uint8_t source, int number, std::string_view name);
  int32_t GroupOf(uint8_t kind, int32_t field);
  void Candidates(uint8_t kind);
  const std::vector<std::string_view>& Values(int32_t field);
  void ReadHeaderLines();
  bool Verify(int32_t key, TPass pass);
  [[nodiscard]] uint32_t FirstIn(const TKey& key, TPass pass) const;
  void Sort(TGroup& group);
  // The filter's own matching; in the main passes a failure counts as no match.
  bool Try(TFilter& filter, TPass pass);
  bool TryAsItIs(uint32_t slot, TPass pass);

  std::vector<TSlot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::unordered_map<const TFilter*, uint32_t> slotOf_;
  uint64_t nextSequence_ = 0;
  std::vector<TKey> keys_;
  std::vector<int32_t> freeKeys_;
  // The hash of an identity → the newest key with it; keys whose identities share a hash are
  // chained.
  std::unordered_map<size_t, int32_t> keyOf_;
  std::string identity_, otherIdentity_;  // room to write identities in
  std::vector<TField> fields_;
  std::unordered_map<std::string, int32_t> headerFields_;  // folded header name → field
  uint64_t headerNameLengths_ = 0;             // bit n: a header field's name has n bytes
  std::array<int32_t, 8 * 21> fixedFields_{};  // source and header number → field, or −1
  std::vector<TGroup> groups_;
  std::vector<std::unique_ptr<TKindIndex>> kinds_;  // by kind code
  // Per pass, bit n: kind n has filters in the pass.
  std::array<std::array<uint64_t, 4>, 5> kindsIn_{};
  TTextSearch textSearch_;
  std::vector<std::vector<int32_t>> textKeys_;  // text search entry → keys
  // The message being classified.
  const TEmail* message_ = nullptr;
  const TEvaluationContext* context_ = nullptr;
  uint32_t stamp_ = 0;
  bool headerLinesRead_ = false;
  // Filters tried as they are that may since have become keyed.
  std::vector<uint32_t> changedByMatching_;
};

}  // namespace tarnwell
