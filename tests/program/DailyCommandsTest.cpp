// The commands for daily use, run as the built program on a temporary folder: lists shown as
// UTF-8 and as JSON, Live Mail after a check, rescuing, deleting and purging Killed Mail, the
// log and the settings.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "shell/Settings.h"
#include "tests/program/CommandRunner.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Dovecot.h"
#include "tests/support/SmtpServer.h"
#include "tests/support/TestSupport.h"

namespace tarnwell {
namespace {

using test::RunTarnwell;
using test::TRunResult;
using Args = std::vector<std::string>;

// Each line of `lines` read by Python's JSON parser, which refuses anything but valid JSON in
// valid UTF-8, and written back with its keys sorted.
std::string ParsedJson(const std::string& lines) {
  // Lines are read with newline='\n', so only LF ends a line. Sorting keys and using compact
  // separators lets the expected strings be written in one fixed form, and ensure_ascii=False
  // keeps non-ASCII text as UTF-8.
  test::TTempDir files;
  test::WriteFileText(files / "in", lines);
  const int status = test::RunProgram(
      {test::FindProgram("python3"), "-c",
       "import json, sys\n"
       "out = open(sys.argv[2], 'w', encoding='utf-8')\n"
       "for line in open(sys.argv[1], encoding='utf-8', newline='\\n'):\n"
       "    out.write(json.dumps(json.loads(line), sort_keys=True, ensure_ascii=False,\n"
       "                         separators=(',', ':')) + '\\n')\n",
       files / "in", files / "out"});
  // Output that is not valid JSON returns a marker holding the raw text, so the comparison fails
  // and shows it. Empty input gives an empty file and so "".
  if (status != 0) return "(not JSON: " + lines + ")";
  return test::ReadFileText(files / "out");
}

// getline drops a trailing empty part, so "a\n" gives one part and "" gives none; row counts below
// equal line counts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

class DailyCommandsTest : public ::testing::Test {
 protected:
  // Taken by value so --home can be put in front; each run then uses only this test's program
  // folder.
  TRunResult Run(Args args, const std::string& input = "") {
    args.insert(args.begin(), {"--home", home.Path()});
    return RunTarnwell(args, input);
  }

  // The account "Home" for pat@example.com; the command must succeed.
  void AddAccount(int pop3Port = 1110, int smtpPort = 25) {
    // The password comes on standard input through --password-stdin. The default ports are used
    // only by tests that never connect, and 1110 is what accounts show later prints.
    const TRunResult added = Run({"accounts",
                                  "add",
                                  "pop3",
                                  "--description",
                                  "Home",
                                  "--name",
                                  "Pat Doe",
                                  "--email",
                                  "pat@example.com",
                                  "--pop3",
                                  "127.0.0.1:" + std::to_string(pop3Port),
                                  "--user",
                                  "pat",
                                  "--smtp",
                                  "127.0.0.1:" + std::to_string(smtpPort),
                                  "--pop3-security",
                                  "none",
                                  "--smtp-security",
                                  "none",
                                  "--password-stdin"},
                                 "pw\n");
    // A failure here ends only this helper; the calling test goes on.
    ASSERT_EQ(added.status, 0) << added.err;
  }

  // 0000000001 is the first account's folder, which AddAccount creates.
  [[nodiscard]] std::string Killed() const { return home / "Accounts/0000000001/Killed/"; }

  // A killed message as a check stores it: header lines, then its text, with CR LF.
  void WriteKilled(int number, const std::string& headers, const std::string& text = "") {
    // Ten zero-padded digits, so 7 becomes 0000000007. The 16 bytes hold those digits and the NUL.
    char name[16];
    std::snprintf(name, sizeof name, "%010d", number);
    test::WriteFileText(Killed() + name + ".hdr", headers);
    // An empty text writes a header without a text file, as message 2 in the purge test needs.
    if (!text.empty()) test::WriteFileText(Killed() + name + ".txt", text);
  }

  // Waits until the file holds `text`; fails the test after the harness's deadline.
  void WaitForText(const std::string& path, const std::string& text) {
    // ReadWholeFile failing counts as not there yet, so the wait also covers a file that does not
    // exist yet.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kWaitMs);
    std::string now;
    while (!ReadWholeFile(path, now) || now.find(text) == std::string::npos) {
      // At the deadline the ASSERT fails with the file's current text and returns from the helper.
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "no \"" << text << "\" in:\n" << now;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Local time is two hours east of UTC, for the programs the test starts.
  test::TEnvironmentVariable zone{"TZ", "TST-2"};
  // The program folder that Run hands to each command with --home.
  test::TTempDir home;
};

TEST_F(DailyCommandsTest, KilledListShowsDecodedCleanTextAndLocalIsoDatesAlsoAsJson) {
  AddAccount();
  WriteKilled(1,
              "From: =?UTF-8?B?w5xiZXJyYXNjaHVuZw==?= <promo@shop.example>\r\n"
              "Subject: =?ISO-8859-1?Q?Caf=E9_au_lait?=\r\n"
              "Date: Thu, 14 Mar 2024 08:00:00 +0000\r\n"
              "X-Tarnwell-Action: 3\r\nX-Tarnwell-Reason: Subject contains 'caf'");
  // Windows-1252 bytes, a tab and a terminal escape in a subject of a message without a date.
  WriteKilled(2,
              "From: Seller <s@x.example>\r\n"
              "Subject: Price \x80 5 \x93now\x94\tand\x1b[31m red\r\n"
              "X-Tarnwell-Action: 4\r\nX-Tarnwell-Reason: Kill\tthem");
  // Words in KOI8-R and UTF-8 (the blank between two words is not text), one in a charset no
  // system knows, and one holding a line break.
  WriteKilled(3,
              "Subject: =?KOI8-R?B?8NLJ18XU?= =?UTF-8?Q?_and_Gr=C3=BC=C3=9Fe?= "
              "=?x-unknown?Q?caf=E9?= =?UTF-8?Q?line=0Abreak?= =?UTF-8?Q?broken=?=\r\n"
              "X-Tarnwell-Action: 3");
  // The words of a MIME message were decoded by the check, which keeps their bytes; the date
  // was written in New York.
  WriteKilled(4,
              "Subject: Caf\xe9 cr\xe8me\r\nDate: Wed, 13 Mar 2024 11:30 PM EST\r\n"
              "X-Tarnwell-Action: 5");

  const TRunResult list = Run({"killed", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // Columns: account, number, local date, sender, subject, action, reason. A missing date is
  // empty. Tabs become blanks and the escape character is dropped, so columns stay intact and
  // nothing reaches the terminal. Adjacent encoded words are joined without the blank between
  // them, an encoded line break becomes a blank, and a malformed word stays as written. The EST
  // date 11:30 PM on 13 March is 04:30 UTC on 14 March, and at UTC+2 it becomes 06:30+02:00.
  EXPECT_EQ(list.out,
            "Home\t1\t2024-03-14T10:00:00+02:00\tÜberraschung <promo@shop.example>\tCafé au "
            "lait\tKill\tSubject contains 'caf'\n"
            "Home\t2\t\tSeller <s@x.example>\tPrice € 5 “now” and [31m red\tKill after "
            "complaining\tKill them\n"
            "Home\t3\t\t\tПривет and Grüßecaféline break =?UTF-8?Q?broken=?=\tKill\t\n"
            "Home\t4\t2024-03-14T06:30:00+02:00\t\tCafé crème\tKill after error message\t\n");

  // Only the named account's messages are listed. A missing date is null, the number is an
  // integer, and actions 3, 4 and 5 read kill, complain and error-message.
  const TRunResult json = Run({"killed", "list", "Home", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(
      ParsedJson(json.out),
      "{\"account\":\"Home\",\"action\":\"kill\",\"date\":\"2024-03-14T10:00:00+02:00\","
      "\"number\":1,\"reason\":\"Subject contains 'caf'\",\"sender\":\"Überraschung "
      "<promo@shop.example>\",\"subject\":\"Café au lait\"}\n"
      "{\"account\":\"Home\",\"action\":\"complain\",\"date\":null,\"number\":2,"
      "\"reason\":\"Kill them\",\"sender\":\"Seller <s@x.example>\",\"subject\":\"Price € "
      "5 “now” and [31m red\"}\n"
      "{\"account\":\"Home\",\"action\":\"kill\",\"date\":null,\"number\":3,\"reason\":\"\","
      "\"sender\":\"\",\"subject\":\"Привет and Grüßecaféline break "
      "=?UTF-8?Q?broken=?=\"}\n"
      "{\"account\":\"Home\",\"action\":\"error-message\",\"date\":\"2024-03-14T06:30:00+02:00\","
      "\"number\":4,"
      "\"reason\":\"\",\"sender\":\"\",\"subject\":\"Café crème\"}\n");
}

TEST_F(DailyCommandsTest, EveryListPrintsOneJsonObjectPerLine) {
  AddAccount();
  // Adds one user filter and blocks one country code, so the filter lists have one line each.
  ASSERT_EQ(Run({"filters", "add", "subject", "--pattern", "pills", "--action", "complain"}).status,
            0);
  ASSERT_EQ(Run({"filters", "block", "tk"}).status, 0);
  const struct {
    Args args;
    std::string parsed;
  } lists[] = {
      {{"accounts", "list", "--json"},
       "{\"active\":true,\"connection\":\"Direct connection\",\"description\":\"Home\","
       "\"email\":\"pat@example.com\",\"pop3_security\":\"none\",\"pop3_server\":\"127.0.0.1\","
       "\"pop3_user\":\"pat\",\"position\":1,\"smtp_security\":\"none\",\"type\":\"pop3\"}\n"},
      {{"filters", "list", "subject", "--json"},
       "{\"action\":\"complain\",\"description\":\"Subject contains 'pills'\",\"hits\":0,"
       "\"id\":1,\"kind\":\"subject\",\"origin\":\"user\"}\n"},
      {{"filters", "blocked", "--json"}, "{\"code\":\"tk\",\"name\":\"Tokelau\"}\n"},
      {{"killed", "list", "--json"}, ""},
      {{"live", "list", "--json"}, ""},
  };
  // The killed and live lists are empty, and empty output parses as "".
  for (const auto& list : lists) {
    SCOPED_TRACE(list.args[0] + " " + list.args[1]);
    const TRunResult run = Run(list.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ParsedJson(run.out), list.parsed);
  }
  // The settings list is longer, so only three lines are looked for; numbers and booleans are
  // typed values, not strings.
  const TRunResult settings = Run({"settings", "list", "--json"});
  ASSERT_EQ(settings.status, 0) << settings.err;
  const std::string parsed = ParsedJson(settings.out);
  for (const char* setting :
       {"{\"name\":\"AutoPurgeDays\",\"value\":30}", "{\"name\":\"Logging\",\"value\":false}",
        "{\"name\":\"ComplainAddr\",\"value\":\"abuse,postmaster\"}"})
    EXPECT_NE(parsed.find(std::string(setting) + "\n"), std::string::npos) << parsed;
}

TEST_F(DailyCommandsTest, AccountsShowPrintsEverySettingButThePasswords) {
  AddAccount();
  // The account is named in a different case than it was added in, and is still found.
  const TRunResult shown = Run({"accounts", "show", "home"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Lines are name, tab, value; Time is h:mm:ss and LastCheck is empty before any check.
  for (const char* line :
       {"Description\tHome\n", "Email\tpat@example.com\n", "POP3Server\t127.0.0.1\n",
        "POP3Port\t1110\n", "POP3UserName\tpat\n", "SMTPPort\t25\n", "Time\t0:10:00\n",
        "LastCheck\t\n", "OnSpam/SoundEnabled\t1\n"})
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << " in:\n" << shown.out;
  EXPECT_EQ(shown.out.find("Pass"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("Password"), std::string::npos) << shown.out;

  // In JSON the port is a number and the empty LastCheck is null.
  const std::string json = ParsedJson(Run({"accounts", "show", "Home", "--json"}).out);
  EXPECT_NE(json.find("\"POP3Port\":1110,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"LastCheck\":null,"), std::string::npos) << json;
  // An unknown account exits with status 2.
  EXPECT_EQ(Run({"accounts", "show", "Nobody"}).status, 2);
}

// After a check against Dovecot that has ended: Live Mail with its statuses, then a killed
// message sent back to the account's own address, which the next check leaves alone.
TEST_F(DailyCommandsTest, LiveListAfterTheCheckAndRescueByForwardingThatIsNotFilteredAgain) {
  // A local POP3 server and an SMTP server that records what it receives.
  test::TDovecot dovecot;
  test::TSmtpServer smtp;
  dovecot.AddUser("pat", "pw");
  // Encoded-word subject; 08:00 UTC shows as 10:00+02:00 under the fixture's TZ.
  dovecot.Deliver("pat",
                  "From: Ann <ann@example.org>\nTo: pat@example.com\n"
                  "Subject: =?ISO-8859-1?Q?R=E9sum=E9?= =?UTF-8?B?R3LDvMOfZQ==?=\n"
                  "MIME-Version: 1.0\nContent-Type: text/plain\n"
                  "Date: Thu, 14 Mar 2024 08:00:00 +0000\n\nHello.\n");
  // Sender and Reply-To differ, which marks the message as possible spam; the subject has bytes
  // that are not UTF-8.
  dovecot.Deliver("pat",
                  "From: Deals <deals@shop.example.com>\nReply-To: other@elsewhere.example\n"
                  "To: pat@example.com\nSubject: Spring sale \x96 \x80 5\n\nBuy.\n");
  // Matches the kill filter added below, so it goes to Killed Mail, not Live Mail.
  dovecot.Deliver("pat",
                  "From: Seller <deals@spammer.example>\nTo: pat@example.com\n"
                  "Subject: Cheap viagra now\nMessage-Id: <v1@spammer.example>\n\nFrom here.\n");
  AddAccount(dovecot.Port(), smtp.Port());
  ASSERT_EQ(Run({"filters", "add", "subject", "--pattern", "viagra", "--action", "kill"}).status,
            0);
  // /ONCE runs a single check and then ends.
  const TRunResult once = Run({"/ONCE"});
  ASSERT_EQ(once.status, 0) << once.err;
  // The program emptied Live Mail's folder when it ended; the list outlasts it.
  EXPECT_TRUE(ListFiles(home / "Accounts/0000000001/Inbox", "").empty());

  // Each row is one tab-split line of the live list; a failed run still returns the rows it got.
  const auto live = [this] {
    const TRunResult run = Run({"live", "list"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Split(run.out, '\n')) rows.push_back(Split(line, '\t'));
    return rows;
  };
  std::vector<std::vector<std::string>> rows = live();
  // The killed message is not among the two rows.
  ASSERT_EQ(rows.size(), 2u);
  // Columns: 2 status, 3 date, 4 sender, 5 subject, 7 reason.
  EXPECT_EQ(rows[0][2], "Checked");
  EXPECT_EQ(rows[0][3], "2024-03-14T10:00:00+02:00");
  EXPECT_EQ(rows[0][4], "Ann <ann@example.org>");
  EXPECT_EQ(rows[0][5], "Résumé Grüße");
  EXPECT_EQ(rows[1][2], "Possible spam");
  EXPECT_EQ(rows[1][5], "Spring sale – € 5");
  EXPECT_EQ(rows[1][7], "'From' does not equal 'Reply-To'");
  // The possible-spam row has nine columns; only the start of the last one is checked.
  EXPECT_EQ(rows[1].size(), 9u);
  EXPECT_EQ(rows[1][8].substr(0, 2), "20");

  const TRunResult killed = Run({"killed", "list"});
  ASSERT_EQ(Split(killed.out, '\n').size(), 1u) << killed.out;
  EXPECT_EQ(Split(killed.out, '\t')[1], "1");

  // With no target, rescue forwards to the account's own address and prints the number and that
  // address.
  const TRunResult rescued = Run({"killed", "rescue", "Home", "1"});
  ASSERT_EQ(rescued.status, 0) << rescued.err;
  EXPECT_EQ(rescued.out, "1\tpat@example.com\n");
  const std::vector<test::TSmtpServer::TReceived> received = smtp.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(
      std::find(received[0].envelope.begin(), received[0].envelope.end(), "TO pat@example.com"),
      received[0].envelope.end());
  // This header is what lets the next check pass the returned copy without filtering.
  EXPECT_NE(received[0].data.find("X-Tarnwell-Forwarded: Y"), std::string::npos);
  EXPECT_NE(received[0].data.find("Subject: Cheap viagra now"), std::string::npos);
  EXPECT_NE(received[0].data.find("From here."), std::string::npos);

  // Delivered back, the copy stays on the server and in Live Mail, unfiltered.
  dovecot.Deliver("pat", received[0].data);
  ASSERT_EQ(Run({"/ONCE"}).status, 0);
  rows = live();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][2], "Checked");
  EXPECT_EQ(rows[2][5], "Cheap viagra now");
  // Three of the four delivered messages remain on the server.
  EXPECT_EQ(dovecot.Messages("pat").size(), 3u);
  // The copy was not filtered, so Killed Mail still holds one message.
  EXPECT_EQ(Split(Run({"killed", "list"}).out, '\n').size(), 1u);
}

TEST_F(DailyCommandsTest, RescueIntoAMaildirAndAnMbox) {
  AddAccount();
  // The X-Tarnwell- headers are the check's own and are left out of rescued copies, and CR LF
  // becomes LF.
  WriteKilled(1,
              "From: Seller <deals@spammer.example>\r\nSubject: One\r\n"
              "X-Tarnwell-UID: u1\r\nX-Tarnwell-Length: 10\r\nX-Tarnwell-Action: 3\r\n"
              "X-Tarnwell-Reason: r\r\nX-Tarnwell-Read: Y",
              "From the start\r\n>From quoted\r\nEnd");
  WriteKilled(2, "From: Ann <ann@example.org>\r\nSubject: Two\r\nX-Tarnwell-Action: 3", "Hi");

  // Not created beforehand; the rescue creates new, cur and tmp.
  const std::string maildir = home / "Mail/rescued";
  const TRunResult toMaildir = Run({"killed", "rescue", "Home", "2", "1", "--maildir", maildir});
  ASSERT_EQ(toMaildir.status, 0) << toMaildir.err;
  const std::vector<std::string> delivered = ListFiles(maildir + "/new", "");
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_TRUE(DirectoryExists(maildir + "/cur") && DirectoryExists(maildir + "/tmp"));
  // Nothing is left behind in tmp once delivery into new is done.
  EXPECT_TRUE(ListFiles(maildir + "/tmp", "").empty());
  std::vector<std::string> texts;
  for (const std::string& name : delivered)
    texts.push_back(test::ReadFileText(maildir + "/new/" + name));
  // Maildir file names carry no order, so the texts are sorted; "From: Ann" comes before "From:
  // Seller".
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[0], "From: Ann <ann@example.org>\nSubject: Two\n\nHi\n");
  EXPECT_EQ(texts[1],
            "From: Seller <deals@spammer.example>\nSubject: One\n\nFrom the start\n>From "
            "quoted\nEnd\n");
  // One line per message in the order the numbers were given, 2 then 1, each a number, a tab and
  // the delivered file.
  const std::vector<std::string> printed = Split(toMaildir.out, '\n');
  ASSERT_EQ(printed.size(), 2u) << toMaildir.out;
  for (size_t i = 0; i < 2; ++i) {
    const std::string file = printed[i].substr(printed[i].find('\t') + 1);
    EXPECT_EQ(printed[i].substr(0, 2), i == 0 ? "2\t" : "1\t");
    EXPECT_EQ(ExtractFilePath(file), maildir + "/new/");
    EXPECT_TRUE(test::FileExists(file)) << file;
  }

  const std::string mbox = home / "rescued.mbox";
  // One run per message, each appending to the same mbox.
  for (const char* number : {"1", "2"}) {
    const TRunResult run = Run({"killed", "rescue", "Home", number, "--mbox", mbox});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(number) + "\t" + mbox + "\n");
  }
  const std::vector<std::string> lines = Split(test::ReadFileText(mbox), '\n');
  // Message 1 takes eight lines (From_ line, two headers, a blank line, three text lines, a blank
  // line) and message 2 takes six, so fourteen in all. Lines starting with From or >From get one
  // more >, so "From the start" becomes ">From the start".
  ASSERT_EQ(lines.size(), 14u) << test::ReadFileText(mbox);
  EXPECT_EQ(lines[0].rfind("From deals@spammer.example ", 0), 0u) << lines[0];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 8),
            (std::vector<std::string>{"From: Seller <deals@spammer.example>", "Subject: One", "",
                                      ">From the start", ">>From quoted", "End", ""}));
  EXPECT_EQ(lines[8].rfind("From ann@example.org ", 0), 0u) << lines[8];
  EXPECT_EQ(lines[12], "Hi");
  EXPECT_EQ(lines[13], "");

  // Nothing is written when a number is wrong or the targets clash.
  EXPECT_EQ(Run({"killed", "rescue", "Home", "1", "7", "--maildir", home / "other"}).err,
            "tarnwell: There is no killed message 7 in the account \"Home\".\n");
  // The unknown number is found before anything is written, so the maildir is not created.
  EXPECT_FALSE(DirectoryExists(home / "other"));
  // A maildir and an mbox together are refused with status 2.
  EXPECT_EQ(Run({"killed", "rescue", "Home", "1", "--maildir", maildir, "--mbox", mbox}).status, 2);
  EXPECT_EQ(Run({"killed", "rescue", "Home", "1", "--copy-to", "not an address"}).err,
            "tarnwell: --copy-to: This is not a valid e-mail address.\n");
  // The killed messages stay.
  EXPECT_EQ(ListFiles(Killed(), ".hdr").size(), 2u);
}

TEST_F(DailyCommandsTest, DeleteAndPurgeKilledMail) {
  AddAccount();
  WriteKilled(1, "Subject: Old\r\nX-Tarnwell-Action: 3", "Text");
  WriteKilled(2, "Subject: Old without text\r\nX-Tarnwell-Action: 3");
  WriteKilled(3, "Subject: New\r\nX-Tarnwell-Action: 3", "Text");
  WriteKilled(4, "Subject: Deleted\r\nX-Tarnwell-Action: 3", "Text");
  // 40 days of 86400 seconds each. Message 1 is aged by its text file and message 2, which has no
  // text, by its header.
  const timeval old[2] = {{std::time(nullptr) - 40 * 86400, 0},
                          {std::time(nullptr) - 40 * 86400, 0}};
  ASSERT_EQ(::utimes((Killed() + "0000000001.txt").c_str(), old), 0);
  ASSERT_EQ(::utimes((Killed() + "0000000002.hdr").c_str(), old), 0);

  // One unknown number fails the whole delete with status 2, and message 4 stays.
  const TRunResult unknown = Run({"killed", "delete", "Home", "4", "9"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "tarnwell: There is no killed message 9 in the account \"Home\".\n");
  EXPECT_TRUE(test::FileExists(Killed() + "0000000004.hdr"));
  // Delete removes both the header and the text file.
  ASSERT_EQ(Run({"killed", "delete", "Home", "4"}).status, 0);
  EXPECT_FALSE(test::FileExists(Killed() + "0000000004.hdr"));
  EXPECT_FALSE(test::FileExists(Killed() + "0000000004.txt"));

  // Zero days are refused with status 2.
  EXPECT_EQ(Run({"killed", "purge", "--days", "0"}).status, 2);
  // Nothing is 41 days old yet; the output is account, tab, count.
  ASSERT_EQ(Run({"killed", "purge", "--days", "41"}).out, "Home\t0\n");
  // By the settings' days (30), whether or not the automatic purge is on.
  ASSERT_EQ(Run({"settings", "set", "AutoPurge", "0"}).status, 0);
  // Without --days the settings' 30 days apply, so messages 1 and 2 go and 3 stays.
  const TRunResult purged = Run({"killed", "purge"});
  ASSERT_EQ(purged.status, 0) << purged.err;
  EXPECT_EQ(purged.out, "Home\t2\n");
  EXPECT_EQ(ListFiles(Killed(), ".hdr"), std::vector<std::string>{"0000000003.hdr"});
}

TEST_F(DailyCommandsTest, ChangesOfKilledMailAndSettingsWaitUntilTheRunningProgramEnds) {
  AddAccount();
  WriteKilled(1, "Subject: One\r\nX-Tarnwell-Action: 3", "Text");
  // Holds the instance lock and socket as a running program would; messages sent to it are
  // ignored.
  TSingleInstance running(InstanceLockPath(home.Path()), InstanceSocketPath(home.Path()));
  ASSERT_TRUE(running.Acquire([](int32_t) {}));
  // Each change is refused with status 1 and the same message while the instance is held.
  for (const Args& change :
       {Args{"killed", "delete", "Home", "1"}, Args{"killed", "purge"},
        Args{"killed", "rescue", "Home", "1"}, Args{"settings", "set", "Logging", "1"}}) {
    const TRunResult refused = Run(change);
    EXPECT_EQ(refused.status, 1) << change[0] << " " << change[1];
    EXPECT_NE(refused.err.find("Tarnwell is running with this program folder"), std::string::npos)
        << refused.err;
  }
  // The refused settings change left Logging at 0.
  EXPECT_EQ(Run({"settings", "get", "Logging"}).out, "0\n");
  // Reading, and rescuing into a file, leave what the program holds alone.
  EXPECT_EQ(Run({"killed", "rescue", "Home", "1", "--mbox", home / "mbox"}).status, 0);
  // Rescuing into a file did not remove the killed message's text.
  EXPECT_TRUE(test::FileExists(Killed() + "0000000001.txt"));
}

// Each refusal exits with status 2 and one line on standard error, prefixed with "tarnwell: ".
TEST_F(DailyCommandsTest, SettingsSetChecksTypeAndRangeAsTheDialogDoes) {
  const struct {
    Args args;
    std::string error;
  } refused[] = {
      {{"Logging", "maybe"}, "Logging: takes 1 or 0 (yes or no)."},
      {{"AutoPurgeDays", "0"},
       "AutoPurgeDays: You must enter a number between 1 and 365 in this field."},
      {{"AutoPurgeDays", "366"},
       "AutoPurgeDays: You must enter a number between 1 and 365 in this field."},
      {{"AutoPurgeDays", "ten"},
       "AutoPurgeDays: You must enter a number between 1 and 365 in this field."},
      {{"FTPProxyPort", "65536"},
       "FTPProxyPort: You must enter a number between 0 and 65535 in this field."},
      {{"SkipSize", "1000"},
       "SkipSize: You must enter a number between 1024 and 33553408 in this field."},
      {{"SkipSize", "1500"}, "SkipSize: takes whole kilobytes (a multiple of 1024)."},
      {{"FontSize", "9"}, "FontSize: takes 8, 10, 12 or 14."},
      {{"IconMode", "3"}, "IconMode: You must enter a number between 0 and 2 in this field."},
      {{"ActiveFilters", "sender,friends"},
       "ActiveFilters: unknown \"friends\"; use sender, subject, text, country, header."},
      {{"ComplainAddr", "none"},
       "ComplainAddr: unknown \"none\"; use sender, reply-to, abuse, postmaster, webmaster."},
      {{"UserComplaint", "No such template"},
       "UserComplaint: there is no complaint template \"No such template\"."},
      {{"FTPProxy", "1"}, "FTPProxyName: You cannot leave this field blank."},
      {{"WhoisServer", "whois.example.net:0"},
       "WhoisServer: takes a host name or IPv4 address, followed by \":\" and a port from 1 to "
       "65535 when the port is not 43."},
      {{"FTPProxyName", std::string(51, 'p')}, "FTPProxyName: at most 50 characters."},
      {{"Password", "x"},
       "There is no setting \"Password\" the command line can read or change; see tarnwell "
       "settings list."},
  };
  // The name and value of each case follow "settings set".
  for (const auto& c : refused) {
    Args args = {"settings", "set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRunResult result = Run(args);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_EQ(result.err, "tarnwell: " + c.error + "\n");
  }
  // "no" is accepted for 0. While RecentComplaints is 0 its count cannot be set.
  EXPECT_EQ(Run({"settings", "set", "RecentComplaints", "no"}).status, 0);
  EXPECT_EQ(Run({"settings", "set", "NumRecentComplaints", "10"}).err,
            "tarnwell: NumRecentComplaints: can be changed only while RecentComplaints is 1.\n");

  // Names are matched with case ignored, and values are trimmed and stored in their canonical
  // form: "complain" is stored as 4, lists are lower case without blanks, and the template name
  // takes its stored spelling.
  const struct {
    std::string name;
    std::string value;
    std::string shown;
  } accepted[] = {
      {"logging", "1", "1"},
      {"AutoPurgeDays", "14", "14"},
      {"SkipSize", "2048", "2048"},
      {"StdAction", "complain", "4"},
      {"ActiveFilters", "subject, TEXT", "subject,text"},
      {"RemoveAddr", "sender,webmaster", "sender,webmaster"},
      {"UserComplaint", "standard ERROR message", "Standard error message"},
      {"EmailClient", "  thunderbird -mail  ", "thunderbird -mail"},
      {"WhoisServer", " whois.example.net:4343 ", "whois.example.net:4343"},
  };
  for (const auto& c : accepted) {
    const TRunResult set = Run({"settings", "set", c.name, c.value});
    ASSERT_EQ(set.status, 0) << c.name << ": " << set.err;
    EXPECT_EQ(Run({"settings", "get", c.name}).out, c.shown + "\n") << c.name;
  }
  // As the program reads them from the store.
  TRegistryStore store(home / "Registry.db");
  TSettings stored(&store);
  stored.Load();
  EXPECT_TRUE(stored.Logging);
  EXPECT_EQ(stored.AutoPurgeDays, 14);
  EXPECT_EQ(stored.SkipSize, 2048);
  EXPECT_EQ(stored.StdAction, 4);
  // The sender and friend filters stay on.
  EXPECT_EQ(stored.ActiveFilters, (1 << 1) | (1 << 3) | (1 << 4) | (1 << 5));
  // Two bits, one for each address named.
  EXPECT_EQ(stored.RemoveAddr, 0x11);
  EXPECT_FALSE(stored.RecentComplaints);
}

TEST_F(DailyCommandsTest, LogPrintsTheProgramLogAndFollowsItAcrossANewStart) {
  const std::string log = home / "Tarnwell.log";
  // The log is written with CR LF and printed with LF.
  test::WriteFileText(log, "26-03-14 08:00:00 [Init: Done]\r\n");
  TRunResult printed = Run({"log"});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, "26-03-14 08:00:00 [Init: Done]\n");
  // With Logging off the log is still printed and the status is 0, with a warning on standard
  // error.
  EXPECT_EQ(printed.err,
            "tarnwell: the program log is off; turn it on with \"tarnwell settings set Logging "
            "1\".\n");
  ASSERT_EQ(Run({"settings", "set", "Logging", "1"}).status, 0);
  EXPECT_EQ(Run({"log"}).err, "");

  // Runs log -f as its own process, with its output going to the file "followed".
  test::TChildProcess follow({TARNWELL_BINARY, "--home", home.Path(), "log", "-f"},
                             home / "followed");
  WaitForText(home / "followed", "[Init: Done]\n");
  // The half line is held back until its end arrives, then printed as one line.
  AppendFile(log, "26-03-14 08:00:01 [Starting check: Home]\r\n26-03-14 08:00:02 [Half");
  WaitForText(home / "followed", "[Starting check: Home]\n");
  AppendFile(log, " a line]\r\n");
  WaitForText(home / "followed", "[Half a line]\n");
  // At its cap the log drops its oldest line and is written whole.
  test::WriteFileText(log,
                      "26-03-14 08:00:01 [Starting check: Home]\r\n26-03-14 08:00:02 [Half a "
                      "line]\r\n26-03-14 08:00:03 [Done]\r\n");
  // The rewritten log is followed without repeating lines already printed; only [Done] is new.
  WaitForText(home / "followed", "[Done]\n");
  // A new start of Tarnwell begins the log anew.
  std::remove(log.c_str());
  test::WriteFileText(log, "26-03-14 09:00:00 [Init: Configuration]\r\n");
  WaitForText(home / "followed", "[Init: Configuration]\n");
  follow.Stop();
  // Each line appears once, in the order it was written.
  EXPECT_EQ(test::ReadFileText(home / "followed"),
            "26-03-14 08:00:00 [Init: Done]\n26-03-14 08:00:01 [Starting check: Home]\n"
            "26-03-14 08:00:02 [Half a line]\n26-03-14 08:00:03 [Done]\n"
            "26-03-14 09:00:00 [Init: Configuration]\n");
}

TEST_F(DailyCommandsTest, TheNewCommandsHaveHelp) {
  for (const char* command : {"live", "log", "settings"}) {
    // Help needs no program folder, so Run's --home is not used.
    const TRunResult help = RunTarnwell({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("Usage: tarnwell "), 0), 0u) << help.out;
  }
}

}  // namespace
}  // namespace tarnwell
