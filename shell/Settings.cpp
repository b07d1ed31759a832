/*
 * Keeps the program-wide preferences as fields and moves them to and from a registry store through
 * a table of sixty items, each naming a value, its kind and the field it reads or writes. Load
 * walks the whole table and raises at the first failing value. Save writes all items or a fixed
 * group of item numbers inside a transaction, and logs the value names it reached when it fails.
 * The Save helpers set a few fields and then save only their group.
 */
#include "shell/Settings.h"

#include <cstring>
#include <functional>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "shell/ProgramFolders.h"

namespace tarnwell {

namespace {

// Set by InstallSettings and not owned here; while it is null, Settings() returns its own
// defaults.
TSettings* installedSettings = nullptr;

enum class TKind { NotStored, Bool, ByteInt, Int, String, Binary, DateTime, WriteOnlyString };

struct TItem {
  const char* name;
  TKind kind;
  // Points at the TSettings member the item moves; its type must match the kind, because ReadItem
  // and WriteItem cast it without any check.
  void* field;
  size_t size;  // bytes of a binary item
};

const char* const kWhoisServer = "WhoisServer";
const char* const kStartupPrefix = "An error occurred during startup: ";
const char* const kLoadFailed = "Could not retrieve program settings.";

void ReadItem(const TRegistry& reg, const TItem& item) {
  switch (item.kind) {
    case TKind::NotStored:
    case TKind::WriteOnlyString: return;
    // Bools are stored as integers: any non-zero value reads as true, and true is written as 1.
    case TKind::Bool: *static_cast<bool*>(item.field) = reg.ReadInteger(item.name) != 0; return;
    case TKind::ByteInt:
      *static_cast<uint8_t*>(item.field) = static_cast<uint8_t>(reg.ReadInteger(item.name));
      return;
    case TKind::Int: *static_cast<int32_t*>(item.field) = reg.ReadInteger(item.name); return;
    case TKind::String: *static_cast<std::string*>(item.field) = reg.ReadString(item.name); return;
    case TKind::Binary:
    // Binary and date-time items are copied as item.size raw bytes, so the field's memory layout
    // is the stored format.
    case TKind::DateTime: reg.ReadBinaryData(item.name, item.field, item.size); return;
  }
}

void WriteItem(TRegistry& reg, const TItem& item) {
  switch (item.kind) {
    case TKind::NotStored: return;
    case TKind::Bool: reg.WriteInteger(item.name, *static_cast<bool*>(item.field) ? 1 : 0); return;
    case TKind::ByteInt: reg.WriteInteger(item.name, *static_cast<uint8_t*>(item.field)); return;
    case TKind::Int: reg.WriteInteger(item.name, *static_cast<int32_t*>(item.field)); return;
    case TKind::String:
    case TKind::WriteOnlyString:
      reg.WriteString(item.name, *static_cast<std::string*>(item.field));
      return;
    case TKind::Binary:
    case TKind::DateTime: reg.WriteBinaryData(item.name, item.field, item.size); return;
  }
}

// Item numbers are 1-based positions in the Items table: Layout is Window, SplitInbox,
// SplitKilled, BandInfo, SplitUpdates and WindowState, the fields SaveLayout sets; LastAccount is
// LastAcct; Columns is ColsInbox and ColsKilled.
std::vector<int> GroupItems(TSettings::TGroup group) {
  switch (group) {
    case TSettings::TGroup::Layout: return {2, 24, 25, 30, 37, 43};
    case TSettings::TGroup::LastAccount: return {5};
    case TSettings::TGroup::Columns: return {50, 51};
    case TSettings::TGroup::All: break;
  }
  std::vector<int> all;
  for (int i = 1; i <= TSettings::kItemCount; ++i) all.push_back(i);
  return all;
}

}  // namespace

// The item table in number order; `installDir` stands in for item 60, which is written from the
// program folder and never read.
static std::vector<TItem> Items(TSettings& s, std::string& installDir) {
  // Save indexes this list by item number minus one, so the entries must stay in number order and
  // number exactly kItemCount; the pointers aim into s and installDir.
  return {
      {"DialUpConnection", TKind::NotStored, nullptr, 0},
      {"Window", TKind::Binary, &s.Window, sizeof s.Window},
      {"WindowsCaption", TKind::NotStored, nullptr, 0},
      {"ToolBarText", TKind::Bool, &s.ToolBarText, 0},
      {"LastAcct", TKind::Int, &s.LastAcct, 0},
      {"ActiveFilters", TKind::Binary, &s.ActiveFilters, 1},
      {"SaveKills", TKind::Bool, &s.SaveKills, 0},
      {"AutoPurge", TKind::Bool, &s.AutoPurge, 0},
      {"AutoPurgeDays", TKind::Int, &s.AutoPurgeDays, 0},
      {"AutoPurgePrompt", TKind::Bool, &s.AutoPurgePrompt, 0},
      {"BounceKill", TKind::Bool, &s.BounceKill, 0},
      {"BounceSetKill", TKind::Bool, &s.BounceSetKill, 0},
      {"Skip", TKind::Bool, &s.Skip, 0},
      {"SkipSize", TKind::Int, &s.SkipSize, 0},
      {"UserComplaint", TKind::String, &s.UserComplaint, 0},
      {"AdminComplaint", TKind::String, &s.AdminComplaint, 0},
      {"AutoCheckUpdates", TKind::Bool, &s.AutoCheckUpdates, 0},
      {"LastUpdate", TKind::Int, &s.LastUpdate, 0},
      {"FTPProxy", TKind::Bool, &s.FTPProxy, 0},
      {"FTPProxyName", TKind::String, &s.FTPProxyName, 0},
      {"FTPProxyPort", TKind::Int, &s.FTPProxyPort, 0},
      {"IconMode", TKind::ByteInt, &s.IconMode, 0},
      {"ResetCountOnClose", TKind::Bool, &s.ResetCountOnClose, 0},
      {"SplitInbox", TKind::Int, &s.SplitInbox, 0},
      {"SplitKilled", TKind::Int, &s.SplitKilled, 0},
      {"EmailClient", TKind::String, &s.EmailClient, 0},
      {"RemoveComplaint", TKind::String, &s.RemoveComplaint, 0},
      {"RemoveAddr", TKind::Binary, &s.RemoveAddr, 1},
      {"ComplainAddr", TKind::Binary, &s.ComplainAddr, 1},
      {"BandInfo", TKind::Binary, s.BandInfo.data(), sizeof s.BandInfo},
      {"RecentComplaints", TKind::Bool, &s.RecentComplaints, 0},
      {"NumRecentComplaints", TKind::Int, &s.NumRecentComplaints, 0},
      {"ShowPopUp", TKind::Bool, &s.ShowPopUp, 0},
      {"StdAction", TKind::ByteInt, &s.StdAction, 0},
      {"FontSize", TKind::Int, &s.FontSize, 0},
      {"AcceptFriendsOnly", TKind::Bool, &s.AcceptFriendsOnly, 0},
      {"SplitUpdates", TKind::Int, &s.SplitUpdates, 0},
      {"EnableSounds", TKind::Bool, &s.EnableSounds, 0},
      {"TopParam", TKind::NotStored, nullptr, 0},
      {"ShowHints", TKind::Bool, &s.ShowHints, 0},
      {"UsePassword", TKind::Bool, &s.UsePassword, 0},
      {"Password", TKind::String, &s.Password, 0},
      {"WindowState", TKind::ByteInt, &s.WindowState, 0},
      {"HidePopup", TKind::Bool, &s.HidePopup, 0},
      {"HidePopUpAfter", TKind::Int, &s.HidePopUpAfter, 0},
      {"AutoRead", TKind::Bool, &s.AutoRead, 0},
      {"AutoReadAfter", TKind::Int, &s.AutoReadAfter, 0},
      {"PrinterFont", TKind::String, &s.PrinterFont, 0},
      {"PrinterFontSize", TKind::Int, &s.PrinterFontSize, 0},
      {"ColsInbox", TKind::Binary, s.ColsInbox.data(), sizeof s.ColsInbox},
      {"ColsKilled", TKind::Binary, s.ColsKilled.data(), sizeof s.ColsKilled},
      {"UseHTTPProxy", TKind::NotStored, nullptr, 0},
      {"HTTPProxy", TKind::NotStored, nullptr, 0},
      {"HTTPProxyPort", TKind::NotStored, nullptr, 0},
      {"HTTPProxyUser", TKind::NotStored, nullptr, 0},
      {"HTTPProxyPassword", TKind::NotStored, nullptr, 0},
      {"MainFolder", TKind::NotStored, nullptr, 0},
      {"LastUpdateCheck", TKind::DateTime, &s.LastUpdateCheck, sizeof s.LastUpdateCheck},
      {"Logging", TKind::Bool, &s.Logging, 0},
      {"Install Dir", TKind::WriteOnlyString, &installDir, 0},
  };
}

// The Window and BandInfo items are stored as raw bytes of these records, so a change in their
// size would change what is read from and written to the store.
static_assert(sizeof(TBounds) == 16 && sizeof(TBandInfo) * 10 == 120,
              "stored records must keep their sizes");

TRegistryStore& TSettings::Store() const { return store_ ? *store_ : TRegistryStore::Current(); }

void TSettings::Load() {
  TRegistry reg(Store());
  if (!reg.OpenKeyReadOnly(kKeyPath)) throw TError(std::string(kStartupPrefix) + kLoadFailed);
  // Receives nothing, because item 60 is never read, but Items needs a string to point at.
  std::string installDir;
  for (const TItem& item : Items(*this, installDir)) {
    try {
      ReadItem(reg, item);
    } catch (const TError&) {
      throw TError(std::string(kStartupPrefix) + kLoadFailed + "\r(" + item.name + ")");
    }
  }
  try {
    if (reg.ValueExists(kWhoisServer)) WhoisServer = reg.ReadString(kWhoisServer);
  } catch (const TError&) {
    throw TError(std::string(kStartupPrefix) + kLoadFailed + "\r(" + kWhoisServer + ")");
  }
}

void TSettings::Save(TGroup group) {
  // Each value name is added to the trace just before it is written, so after a failure the last
  // name is the value being written; the key is appended again after it.
  std::vector<std::string> trace{kKeyPath};
  // Resolving the program folder can create it and raise TError; this happens before the try, so
  // such an error is raised without a trace log.
  std::string installDir = TProgramFolders::ProgramFolder();
  const std::vector<TItem> items = Items(*this, installDir);
  try {
    TRegistryTransaction transaction(Store());
    TRegistry reg(Store());
    if (!reg.OpenKey(kKeyPath, true)) throw TError("The settings key cannot be opened.");
    for (const int number : GroupItems(group)) {
      const TItem& item = items[number - 1];
      trace.push_back(item.name);
      WriteItem(reg, item);
    }
    if (group == TGroup::All) {
      trace.push_back(kWhoisServer);
      reg.WriteString(kWhoisServer, WhoisServer);
    }
    transaction.Commit();
  } catch (const std::exception& error) {
    trace.push_back(kKeyPath);
    std::string text;
    for (const std::string& line : trace) text += line + "\r\n";
    // A log that cannot be written is ignored, so the caller sees the save error itself, wrapped
    // with its reason.
    try {
      WriteFileDirect(TProgramFolders::ProgramFolder() + "Settings.log", text);
    } catch (const TError&) {
    }
    throw ErrorWithReason("Could not save program settings.", error);
  }
}

void TSettings::SaveLayout(const TBounds& bounds, int windowState,
                           const std::vector<TBandInfo>& bands, int updatesSplit, int killedSplit,
                           int inboxSplit) {
  // With windowState 2 the bounds are not taken, so Window keeps the last bounds saved in any
  // other state.
  if (windowState != 2) Window = bounds;
  WindowState = static_cast<uint8_t>(windowState);
  SplitUpdates = updatesSplit;
  SplitKilled = killedSplit;
  SplitInbox = inboxSplit;
  // Copies at most 10 bands: with 3 bands only BandInfo[0] to [2] change, and bands past the tenth
  // are dropped.
  for (size_t i = 0; i < bands.size() && i < BandInfo.size(); ++i) BandInfo[i] = bands[i];
  Save(TGroup::Layout);
}

void TSettings::ApplyColumns(std::vector<int>& inbox, std::vector<int>& killed) const {
  // Only positions 0 to 8 are applied, and a zero inbox width ends the list for both views: with
  // ColsInbox {120, 80, 0, …}, columns 0 and 1 of each view are set.
  for (size_t pos = 0; pos <= 8 && ColsInbox[pos] != 0; ++pos) {
    if (pos < inbox.size()) inbox[pos] = ColsInbox[pos];
    if (pos < killed.size()) killed[pos] = ColsKilled[pos];
  }
}

void TSettings::SaveColumns(const std::vector<int>& inbox, const std::vector<int>& killed) {
  // Widths past the last column are 0, which ends the stored list.
  for (size_t i = 0; i < ColsInbox.size(); ++i) {
    ColsInbox[i] = i < inbox.size() ? inbox[i] : 0;
    ColsKilled[i] = i < killed.size() ? killed[i] : 0;
  }
  Save(TGroup::Columns);
}

void TSettings::SaveLastAccount(int index) {
  // A negative index is saved as 0, so -1 is stored as 0.
  LastAcct = index < 0 ? 0 : index;
  Save(TGroup::LastAccount);
}

void TSettings::History(std::vector<std::string>& list, bool store) {
  TRegistry reg(Store());
  if (!reg.OpenKey(std::string(kKeyPath) + "\\HistoryOther", true))
    throw TError("The history key cannot be opened.");
  if (store) {
    TRegistryTransaction transaction(Store());
    for (size_t i = 0; i < list.size(); ++i) reg.WriteString(std::to_string(i + 1), list[i]);
    transaction.Commit();
    return;
  }
  list.clear();
  // Reading assumes the values are named "1" to count, as the store branch writes them.
  const size_t count = reg.ValueCount();
  for (size_t i = 1; i <= count; ++i) list.push_back(reg.ReadString(std::to_string(i)));
}

TSettings& Settings() {
  // Function-local, so the defaults are built on first use; they have no store and so use the
  // current program store.
  static TSettings defaults;
  return installedSettings ? *installedSettings : defaults;
}

// Only the pointer is kept: the object must outlive every use through Settings(), and nullptr
// returns to the defaults.
void InstallSettings(TSettings* settings) { installedSettings = settings; }

}  // namespace tarnwell
