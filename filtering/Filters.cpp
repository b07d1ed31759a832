/*
 * Implements the filter kinds, how each one matches a message, their fixed-size binary record, and
 * the body texts the filters search. A caller gives `TEvaluationContext` a message with
 * `SetMessage` and its body texts with `SetBodyTexts`; each filter's `Matches` then reads header
 * values from the context, which works each one out on first use and caches it behind a bit of a
 * ready mask. `SetMessage` clears every ready mask, so it must come before any lookup for a new
 * message. The body texts are not cleared by it and last until `Clear` or the next `SetBodyTexts`.
 * `ReadRecord` and `WriteRecord` keep the padding bytes and any leftover string bytes, so a record
 * that is read and written back unchanged stays byte for byte the same.
 */
#include "filtering/Filters.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "filtering/Countries.h"
#include "filtering/TextSearch.h"
#include "message/Emails.h"
#include "message/Headers.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "shell/Settings.h"

namespace tarnwell {

namespace {

// The pattern a header filter with `foOwnNames` stores in Text2 to pick the user's own user names;
// any other Text2 picks the domain names.
const std::string kUserToken = "$USER";

std::string Quoted(const std::string& text) { return " '" + text + "'"; }

std::string LowerConditionName(uint8_t condition) { return LowerCase(ConditionName(condition)); }

// Folds only the bytes 'A' to 'Z', whatever the locale, so no other byte changes.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// With `fold` the two sides compare through SameText; without it, byte for byte.
bool SameAs(std::string_view a, std::string_view b, bool fold) {
  return fold ? SameText(a, b) : a == b;
}

// Expects a non-empty pattern, because `pattern[0]` is read. Each caller in this file checks for
// an empty pattern first. The folded scan checks the first byte cheaply and calls SameText only
// where that byte matches.
size_t FindIn(std::string_view text, std::string_view pattern, bool fold, size_t from = 0) {
  if (!fold) return text.find(pattern, from);
  if (pattern.size() > text.size()) return std::string_view::npos;
  const char first = AsciiLower(pattern[0]);
  for (size_t at = from; at + pattern.size() <= text.size(); ++at) {
    if (AsciiLower(text[at]) != first) continue;
    if (SameText(text.substr(at, pattern.size()), pattern)) return at;
  }
  return std::string_view::npos;
}

// An occurrence neither preceded nor followed by a letter; folding ASCII case changes no byte's
// letter class, so the boundaries are tested on the bytes as they are.
bool ContainsWordIn(std::string_view text, std::string_view word, bool fold) {
  // An empty word is never found, so `FindIn` below always gets a non-empty pattern.
  if (word.empty()) return false;
  // The search starts again one byte after each hit, so a hit inside a longer word does not hide a
  // later one. For "cats cat" and "cat", the hit at 0 is followed by 's' and is skipped; the hit
  // at 5 ends the text and counts.
  for (size_t at = FindIn(text, word, fold); at != std::string_view::npos;
       at = FindIn(text, word, fold, at + 1)) {
    const size_t after = at + word.size();
    if ((at == 0 || !IsLetter(static_cast<unsigned char>(text[at - 1]))) &&
        (after >= text.size() || !IsLetter(static_cast<unsigned char>(text[after]))))
      return true;
  }
  return false;
}

// Conditions 14, 15 and 16.
bool MeetsNumeric(std::string_view value, uint8_t condition) {
  switch (condition) {
    // Only the first byte is looked at. A leading digit is enough for a match.
    case cnStartsWithNumber: return !value.empty() && value[0] >= '0' && value[0] <= '9';
    case cnMostlyNumbers: return MostlyInSet(value, kDigits);
    // `cnNumeric` lands here: the value must be non-empty and made only of digits.
    default: return NonEmptyAllInSet(value, kDigits);
  }
}

// Runs a test over a list: a negative condition must hold for every entry (an empty list
// passes), any other for at least one.
template <typename Test>
bool RunOver(const std::vector<std::string>& entries, uint8_t condition, Test test) {
  // For example, `cnNotContains` with entries {"a", "b"} needs the test to pass for both.
  // `cnContains` needs it to pass for one.
  if (IsNegativeCondition(condition)) {
    for (const std::string& entry : entries)
      if (!test(entry)) return false;
    return true;
  }
  for (const std::string& entry : entries)
    if (test(entry)) return true;
  return false;
}

// A string area is one length byte followed by room for `kShortStringCapacity` bytes of text.
constexpr size_t kAreaSize = 1 + kShortStringCapacity;

std::string ReadShortString(const uint8_t* area) {
  // Reads only the number of bytes the length byte gives; any bytes after them are ignored here.
  return std::string(reinterpret_cast<const char*>(area + 1), area[0]);
}

// Whether a string area holds bytes after its text that are not zero.
bool HasLeftovers(const uint8_t* area) {
  // Starts just past the text, so a text of length 3 checks bytes 4 up to the end of the area.
  for (size_t i = 1 + area[0]; i < kAreaSize; ++i)
    if (area[i] != 0) return true;
  return false;
}

// `asRead` is the area as it was read from the file, or null when the record had no leftover
// bytes.
void WriteShortString(uint8_t* area, const std::string& text, const uint8_t* asRead) {
  // An unchanged text is written back with the bytes that followed it in the file.
  if (asRead && asRead[0] == text.size() &&
      std::memcmp(asRead + 1, text.data(), text.size()) == 0) {
    std::memcpy(area, asRead, kAreaSize);
    return;
  }
  // A changed text, or one with no area as read, gets a zeroed area. Any old leftover bytes are
  // dropped.
  std::memset(area, 0, kAreaSize);
  area[0] = static_cast<uint8_t>(text.size());
  std::memcpy(area + 1, text.data(), text.size());
}

// Little-endian, whatever the host's byte order. `GetUInt32` reads it back the same way.
void PutInt32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetUInt32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Resets every ready mask, so each value is worked out again from the new message's headers. The
// body texts and their lowered copies are left as they are.
void TEvaluationContext::SetMessage(const TEmail* message) {
  message_ = message;
  headers_ = message ? &message->Headers : nullptr;
  ready_ = 0;
  addressesReady_ = 0;
  domainsReady_ = 0;
  plainDomains_ = 0;
  usersReady_ = 0;
  numericKnown_ = 0;
}

const std::string& TEvaluationContext::FromAddress() const {
  if (!(ready_ & kFrom)) {
    // The address is taken from the first From value. With no message, an empty string is cached.
    fromAddress_ = headers_ ? AddressOf(headers_->ValueOf("From")) : std::string();
    ready_ |= kFrom;
  }
  return fromAddress_;
}

const std::string& TEvaluationContext::ToAddress() const {
  if (!(ready_ & kTo)) {
    toAddress_ = headers_ ? AddressOf(headers_->ValueOf("To")) : std::string();
    ready_ |= kTo;
  }
  return toAddress_;
}

bool TEvaluationContext::HasSubject() const {
  // Called only to fill `hasSubject_` as a side effect.
  static_cast<void>(Subject());
  return hasSubject_;
}

const std::string& TEvaluationContext::Subject() const {
  if (!(ready_ & kSubject)) {
    const int index = headers_ ? headers_->IndexOfName("Subject") : -1;
    // A Subject header that is present but empty still counts as present. That way `cnMissing` and
    // the text conditions can tell it apart from a missing one.
    hasSubject_ = index >= 0;
    subject_ = hasSubject_ ? headers_->ValueAt(index) : std::string();
    ready_ |= kSubject;
  }
  return subject_;
}

uint32_t TEvaluationContext::PresentSet() const { return headers_ ? headers_->PresentSet() : 0; }

const std::vector<std::string>& TEvaluationContext::Addresses(int number) const {
  static const std::vector<std::string> kNone;
  // Header numbers outside 1 to 20, or without a bit in `AddressHeaders`, share one static empty
  // list that is never cached.
  if (number < 1 || number > 20 || !((AddressHeaders >> number) & 1u)) return kNone;
  std::vector<std::string>& list = addresses_[static_cast<size_t>(number)];
  // The values of each header number are read from the headers only once per message.
  if (!((addressesReady_ >> number) & 1u)) {
    if (headers_)
      headers_->StdValues(number, list, true);
    else
      list.clear();
    addressesReady_ |= 1u << number;
  }
  return list;
}

const std::vector<std::string>& TEvaluationContext::Domains(int number) const {
  const std::vector<std::string>& addresses = Addresses(number);
  // An empty address list is returned as it is, so there is no domain list to build and nothing is
  // cached.
  if (addresses.empty()) return addresses;
  std::vector<std::string>& list = domains_[static_cast<size_t>(number)];
  if (!((domainsReady_ >> number) & 1u)) {
    // An entry without anything an address is parsed by (a host name, an IP address) is its
    // own domain; when all are such, as those of Received are, the lists are one.
    const auto plain = [](const std::string& entry) {
      return entry.find_first_of("@<(\": \t\r\n") == std::string::npos;
    };
    // When `plainDomains_` is set, `Domains` returns the address list itself. In that case
    // `domains_[number]` is left holding whatever it held before.
    if (std::all_of(addresses.begin(), addresses.end(), plain)) {
      plainDomains_ |= 1u << number;
    } else {
      list.clear();
      for (const std::string& entry : addresses)
        list.push_back(DomainPart(TrimView(AddressPartView(entry))));
    }
    domainsReady_ |= 1u << number;
  }
  // Both branches return a reference into the context. It stays valid only until the next
  // `SetMessage`.
  return (plainDomains_ >> number) & 1u ? addresses : list;
}

void TEvaluationContext::MakeRecipients(int number) const {
  // Number 1 reads the message's Cc list into slot 0. Any other number reads its To list into slot
  // 1, with user and domain lists built side by side.
  const size_t list = number == 1 ? 0 : 1;
  std::vector<std::string>& users = recipientUsers_[list];
  std::vector<std::string>& domains = recipientDomains_[list];
  users.clear();
  domains.clear();
  if (message_) {
    for (const std::string& entry : number == 1 ? message_->Cc : message_->To) {
      const std::string_view address = TrimView(AddressPartView(entry));
      users.push_back(UserPart(address));
      domains.push_back(DomainPart(address));
    }
  }
  // Sets the ready bit even without a message, so empty lists are not rebuilt on every call.
  ready_ |= number == 1 ? kCc : kToList;
}

const std::vector<std::string>& TEvaluationContext::RecipientUsers(int number) const {
  if (!(ready_ & (number == 1 ? kCc : kToList))) MakeRecipients(number);
  return recipientUsers_[number == 1 ? 0 : 1];
}

const std::vector<std::string>& TEvaluationContext::RecipientDomains(int number) const {
  if (!(ready_ & (number == 1 ? kCc : kToList))) MakeRecipients(number);
  return recipientDomains_[number == 1 ? 0 : 1];
}

const std::string& TEvaluationContext::UserOf(int number) const {
  static const std::string kNone;
  if (number < 1 || number > 20) return kNone;
  std::string& user = users_[static_cast<size_t>(number)];
  if (!((usersReady_ >> number) & 1u)) {
    const int index = headers_ ? headers_->IndexOfStd(number) : -1;
    // Only the first value of the header is used, unlike `Addresses`, which takes all of them.
    user =
        index < 0 ? std::string() : UserPart(TrimView(AddressPartView(headers_->ValueAt(index))));
    usersReady_ |= 1u << number;
  }
  return user;
}

bool TEvaluationContext::NumericDomain(int number, uint8_t condition) const {
  if (number < 1 || number > 20) return false;
  const auto at = static_cast<size_t>(number);
  if (!((numericKnown_ >> number) & 1u)) {
    // Bit k of `holds` is the condition `cnStartsWithNumber + k`. This relies on the three numeric
    // conditions being consecutive values.
    uint8_t holds = 0;
    for (const std::string& domain : Domains(number)) {
      if (IsIPv4(domain)) continue;
      const std::string name = DropLastLabel(domain);
      // For `cnStartsWithNumber` the whole domain is tested; the other two test the name without
      // its last label. For "4587.biz", a leading digit sets the first bit, and the name "4587",
      // all digits, sets the `cnNumeric` bit.
      for (const uint8_t c : {cnStartsWithNumber, cnMostlyNumbers, cnNumeric})
        if (MeetsNumeric(c == cnStartsWithNumber ? std::string_view(domain) : name, c))
          holds = static_cast<uint8_t>(holds | 1u << (c - cnStartsWithNumber));
    }
    numericHolds_[at] = holds;
    numericKnown_ |= 1u << number;
  }
  // One flag set covers the whole domain list of a header. A condition holds when any non-literal
  // domain met it.
  return (numericHolds_[at] >> (condition - cnStartsWithNumber)) & 1u;
}

void TEvaluationContext::Clear() {
  SetMessage(nullptr);
  // A message's texts are never reused for the next one, so holding on to them gains nothing.
  for (auto& text : BodyTexts) std::string().swap(text);
  for (auto& text : lowerBodyTexts_) std::string().swap(text);
  decodedIsRaw_ = false;
  lowerReady_ = false;
}

void TEvaluationContext::SetBodyTexts(std::string raw, std::string decoded) {
  // The cleaned text has to be made before `decoded` is moved from on the next lines.
  BodyTexts[2] = CleanBodyText(decoded);
  BodyTexts[0] = std::move(raw);
  BodyTexts[1] = std::move(decoded);
  decodedIsRaw_ = false;
  lowerReady_ = false;
}

void TEvaluationContext::SetBodyTexts(std::string raw) {
  BodyTexts[2] = CleanBodyText(raw);
  BodyTexts[0] = std::move(raw);
  // There is no separate decoded text. `decodedIsRaw_` makes the lowered lookup for text 1 fall
  // back to text 0, and the swap frees slot 1's memory.
  std::string().swap(BodyTexts[1]);
  decodedIsRaw_ = true;
  lowerReady_ = false;
}

std::string_view TEvaluationContext::LowerBodyText(int t) const {
  // All three lowered copies are made together on the first call after new texts. A filter with
  // case that does not matter then pays for lowering only once per message.
  if (!lowerReady_) {
    for (size_t i = 0; i < 3; ++i) {
      // When the decoded text is the raw one, slot 1 stays empty rather than holding a second
      // copy.
      lowerBodyTexts_[i] = i == 1 && decodedIsRaw_ ? std::string() : BodyTexts[i];
      LowerLocaleInPlace(lowerBodyTexts_[i]);
    }
    lowerReady_ = true;
  }
  return lowerBodyTexts_[t == 1 && decodedIsRaw_ ? 0 : static_cast<size_t>(t)];
}

std::string CleanBodyText(std::string_view decoded) {
  // Collapsing pairs of spaces left to right keeps the 1st, 3rd, 5th … space of every run, and
  // as it comes first, the runs are those of the text before the removal. Both steps are thus
  // decided byte by byte, without branches: word breaks are too irregular to predict.
  static const auto kKept = [] {
    // Bytes with a 0 here are dropped from the output; every other byte is copied.
    std::array<uint8_t, 256> kept{};
    kept.fill(1);
    for (const unsigned char c : {'"', '\'', '-'}) kept[c] = 0;
    return kept;
  }();
  // The output can only shrink, so a buffer the size of the input is never overrun. It is trimmed
  // to the bytes written at the end.
  std::string text(decoded.size(), '\0');
  char* out = text.data();
  const auto* in = reinterpret_cast<const unsigned char*>(decoded.data());
  uint32_t oddSpace = 0;  // the last byte was a kept space of a run
  const auto step = [&](size_t at) {
    const unsigned char c = in[at];
    const uint32_t isSpace = c == ' ';
    *out = static_cast<char>(c);
    // The byte is always stored, but `out` moves on only when it is kept, so a dropped byte is
    // overwritten by the next one. In "a    b" the four spaces keep the 1st and 3rd, which gives
    // "a  b".
    out += kKept[c] & ~(isSpace & oddSpace);
    // Only a kept space that begins a pair sets the flag. A dropped second space clears it, so the
    // third space of a run is kept again.
    oddSpace = isSpace & (oddSpace ^ 1u);
  };
  const size_t n = decoded.size();
  size_t i = 0;
  if (n > 0) step(i++);  // each block below looks at the byte before it
#ifdef __SSE2__
  // Most 16-byte blocks of prose hold no quote, dash or second space in a row, and are kept
  // whole; the others go byte by byte.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  const __m128i dash = _mm_set1_epi8('-');
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // Reads from one byte before the block. That is why the first byte is stepped before this
    // loop.
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 1));
    const __m128i removed =
        _mm_or_si128(_mm_cmpeq_epi8(block, quote),
                     _mm_or_si128(_mm_cmpeq_epi8(block, apostrophe), _mm_cmpeq_epi8(block, dash)));
    // Marks a space whose previous byte is also a space. The second space of a pair may be
    // dropped, so such a block needs the byte-by-byte path.
    const __m128i pairs =
        _mm_and_si128(_mm_cmpeq_epi8(block, space), _mm_cmpeq_epi8(before, space));
    if (_mm_movemask_epi8(_mm_or_si128(removed, pairs)) != 0) {
      for (size_t at = i; at < i + 16; ++at) step(at);
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    out += 16;
    // No space of the block follows another, so a final space starts a run and is kept.
    oddSpace = in[i + 15] == ' ';
  }
#endif
  // Handles the bytes left over (fewer than 16) and the whole text when SSE2 is not available.
  for (; i < n; ++i) step(i);
  size_t length = static_cast<size_t>(out - text.data());
  size_t start = 0;
  while (start < length && kBlanks.Contains(text[start])) ++start;
  while (length > start && kBlanks.Contains(text[length - 1])) --length;
  text.resize(length);
  text.erase(0, start);
  return text;
}

std::string LowerLocale(std::string_view text) {
  std::string result(text);
  LowerLocaleInPlace(result);
  return result;
}

// Works through a 256-entry table, so each byte maps on its own and the length never changes.
// UTF-8 sequences are handled byte by byte, not as characters.
void LowerLocaleInPlace(std::string& text) {
  static const auto kTable = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
    // Raises 0xC0 to 0xDE by 32, except 0xD7. The four single mappings follow.
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) table[c] = static_cast<unsigned char>(c + 32);
    table[0x8A] = 0x9A;
    table[0x8C] = 0x9C;
    table[0x8E] = 0x9E;
    table[0x9F] = 0xFF;
    return table;
  }();
  for (char& c : text) c = static_cast<char>(kTable[static_cast<unsigned char>(c)]);
}

// --- TFilter ---

TFilter::TFilter() {
  // A new filter starts with the action and recipients set as defaults in the settings; subclasses
  // may then change the action.
  Action = Settings().StdAction;
  Recipients = Settings().ComplainAddr;
}

void TFilter::SetText1(std::string_view text) {
  // Cut to the capacity in bytes, so the text always fits the record's string area. A multi-byte
  // character can be split at the cut.
  text1_ = std::string(text.substr(0, kShortStringCapacity));
}

void TFilter::SetText2(std::string_view text) {
  text2_ = std::string(text.substr(0, kShortStringCapacity));
}

void TFilter::WriteRecord(uint8_t* out) const {
  // The record is zeroed first, so any byte not set below is written as 0.
  std::memset(out, 0, kFilterRecordSize);
  out[0] = Kind;
  // Padding bytes kept from `ReadRecord` are written back, so a record that is read and saved
  // unchanged stays the same byte for byte.
  std::memcpy(out + 1, pad1_.data(), 3);
  PutInt32(out + 4, ID);
  out[8] = Options;
  out[9] = Origin;
  std::memcpy(out + 10, pad2_.data(), 2);
  PutInt32(out + 12, UpdateNumber);
  out[16] = Action;
  out[17] = Recipients;
  out[18] = CaseMatters;
  out[19] = pad3_;
  PutInt32(out + 20, Hits);
  // `stringAreas_` holds both areas as read (2 × `kAreaSize` bytes) only when one of them had
  // leftover bytes. Otherwise it is empty and both areas are rebuilt zeroed.
  const uint8_t* areas = stringAreas_.empty() ? nullptr : stringAreas_.data();
  WriteShortString(out + 24, text1_, areas);
  out[75] = Condition1;
  WriteShortString(out + 76, text2_, areas ? areas + kAreaSize : nullptr);
  out[127] = Condition2;
  out[128] = HeaderNumber;
  PutInt32(out + 129, static_cast<int32_t>(Headers));
  std::memcpy(out + 133, pad4_.data(), 3);
}

bool TFilter::ReadRecord(const uint8_t* in) {
  // A length byte beyond the string's capacity cannot come from a valid record.
  if (in[24] > kShortStringCapacity || in[76] > kShortStringCapacity) return false;
  Kind = in[0];
  std::memcpy(pad1_.data(), in + 1, 3);
  ID = static_cast<int32_t>(GetUInt32(in + 4));
  Options = in[8];
  Origin = in[9];
  std::memcpy(pad2_.data(), in + 10, 2);
  UpdateNumber = static_cast<int32_t>(GetUInt32(in + 12));
  Action = in[16];
  Recipients = in[17];
  CaseMatters = in[18];
  pad3_ = in[19];
  Hits = static_cast<int32_t>(GetUInt32(in + 20));
  text1_ = ReadShortString(in + 24);
  Condition1 = in[75];
  text2_ = ReadShortString(in + 76);
  // Both areas are kept together when either has leftover bytes, because `WriteRecord` reads the
  // second area at a fixed offset from the first.
  if (HasLeftovers(in + 24) || HasLeftovers(in + 76)) {
    stringAreas_.assign(in + 24, in + 24 + kAreaSize);
    stringAreas_.insert(stringAreas_.end(), in + 76, in + 76 + kAreaSize);
  } else {
    stringAreas_.clear();
  }
  Condition2 = in[127];
  HeaderNumber = in[128];
  Headers = GetUInt32(in + 129);
  std::memcpy(pad4_.data(), in + 133, 3);
  return true;
}

bool TFilter::Compare(std::string_view value, uint8_t condition, std::string_view pattern) const {
  switch (condition) {
    case cnNone: return true;
    case cnEndsWith:
      // An empty pattern or a value shorter than it gives false in both helpers.
      return CaseMatters == 1 ? EndsWith(value, pattern) : EndsWithText(value, pattern);
    // Angle brackets are removed before the emptiness test, so a value of "<>" counts as blank.
    case cnBlank: return StripAngleBrackets(value).empty();
    case cnNotBlank: return !StripAngleBrackets(value).empty();
    case cnStartsWithNumber:
    case cnMostlyNumbers:
    case cnNumeric: return MeetsNumeric(value, condition);
    case cnUppercase: return IsUppercase(value);
    // A value that is empty or only whitespace is never called invalid.
    case cnInvalidAddress: return !Trim(value).empty() && !IsValidAddress(value);
    default: break;
  }
  // Text conditions are those numbered up to `cnNotEndsWith`. Any later condition not handled
  // above gives false.
  if (condition > cnNotEndsWith) return false;
  // Without `CaseMatters` both sides compare with ASCII letters folded; an empty pattern occurs
  // in every value (the dialogs refuse one, but files may carry it).
  const bool fold = CaseMatters == 0;
  const size_t n = pattern.size();
  switch (condition) {
    case cnContains: return n == 0 || FindIn(value, pattern, fold) != std::string_view::npos;
    case cnContainsWord: return ContainsWordIn(value, pattern, fold);
    case cnNotContains: return n > 0 && FindIn(value, pattern, fold) == std::string_view::npos;
    // An empty value never equals anything, even an empty pattern.
    case cnEquals: return !value.empty() && SameAs(value, pattern, fold);
    case cnNotEquals: return !SameAs(value, pattern, fold);
    case cnStartsWith:
      // With pattern "ab", the value "Abc" matches when case does not matter, and does not when
      // `CaseMatters` is 1.
      return n == 0 || (value.size() >= n && SameAs(value.substr(0, n), pattern, fold));
    case cnNotStartsWith:
      return n > 0 && !(value.size() >= n && SameAs(value.substr(0, n), pattern, fold));
    case cnNotEndsWith:
      // An empty pattern can never be the ending that is excluded, so it makes every value pass.
      return !(n > 0 && value.size() >= n && SameAs(value.substr(value.size() - n), pattern, fold));
    default: return false;  // presence is decided by the kinds before they compare
  }
}

// The base filter matches nothing. Unknown kinds from `CreateFilterOfKind` therefore never fire.
bool TFilter::Matches(const TEmail&, const TEvaluationContext&) { return false; }

std::string TFilter::ConditionText(uint8_t condition, const std::string& text, bool lower) {
  std::string result = lower ? LowerConditionName(condition) : ConditionName(condition);
  // Only text conditions carry a quoted pattern. Conditions such as `cnBlank` show their name
  // alone.
  if (IsTextCondition(condition)) result += Quoted(text);
  return result;
}

std::string TFilter::BaseDescription() const { return ConditionText(Condition1, Text1(), true); }

std::string TFilter::Description() const { return BaseDescription(); }

// The byte 0xFF between the two texts keeps a search from matching across where Text1 ends and
// Text2 begins.
std::string TFilter::SearchText() const { return Text1() + '\xFF' + Text2(); }

std::string TFilter::SortKey1() const {
  // The "\x01" prefix sorts non-text conditions ahead of every pattern that starts with a
  // printable byte.
  return IsTextCondition(Condition1) ? Text1() : "\x01" + ConditionName(Condition1);
}

std::string TFilter::SortKey2() const {
  return IsTextCondition(Condition2) ? Text2() : "\x01" + ConditionName(Condition2) + SortKey1();
}

void TFilter::FillBaseSubItems(TFilterListItem& item) const {
  item.Filter = this;
  const bool anyText = IsTextCondition(Condition1) || IsTextCondition(Condition2);
  // The case column is filled only when a text condition exists for it to apply to.
  item.SubItems.push_back(anyText ? (CaseMatters ? "Y" : "N") : "");
  item.SubItems.push_back(ActionName(Action));
  item.SubItems.push_back(std::to_string(Hits));
}

void TFilter::FillListItem(TFilterListItem& item) const { FillBaseSubItems(item); }

// --- TSenderFilter ---

TSenderFilter::TSenderFilter() {
  Kind = fkSender;
  Condition2 = cnEndsWith;
  // By default the filter looks at the header numbers whose bits are set here; `Matches` tests
  // each one with `HasHeaderBit`.
  Headers = (1u << 2) | (1u << 7) | (1u << 8) | (1u << 10) | (1u << 14) | (1u << 15) | (1u << 16) |
            (1u << 17);
  Options = foAddressOnly;
}

std::string TSenderFilter::Description() const {
  std::string text;
  if (Condition1 != cnNone) {
    text = "User name " + ConditionText(Condition1, Text1(), true);
    if (Condition2 != cnNone) text += " and ";
  }
  if (Condition2 != cnNone) text += "Domain " + ConditionText(Condition2, Text2(), true);
  return text;
}

bool TSenderFilter::DomainTest(int number, const TEvaluationContext& context) const {
  const uint8_t condition = Condition2;
  // A filter with no domain condition never matches on the domain alone.
  if (condition == cnNone) return false;
  const auto test = [&](const std::string& domain) { return Compare(domain, condition, Text2()); };
  // Numbers 1 and 19 take their domains from the message's recipient lists rather than from the
  // headers' values.
  if (number == 1 || number == 19)
    return RunOver(context.RecipientDomains(number), condition, test);
  const std::vector<std::string>& entries = context.Domains(number);
  if (condition != cnStartsWithNumber && condition != cnMostlyNumbers && condition != cnNumeric)
    return RunOver(entries, condition, test);
  // Numeric conditions look at host names, not address literals, and judge a name without its
  // top-level label; they read nothing of the filter, so the message answers them once.
  return context.NumericDomain(number, condition);
}

bool TSenderFilter::Matches(const TEmail&, const TEvaluationContext& context) {
  const uint32_t present = context.PresentSet();
  for (int n = 1; n <= 20; ++n) {
    // Headers the filter does not select, or that the message lacks, are skipped. An empty
    // selection never matches.
    if (!HasHeaderBit(n) || !((present >> n) & 1u)) continue;
    bool result;
    if (Condition1 == cnNone) {
      result = DomainTest(n, context);
    } else if (!((PersonalHeaders >> n) & 1u)) {
      result = false;
    } else {
      const auto test = [&](const std::string& user) { return Compare(user, Condition1, Text1()); };
      const bool userTest = n == 1 || n == 19 ? RunOver(context.RecipientUsers(n), Condition1, test)
                                              : test(context.UserOf(n));
      // With both conditions set, the user and domain tests must pass for the same header number.
      result = userTest && (Condition2 == cnNone || DomainTest(n, context));
    }
    // The first header number that passes decides. The order of numbers only changes how soon the
    // loop stops.
    if (result) return true;
  }
  return false;
}

void TSenderFilter::FillListItem(TFilterListItem& item) const {
  item.Caption = ConditionText(Condition1, Text1(), false);
  item.SubItems.push_back(ConditionText(Condition2, Text2(), false));
  FillBaseSubItems(item);
}

// --- TFriendFilter ---

TFriendFilter::TFriendFilter() {
  Kind = fkFriend;
  Condition1 = cnEquals;
  Condition2 = cnEndsWith;
  Options = foAddressOnly;
  Action = acAccept;
}

std::string TFriendFilter::Description() const {
  // The address is shown as user@domain when a user is set, else as the domain alone.
  const std::string address = Condition1 != cnNone ? Text1() + "@" + Text2() : Text2();
  if (IsMailingList()) return "Mailing list '" + address + "'";
  if (Condition1 != cnNone) return "User is '" + address + "'";
  return "Domain is '" + Text2() + "'";
}

bool TFriendFilter::TestAddress(const std::string& address) const {
  if (address.empty()) return false;
  // With no user condition, the address's domain has to end with Text2 (with case handled as
  // `Compare` does).
  if (Condition1 == cnNone) return Compare(DomainPart(address), cnEndsWith, Text2());
  // "Equals" with the pattern Text1 + "@" + Text2, compared in its three pieces.
  const std::string_view a = address;
  const size_t user = Text1().size();
  const bool fold = CaseMatters == 0;
  // The length test comes first, so `a[user]` is always in range. With Text1 "ab" and Text2
  // "cd.ef", only an 8-byte address with '@' at index 2 is compared further.
  return a.size() == user + 1 + Text2().size() && a[user] == '@' &&
         SameAs(a.substr(0, user), Text1(), fold) && SameAs(a.substr(user + 1), Text2(), fold);
}

bool TFriendFilter::Matches(const TEmail&, const TEvaluationContext& context) {
  if (TestAddress(context.FromAddress())) return true;
  // A mailing list also matches on its To address, since list mail may carry the sender's own
  // From.
  return IsMailingList() && TestAddress(context.ToAddress());
}

void TFriendFilter::FillListItem(TFilterListItem& item) const {
  item.Filter = this;
  const std::string prefix = IsMailingList()        ? "Mailing list"
                             : Condition1 != cnNone ? "User"
                                                    : "Everyone at";
  item.Caption = prefix + Quoted(Condition1 != cnNone ? Text1() + "@" + Text2() : Text2());
}

// --- TSubjectFilter ---

TSubjectFilter::TSubjectFilter() {
  Kind = fkSubject;
  Condition1 = cnContains;
}

std::string TSubjectFilter::Description() const { return "Subject " + BaseDescription(); }

bool TSubjectFilter::Matches(const TEmail&, const TEvaluationContext& context) {
  // `cnPresent` and `cnMissing` look only at whether a Subject header exists, not at its text.
  if (Condition1 == cnPresent) return context.HasSubject();
  if (Condition1 == cnMissing) return !context.HasSubject();
  // A message without a Subject header fails every text condition, the negative ones too.
  return context.HasSubject() && Compare(context.Subject(), Condition1, Text1());
}

void TSubjectFilter::FillListItem(TFilterListItem& item) const {
  item.Caption = ConditionText(Condition1, Text1(), false);
  FillBaseSubItems(item);
}

// --- TTextFilter ---

TTextFilter::TTextFilter() {
  Kind = fkText;
  Condition1 = cnContainsWord;
}

std::string TTextFilter::Description() const { return "Message text " + BaseDescription(); }

bool TTextFilter::Compare(std::string_view value, uint8_t condition,
                          std::string_view pattern) const {
  switch (condition) {
    // A `PosOf` result of 0 counts as not found, and an empty pattern is found in every text.
    case cnContains: return pattern.empty() || PosOf(pattern, value) > 0;
    case cnContainsWord: return ContainsWord(value, pattern);
    case cnNotContains: return !pattern.empty() && PosOf(pattern, value) == 0;
    // Only a text that is fully empty counts as blank here; no angle brackets are removed, unlike
    // the base `Compare`.
    case cnBlank: return value.empty();
    case cnUppercase: return IsUppercase(value);
    default: return false;
  }
}

bool TTextFilter::MatchesTexts(const TEvaluationContext& context) const {
  const bool exact = CaseMatters == 1;
  // When case does not matter, the pattern is lowered with the same table as the body texts, so
  // both sides fold alike.
  const std::string pattern = exact ? Text1() : LowerLocale(Text1());
  // Tries the raw, decoded and cleaned texts in that order; a match in any one is enough.
  for (int t = 0; t < 3; ++t)
    if (Compare(exact ? context.BodyText(t) : context.LowerBodyText(t), Condition1, pattern))
      return true;
  return false;
}

bool TTextFilter::Matches(const TEmail&, const TEvaluationContext& context) {
  bool result;
  // The shared text search may answer several filters in one pass. When it has no answer for this
  // filter, the texts are searched directly.
  if (context.TextSearch && context.TextSearch->Lookup(*this, context, result)) return result;
  return MatchesTexts(context);
}

void TTextFilter::FillListItem(TFilterListItem& item) const {
  item.Caption = ConditionText(Condition1, Text1(), false);
  FillBaseSubItems(item);
}

// --- TCountryFilter ---

TCountryFilter::TCountryFilter() {
  Kind = fkCountry;
  Action = acKill;
}

std::string TCountryFilter::Description() const { return "Sent from or via " + Text1(); }

bool TCountryFilter::Matches(const TEmail&, const TEvaluationContext& context) {
  const int country = CountryOf(context, CaseMatters == 1);
  if (country < 0) return false;
  // The matched country's name is stored as Text1, so `Description` names the country this message
  // was sent from or via.
  SetText1(context.Countries->Name(country));
  return true;
}

int TCountryFilter::CountryOf(const TEvaluationContext& context, bool caseMatters) {
  // Without a country table, no country can be found.
  if (!context.Countries) return -1;
  // Header 14's domains are tested before header 8's. The first domain with a blocked suffix
  // decides.
  for (const int n : {14, 8}) {
    for (const std::string& domain : context.Domains(n)) {
      const int country = context.Countries->FirstBlockedSuffix(domain, caseMatters);
      if (country >= 0) return country;
    }
  }
  return -1;
}

// --- THeaderFilter ---

THeaderFilter::THeaderFilter() {
  Kind = fkHeader;
  Condition1 = cnContains;
}

std::string THeaderFilter::Description() const {
  std::string text = "'" + Text1() + "' " + LowerConditionName(Condition1);
  // Non-text conditions show only the header name and the condition.
  if (!IsTextCondition(Condition1)) return text;
  if (HeaderNumber != 0) return text + Quoted(THeaders::StdName(HeaderNumber));
  if (!HasOption(foOwnNames)) return text + Quoted(Text2());
  // With `foOwnNames`, the pattern stored in Text2 only tells user names from domain names and is
  // not shown.
  return text + (Text2() == kUserToken ? " any of your user names" : " any of your domain names");
}

std::string THeaderFilter::SortKey1() const {
  // The "\x01" and "\x02" separators sort the filters for one header with text conditions ahead of
  // those without.
  return IsTextCondition(Condition1) ? Text1() + "\x01" + Text2()
                                     : Text1() + "\x02" + ConditionName(Condition1);
}

std::string THeaderFilter::SortKey2() const {
  return IsTextCondition(Condition1) ? Text2() : "\x01" + ConditionName(Condition1);
}

bool THeaderFilter::Matches(const TEmail& message, const TEvaluationContext& context) {
  const THeaders& headers = message.Headers;
  // Presence is checked by header name, with no pattern at all.
  if (Condition1 == cnPresent) return headers.HasHeader(Text1());
  if (Condition1 == cnMissing) return !headers.HasHeader(Text1());

  static const std::vector<std::string> kNoNames;
  std::string derived;  // the pattern taken from a standard header of the message
  std::string_view single;
  const std::vector<std::string>* names = nullptr;
  size_t patternCount = 1;
  // A non-zero `HeaderNumber` takes the pattern from that standard header of the message itself. A
  // message without that header never matches.
  if (HeaderNumber != 0) {
    const int index = headers.IndexOfStd(HeaderNumber);
    if (index < 0) return false;
    derived = headers.ValueAt(index);
    if (HasOption(foAddressOnly)) derived = AddressOf(derived);
    // `foRegisteredDomain` takes precedence over `foUserPart` when both are set.
    if (HasOption(foRegisteredDomain))
      derived = RegisteredDomain(derived);
    else if (HasOption(foUserPart))
      derived = UserPart(derived);
    single = derived;
  } else if (HasOption(foOwnNames)) {
    const std::vector<std::string>* users = context.OwnUserNames ? context.OwnUserNames : &kNoNames;
    const std::vector<std::string>* domains =
        context.OwnDomainNames ? context.OwnDomainNames : &kNoNames;
    names = Text2() == kUserToken ? users : domains;
    // Only the first `patternCount` entries of `names` are compared.
    patternCount = std::min(users->size(), names->size());
  } else {
    single = Text2();
  }

  // `number` picks the address values for the `foAddressOnly` branch below.
  const int number = THeaders::StdNumber(Text1());
  // Clearing the option changes the stored filter itself, not just this call, so later matches and
  // saves no longer carry it.
  if (HasOption(foAddressOnly) && !((AddressHeaders >> number) & 1u))
    Options = static_cast<uint8_t>(Options & ~foAddressOnly);
  // Values are judged as they are found: a negative condition must hold for every value and
  // pattern, any other for one pair; a message without the header matches neither.
  const bool negative = IsNegativeCondition(Condition1);
  bool seen = false;
  // Returns true once a value settles the result: a pair that holds for a positive condition, or
  // one that fails for a negative one.
  const auto decides = [&](const std::string& value) {
    seen = true;
    for (size_t p = 0; p < patternCount; ++p) {
      const bool holds = Compare(value, Condition1, names ? std::string_view((*names)[p]) : single);
      if (holds != negative) return true;
    }
    return false;
  };
  if (HasOption(foAddressOnly)) {
    // Each address value is reduced to its address, then to its user part, or to its name without
    // the last label for the two numeric conditions.
    for (const std::string& entry : context.Addresses(number)) {
      std::string value = AddressOf(entry);
      if (HasOption(foUserPart))
        value = UserPart(value);
      else if (Condition1 == cnMostlyNumbers || Condition1 == cnNumeric)
        value = DropLastLabel(value);
      if (decides(value)) return !negative;
    }
  } else {
    // `FindFirst` and `FindNext` keep their search position in the headers object, which is why
    // the const is cast away. The loop must not be nested with another search of the same headers.
    THeaders& search = const_cast<THeaders&>(headers);
    for (int i = search.FindFirst(Text1()); i >= 0; i = search.FindNext())
      if (decides(headers.ValueAt(i))) return !negative;
  }
  // A negative condition matches only when at least one value was seen and none failed. For
  // `cnNotContains` with two values that both pass, the result is true; with no value at all, it
  // is false.
  return seen && negative;
}

void THeaderFilter::FillListItem(TFilterListItem& item) const {
  item.Caption = Text1();
  item.SubItems.push_back(ConditionText(Condition1, Text2(), true));
  FillBaseSubItems(item);
}

// --- TNotAFriend ---

TNotAFriend::TNotAFriend() {
  // A filter of no kind with action `acKill`. Its `Matches` is the base one and always returns
  // false.
  Kind = fkNone;
  Action = acKill;
}

std::unique_ptr<TFilter> CreateFilterOfKind(uint8_t kind) {
  switch (kind) {
    case fkSender: return std::make_unique<TSenderFilter>();
    case fkFriend: return std::make_unique<TFriendFilter>();
    case fkSubject: return std::make_unique<TSubjectFilter>();
    case fkText: return std::make_unique<TTextFilter>();
    case fkCountry: return std::make_unique<TCountryFilter>();
    case fkHeader: return std::make_unique<THeaderFilter>();
    // Unknown kinds from a file still load as plain filters, which keeps them in the list but
    // never lets them match.
    default: return std::make_unique<TFilter>();
  }
}

}  // namespace tarnwell
