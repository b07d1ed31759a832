/*
 * Tests how the desktop's mail programs are found in the applications folders of XDG data folders,
 * and how an entry's Exec value becomes a command line that is stored and matched later. The
 * fixture fills a user folder and two system folders, passed in that order of precedence. An
 * earlier folder's entry hides a later one with the same ID, and a Hidden entry removes it. The
 * expected list shows which entries count: mail handlers by MimeType or the Email category, of
 * Type Application, not NoDisplay, with a TryExec that is found, and with some command left once
 * field codes are dropped. The list is sorted by name. Further tests check that CommandOfExec and
 * SplitParameters give back the Exec arguments, and how FindMailClientByCommand matches a command.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Launcher.h"
#include "platform/MailClients.h"
#include "tests/support/TestSupport.h"

namespace tarnwell {
namespace {

// The name may include a subfolder, as kde/kmail.desktop does; ForceDirectories creates it from
// the file's parent path.
void Entry(const std::string& dataDir, const std::string& name, const std::string& text) {
  const std::string path = dataDir + "applications/" + name;
  ForceDirectories(std::filesystem::path(path).parent_path().string());
  WriteFileDirect(path, text);
}

// The user's own data folder and two system ones, as a desktop with a handful of mail programs
// and some that are not, or not any more, has them.
class MailClientsTest : public ::testing::Test {
 protected:
  MailClientsTest() {
    // The user removed Evolution and has a program of their own.
    Entry(home.Path(), "org.gnome.Evolution.desktop", "[Desktop Entry]\nHidden=true\n");
    // The quoted path stays quoted in the command line, and %u is dropped.
    Entry(home.Path(), "local-mail.desktop",
          "[Desktop Entry]\nType=Application\nName=Local Mail\n"
          "Exec=\"/opt/Local Mail/bin/mail\" --compose %u\n"
          "MimeType=x-scheme-handler/mailto;\n");
    // The comment line before the group must not be read as a key. Name[de] is a translation, not
    // the plain Name. The action group's Exec is not taken.
    Entry(system.Path(), "thunderbird.desktop",
          "# A comment=with an equals sign\n[Desktop Entry]\nType=Application\n"
          "Name=Thunderbird\nName[de]=Thunderbird-Mail\nExec=thunderbird %u\n"
          "MimeType=message/rfc822;x-scheme-handler/mailto;\n"
          "[Desktop Action Compose]\nName=Compose\nExec=thunderbird -compose\n");
    // No mailto MIME type, but the Email category is enough; the user's Hidden entry still removes
    // it.
    Entry(system.Path(), "org.gnome.Evolution.desktop",
          "[Desktop Entry]\nType=Application\nName=Evolution\nExec=evolution %U\n"
          "Categories=GNOME;GTK;Office;Email;\n");
    // In a subfolder, with the translated name as an argument of its own.
    Entry(system.Path(), "kde/kmail.desktop",
          "[Desktop Entry]\nType = Application\nName = KMail\nExec=kmail -caption \"%c\" %u\n"
          "Categories=Qt;KDE;Office;Email;\n");
    // \s in Name reads as a blank, and %% becomes %. The escaped quotes inside the quoted argument
    // come out in the command line doubled, "" rather than \".
    Entry(system.Path(), "percent.desktop",
          "[Desktop Entry]\nType=Application\nName=Percent\\sMail\nTryExec=/bin/sh\n"
          "Exec=sh -c \"mail --subject=50%% \\\\\"offer\\\\\"\" %u\nCategories=Email;\n");
    // Neither a mailto handler nor in the Email category, so not listed.
    Entry(system.Path(), "gedit.desktop",
          "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=gedit %U\n"
          "Categories=Utility;TextEditor;\nMimeType=text/plain;\n");
    // A TryExec that is not found leaves the program out.
    Entry(system.Path(), "mutt.desktop",
          "[Desktop Entry]\nType=Application\nName=Mutt\nTryExec=no-such-mail-program-here\n"
          "Exec=xterm -e mutt\nCategories=Email;\n");
    // NoDisplay=true leaves it out, although it handles mailto.
    Entry(system.Path(), "claws-helper.desktop",
          "[Desktop Entry]\nType=Application\nName=Claws Helper\nNoDisplay=true\n"
          "Exec=claws-mail --compose %u\nMimeType=x-scheme-handler/mailto;\n");
    // Type=Link is not a program.
    Entry(system.Path(), "mail-site.desktop",
          "[Desktop Entry]\nType=Link\nName=Mail Site\nURL=https://mail.example.net/\n"
          "Categories=Email;\n");
    // With the field code dropped nothing is left to run, so it is not listed.
    Entry(system.Path(), "no-command.desktop",
          "[Desktop Entry]\nType=Application\nName=Nothing\nExec=%u\nCategories=Email;\n");
    // Only .desktop files are entries.
    Entry(system.Path(), "readme.txt", "[Desktop Entry]\nType=Application\nName=Readme\n");
    // Hidden by the first system folder's entry of the same ID, and a second "Thunderbird".
    Entry(later.Path(), "thunderbird.desktop",
          "[Desktop Entry]\nType=Application\nName=Old Thunderbird\nExec=thunderbird-old\n"
          "Categories=Email;\n");
    // Its Name differs from the earlier Thunderbird only in case, and the expected list holds one
    // Thunderbird only.
    Entry(later.Path(), "net.thunderbird.desktop",
          "[Desktop Entry]\nType=Application\nName=thunderbird\nExec=/usr/bin/thunderbird\n"
          "Categories=Email;\n");
  }

  // Handed over in this order: the user's folder first, then the two system ones.
  test::TTempDir home, system, later;
};

TEST_F(MailClientsTest, TheDesktopsMailProgramsAreListedByNameWithTheirCommandLines) {
  // Sorted by name; each command line has no field codes.
  const std::vector<TMailClient> expected = {
      {"KMail", "kmail -caption"},
      {"Local Mail", "\"/opt/Local Mail/bin/mail\" --compose"},
      {"Percent Mail", "sh -c \"mail --subject=50% \"\"offer\"\"\""},
      {"Thunderbird", "thunderbird"},
  };
  // The folders are given in order of precedence.
  EXPECT_EQ(MailClientsIn({home.Path(), system.Path(), later.Path()}), expected);

  // The environment names the same folders.
  const test::TEnvironmentVariable dataHome("XDG_DATA_HOME", home.Path());
  // The relative entry in XDG_DATA_DIRS is skipped, so DesktopMailClients sees the same three
  // folders in the same order.
  const test::TEnvironmentVariable dataDirs("XDG_DATA_DIRS",
                                            system.Path() + ":relative/ignored:" + later.Path());
  EXPECT_EQ(DesktopMailClients(), expected);
}

// The command lines start what the entries start: the launcher splits them into the same
// arguments.
TEST(MailClientCommandTest, ACommandLineSplitsIntoTheExecArgumentsWithoutFieldCodes) {
  // Each Exec value goes through CommandOfExec and back through SplitParameters, which must give
  // the entry's own arguments with field codes removed.
  const struct {
    const char* exec;
    std::vector<std::string> arguments;
  } cases[] = {
      {"thunderbird %u", {"thunderbird"}},
      {"evolution %U --component=mail", {"evolution", "--component=mail"}},
      {"\"/opt/My Mail/mail\" -n %f", {"/opt/My Mail/mail", "-n"}},
      {"sh -c \"exec mail \\\"$0\\\"\" %u", {"sh", "-c", "exec mail \"$0\""}},
      {"mailer --rate=100%% --icon %i", {"mailer", "--rate=100%", "--icon"}},
      {"mailer \"\" x", {"mailer", "", "x"}},
      {"  spaced\t  out  ", {"spaced", "out"}},
      {"%k %c", {}},
      {"", {}},
  };
  // %% becomes %, field codes such as %u, %f, %i, %k and %c are dropped, an empty quoted argument
  // is kept, and runs of blanks and tabs separate arguments. Only field codes, or nothing, gives
  // no arguments.
  for (const auto& c : cases)
    EXPECT_EQ(SplitParameters(CommandOfExec(c.exec)), c.arguments) << c.exec;
}

// Returns the index of the first client whose whole command matches with case ignored, or -1.
// "THUNDERBIRD -compose" matches entries 1 and 2, so 1 is returned.
TEST(MailClientCommandTest, AProgramIsFoundByItsCommandCaseIgnoredOrInQuotes) {
  const std::vector<TMailClient> clients = {{"Mail", "\"/opt/My Mail/mail\""},
                                            {"Thunderbird", "thunderbird -compose"},
                                            {"Thunderbird ESR", "Thunderbird -Compose"}};
  EXPECT_EQ(FindMailClientByCommand(clients, "THUNDERBIRD -compose"), 1);
  // Quotes around the stored path do not stop the match with the bare path.
  EXPECT_EQ(FindMailClientByCommand(clients, "/opt/My Mail/mail"), 0);
  // A leading part of a command is not a match, and neither is the empty command.
  EXPECT_EQ(FindMailClientByCommand(clients, "thunderbird"), -1);
  EXPECT_EQ(FindMailClientByCommand(clients, ""), -1);
}

}  // namespace
}  // namespace tarnwell
