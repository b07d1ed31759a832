/*
 * Tests the desktop autostart switch against temporary XDG folders that stand in for the user's
 * config home and the system config folders. SetStartWithDesktop writes, rewrites or removes a
 * .desktop entry, and StartsWithDesktop reads the result back from the user's entry or a system
 * one. The tests check the written Exec line and quoting by running desktop-file-validate, how
 * Hidden and X-GNOME-Autostart-enabled keys are read, how a user entry switches off a system
 * entry, and what is reported when the config home cannot hold a folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Autostart.h"
#include "platform/Files.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace tarnwell {
namespace {

// The environment members come after the three folders because their initializers read those
// folders' paths, and members are built in declaration order.
class AutostartTest : public ::testing::Test {
 protected:
  // Writes into system_, which is the first absolute folder in XDG_CONFIG_DIRS. An ASSERT failure
  // here returns only from this helper, not from the test.
  void WriteSystemEntry(const std::string& text) {
    ASSERT_TRUE(ForceDirectories(system_ / "autostart"));
    test::WriteFileText(system_ / "autostart/tarnwell.desktop", text);
  }
  // The names in the user's autostart folder.
  std::vector<std::string> UserFolder() {
    // directory_iterator throws when the folder is missing, so this is only called once autostart
    // has created the user's folder. Its order is unspecified, which matters only if more than one
    // name is expected.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(config_ / "autostart"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  test::TTempDir config_;
  test::TTempDir system_;
  test::TTempDir other_;
  test::TEnvironmentVariable configHome_{"XDG_CONFIG_HOME", config_.Path()};
  // The machine's own /etc/xdg stays out of the test; a relative folder is no folder.
  test::TEnvironmentVariable configDirs_{"XDG_CONFIG_DIRS",
                                         "relative/xdg:" + system_.Path() + ":" + other_.Path()};
};

TEST_F(AutostartTest, SwitchingOnWritesAnEntryForThisProgramAndOffRemovesIt) {
  // A fresh config home has no entry and no system entry, so autostart starts off.
  EXPECT_FALSE(StartsWithDesktop());
  SetStartWithDesktop(true);
  EXPECT_TRUE(StartsWithDesktop());
  const std::string file = config_ / "autostart/tarnwell.desktop";
  // The entry lands in $XDG_CONFIG_HOME/autostart under the program's fixed ID.
  EXPECT_EQ(AutostartEntryFile(), file);
  EXPECT_EQ(test::ReadFileText(file), AutostartEntry(ProgramFile()));
  // This expects the running test binary's path to need no quoting in Exec.
  EXPECT_NE(test::ReadFileText(file).find("\nExec=" + ProgramFile() + "\n"), std::string::npos);
  EXPECT_EQ(UserFolder(), std::vector<std::string>{"tarnwell.desktop"});

  // Switching on twice leaves a single entry.
  SetStartWithDesktop(true);
  EXPECT_EQ(UserFolder(), std::vector<std::string>{"tarnwell.desktop"});
  SetStartWithDesktop(false);
  EXPECT_FALSE(StartsWithDesktop());
  // Switching off removes the file but keeps the folder, which UserFolder needs in order to list
  // it.
  EXPECT_TRUE(UserFolder().empty());
  // Switching off when already off changes nothing and reports nothing.
  SetStartWithDesktop(false);
  EXPECT_FALSE(StartsWithDesktop());
}

TEST_F(AutostartTest, AnEntrySwitchedOffBySessionSettingsDoesNotStartTheProgram) {
  struct TCase {
    const char* text;
    bool starts;
  };
  // Only keys of the [Desktop Entry] group count. CR LF line ends and blanks around '=' are
  // accepted, and a Hidden key in an action group is ignored.
  const TCase cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=tarnwell\n", true},
      {"[Desktop Entry]\nExec=tarnwell\nHidden=true\n", false},
      {"[Desktop Entry]\r\nExec=tarnwell\r\nHidden = true\r\n", false},
      {"[Desktop Entry]\nExec=tarnwell\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=tarnwell\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=tarnwell\n[Desktop Action Open]\nHidden=true\n", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case writes the entry afresh, because the previous case's switch-on replaced it.
    ASSERT_TRUE(ForceDirectories(config_ / "autostart"));
    test::WriteFileText(config_ / "autostart/tarnwell.desktop", c.text);
    EXPECT_EQ(StartsWithDesktop(), c.starts);
    // Switching on must also overwrite an entry that the session settings had switched off.
    SetStartWithDesktop(true);
    EXPECT_TRUE(StartsWithDesktop());
  }
}

TEST_F(AutostartTest, TheUsersEntrySwitchesOffOneOfTheSystems) {
  // A system entry alone is enough for the program to start with the desktop.
  WriteSystemEntry("[Desktop Entry]\nType=Application\nExec=/usr/bin/tarnwell\n");
  EXPECT_TRUE(StartsWithDesktop());
  SetStartWithDesktop(false);
  EXPECT_FALSE(StartsWithDesktop());
  // Switching off cannot touch the system folder, so it writes a user entry with Hidden=true that
  // shadows the system one.
  EXPECT_NE(test::ReadFileText(config_ / "autostart/tarnwell.desktop").find("\nHidden=true\n"),
            std::string::npos);
  SetStartWithDesktop(true);
  EXPECT_TRUE(StartsWithDesktop());

  // One that is off already needs nothing of the user's.
  WriteSystemEntry("[Desktop Entry]\nType=Application\nExec=/usr/bin/tarnwell\nHidden=true\n");
  SetStartWithDesktop(false);
  EXPECT_FALSE(StartsWithDesktop());
  EXPECT_TRUE(UserFolder().empty());
}

TEST_F(AutostartTest, TheProgramsPathIsQuotedForTheExecKey) {
  struct TCase {
    std::string program;
    std::string exec;
  };
  // Paths with a blank are put in double quotes, and % is always doubled. Inside quotes, $ and "
  // are escaped with a backslash and each backslash is doubled, and the key file format doubles
  // each backslash again: a$b\c becomes "a\\$b\\\\c".
  const TCase cases[] = {
      {"/usr/bin/tarnwell", "Exec=/usr/bin/tarnwell"},
      {"/home/pat/My Programs/tarnwell", R"(Exec="/home/pat/My Programs/tarnwell")"},
      {"/opt/100%/tarnwell", "Exec=/opt/100%%/tarnwell"},
      {R"(/opt/a$b\c/tarnwell)", R"(Exec="/opt/a\\$b\\\\c/tarnwell")"},
      {R"(/opt/say "hi"/tarnwell)", R"(Exec="/opt/say \\"hi\\"/tarnwell")"},
  };
  // The validator is looked up once, before any case runs.
  const std::string validator = test::FindProgram("desktop-file-validate");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string entry = AutostartEntry(c.program);
    EXPECT_NE(entry.find("\n" + c.exec + "\n"), std::string::npos) << entry;
    // Written outside the autostart folder, so validating the entry does not switch autostart on.
    const std::string file = config_ / "tarnwell.desktop";
    test::WriteFileText(file, entry);
    EXPECT_EQ(test::RunProgram({validator, file}), 0) << entry;
  }
}

// The program folder goes with the entry, so that the session starts the program on it.
TEST_F(AutostartTest, TheArgumentsFollowTheProgramQuotedAlike) {
  // Arguments follow the program path with the same quoting: the argument with a blank is quoted
  // and --home is not.
  SetStartWithDesktop(true, {"--home", "/home/pat/Mail filter/"});
  const std::string text = test::ReadFileText(config_ / "autostart/tarnwell.desktop");
  EXPECT_NE(text.find("\nExec=" + ProgramFile() + R"( --home "/home/pat/Mail filter/")" + "\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(test::RunProgram({test::FindProgram("desktop-file-validate"),
                              config_ / "autostart/tarnwell.desktop"}),
            0);
}

TEST_F(AutostartTest, AnEntryThatCannotBeWrittenIsReported) {
  // XDG_CONFIG_HOME now names a plain file, so no autostart folder can be created under it. The
  // local variable overrides the fixture's value for this test.
  test::WriteFileText(other_ / "config", "a file, not a folder");
  test::TEnvironmentVariable configHome("XDG_CONFIG_HOME", other_ / "config");
  EXPECT_NE(test::ErrorOf([] { SetStartWithDesktop(true); }).find("cannot be created"),
            std::string::npos);
  // A failed write leaves autostart off.
  EXPECT_FALSE(StartsWithDesktop());
}

}  // namespace
}  // namespace tarnwell
