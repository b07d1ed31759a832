#include "filtering/FilterIndex.h"

#include <algorithm>
#include <bit>
#include <typeinfo>

#include "filtering/Filters.h"
#include "filtering/FreeNumbers.h"
#include "message/Emails.h"
#include "message/Headers.h"
#include "message/QStrings.h"
#include "message/SvcString.h"

namespace tarnwell {

namespace {

constexpr uint32_t kNoSlot = UINT32_MAX;
constexpr int kPasses = 5;

// Where the values a field's patterns are looked for in come from.
enum TSource : uint8_t {
  srSenderUsers,      // the user parts of the sender headers' addresses
  srSenderDomains,    // their domains and the host names of the Received lines
  srSubject,          // the last Subject line's value
  srFriendAddresses,  // the From and To addresses
  srFriendDomains,    // their domains
  srHeaderValues,     // the values of the lines of one header name
  srHeaderAddresses,  // the addresses of one standard address header
  srHeaderUsers,      // their user parts
};

uint8_t Bit(TPass pass) { return static_cast<uint8_t>(1u << static_cast<int>(pass)); }

bool IsMainPass(TPass pass) { return pass >= TPass::Accept; }

// Whether the filter takes part in the pass as it is now.
bool InPass(const TFilter& filter, TPass pass) {
  switch (pass) {
    case TPass::CheckFirst: return filter.HasOption(foCheckFirst);
    case TPass::Friends: return (filter.Kind & 7) == fkFriend;
    case TPass::Accept: return filter.Action == acAccept;
    case TPass::Kill:
      return filter.Action == acKill || filter.Action == acKillAfterComplaint ||
             filter.Action == acKillAfterErrorMessage;
    case TPass::Mark: return filter.Action == acMark;
  }
  return false;
}

uint8_t PassesOf(const TFilter& filter) {
  uint8_t passes = 0;
  for (int p = 0; p < kPasses; ++p)
    if (InPass(filter, static_cast<TPass>(p))) passes |= static_cast<uint8_t>(1u << p);
  return passes;
}

// A filter of the class its kind code names. Any other is tried as it is.
bool OfItsKind(const TFilter& filter) {
  switch (filter.Kind) {
    case fkSender: return typeid(filter) == typeid(TSenderFilter);
    case fkFriend: return typeid(filter) == typeid(TFriendFilter);
    case fkSubject: return typeid(filter) == typeid(TSubjectFilter);
    case fkText: return typeid(filter) == typeid(TTextFilter);
    case fkCountry: return typeid(filter) == typeid(TCountryFilter);
    case fkHeader: return typeid(filter) == typeid(THeaderFilter);
    default: return false;
  }
}

// A header filter with the address option on a header that holds no address drops the option
// the first time it looks (and takes its pattern from the message with the option still on),
// so it does not match alike before and after; it is tried as it is until it has dropped it.
bool ChangesWhenMatching(const TFilter& filter) {
  return filter.Kind == fkHeader && filter.Condition1 != cnPresent &&
         filter.Condition1 != cnMissing && filter.HasOption(foAddressOnly) &&
         !((AddressHeaders >> THeaders::StdNumber(filter.Text1())) & 1u);
}

// The condition holds for a value only where the pattern occurs in it, ASCII case folded: the
// filter can match only when its pattern is found. With an empty pattern, these conditions
// never hold.
bool NeedsPattern(uint8_t condition, const std::string& pattern) {
  switch (condition) {
    case cnContains:
    case cnStartsWith: return !pattern.empty();
    case cnContainsWord:
    case cnEquals:
    case cnEndsWith: return true;
    default: return false;
  }
}

// Where the pattern must be found in a value for the condition to hold there: bit 0 at its
// start, bit 1 at its end.
uint8_t AnchorOf(uint8_t condition) {
  switch (condition) {
    case cnEquals: return 3;
    case cnStartsWith: return 1;
    case cnEndsWith: return 2;
    default: return 0;
  }
}

// The condition holds for a value unless the pattern occurs in it.
bool NeedsAbsence(uint8_t condition, const std::string& pattern) {
  return !pattern.empty() && (condition == cnNotContains || condition == cnNotEquals ||
                              condition == cnNotStartsWith || condition == cnNotEndsWith);
}

// Everything a filter's matching reads of the filter itself, written into `identity`; filters
// with the same identity match the same messages. A country filter's text is written by
// matching and read by nothing.
void IdentityOf(const TFilter& filter, std::string& identity) {
  identity.assign(1, static_cast<char>(filter.Kind));
  if (filter.Kind == fkCountry) {
    identity += filter.CaseMatters == 1 ? '1' : '0';
    return;
  }
  for (const uint8_t byte : {static_cast<uint8_t>(filter.Options & 0x7E), filter.CaseMatters,
                             filter.Condition1, filter.Condition2, filter.HeaderNumber})
    identity += static_cast<char>(byte);
  for (int shift = 0; shift < 32; shift += 8)
    identity += static_cast<char>((filter.Headers >> shift) & 0xFF);
  identity += static_cast<char>(filter.Text1().size());
  identity += filter.Text1();
  identity += filter.Text2();
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return folded;
}

}  // namespace

struct TFilterIndex::TSlot {
  TFilter* filter = nullptr;  // none: a free slot
  uint64_t order = 0;         // the filter's place: kind, then the order it came in
  int32_t key = -1;           // −1: tried as it is
  uint8_t passes = 0;
  uint8_t kind = 0;
  bool inTextSearch = false;
};

struct TFilterIndex::TKey {
  // Its filters (slots) in list order; the first is held apart, as most keys have one.
  uint32_t first = kNoSlot;
  std::vector<uint32_t> others;
  [[nodiscard]] size_t Count() const { return first == kNoSlot ? 0 : 1 + others.size(); }
  [[nodiscard]] uint32_t Member(size_t i) const { return i == 0 ? first : others[i - 1]; }
  size_t hash = 0;         // of the identity
  int32_t sameHash = -1;   // the next key whose identity has the same hash
  int32_t group = -1;      // the group of a key that is tried without a pattern found
  int32_t field = -1;      // the field whose pattern finds the key
  int32_t pattern = -1;    // its pattern there, or its text search entry; −1: never found
  uint32_t verified = 0;   // the message `result` is for
  uint32_t candidate = 0;  // the message it was found for
  uint8_t kind = 0;
  bool result = false;
};

struct TFilterIndex::TField {
  uint8_t source = 0;
  int number = 0;
  TPatternIndex patterns;
  std::vector<int32_t> keyOf;    // pattern → key
  std::vector<uint8_t> anchors;  // pattern → where in a value it must be found (AnchorOf)
  // The sender headers that some key of a sender field looks at: the field reads only these.
  uint32_t headers = 0;
  // The message's values, read when first needed.
  uint32_t stamp = 0;
  std::vector<std::string_view> values;
};

struct TFilterIndex::TGroup {
  int32_t field = -1;  // only when this field has values for the message; −1: always
  std::vector<int32_t> keys;
  bool sorted = false;
  // Per pass: the keys with filters in it, by their first filter there.
  std::array<std::vector<std::pair<uint64_t, int32_t>>, kPasses> byPass;
};

struct TFilterIndex::TKindIndex {
  std::vector<int32_t> fields;
  std::vector<int32_t> groups;
  std::vector<uint32_t> asItIs;  // slots, in list order
  std::array<uint32_t, kPasses> members{};
  uint32_t stamp = 0;
  std::vector<int32_t> candidates;
};

TFilterIndex::TFilterIndex() {
  kinds_.resize(256);
  fixedFields_.fill(-1);
}

TFilterIndex::~TFilterIndex() = default;

void TFilterIndex::Reset(const std::vector<std::unique_ptr<TFilter>>& entries) {
  slots_.clear();
  freeSlots_.clear();
  slotOf_.clear();
  keys_.clear();
  freeKeys_.clear();
  keyOf_.clear();
  fields_.clear();
  fixedFields_.fill(-1);
  headerFields_.clear();
  headerNameLengths_ = 0;
  groups_.clear();
  for (auto& kind : kinds_) kind.reset();
  kindsIn_ = {};
  textSearch_.Clear();
  textKeys_.clear();
  changedByMatching_.clear();
  stamp_ = 0;
  slots_.reserve(entries.size());
  slotOf_.reserve(entries.size());
  keys_.reserve(entries.size());
  keyOf_.reserve(entries.size());
  for (const auto& filter : entries) Add(*filter);
}

uint32_t TFilterIndex::NewSlot(TFilter& filter, uint64_t order) {
  const uint32_t slot = TakeFreeNumber(slots_, freeSlots_);
  slots_[slot] = TSlot{&filter, order};
  slotOf_[&filter] = slot;
  return slot;
}

void TFilterIndex::Add(TFilter& filter) {
  if (slotOf_.count(&filter)) {
    Update(filter);
    return;
  }
  // A filter is added after the others of its kind, and kinds are in ascending order.
  const uint64_t order = uint64_t{filter.Kind} << 48 | nextSequence_++;
  Attach(NewSlot(filter, order));
}

void TFilterIndex::Remove(const TFilter& filter) {
  const auto it = slotOf_.find(&filter);
  if (it == slotOf_.end()) return;
  const uint32_t slot = it->second;
  Detach(slot);
  slotOf_.erase(it);
  slots_[slot] = TSlot{};
  freeSlots_.push_back(slot);
}

void TFilterIndex::Update(TFilter& filter) {
  const auto it = slotOf_.find(&filter);
  if (it == slotOf_.end()) return;
  Detach(it->second);
  Attach(it->second);
}

void TFilterIndex::Attach(uint32_t slot) {
  TSlot& entry = slots_[slot];
  TFilter& filter = *entry.filter;
  entry.kind = filter.Kind;
  entry.passes = PassesOf(filter);
  auto& kind = kinds_[entry.kind];
  if (!kind) kind = std::make_unique<TKindIndex>();
  for (int p = 0; p < kPasses; ++p)
    if ((entry.passes >> p) & 1u && kind->members[p]++ == 0)
      kindsIn_[p][entry.kind >> 6] |= uint64_t{1} << (entry.kind & 63);
  const bool ofItsKind = OfItsKind(filter);
  if (ofItsKind && filter.Kind == fkText) {
    textSearch_.Add(static_cast<const TTextFilter&>(filter));
    entry.inTextSearch = true;
  }
  const auto byOrder = [this](uint32_t a, uint32_t b) { return slots_[a].order < slots_[b].order; };
  if (!ofItsKind || ChangesWhenMatching(filter)) {
    entry.key = -1;
    auto& asItIs = kind->asItIs;
    asItIs.insert(std::upper_bound(asItIs.begin(), asItIs.end(), slot, byOrder), slot);
    return;
  }
  IdentityOf(filter, identity_);
  const size_t hash = std::hash<std::string>()(identity_);
  int32_t key = -1;
  if (const auto head = keyOf_.find(hash); head != keyOf_.end())
    for (int32_t k = head->second; k >= 0 && key < 0; k = keys_[k].sameHash) {
      IdentityOf(*slots_[keys_[k].first].filter, otherIdentity_);
      if (otherIdentity_ == identity_) key = k;
    }
  if (key < 0) key = NewKey(filter, hash);
  TKey& holder = keys_[key];
  if (holder.first == kNoSlot) {
    holder.first = slot;
  } else if (byOrder(slot, holder.first)) {
    holder.others.insert(holder.others.begin(), holder.first);
    holder.first = slot;
  } else {
    auto& others = holder.others;
    others.insert(std::upper_bound(others.begin(), others.end(), slot, byOrder), slot);
  }
  if (holder.group >= 0) groups_[holder.group].sorted = false;
  slots_[slot].key = key;
}

void TFilterIndex::Detach(uint32_t slot) {
  TSlot& entry = slots_[slot];
  TKindIndex& kind = *kinds_[entry.kind];
  for (int p = 0; p < kPasses; ++p)
    if ((entry.passes >> p) & 1u && --kind.members[p] == 0)
      kindsIn_[p][entry.kind >> 6] &= ~(uint64_t{1} << (entry.kind & 63));
  if (entry.inTextSearch) {
    textSearch_.Remove(static_cast<const TTextFilter&>(*entry.filter));
    entry.inTextSearch = false;
  }
  if (entry.key < 0) {
    std::erase(kind.asItIs, slot);
    return;
  }
  TKey& key = keys_[entry.key];
  if (key.first != slot) {
    std::erase(key.others, slot);
  } else if (key.others.empty()) {
    key.first = kNoSlot;
  } else {
    key.first = key.others.front();
    key.others.erase(key.others.begin());
  }
  if (key.group >= 0) groups_[key.group].sorted = false;
  if (key.first == kNoSlot) DropKey(entry.key);
  entry.key = -1;
}

int32_t TFilterIndex::NewKey(const TFilter& filter, size_t hash) {
  const int32_t key = TakeFreeNumber(keys_, freeKeys_);
  keys_[key] = TKey{};
  keys_[key].hash = hash;
  keys_[key].kind = filter.Kind;
  // The newest key heads the chain of its hash.
  const auto [head, added] = keyOf_.try_emplace(hash, key);
  if (!added) {
    keys_[key].sameHash = head->second;
    head->second = key;
  }
  PlaceKey(key, filter);
  return key;
}

void TFilterIndex::PlaceKey(int32_t key, const TFilter& filter) {
  TKey& entry = keys_[key];
  const auto trigger = [&](int32_t field, const std::string& pattern, uint8_t condition) {
    entry.field = field;
    if (pattern.empty()) return;  // a condition that never holds
    TField& target = fields_[field];
    entry.pattern = target.patterns.Add(pattern);
    const auto at = static_cast<size_t>(entry.pattern);
    if (target.keyOf.size() <= at) {
      target.keyOf.resize(at + 1, -1);
      target.anchors.resize(at + 1, 0);
    }
    target.keyOf[at] = key;
    target.anchors[at] = AnchorOf(condition);
  };
  const auto group = [&](int32_t field) {
    entry.group = GroupOf(filter.Kind, field);
    groups_[entry.group].keys.push_back(key);
    groups_[entry.group].sorted = false;
  };
  const uint8_t c1 = filter.Condition1, c2 = filter.Condition2;
  const std::string& t1 = filter.Text1();
  const std::string& t2 = filter.Text2();
  switch (filter.Kind) {
    case fkSender: {
      const int32_t users = FieldOf(fkSender, srSenderUsers, 0, "");
      const int32_t domains = FieldOf(fkSender, srSenderDomains, 0, "");
      // A field once read for a header goes on reading it: dropping a header would mean
      // counting the keys that look at it.
      fields_[users].headers |= filter.Headers;
      fields_[domains].headers |= filter.Headers;
      // A header matches when its user test and its domain test pass; a test that needs its
      // pattern finds the filter.
      if (c1 != cnNone && NeedsPattern(c1, t1))
        trigger(users, t1, c1);
      else
        NeedsPattern(c2, t2) ? trigger(domains, t2, c2) : group(-1);
      break;
    }
    case fkFriend:
      if (c1 != cnNone)
        trigger(FieldOf(fkFriend, srFriendAddresses, 0, ""), t1 + "@" + t2, cnEquals);
      else
        trigger(FieldOf(fkFriend, srFriendDomains, 0, ""), t2, cnEndsWith);
      break;
    case fkSubject: {
      const int32_t subject = FieldOf(fkSubject, srSubject, 0, "");
      if (NeedsPattern(c1, t1))
        trigger(subject, t1, c1);
      else
        group(NeedsAbsence(c1, t1) ? subject : -1);
      break;
    }
    case fkText:
      // The text filters' own conditions: only "contains" and "contains word" need a pattern.
      if ((c1 == cnContains && !t1.empty()) || c1 == cnContainsWord) {
        entry.pattern =
            t1.empty() ? -1 : textSearch_.EntryOf(static_cast<const TTextFilter&>(filter));
        if (entry.pattern >= 0) {
          if (textKeys_.size() <= static_cast<size_t>(entry.pattern))
            textKeys_.resize(static_cast<size_t>(entry.pattern) + 1);
          textKeys_[static_cast<size_t>(entry.pattern)].push_back(key);
        }
      } else {
        group(-1);
      }
      break;
    case fkHeader: {
      if (c1 == cnPresent || c1 == cnMissing || filter.HeaderNumber != 0 ||
          filter.HasOption(foOwnNames)) {
        group(-1);
        break;
      }
      int32_t field;
      if (filter.HasOption(foAddressOnly)) {
        field = FieldOf(fkHeader, filter.HasOption(foUserPart) ? srHeaderUsers : srHeaderAddresses,
                        THeaders::StdNumber(t1), "");
      } else {
        // The lines whose name, before their first colon, is the filter's name.
        const std::string name = Trim(t1);
        if (name.empty() || name.find(':') != std::string::npos) {
          group(-1);
          break;
        }
        field = FieldOf(fkHeader, srHeaderValues, 0, Folded(name));
      }
      if (NeedsPattern(c1, t2))
        trigger(field, t2, c1);
      else
        group(NeedsAbsence(c1, t2) ? field : -1);
      break;
    }
    default: group(-1); break;
  }
}

void TFilterIndex::DropKey(int32_t key) {
  TKey& entry = keys_[key];
  if (entry.group >= 0) {
    TGroup& group = groups_[entry.group];
    std::erase(group.keys, key);
    group.sorted = false;
  } else if (entry.kind == fkText && entry.pattern >= 0) {
    std::erase(textKeys_[static_cast<size_t>(entry.pattern)], key);
  } else if (entry.field >= 0 && entry.pattern >= 0) {
    TField& field = fields_[entry.field];
    field.patterns.Remove(entry.pattern);
    field.keyOf[static_cast<size_t>(entry.pattern)] = -1;
  }
  const auto head = keyOf_.find(entry.hash);
  if (head->second == key) {
    if (entry.sameHash < 0)
      keyOf_.erase(head);
    else
      head->second = entry.sameHash;
  } else {
    int32_t before = head->second;
    while (keys_[before].sameHash != key) before = keys_[before].sameHash;
    keys_[before].sameHash = entry.sameHash;
  }
  entry = TKey{};
  freeKeys_.push_back(key);
}

int32_t TFilterIndex::FieldOf(uint8_t kind, uint8_t source, int number, std::string_view name) {
  // A header's lines are found by name; every other field by its source and header number.
  int32_t* known = nullptr;
  if (source == srHeaderValues) {
    const auto it = headerFields_.find(std::string(name));
    if (it != headerFields_.end()) return it->second;
  } else {
    known = &fixedFields_[static_cast<size_t>(source) * 21 + static_cast<size_t>(number)];
    if (*known >= 0) return *known;
  }
  const auto id = static_cast<int32_t>(fields_.size());
  TField& field = fields_.emplace_back();
  field.source = source;
  field.number = number;
  if (known) {
    *known = id;
  } else {
    headerFields_.emplace(std::string(name), id);
    if (name.size() < 64) headerNameLengths_ |= uint64_t{1} << name.size();
  }
  kinds_[kind]->fields.push_back(id);
  return id;
}

int32_t TFilterIndex::GroupOf(uint8_t kind, int32_t field) {
  for (const int32_t group : kinds_[kind]->groups)
    if (groups_[group].field == field) return group;
  const auto group = static_cast<int32_t>(groups_.size());
  groups_.emplace_back().field = field;
  kinds_[kind]->groups.push_back(group);
  return group;
}

void TFilterIndex::Begin(const TEmail& message, const TEvaluationContext& context) {
  if (++stamp_ == 0) {
    // Every mark of an earlier message must read as old.
    for (TKey& key : keys_) key.verified = key.candidate = 0;
    for (TField& field : fields_) field.stamp = 0;
    for (auto& kind : kinds_)
      if (kind) kind->stamp = 0;
    stamp_ = 1;
  }
  message_ = &message;
  context_ = &context;
  headerLinesRead_ = false;
}

void TFilterIndex::End() {
  // A filter that dropped its option while it looked matches alike from now on.
  for (const uint32_t slot : changedByMatching_)
    if (slots_[slot].filter && slots_[slot].key < 0 && !ChangesWhenMatching(*slots_[slot].filter)) {
      Detach(slot);
      Attach(slot);
    }
  changedByMatching_.clear();
  message_ = nullptr;
  context_ = nullptr;
}

void TFilterIndex::ReadHeaderLines() {
  headerLinesRead_ = true;
  for (const auto& [name, id] : headerFields_) {
    fields_[id].stamp = stamp_;
    fields_[id].values.clear();
  }
  const THeaders& headers = message_->Headers;
  std::string name;
  for (int i = 0; i < headers.Count(); ++i) {
    const std::string& line = headers[i];
    const size_t colon = line.find(':');
    // Most lines are passed over by the length of their name alone.
    if (colon == std::string::npos || colon >= 64 || !((headerNameLengths_ >> colon) & 1u))
      continue;
    name.assign(line, 0, colon);
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    const auto it = headerFields_.find(name);
    if (it == headerFields_.end()) continue;
    // The value as ValueAt gives it, seen where it lies in the line.
    fields_[it->second].values.push_back(TrimView(std::string_view(line).substr(colon + 1)));
  }
}

const std::vector<std::string_view>& TFilterIndex::Values(int32_t id) {
  TField& field = fields_[id];
  if (field.source == srHeaderValues) {
    if (!headerLinesRead_) ReadHeaderLines();
    return field.values;
  }
  if (field.stamp == stamp_) return field.values;
  field.stamp = stamp_;
  std::vector<std::string_view>& values = field.values;
  values.clear();
  // Every value is seen where the context or the message holds it.
  const TEvaluationContext& context = *context_;
  const uint32_t present = context.PresentSet();
  switch (field.source) {
    case srSenderUsers:
      for (int n = 1; n <= 20; ++n) {
        if (!((field.headers & PersonalHeaders & present) >> n & 1u)) continue;
        if (n == 1 || n == 19)
          values.insert(values.end(), context.RecipientUsers(n).begin(),
                        context.RecipientUsers(n).end());
        else
          values.emplace_back(context.UserOf(n));
      }
      break;
    case srSenderDomains:
      for (int n = 1; n <= 20; ++n) {
        if (!((field.headers & present) >> n & 1u)) continue;
        const auto& domains = n == 1 || n == 19 ? context.RecipientDomains(n) : context.Domains(n);
        values.insert(values.end(), domains.begin(), domains.end());
      }
      break;
    case srSubject:
      if (context.HasSubject()) values.emplace_back(context.Subject());
      break;
    case srFriendAddresses:
      values.emplace_back(context.FromAddress());
      values.emplace_back(context.ToAddress());
      break;
    case srFriendDomains:
      for (const std::string* address : {&context.FromAddress(), &context.ToAddress()})
        if (!address->empty()) values.push_back(DomainPartView(*address));
      break;
    case srHeaderAddresses:
    case srHeaderUsers:
      for (const std::string& entry : context.Addresses(field.number)) {
        const std::string_view address = TrimView(AddressPartView(entry));
        values.push_back(field.source == srHeaderUsers ? UserPartView(address) : address);
      }
      break;
    default: break;
  }
  return values;
}

void TFilterIndex::Candidates(uint8_t kind) {
  TKindIndex& index = *kinds_[kind];
  if (index.stamp == stamp_) return;
  index.stamp = stamp_;
  index.candidates.clear();
  const auto take = [&](int32_t key) {
    if (key < 0 || keys_[key].candidate == stamp_) return;
    keys_[key].candidate = stamp_;
    index.candidates.push_back(key);
  };
  if (kind == fkText) {
    // Empty texts (text filters switched off) hold no pattern.
    if (!context_->TextSearch) return;
    for (const int32_t entry : context_->TextSearch->Found(*context_))
      if (static_cast<size_t>(entry) < textKeys_.size())
        for (const int32_t key : textKeys_[static_cast<size_t>(entry)]) take(key);
    return;
  }
  for (const int32_t id : index.fields) {
    TField& field = fields_[id];
    if (field.patterns.Empty()) continue;
    for (const std::string_view value : Values(id))
      field.patterns.Scan(value, [&](int32_t pattern, size_t start, size_t end) {
        const uint8_t anchors = field.anchors[static_cast<size_t>(pattern)];
        if ((anchors & 1u && start != 0) || (anchors & 2u && end != value.size())) return;
        take(field.keyOf[static_cast<size_t>(pattern)]);
      });
  }
}

bool TFilterIndex::Verify(int32_t key, TPass pass) {
  TKey& entry = keys_[key];
  if (entry.verified == stamp_) return entry.result;
  TFilter& filter = *slots_[entry.first].filter;
  bool result;
  if (entry.kind == fkCountry) {
    // Asked of the table without writing the country into a filter that may not decide.
    result = TCountryFilter::CountryOf(*context_, filter.CaseMatters == 1) >= 0;
  } else {
    result = Try(filter, pass);
  }
  entry.verified = stamp_;
  entry.result = result;
  return result;
}

uint32_t TFilterIndex::FirstIn(const TKey& key, TPass pass) const {
  const uint8_t bit = Bit(pass);
  for (size_t i = 0; i < key.Count(); ++i) {
    const uint32_t slot = key.Member(i);
    if ((slots_[slot].passes & bit) && InPass(*slots_[slot].filter, pass)) return slot;
  }
  return kNoSlot;
}

void TFilterIndex::Sort(TGroup& group) {
  if (group.sorted) return;
  for (int p = 0; p < kPasses; ++p) {
    auto& list = group.byPass[p];
    list.clear();
    for (const int32_t key : group.keys)
      for (size_t i = 0; i < keys_[key].Count(); ++i) {
        const uint32_t slot = keys_[key].Member(i);
        if ((slots_[slot].passes >> p) & 1u) {
          list.emplace_back(slots_[slot].order, key);
          break;
        }
      }
    std::sort(list.begin(), list.end());
  }
  group.sorted = true;
}

bool TFilterIndex::Try(TFilter& filter, TPass pass) {
  if (!IsMainPass(pass)) return filter.Matches(*message_, *context_);
  try {
    return filter.Matches(*message_, *context_);
  } catch (...) {
    return false;
  }
}

bool TFilterIndex::TryAsItIs(uint32_t slot, TPass pass) {
  TFilter& filter = *slots_[slot].filter;
  const bool matched = Try(filter, pass);
  if (OfItsKind(filter) && !ChangesWhenMatching(filter)) changedByMatching_.push_back(slot);
  return matched;
}

TFilter* TFilterIndex::First(TPass pass, uint8_t activeKinds) {
  const int p = static_cast<int>(pass);
  for (int word = 0; word < 4; ++word) {
    for (uint64_t bits = kindsIn_[p][static_cast<size_t>(word)]; bits != 0; bits &= bits - 1) {
      const auto kind = static_cast<uint8_t>(word * 64 + std::countr_zero(bits));
      if (IsMainPass(pass) && (kind > 7 || !((activeKinds >> kind) & 1u))) continue;
      TKindIndex& index = *kinds_[kind];
      uint64_t best = UINT64_MAX;
      uint32_t winner = kNoSlot;
      const auto consider = [&](uint32_t slot) {
        if (slot != kNoSlot && slots_[slot].order < best) {
          best = slots_[slot].order;
          winner = slot;
        }
      };
      if (kind >= fkSender && kind <= fkHeader) {
        Candidates(kind);
        for (const int32_t key : index.candidates) {
          const uint32_t first = FirstIn(keys_[key], pass);
          if (first != kNoSlot && slots_[first].order < best && Verify(key, pass)) consider(first);
        }
        for (const int32_t id : index.groups) {
          TGroup& group = groups_[id];
          if (group.keys.empty() || (group.field >= 0 && Values(group.field).empty())) continue;
          Sort(group);
          for (const auto& [order, key] : group.byPass[p]) {
            if (order >= best) break;
            const uint32_t first = FirstIn(keys_[key], pass);
            if (first != kNoSlot && slots_[first].order < best && Verify(key, pass))
              consider(first);
          }
        }
      }
      // The filters tried as they are, in their places, as long as none before them matched.
      for (const uint32_t slot : index.asItIs) {
        if (slots_[slot].order >= best) break;
        if (!InPass(*slots_[slot].filter, pass) || !(slots_[slot].passes & Bit(pass))) continue;
        if (TryAsItIs(slot, pass)) {
          winner = slot;
          break;
        }
      }
      if (winner == kNoSlot) continue;
      TFilter* filter = slots_[winner].filter;
      // A country filter names the country it found.
      if (kind == fkCountry && slots_[winner].key >= 0) filter->Matches(*message_, *context_);
      return filter;
    }
  }
  return nullptr;
}

}  // namespace tarnwell
