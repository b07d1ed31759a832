/*
 * Keeps a list of filters in memory, reads and writes it as a file of fixed-size records, and
 * classifies messages with it. The list owns its filters in `entries_`, kept in ascending kind
 * order, with a per-kind sublist of plain pointers beside it. The filter index is built lazily by
 * `Index`, and while `indexed_` is set it is told of additions, removals and changes. Loading
 * gathers any damage it finds, links the damaged file aside, and writes the list back at once.
 * Classifying builds the evaluation context with the message's body texts, asks the index for the
 * first match pass by pass, turns the deciding filter's action into a status and counts its hit;
 * pending events run between messages.
 */
#include "filtering/FilterList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "filtering/AutoReply.h"
#include "filtering/Countries.h"
#include "message/Emails.h"
#include "message/MIME.h"
#include "message/MessageText.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "shell/LogFile.h"
#include "shell/ProgramFolders.h"
#include "shell/Settings.h"

namespace tarnwell {

// The settings name the text filters' bit of `ActiveFilters` by this kind.
static_assert(TSettings::kTextFilterKind == fkText);

namespace {

// Put in front of the errors that `Load` throws.
const char* const kStartupPrefix = "An error occurred during startup: ";
// A file of the filter format larger than this many records is taken as damaged past it.
constexpr size_t kMaxRecords = 1000000;
// Copies of damaged filter files kept beside it, at most; older copies are never replaced.
constexpr int kMaxDamagedCopies = 1000;
// How many messages are classified between two looks at the clock for pending events.
constexpr unsigned kMessagesPerClockLook = 16;
// The least time between two runs of pending events. It is checked only on every
// `kMessagesPerClockLook`th message.
constexpr int64_t kEventIntervalMs = 20;

// Writes little-endian: 0x01020304 becomes the bytes 04 03 02 01. A negative value goes through
// `uint32_t`, so it comes back whole in `GetInt32`.
void PutInt32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

// True only when both paths stat and name the same device and inode, as two hard links to one file
// do. It is false when either stat fails.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Turns `AutoSave` off for one scope and puts back its earlier value on leaving, even when an
// exception leaves. A run of `Delete` calls then saves no more than once, afterwards.
class TAutoSaveSuspension {
 public:
  explicit TAutoSaveSuspension(bool& flag) : flag_(flag), saved_(flag) { flag_ = false; }
  ~TAutoSaveSuspension() { flag_ = saved_; }

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

TFilterList::TFilterList(std::string fileName)
    : fileName_(std::move(fileName)), decoder_(std::make_unique<TDeMIME>()) {
  decoder_->SetConvertHtml(true);
}

TFilterList::~TFilterList() = default;

// Returns false when there is no file, it cannot be opened, or its header is short; otherwise it
// returns true, even if damage was found. Each problem is added to `damage` as a phrase for the
// user. A missing file is not damage, only an empty list.
bool TFilterList::ReadFile(std::vector<std::string>& damage) {
  const int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT)
      damage.push_back(std::string("it cannot be read: ") + std::strerror(errno));
    return false;
  }
  // Retries reads broken by a signal and stops at end of file or on an error. A count below `size`
  // therefore means the file ended or failed there.
  const auto readFully = [fd](uint8_t* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, buffer + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return got;
  };
  uint8_t header[kHeaderSize];
  const size_t headerRead = readFully(header, kHeaderSize);
  if (headerRead != kHeaderSize) {
    ::close(fd);
    damage.push_back(headerRead == 0 ? "it is empty" : "it is too short to hold any filters");
    return false;
  }
  const int32_t version = GetInt32(header);
  for (int k = 0; k < 8; ++k) nextID_[k] = GetInt32(header + 4 + 4 * k);
  uint8_t record[kFilterRecordSize];
  size_t unreadable = 0;
  size_t got = 0;
  // `got` keeps the size of the last read after the loop. A full size means the record limit
  // stopped the loop; anything less means the file ended.
  for (size_t n = 0; n < kMaxRecords && (got = readFully(record, sizeof record)) == sizeof record;
       ++n) {
    const uint8_t kind = record[0];
    // Records of a kind outside the known range, and records the filter rejects, are counted and
    // passed over. Records have a fixed size, so the next one still starts at the right place.
    std::unique_ptr<TFilter> filter =
        kind >= fkSender && kind <= fkHeader ? CreateFilterOfKind(kind) : nullptr;
    if (!filter || !filter->ReadRecord(record)) {
      ++unreadable;
      continue;
    }
    SubList(kind).push_back(filter.get());
    entries_.push_back(std::move(filter));
  }
  // Only a loop stopped by the limit reads one byte more. When the file simply ended, `got` is
  // short and no further read happens.
  const bool beyondLimit = got == sizeof record && readFully(record, 1) == 1;
  ::close(fd);
  if (unreadable == 1) damage.push_back("1 filter could not be read");
  if (unreadable > 1) damage.push_back(std::to_string(unreadable) + " filters could not be read");
  // A trailing part of a record: for example, 10 bytes left over after the last full record.
  if (got != 0 && got != sizeof record) damage.push_back("it ends inside a filter");
  if (beyondLimit)
    damage.push_back("the filters past the first " + std::to_string(kMaxRecords) +
                     " were passed over");
  // The grouping of the list needs the kinds in order; a file of ours always has them so.
  const auto byKind = [](const auto& a, const auto& b) { return a->Kind < b->Kind; };
  // The stable sort keeps the file's order among filters of the same kind.
  if (!std::is_sorted(entries_.begin(), entries_.end(), byKind)) {
    damage.push_back("its filters were out of order");
    std::stable_sort(entries_.begin(), entries_.end(), byKind);
  }
  // The older format kept friends as system filters. They become the user's before the system
  // filters are counted, or the count would be wrong and the repair would delete the friends.
  if (version == kPreviousVersion) {
    // `Modified` makes `Load` write the converted list back even though nothing looked damaged.
    TAutoSaveSuspension suspended(AutoSave);
    for (TFilter* filter : SubList(fkFriend))
      if (filter->Origin == orSystem) filter->Origin = orUser;
    Modified = true;
  }
  // `AddSystemFilters` makes six filters: one text, one country and four header filters. Any other
  // count here means they are all deleted and set up again.
  if (useSystemFilters_ && SystemFilterCount() != 6) {
    damage.push_back("the system filters had to be set up again");
    DeleteSystemFilters();
    AddSystemFilters();
  }
  return true;
}

// Joins the damage phrases with "; " in the order they were found. It then tries `name.damaged`,
// `name.damaged.1` and so on, up to `kMaxDamagedCopies` names. A name already taken is passed over
// unless it is a link to this same file, and any other link error ends the search. With no copy
// kept, loading fails.
void TFilterList::KeepDamagedFile(const std::vector<std::string>& damage) {
  std::string what;
  for (const std::string& part : damage) what += (what.empty() ? "" : "; ") + part;
  const std::string text = "The filter file \"" + fileName_ + "\" was damaged: " + what + ".";
  // A hard link keeps the file as it was without copying it: the list file is only ever
  // replaced by renaming a new file over it, never written in place.
  std::string failure = "there are too many damaged copies";
  for (int n = 0; n < kMaxDamagedCopies; ++n) {
    const std::string name = fileName_ + ".damaged" + (n > 0 ? "." + std::to_string(n) : "");
    if (::link(fileName_.c_str(), name.c_str()) == 0) {
      damagedCopy_ = name;
      break;
    }
    if (errno != EEXIST) {
      failure = std::strerror(errno);
      break;
    }
    // Kept already by an earlier load that could not write the list back.
    if (SameFile(fileName_, name)) {
      damagedCopy_ = name;
      break;
    }
  }
  if (damagedCopy_.empty())
    throw TError(std::string(kStartupPrefix) + "Unable to initialize the filters.\r" + text +
                 " It could not be kept aside: " + failure + ".");
  loadWarning_ = text + " The file as it was is kept as \"" + damagedCopy_ + "\".";
}

// Clears everything first, the index included. `indexed_` is false afterwards, so the next `Index`
// call rebuilds the index from the loaded list.
void TFilterList::Load(bool useSystemFilters) {
  useSystemFilters_ = useSystemFilters;
  for (auto& list : subLists_) list.clear();
  entries_.clear();
  nextID_.fill(0);
  current_ = nullptr;
  indexed_ = false;
  index_.Reset({});
  loadWarning_.clear();
  damagedCopy_.clear();
  std::vector<std::string> damage;
  const bool read = ReadFile(damage);
  // With no readable file, a fresh list gets its system filters here.
  if (!read && useSystemFilters_) AddSystemFilters();
  // A damaged file is kept before anything is written over it. Writing the list back at once
  // makes the next load find it sound, so the user hears of the damage once.
  if (!damage.empty()) KeepDamagedFile(damage);
  // A list that was not read, or was damaged, is always written. A failure to save then becomes a
  // startup error. A sound file is written only if reading changed it, as converting the older
  // format does.
  if (!read || !damage.empty()) {
    try {
      Save();
    } catch (const TError& error) {
      throw ErrorWithReason(std::string(kStartupPrefix) + "Unable to initialize the filters.",
                            error);
    }
  } else {
    SaveIfModified();
  }
  // Country data is loaded only alongside system filters. Any failure to read it stops startup.
  if (useSystemFilters_) {
    countries_ = std::make_unique<TLandInfo>();
    try {
      countries_->LoadFromFile(TProgramFolders::ProgramFolder() + "Countries.dat");
    } catch (const TError&) {
      throw TError(std::string(kStartupPrefix) + "Could not retrieve country filter settings.");
    }
  }
}

// The new filter's ID is its kind's counter plus one, and the counter advances even when the
// caller then sets the ID itself. `kind & 7` keeps the index inside the eight counters.
TFilter* TFilterList::Add(std::unique_ptr<TFilter> filter) {
  if (!filter) throw TError("Unable to save the filters.");
  const uint8_t kind = filter->Kind & 7;
  filter->ID = nextID_[kind] + 1;
  // After the last entry of its kind or a lower one; the entries are in ascending kind order.
  const auto position =
      std::upper_bound(entries_.begin(), entries_.end(), filter->Kind,
                       [](uint8_t kindOf, const auto& entry) { return kindOf < entry->Kind; });
  TFilter* added = filter.get();
  entries_.insert(position, std::move(filter));
  SubList(kind).push_back(added);
  ++nextID_[kind];
  Modified = true;
  if (indexed_) index_.Add(*added);
  return added;
}

void TFilterList::WriteIfAutoSave() {
  if (AutoSave) Save();
}

// An index outside the list is ignored, and nothing is marked or saved.
void TFilterList::FilterChanged(int index) {
  if (!Filter(index)) return;
  Modified = true;
  if (indexed_) index_.Update(*Filter(index));
  WriteIfAutoSave();
}

// The index is told before the entry is erased. Erasing destroys the filter, and the index finds
// its slot by the filter's address. `current_` is cleared so that it does not point to the freed
// filter.
void TFilterList::Delete(int index) {
  TFilter* filter = Filter(index);
  if (!filter) return;
  auto& sub = SubList(filter->Kind & 7);
  sub.erase(std::remove(sub.begin(), sub.end(), filter), sub.end());
  if (current_ == filter) current_ = nullptr;
  if (indexed_) index_.Remove(*filter);
  entries_.erase(entries_.begin() + index);
  Modified = true;
  // The filter is already gone from memory when a save fails, and only the error text changes.
  try {
    WriteIfAutoSave();
  } catch (const TError&) {
    throw TError("Unable to delete the filter.");
  }
}

// Indexes outside the list, and repeated ones, are harmless. Survivors keep their order. The
// doomed filters stay in `entries_` until the assignment below destroys them, so they are still
// valid while the index is told. The list is saved whatever `AutoSave` says.
void TFilterList::DeleteMany(const std::vector<int>& indexes) {
  std::vector<bool> doomed(entries_.size(), false);
  for (const int i : indexes)
    if (i >= 0 && i < Count()) doomed[static_cast<size_t>(i)] = true;
  std::vector<std::unique_ptr<TFilter>> kept;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!doomed[i]) {
      kept.push_back(std::move(entries_[i]));
      continue;
    }
    TFilter* filter = entries_[i].get();
    auto& sub = SubList(filter->Kind & 7);
    sub.erase(std::remove(sub.begin(), sub.end(), filter), sub.end());
    if (current_ == filter) current_ = nullptr;
    if (indexed_) index_.Remove(*filter);
  }
  entries_ = std::move(kept);
  Modified = true;
  Save();
}

void TFilterList::DeleteUpdate(int32_t updateNumber) {
  {
    TAutoSaveSuspension suspended(AutoSave);
    // Walking backwards keeps the lower indexes valid after each erase.
    for (int i = Count() - 1; i >= 0; --i)
      if (entries_[static_cast<size_t>(i)]->UpdateNumber == updateNumber) Delete(i);
  }
  WriteIfAutoSave();
}

// Origins of 8 or more are never counted, since the origin set has eight bits.
int TFilterList::CountOfKind(uint8_t kind, TOriginSet origins) const {
  int count = 0;
  for (const auto& filter : entries_)
    if (filter->Kind == kind && filter->Origin < 8 &&
        (origins & OriginBit(TFilterOrigin(filter->Origin))))
      ++count;
  return count;
}

// Relies on the kind order: it skips to the first filter of the kind and searches only that run.
// Only the low seven option bits are compared, and headers count only for friend filters. `index`
// is −1 when nothing matches.
bool TFilterList::FindEqual(const TFilter& filter, int& index) const {
  index = -1;
  size_t i = 0;
  while (i < entries_.size() && entries_[i]->Kind != filter.Kind) ++i;
  for (; i < entries_.size() && entries_[i]->Kind == filter.Kind; ++i) {
    const TFilter& other = *entries_[i];
    if ((other.Options & 0x7F) == (filter.Options & 0x7F) &&
        other.CaseMatters == filter.CaseMatters && other.Text1() == filter.Text1() &&
        other.Condition1 == filter.Condition1 && other.Text2() == filter.Text2() &&
        other.Condition2 == filter.Condition2 && other.HeaderNumber == filter.HeaderNumber &&
        (filter.Kind != fkFriend || other.Headers == filter.Headers)) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// Gives the list index of the nth matching filter of the kind, counting from 0. When there are
// fewer than n+1 of them, it gives the place just after the kind's last filter, or `Count()` if
// the kind has none. With kinds [0, 1, 1, 2], asking for kind 1 with n = 5 gives 3.
int TFilterList::IndexOfNth(int n, uint8_t kind, TOriginSet origins) const {
  int seen = 0;
  int afterKind = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TFilter& filter = *entries_[i];
    if (filter.Kind != kind) continue;
    afterKind = static_cast<int>(i) + 1;
    if (filter.Origin < 8 && (origins & OriginBit(TFilterOrigin(filter.Origin))) && seen++ == n)
      return static_cast<int>(i);
  }
  return afterKind >= 0 ? afterKind : Count();
}

TFilter* TFilterList::FindByID(uint8_t kind, int32_t id) const {
  for (const auto& filter : entries_)
    if (filter->Kind == kind && filter->ID == id) return filter.get();
  return nullptr;
}

// The nth system filter in list order, counting from 0, or null.
TFilter* TFilterList::SystemFilter(int n) const {
  for (const auto& filter : entries_)
    if (filter->Origin == orSystem && n-- == 0) return filter.get();
  return nullptr;
}

int TFilterList::SystemFilterCount() const {
  int count = 0;
  for (const auto& filter : entries_) count += filter->Origin == orSystem;
  return count;
}

void TFilterList::SetRecipientsForAction(uint8_t action, uint8_t recipients) {
  for (const auto& filter : entries_)
    if (filter->Action == action) filter->Recipients = recipients;
  Modified = true;
  Save();
}

void TFilterList::SetActionOf(const std::vector<int>& indexes, const TFilter& model) {
  for (const int i : indexes) {
    if (TFilter* filter = Filter(i)) {
      filter->Action = model.Action;
      filter->Recipients = model.Recipients;
      if (indexed_) index_.Update(*filter);
    }
  }
  Modified = true;
  Save();
}

// In the mask, bit k selects kind k, so 0xFE writes kinds 1 to 7 and leaves out kind 0.
void TFilterList::Save() {
  WriteFile(0xFE, fileName_);
  Modified = false;
}

void TFilterList::SaveIfModified() {
  if (Modified) Save();
}

// The header carries the current version and the eight ID counters. The whole content is built in
// memory and handed to `WriteFileAtomic` in one call. Country data is saved only when a country
// filter was written and the data is loaded.
void TFilterList::WriteFile(uint32_t kinds, const std::string& fileName) {
  std::string data(kHeaderSize, '\0');
  auto* header = reinterpret_cast<uint8_t*>(data.data());
  PutInt32(header, kVersion);
  for (int k = 0; k < 8; ++k) PutInt32(header + 4 + 4 * k, nextID_[k]);
  bool countryWritten = false;
  uint8_t record[kFilterRecordSize];
  for (const auto& filter : entries_) {
    if (filter->Kind > 31 || !((kinds >> filter->Kind) & 1u)) continue;
    filter->WriteRecord(record);
    data.append(reinterpret_cast<const char*>(record), sizeof record);
    countryWritten |= filter->Kind == fkCountry;
  }
  WriteFileAtomic(fileName, data);
  if (countryWritten && countries_) countries_->SaveIfDirty();
}

void TFilterList::FiltersOfKind(uint8_t kind, TOriginSet origins,
                                std::vector<TFilter*>& out) const {
  out.clear();
  for (const auto& filter : entries_)
    if (filter->Kind == kind && filter->Origin < 8 &&
        (origins & OriginBit(TFilterOrigin(filter->Origin))))
      out.push_back(filter.get());
}

// Unsaved country changes also count as changes of the list.
bool TFilterList::IsModified() const { return Modified || (countries_ && countries_->Dirty()); }

TFilter* TFilterList::Filter(int index) const {
  return index >= 0 && index < Count() ? entries_[static_cast<size_t>(index)].get() : nullptr;
}

int TFilterList::IndexOf(const TFilter* filter) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].get() == filter) return static_cast<int>(i);
  return -1;
}

void TFilterList::SetCountryBlocked(int country, bool flag) {
  if (!countries_) return;
  countries_->SetBlocked(country, flag);
  countries_->SaveIfDirty();
}

void TFilterList::SetOwnNames(std::vector<std::string> users, std::vector<std::string> domains) {
  ownUserNames_ = std::move(users);
  ownDomainNames_ = std::move(domains);
}

// Each ID is set after `Add`, so the system filters keep fixed IDs whatever the counters hold; the
// counters still advance. An action of −1 keeps the default action of a new header filter.
void TFilterList::AddSystemFilters() {
  auto bounce = std::make_unique<TTextFilter>();
  bounce->SetText1(kAutoReplyHeader);
  bounce->Condition1 = cnContains;
  bounce->Options = foCheckFirst;
  Add(std::move(bounce))->ID = 1;

  auto country = std::make_unique<TCountryFilter>();
  country->Action = acKill;
  Add(std::move(country))->ID = 1;

  struct THeaderFilterValues {
    const char* name;
    uint8_t headerNumber, condition;
    const char* text2;
    uint8_t options;
    int action;  // −1: the default action of new filters
    int32_t id;
  };
  const THeaderFilterValues rows[] = {
      {"From", 0, cnInvalidAddress, "", foAddressOnly, -1, 1},
      {"From", 15, cnNotEquals, "", foAddressOnly, acMark, 2},
      {"From", 19, cnEquals, "", foAddressOnly, acMark, 3},
      {"To", 0, cnNotEquals, "$USER", foAddressOnly | foUserPart | foOwnNames, acMark, 4},
  };
  for (const THeaderFilterValues& values : rows) {
    auto filter = std::make_unique<THeaderFilter>();
    filter->SetText1(values.name);
    filter->HeaderNumber = values.headerNumber;
    filter->Condition1 = values.condition;
    filter->SetText2(values.text2);
    filter->Options = values.options;
    if (values.action >= 0) filter->Action = static_cast<uint8_t>(values.action);
    Add(std::move(filter))->ID = values.id;
  }
}

// Deletes backwards with `AutoSave` off, and saves nothing itself.
void TFilterList::DeleteSystemFilters() {
  TAutoSaveSuspension suspended(AutoSave);
  for (int i = Count() - 1; i >= 0; --i)
    if (entries_[static_cast<size_t>(i)]->Origin == orSystem) Delete(i);
}

// Hands ownership of every filter to the caller. The index is reset with the now empty list, so it
// keeps no pointers into the filters taken.
std::vector<std::unique_ptr<TFilter>> TFilterList::TakeAll() {
  std::vector<std::unique_ptr<TFilter>> taken = std::move(entries_);
  entries_.clear();
  for (auto& list : subLists_) list.clear();
  current_ = nullptr;
  indexed_ = false;
  index_.Reset(entries_);
  return taken;
}

// Built on first use from the whole list; after that it follows the list's changes.
TFilterIndex& TFilterList::Index() {
  if (!indexed_) {
    index_.Reset(entries_);
    indexed_ = true;
  }
  return index_;
}

// The text search stays null unless text filters are active, so the early return leaves text
// filters with no search. The size passed on is only room to reserve: for `Lines`, each line plus
// one separator.
void TFilterList::BuildContext(TEmail& message, TBody source, std::string_view body) {
  TEvaluationContext& c = context_;
  const THeaders& headers = message.Headers;
  c.SetMessage(&message);
  c.OwnUserNames = &ownUserNames_;
  c.OwnDomainNames = &ownDomainNames_;
  c.Countries = countries_.get();
  c.TextSearch = nullptr;
  if (!Settings().TextFiltersActive()) return;
  const auto loaded = [&message](const auto& take) {
    for (const std::string& line : message.Body) take(std::string_view(line));
    return true;
  };
  const auto fromFile = [&message](const auto& take) { return message.ReadStoredBody(take); };
  const auto fromText = [body](const auto& take) {
    ForEachMessageLine(body, take);
    return true;
  };
  if (source == TBody::Lines) {
    size_t size = 0;
    for (const std::string& line : message.Body) size += line.size() + 1;
    SetBodyTexts(headers, loaded, size);
  } else if (source == TBody::Text) {
    SetBodyTexts(headers, fromText, body.size());
  } else if (!SetBodyTexts(headers, fromFile, static_cast<size_t>(std::max(message.Length, 0)))) {
    const std::vector<std::string> notice = TEmail::NoticeLines();
    SetBodyTexts(
        headers,
        [&notice](const auto& take) {
          for (const std::string& line : notice) take(std::string_view(line));
          return true;
        },
        0);
  }
  // Reset for every message, and handed to the context only after the body texts are set.
  Index().TextSearch().Reset();
  c.TextSearch = &Index().TextSearch();
}

// The raw text is every non-empty line followed by a space. A decoded text is kept only when it
// differs from the raw one. Returns false when the line source fails, and then the context gets no
// body texts.
template <typename TLines>
bool TFilterList::SetBodyTexts(const THeaders& headers, const TLines& forEachLine, size_t size) {
  std::string raw;
  if (TDeMIME::OnlyTrimsLineEnds(headers)) {
    raw.reserve(size);
    // Plain text: decoding only drops the blanks and control characters that end each line.
    // Most messages have none there, and then their decoded text is the raw one, which is not
    // made twice.
    std::string decoded;
    bool same = true;
    // `same` holds until the first line with blanks or control bytes at its end. From there on,
    // `decoded` starts as a copy of the raw text so far and takes the trimmed lines. For "Hi" then
    // "there  ", raw is "Hi there   " and decoded is "Hi there ". A line of only blanks goes into
    // raw but not into decoded.
    const bool read = forEachLine([&](std::string_view line) {
      size_t end = line.size();
      while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= ' ') --end;
      if (same && end != line.size()) {
        same = false;
        decoded.reserve(size);
        decoded = raw;
      }
      if (line.empty()) return;
      raw += line;
      raw += ' ';
      if (!same && end > 0) {
        decoded += line.substr(0, end);
        decoded += ' ';
      }
    });
    if (!read) return false;
    if (same)
      context_.SetBodyTexts(std::move(raw));
    else
      context_.SetBodyTexts(std::move(raw), std::move(decoded));
    return true;
  }
  // The decoded text is made first and its lines let go, so that they are not held along with
  // the raw text.
  scratch_.clear();
  // The lines are decoded in place in `scratch_`, and any exception from the decoder counts as a
  // failed decoding.
  if (!forEachLine([this](std::string_view line) { scratch_.emplace_back(line); })) return false;
  bool ok = false;
  try {
    ok = decoder_->DecodeBody(headers, scratch_);
  } catch (...) {
    ok = false;
  }
  std::string decoded = ok ? JoinLines(scratch_) : std::string();
  EmptyAndTrim(scratch_, 4096);
  raw.reserve(size);
  // The source is read a second time, so a stored body is read from its file twice.
  const bool read = forEachLine([&raw](std::string_view line) {
    if (line.empty()) return;
    raw += line;
    raw += ' ';
  });
  if (!read) return false;
  if (!ok || decoded == raw)
    context_.SetBodyTexts(std::move(raw));
  else
    context_.SetBodyTexts(std::move(raw), std::move(decoded));
  return true;
}

// Looks at the clock on every 16th call only. Events run when at least 20 ms have passed since
// their last run: for example, 35 ms on the 16th call runs them.
void TFilterList::ProcessEventsNow() {
  if (++sinceClockLook_ < kMessagesPerClockLook) return;
  sinceClockLook_ = 0;
  const int64_t now = TClock::Current().MonotonicMs();
  if (now - lastEventsMs_ < kEventIntervalMs) return;
  lastEventsMs_ = now;
  ProcessMessages();
}

TClassification TFilterList::Classify(TEmail& message, TFilter* only) {
  return Classify(message, only, TBody::Lines, {});
}

TClassification TFilterList::ClassifyStored(TEmail& message, TFilter* only) {
  return Classify(message, only, TBody::Stored, {});
}

TClassification TFilterList::ClassifyText(TEmail& message, std::string_view body, TFilter* only) {
  return Classify(message, only, TBody::Text, body);
}

// With `only`, just that filter is tried, provided its kind is active, and the index is not used.
// Otherwise the check-first pass may end the work at once with a bounce. Friends-only mode always
// decides, with `notAFriend_` standing in when no friend filter matches. Otherwise the first of
// accept, kill and mark that finds a filter decides.
TClassification TFilterList::Classify(TEmail& message, TFilter* only, TBody source,
                                      std::string_view body) {
  TClassification result;
  const uint8_t active = Settings().ActiveFilters;
  // `ActiveFilters` has eight bits, so kinds above 7 are never active.
  const auto kindActive = [active](const TFilter& filter) {
    return filter.Kind <= 7 && ((active >> filter.Kind) & 1u);
  };
  bool logged = false;
  try {
    BuildContext(message, source, body);
    if (only) {
      current_ = only;
      // `current_` names the deciding filter for `LogResult` and for callers until the next
      // message.
      result.Matched = kindActive(*only) && only->Matches(message, context_);
    } else {
      TFilterIndex& index = Index();
      index.Begin(message, context_);
      TFilter* first = index.First(TPass::CheckFirst, active);
      if (first) {
        current_ = first;
        // Only the bounce filter, recognized by its text, ends classification here, and then the
        // context must be cleared and the index ended by hand.
        if (first->Text1() == kAutoReplyHeader) {
          index.End();
          context_.Clear();
          result.Matched = true;
          result.Status = msBounce;
          return result;
        }
      }
      result.Matched = false;
      if (Settings().AcceptFriendsOnly) {
        TFilter* friendFilter = index.First(TPass::Friends, active);
        current_ = friendFilter ? friendFilter : &notAFriend_;
        result.Matched = true;
      } else {
        for (const TPass pass : {TPass::Accept, TPass::Kill, TPass::Mark}) {
          if (TFilter* filter = index.First(pass, active)) {
            current_ = filter;
            result.Matched = true;
            break;
          }
        }
      }
      index.End();
    }
    if (result.Matched) {
      // An accepting filter gives `msFriend` only when it is a friend filter; other accepts leave
      // the status as it was.
      switch (current_->Action) {
        case acAccept:
          if (current_->Kind == fkFriend) result.Status = msFriend;
          break;
        case acMark: result.Status = msPossibleSpam; break;
        case acKill:
        case acKillAfterComplaint:
        case acKillAfterErrorMessage: result.Status = msSpam; break;
        default: break;
      }
      const uint8_t kind = current_->Kind;
      if (kind == fkSender || kind == fkSubject || kind == fkText || kind == fkHeader) {
        // A count read from the file may already stand at the largest it can hold.
        if (current_->Hits < std::numeric_limits<int32_t>::max()) ++current_->Hits;
        // A hit marks the list changed without saving it.
        Modified = true;
      }
    } else {
      current_ = nullptr;
    }
    context_.Clear();
  } catch (...) {
    // A message left unclassified names no deciding filter, as one that no filter matched.
    if (!result.Matched) current_ = nullptr;
    // The index is ended and the context cleared on failure too, so the next message starts clean.
    // The result is returned as it stood.
    if (indexed_) index_.End();
    context_.Clear();
    if (logging_) ProgramLog().Add("An error occurred during filtering.");
    logged = true;
  }
  if (!logged && logging_) LogResult(message, result.Status);
  // Events run between messages, when nothing of this one is held any more.
  if (!only) ProcessEventsNow();
  return result;
}

// The message's place in its owning list is shown counting from 1.
void TFilterList::LogResult(const TEmail& message, uint8_t status) {
  const TEmailList* owner = message.Owner();
  std::string line = "Filtering result (";
  line += owner ? std::to_string(owner->IndexOf(&message) + 1) + ")" : "No owner)";
  line += " '" + TEmail::StatusName(status) + "'";
  ProgramLog().Add(line);
  // Statuses up to `msChecked` log only the result line.
  if (status <= msChecked) return;
  if (!current_) {
    ProgramLog().Add("No filter applied.");
    return;
  }
  // Details are logged only for actions from `acMark` to `acKillAfterErrorMessage`. If building
  // them throws, a short line is logged in their place.
  if (current_->Action < acMark || current_->Action > acKillAfterErrorMessage) return;
  try {
    ProgramLog().AddStrings(
        {"ID    : " + std::to_string(current_->ID), "Type  : " + KindName(current_->Kind),
         "Action: " + ActionName(current_->Action), "Origin: " + OriginName(current_->Origin),
         "Reason: " + current_->Description()});
  } catch (...) {
    ProgramLog().Add("Unable to log filter details.");
  }
}

}  // namespace tarnwell
