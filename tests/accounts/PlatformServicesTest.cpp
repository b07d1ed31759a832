/*
 * Tests the platform services: splitting a parameter text into arguments, starting programs
 * directly and through TProgramRun and TDirectLauncher, playing sounds, and dial-up on a system
 * without it. The program tests run real processes (touch, sh, sleep). They wait for them with the
 * test helpers, or pump the event loop until a callback has fired.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "accounts/AccountEvents.h"
#include "platform/DialUp.h"
#include "platform/Launcher.h"
#include "platform/Sound.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace tarnwell {
namespace {

struct TSplitCase {
  const char* name;
  const char* parameters;
  std::vector<std::string> arguments;
};
// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const TSplitCase& c, std::ostream* os) { *os << c.name; }

class SplitParametersTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitParametersTest, BlanksSeparateAndQuotesGroup) {
  EXPECT_EQ(SplitParameters(GetParam().parameters), GetParam().arguments);
}

// Quotes group blanks into one argument and are removed. Text next to quotes joins the same
// argument, a doubled quote inside quotes gives one quote, and an unclosed quote runs to the end.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitParametersTest,
    ::testing::Values(TSplitCase{"Empty", "", {}}, TSplitCase{"Blanks", "   ", {}},
                      TSplitCase{"Plain", "-a  -b\t-c", {"-a", "-b", "-c"}},
                      TSplitCase{"Quoted", "\"two words\" x", {"two words", "x"}},
                      TSplitCase{"QuotesInside", "pre\"fix one\"post", {"prefix onepost"}},
                      TSplitCase{"EmptyQuotes", "\"\"", {""}},
                      TSplitCase{"DoubledQuote", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
                      TSplitCase{"Unclosed", "\"unclosed quote", {"unclosed quote"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The child's exit code, or -1 when it did not exit normally, for instance when a signal ended it.
int WaitForChild(pid_t pid) {
  const int status = test::WaitForExit(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LauncherTest, StartsTheProgramWithItsArgumentsWithoutAShell) {
  test::TTempDir dir;
  // A shell would split a name holding ';' and blanks, so a file appearing under this whole name
  // shows that touch got it as one argument.
  const std::string file = dir / "made by touch; not a shell";
  const pid_t pid = StartProgram("touch", {file});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForChild(pid), 0);
  EXPECT_TRUE(test::FileExists(file));
  // A missing program and an empty name both give -1 rather than a process id.
  EXPECT_EQ(StartProgram("/nonexistent/program", {}), -1);
  EXPECT_EQ(StartProgram("", {}), -1);
  ReapPrograms();
}

TEST(LauncherTest, AProgramRunGathersTheOutputOfBothStreamsAndItsExitStatus) {
  TProgramRun run;
  std::optional<std::string> outcome;
  const auto done = [&](int status, std::string output) {
    outcome = std::to_string(status) + " " + output;
  };
  // The output shows three things: the environment entry reached the program, the read got end of
  // input (the empty brackets), and standard error follows standard output in the same text.
  ASSERT_TRUE(run.Start("sh", {"-c", "echo \"$LC_ALL\"; read line; echo \"[$line]\" >&2; exit 3"},
                        {"LC_ALL=tarnwell"}, done));
  EXPECT_TRUE(run.Running());
  test::PumpUntil([&] { return outcome.has_value(); }, "the program's end");
  EXPECT_EQ(*outcome, "3 tarnwell\n[]\n");
  EXPECT_FALSE(run.Running());

  // Stopped, a program is killed unheard.
  outcome.reset();
  ASSERT_TRUE(run.Start("sleep", {"60"}, {}, done));
  run.Stop();
  EXPECT_FALSE(run.Running());
  ASSERT_TRUE(run.Start("sh", {"-c", "kill -TERM $$"}, {}, done));
  test::PumpUntil([&] { return outcome.has_value(); }, "the killed program's end");
  // A shell killed by SIGTERM is reported as 128 + 15 = 143, with no output.
  EXPECT_EQ(*outcome, "143 ");
  // A program that cannot be started makes Start return false.
  EXPECT_FALSE(run.Start("/nonexistent/program", {}, {}, done));
}

TEST(LauncherTest, EventLauncherSplitsACommandLine) {
  test::TTempDir dir;
  const std::string file = dir / "with space";
  TDirectLauncher launcher;
  launcher.Launch("touch \"" + file + "\"");
  // Waits for any child, since Launch gives back no process id.
  test::WaitForExit(-1);
  EXPECT_TRUE(test::FileExists(file));
  // Blanks alone name no program, and launching them must pass without failing.
  launcher.Launch("   ");
}

TEST(SoundTest, PlayingIsSilentWhenItCannotPlay) {
  TCanberraPlayer player;
  // Empty and missing files return false instead of failing, and PlaySoundFile simply returns.
  EXPECT_FALSE(player.PlayFile(""));
  EXPECT_FALSE(player.PlayFile("/nonexistent/sound.wav"));
  PlaySoundFile("/nonexistent/sound.wav");
}

TEST(DialUpTest, ASystemWithoutDialUpHasNoEntriesNoConnectionAndFailsEveryDial) {
  TDialUp& dialUp = TDialUp::Current();
  EXPECT_EQ(dialUp.RefreshEntries(), TDialUp::kNotAvailable);
  EXPECT_TRUE(dialUp.Entries().empty());
  EXPECT_EQ(dialUp.RefreshConnections(), TDialUp::kNotAvailable);
  EXPECT_TRUE(dialUp.Connections().empty());
  EXPECT_EQ(dialUp.DialEntryAs(0, "u", "p"), TDialUp::kNotAvailable);
  EXPECT_FALSE(dialUp.IsAnyConnected());
  EXPECT_FALSE(dialUp.IsDialedConnected());
  // Hanging up with no connection gives a non-zero result.
  EXPECT_NE(dialUp.HangUpDialed(), 0);
}

}  // namespace
}  // namespace tarnwell
