/*
 * Tests TSettings against a registry store in a temporary folder. Load raises a startup TError at
 * the first item it cannot read and keeps what it read before it. SaveAll writes every stored
 * item, the Save groups write only their own items, and History both saves and loads address
 * lists. The last tests lock the store or cap its size to check the error texts, the trace file
 * and that a failed save changes nothing stored.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/Error.h"
#include "platform/Registry.h"
#include "shell/ProgramFolders.h"
#include "shell/Settings.h"
#include "tests/support/TestSupport.h"

namespace tarnwell {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // Points the program folder at the temporary folder, which is where "Install Dir" and the trace
  // file Settings.log are expected to be.
  void SetUp() override { TProgramFolders::SetProgramFolder(dir.Path()); }
  test::TTempDir dir;
  // Declared after `dir`, so the temporary folder exists before the store opens its file inside
  // it.
  TRegistryStore store{dir / "Registry.db"};

  TRegistry OpenSettingsKey() {
    TRegistry reg(store);
    EXPECT_TRUE(reg.OpenKey(TSettings::kKeyPath, true));
    return reg;
  }
};

// Returns an empty string when Load succeeds, otherwise the TError text.
std::string LoadError(TSettings& settings) {
  try {
    settings.Load();
  } catch (const TError& e) {
    return e.what();
  }
  return "";
}

TEST_F(SettingsTest, FirstStartFailsLoadThenSaveWritesEveryStoredItemAndReloads) {
  TSettings settings(&store);
  // The store is still empty on a first start, so the load fails.
  EXPECT_EQ(LoadError(settings),
            "An error occurred during startup: Could not retrieve program settings.");
  settings.SaveAll();

  TRegistry reg = OpenSettingsKey();
  // 60 items, of which 9 are not stored, and the whois service.
  EXPECT_EQ(reg.ValueCount(), 52u);
  EXPECT_EQ(reg.ReadString("WhoisServer"), "whois.abusix.com");
  EXPECT_EQ(reg.ReadString("Install Dir"), dir.Path());
  EXPECT_EQ(reg.ReadBinary("ActiveFilters"), std::string("\xFE", 1));
  EXPECT_EQ(reg.ReadBinary("ComplainAddr"), std::string("\x0C", 1));
  EXPECT_EQ(reg.ReadInteger("SkipSize"), 102400);
  EXPECT_EQ(reg.ReadInteger("StdAction"), 3);
  EXPECT_EQ(reg.ReadBinary("BandInfo").size(), 120u);
  EXPECT_EQ(reg.ReadBinary("Window").size(), 16u);
  EXPECT_EQ(reg.ReadBinary("LastUpdateCheck").size(), 8u);
  // These two are among the items that are not stored.
  EXPECT_FALSE(reg.ValueExists("DialUpConnection"));
  EXPECT_FALSE(reg.ValueExists("HTTPProxy"));

  TSettings again(&store);
  EXPECT_EQ(LoadError(again), "");
  EXPECT_EQ(again.UserComplaint, "Standard user complaint");
  EXPECT_EQ(again.RemoveComplaint, "Standard error message");
  EXPECT_EQ(again.PrinterFont, "Arial");
  EXPECT_EQ(again.LastUpdate, 94);
}

TEST_F(SettingsTest, OlderKeyWithoutLoggingFailsAtThatItemAndKeepsWhatWasRead) {
  TSettings writer(&store);
  writer.AutoPurgeDays = 12;
  writer.Logging = true;
  writer.SaveAll();
  TRegistry reg = OpenSettingsKey();
  reg.DeleteValue("Logging");

  TSettings settings(&store);
  EXPECT_EQ(LoadError(settings),
            "An error occurred during startup: Could not retrieve program settings.\r(Logging)");
  // AutoPurgeDays is read before Logging, so its stored 12 survives the failed load.
  EXPECT_EQ(settings.AutoPurgeDays, 12);
  // Logging keeps its default false even though true was saved, because the load stopped at it.
  EXPECT_FALSE(settings.Logging);
  settings.SaveAll();
  // SaveAll writes the missing value back, so the next load succeeds.
  EXPECT_TRUE(reg.ValueExists("Logging"));
  EXPECT_EQ(LoadError(settings), "");
}

// Unlike Logging, a missing WhoisServer does not fail the load.
TEST_F(SettingsTest, TheWhoisServiceIsReadWhenStoredAndKeepsItsDefaultInAnOlderKey) {
  TSettings writer(&store);
  writer.WhoisServer = "whois.example.net:4343";
  writer.SaveAll();
  TSettings loaded(&store);
  loaded.Load();
  EXPECT_EQ(loaded.WhoisServer, "whois.example.net:4343");

  OpenSettingsKey().DeleteValue("WhoisServer");
  TSettings older(&store);
  EXPECT_EQ(LoadError(older), "");
  EXPECT_EQ(older.WhoisServer, "whois.abusix.com");
}

TEST_F(SettingsTest, ValueOfAnotherTypeFailsTheLoadAndNonZeroReadsAsTrue) {
  TSettings writer(&store);
  writer.SaveAll();
  TRegistry reg = OpenSettingsKey();
  // A stored 7 where a boolean is kept reads as true; setting the field to false first proves the
  // value was read.
  reg.WriteInteger("SaveKills", 7);
  // An integer where a command line is kept fails the load, and the item's name is appended to the
  // message.
  reg.WriteInteger("EmailClient", 1);
  TSettings settings(&store);
  settings.SaveKills = false;
  EXPECT_EQ(
      LoadError(settings),
      "An error occurred during startup: Could not retrieve program settings.\r(EmailClient)");
  EXPECT_TRUE(settings.SaveKills);
}

TEST_F(SettingsTest, SaveLayoutWhenMaximisedKeepsTheNormalBounds) {
  TSettings settings(&store);
  settings.SaveAll();
  settings.SaveLayout({10, 20, 810, 620}, 0, {{0, 300, 40}}, 1, 2, 3);
  // With window state 2 the bounds passed are dropped and the earlier normal ones kept, while the
  // state, the splits and the bands are still written; the second band's 200 lands in
  // BandInfo[1].width.
  settings.SaveLayout({0, 0, 1920, 1080}, 2, {{1, 310, 41}, {0, 200, 40}}, 4, 5, 6);

  TSettings loaded(&store);
  loaded.Load();
  EXPECT_EQ(loaded.Window.left, 10);
  EXPECT_EQ(loaded.Window.right, 810);
  EXPECT_EQ(loaded.WindowState, 2);
  EXPECT_EQ(loaded.SplitUpdates, 4);
  EXPECT_EQ(loaded.SplitKilled, 5);
  EXPECT_EQ(loaded.SplitInbox, 6);
  EXPECT_EQ(loaded.BandInfo[1].width, 200);
  EXPECT_TRUE(loaded.HasLayout());
}

TEST_F(SettingsTest, SaveGroupsWriteOnlyTheirItems) {
  TSettings settings(&store);
  settings.SaveAll();
  settings.SkipSize = 1;
  settings.SaveLastAccount(-4);
  settings.SaveColumns({120, 80, 60}, {100, 90});
  TSettings loaded(&store);
  loaded.Load();
  // SkipSize was changed only in memory, and neither group below writes it, so the stored default
  // remains.
  EXPECT_EQ(loaded.SkipSize, 102400);
  EXPECT_EQ(loaded.LastAcct, 0);
  EXPECT_TRUE(loaded.HasColumns());

  std::vector<int> inbox(5, 1), killed(5, 1);
  loaded.ApplyColumns(inbox, killed);
  // Only the first three widths of each list change; a width that SaveColumns did not get, such as
  // the third killed column, reads back as 0.
  EXPECT_EQ(inbox, (std::vector<int>{120, 80, 60, 1, 1}));
  EXPECT_EQ(killed, (std::vector<int>{100, 90, 0, 1, 1}));
}

TEST_F(SettingsTest, HistoryKeepsHigherNumberedOldValues) {
  TSettings settings(&store);
  std::vector<std::string> list{"a@x.com", "b@x.com", "c@x.com"};
  settings.History(list, true);
  std::vector<std::string> shorter{"new@x.com"};
  // Saving one entry overwrites only the first stored entry, so the older second and third ones
  // remain.
  settings.History(shorter, true);
  std::vector<std::string> read{"stale"};
  // `false` loads, replacing the whole list including "stale".
  settings.History(read, false);
  EXPECT_EQ(read, (std::vector<std::string>{"new@x.com", "b@x.com", "c@x.com"}));
}

TEST_F(SettingsTest, FailedSaveLeavesTheTraceAndRaises) {
  TSettings settings(&store);
  settings.SaveAll();
  // Another process holding the store locked makes every write fail.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "Registry.db").c_str(), &other), SQLITE_OK);
  // An exclusive transaction on a second connection makes every write through the store fail.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // With no busy timeout the write fails at once instead of waiting for the lock.
  store.SetBusyTimeout(0);
  settings.SkipSize = 5;
  try {
    settings.Save(TSettings::TGroup::LastAccount);
    ADD_FAILURE() << "the save succeeded";
  } catch (const TError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not save program settings.\rThe settings store \"" +
                                         dir / "Registry.db" +
                                         "\" cannot be read: database is locked.");
  }
  // Releases the lock so the reads below can go through.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  const std::string trace = test::ReadFileText(dir / "Settings.log");
  const std::string key = TSettings::kKeyPath;
  // rfind with position 0 tests for a prefix: the trace starts with the key path and CRLF, and the
  // next check shows it ends with them too.
  EXPECT_EQ(trace.rfind(key + "\r\n", 0), 0u) << trace;
  EXPECT_EQ(trace.substr(trace.size() - key.size() - 2), key + "\r\n") << trace;
  // Nothing of the failed save reached the store.
  TSettings loaded(&store);
  loaded.Load();
  EXPECT_EQ(loaded.SkipSize, 102400);
}

TEST_F(SettingsTest, SaveOnAFullDiskSaysSoAndTheStoreWorksOnOnceThereIsRoom) {
  TSettings settings(&store);
  // A command line too long for the room left.
  settings.EmailClient = std::string(20000, 'x');
  // Caps the database at one page, too small for the 20000-character value, so the write fails as
  // if the disk were full.
  store.LimitPages(1);
  try {
    settings.SaveAll();
    ADD_FAILURE() << "the save succeeded";
  } catch (const TError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not save program settings.\rThe settings store \"" +
                                         dir / "Registry.db" +
                                         "\" could not be written: database or disk is full.");
  }
  // Once the cap is raised, the same store accepts the save without being reopened.
  store.LimitPages(1000000);
  settings.SaveAll();
  TSettings loaded(&store);
  loaded.Load();
  EXPECT_EQ(loaded.EmailClient, settings.EmailClient);
}

}  // namespace
}  // namespace tarnwell
