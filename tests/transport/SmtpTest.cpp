/*
 * Runs TSMTP against a TScriptedServer on a local port: each test writes the server's script of
 * Expect, Send, Pause, Call and Close steps and then drives the client, so a wrong, extra or early
 * command breaks the script. The fixture points the client at that server and at a log in a
 * temporary folder, which LogHas reads afterwards. Tests whose waits must run into a timeout make
 * a TManualClock and a TClockRunner so the wait costs no real time. The rest check the error texts
 * that ErrorOf catches and the two reply helpers on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "message/Base64.h"
#include "message/Headers.h"
#include "platform/Error.h"
#include "shell/LogFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestSupport.h"
#include "transport/SMTP.h"

namespace tarnwell {
namespace {

using test::ErrorOf;
using test::LogHas;
using test::TScriptedServer;
using Lines = std::vector<std::string>;

class SmtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    smtp.Host = "127.0.0.1";
    smtp.Port = server.Port();
    smtp.ClientName = "client.test";
    smtp.Domain = "example.org";
    log.AssignFileName(dir / "Tarnwell.log");
    log.SetEnabled(true);
    smtp.SetLog(&log);
  }

  void ScriptGreeting() {
    server.Send("220 mail.test ESMTP\r\n").Expect("EHLO client.test\r\n").Send("250 mail.test\r\n");
  }

  test::TTempDir dir;
  TLogFile log;
  TScriptedServer server;
  TSMTP smtp;
};

TEST_F(SmtpTest, MultiLineEhloReplyIsCompleteOnlyAtItsLastLine) {
  // The greeting has two lines and the EHLO reply comes in three pieces, one cut inside the number
  // 10000, so Login must wait for the line without a hyphen.
  server.Send("220-mail.test ESMTP\r\n220 welcome\r\n")
      .Expect("EHLO client.test\r\n")
      .Send("250-mail.test\r\n250-SIZE 1000")
      .Pause()
      .Send("0\r\n250-8BITMIME\r\n")
      .Pause()
      .Send("250 HELP\r\n")
      .Expect("QUIT\r\n")
      .Send("221 bye\r\n")
      .Close();
  smtp.Login();
  EXPECT_EQ(smtp.Reply(), "250 HELP\r\n");
  smtp.Quit();
  // Quit ends with the server's close, and the client's connection is down afterwards.
  EXPECT_FALSE(smtp.Connection().Connected());
}

// Each reply comes whole, then in two pieces cut after every byte in turn, and is taken at its
// last line as the whole reply is; the next command goes out only once it is whole.
TEST_F(SmtpTest, RepliesCutAnywhereAreTakenAtTheLastLineOfTheWhole) {
  const struct {
    std::string reply, last;
  } cases[] = {
      {"250 2.0.0 reset\r\n", "250 2.0.0 reset\r\n"},
      {"250-mail.test\r\n250-SIZE 10000\r\n250 HELP\r\n", "250 HELP\r\n"},
      {"250-first\n250 last-line\n", "250 last-line\n"},
  };
  // For each case the server expects one RSET answered whole, then one per cut from 1 to size-1;
  // "250 2.0.0 reset\r\n", 17 bytes, takes 1 + 16 = 17 exchanges, matching the 17 Reset calls for
  // cut 0 to 16 below.
  ScriptGreeting();
  for (const auto& c : cases) {
    server.Expect("RSET\r\n").Send(c.reply);
    for (size_t cut = 1; cut < c.reply.size(); ++cut)
      server.Expect("RSET\r\n").Send(c.reply.substr(0, cut)).Pause().Send(c.reply.substr(cut));
  }
  // A reply whose end is missed runs into the timeout, which passes at once here.
  test::TManualClock clock;
  test::TClockRunner runner(clock, 1000);
  smtp.Login();
  for (const auto& c : cases) {
    SCOPED_TRACE(test::Visible(c.reply));
    // The helpers are checked against the same case first: the whole reply cut down to its last
    // line is that line and counts as complete, bare LF line ends included.
    std::string whole = c.reply;
    KeepLastReplyLine(whole);
    ASSERT_EQ(whole, c.last);
    ASSERT_TRUE(IsCompleteSMTPReply(whole));
    for (size_t cut = 0; cut < c.reply.size(); ++cut) {
      smtp.Reset();
      ASSERT_EQ(smtp.Reply(), c.last) << "cut after " << cut << " bytes (0: whole)";
    }
  }
}

TEST_F(SmtpTest, RefusedEhloFallsBackToHelo) {
  // A 500 to EHLO makes the client try HELO with the same name, and Login succeeds on its 250.
  server.Send("220 old.test SMTP\r\n")
      .Expect("EHLO client.test\r\n")
      .Send("500 Command unrecognized\r\n")
      .Expect("HELO client.test\r\n")
      .Send("250 old.test\r\n");
  EXPECT_NO_THROW(smtp.Login());
}

TEST_F(SmtpTest, AuthLoginSendsBase64AndKeepsTheCredentialsOutOfTheLog) {
  ScriptGreeting();
  // Both credentials go out Base64-encoded after the server's 334 prompts; the log holds
  // placeholders in their place and neither encoded form.
  server.Expect("AUTH LOGIN\r\n")
      .Send("334 VXNlcm5hbWU6\r\n")
      .Expect(TBase64::Encode("mailer") + "\r\n")
      .Send("334 UGFzc3dvcmQ6\r\n")
      .Expect(TBase64::Encode("pa55word") + "\r\n")
      .Send("235 2.7.0 Authentication successful\r\n");
  smtp.UseAuth = true;
  smtp.AuthUser = "mailer";
  smtp.AuthPassword = "pa55word";
  smtp.Login();
  EXPECT_TRUE(LogHas(log, "[SMTP: <user name removed>]"));
  EXPECT_TRUE(LogHas(log, "[SMTP: <password removed>]"));
  EXPECT_FALSE(LogHas(log, TBase64::Encode("pa55word")));
  EXPECT_FALSE(LogHas(log, TBase64::Encode("mailer")));
}

TEST_F(SmtpTest, SendMailEncodesFoldsBracketsAndStuffsDots) {
  ScriptGreeting();
  // 7 + 1493 = 1500 characters: the header goes out cut after 998 and goes on after a tab on the
  // next line, 998 + 502 = 1500.
  const std::string longHeader = "X-Long:" + std::string(1493, 'a');
  const std::string x200(200, 'x');
  // The numeric domains go out in brackets, and since the headers lack MIME-Version the client
  // adds it with a Latin-1 quoted-printable body.
  server.Expect("MAIL FROM:<me@[192.168.1.2]>\r\n")
      .Send("250 ok\r\n")
      .Expect("RCPT TO:<you@[10.0.0.1]>\r\n")
      .Send("250 ok\r\n")
      .Expect("RCPT TO:<other@example.org>\r\n")
      .Send("250 ok\r\n")
      .Expect("DATA\r\n")
      .Send("354 go ahead\r\n")
      .Expect("Subject: hi\r\n" + longHeader.substr(0, 998) + "\r\n\t" + std::string(502, 'a') +
              "\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"
              "\r\n"
              "..hidden\r\n"
              "..\r\n"
              "a=3Db =E9\r\n" +
              std::string(73, 'x') + "=\r\n" + std::string(73, 'x') + "=\r\n" +
              std::string(54, 'x') + "\r\n.\r\n")
      .Send("250 queued\r\n")
      .Expect("RSET\r\n")
      .Send("250 reset\r\n");
  smtp.Login();
  THeaders headers(Lines{"Subject: hi", longHeader});
  Lines recipients{"you@10.0.0.1", "other@example.org"};
  // Traced: ".hidden" and "." gain a leading dot, "=" becomes =3D and byte E9 becomes =E9, and the
  // 200 x's break into 73 + 73 + 54 with soft "=" ends, giving the 6 body lines the log reports.
  Lines text{".hidden", ".", "a=b \xE9", x200};
  smtp.SendMail("Tarnwell <me@192.168.1.2>", recipients, text, headers);
  smtp.Reset();
  // SendMail changes the recipients vector in place to the bracketed forms, and the headers object
  // gains MIME-Version.
  EXPECT_EQ(recipients, (Lines{"you@[10.0.0.1]", "other@example.org"}));
  EXPECT_EQ(headers.ValueOf("MIME-Version"), "1.0");
  EXPECT_TRUE(LogHas(log, "[SMTP: Done sending.]"));
  EXPECT_TRUE(LogHas(log, "[SMTP: About to send; body is 6 lines.]"));
}

TEST_F(SmtpTest, MessageWithMimeVersionIsSentAsItIs) {
  ScriptGreeting();
  server.Expect("MAIL FROM:<me@example.org>\r\n")
      .Send("250 ok\r\n")
      .Expect("RCPT TO:<you@example.org>\r\n")
      .Send("250 ok\r\n")
      .Expect("DATA\r\n")
      .Send("354 go ahead\r\n")
      .Expect("MIME-Version: 1.0\r\nSubject: raw\r\n\r\na=b \xE9\r\n.\r\n")
      .Send("250 queued\r\n");
  smtp.Login();
  // With MIME-Version already present nothing is encoded: the 8-bit byte goes out raw and the text
  // vector is left as it was.
  THeaders headers(Lines{"MIME-Version: 1.0", "Subject: raw"});
  Lines recipients{"you@example.org"};
  Lines text{"a=b \xE9"};
  smtp.SendMail("me@example.org", recipients, text, headers);
  EXPECT_EQ(text, (Lines{"a=b \xE9"}));
}

TEST_F(SmtpTest, RefusedRecipientStopsTheMessageBeforeData) {
  ScriptGreeting();
  // The second recipient's 550 stops the message: the third RCPT and DATA never go out, the error
  // gives the code and the reply, and the connection is closed.
  server.Expect("MAIL FROM:<me@example.org>\r\n")
      .Send("250 ok\r\n")
      .Expect("RCPT TO:<first@example.org>\r\n")
      .Send("250 ok\r\n")
      .Expect("RCPT TO:<second@example.org>\r\n")
      .Send("550 5.1.1 No such user\r\n");
  smtp.Login();
  THeaders headers(Lines{"Subject: x"});
  Lines recipients{"first@example.org", "second@example.org", "third@example.org"};
  Lines text{"body"};
  EXPECT_EQ(ErrorOf([&] { smtp.SendMail("me@example.org", recipients, text, headers); }),
            "Mail transfer error, code 550. 550 5.1.1 No such user");
  EXPECT_TRUE(LogHas(log, "[SMTP: Raising exception: Mail transfer error, code 550."));
  EXPECT_FALSE(smtp.Connection().Connected());
}

struct TReplyText {
  const char* reply;
  const char* text;
};

// Runs the test below once for each reply listed; the refused MAIL FROM must give the code's text
// followed by the server's reply.
class SmtpReplyTextTest : public SmtpTest, public ::testing::WithParamInterface<TReplyText> {};

TEST_P(SmtpReplyTextTest, RefusedCommandGivesTheCodesText) {
  ScriptGreeting();
  server.Expect("MAIL FROM:<me@example.org>\r\n").Send(std::string(GetParam().reply) + "\r\n");
  smtp.Login();
  THeaders headers;
  Lines recipients{"you@example.org"}, text;
  EXPECT_EQ(ErrorOf([&] { smtp.SendMail("me@example.org", recipients, text, headers); }),
            GetParam().text);
}

// 452 and 552 share one text; 530 gets the generic form that names its code.
INSTANTIATE_TEST_SUITE_P(
    Codes, SmtpReplyTextTest,
    ::testing::Values(TReplyText{"421 closing", "Mail service not available. 421 closing"},
                      TReplyText{"452 full", "Mail server out of resources. 452 full"},
                      TReplyText{"552 too big", "Mail server out of resources. 552 too big"},
                      TReplyText{"554 no", "Mail transaction failed. 554 no"},
                      TReplyText{
                          "530 5.7.0 Authentication required",
                          "Mail transfer error, code 530. 530 5.7.0 Authentication required"}));

TEST_F(SmtpTest, RefusedGreetingIsRaisedByLogin) {
  // A refusing greeting fails Login before EHLO is sent.
  server.Send("554 go away\r\n");
  EXPECT_EQ(ErrorOf([&] { smtp.Login(); }), "Mail transaction failed. 554 go away");
}

TEST_F(SmtpTest, SilentServerTimesOut) {
  test::TManualClock clock;
  test::TClockRunner runner(clock, 1000);
  // The script is empty, so nothing ever greets the client; the clock runner lets the timeout of
  // 20 pass without a real wait.
  smtp.SetTimeout(20);
  EXPECT_EQ(ErrorOf([&] { smtp.Login(); }), "The operation timed out.");
}

TEST_F(SmtpTest, StopDuringAWaitAbortsTheCommand) {
  ScriptGreeting();
  // The Stop comes while the client waits for the reply to MAIL FROM, which the script never
  // sends.
  server.Expect("MAIL FROM:<me@example.org>\r\n").Call([&] { smtp.Abort(true); });
  smtp.Login();
  THeaders headers;
  Lines recipients{"you@example.org"}, text;
  EXPECT_EQ(ErrorOf([&] { smtp.SendMail("me@example.org", recipients, text, headers); }),
            "The operation was aborted manually.");
}

TEST_F(SmtpTest, StopBetweenCommandsEndsTheNextOneBeforeItGoesOut) {
  ScriptGreeting();
  smtp.Login();
  // An abort with no command under way fails the next one before anything is sent: the script
  // expects no MAIL FROM.
  smtp.Abort(true);
  THeaders headers;
  Lines recipients{"you@example.org"}, text;
  EXPECT_EQ(ErrorOf([&] { smtp.SendMail("me@example.org", recipients, text, headers); }),
            "The operation was aborted manually.");
  // Nor does QUIT go out: the session just closes.
  EXPECT_NO_THROW(smtp.Quit());
  EXPECT_FALSE(smtp.Connection().Connected());
}

TEST_F(SmtpTest, ServerHangingUpBeforeItsReplyFailsAtOnce) {
  ScriptGreeting();
  // Two bytes of a reply and then the close: the client fails on the close instead of waiting for
  // the rest, which is why no clock runner is made.
  server.Expect("MAIL FROM:<me@example.org>\r\n").Send("25").Close();
  smtp.Login();
  THeaders headers;
  Lines recipients{"you@example.org"}, text;
  EXPECT_EQ(ErrorOf([&] { smtp.SendMail("me@example.org", recipients, text, headers); }),
            "Connection reset by peer");
}

TEST_F(SmtpTest, QuitAgainstAServerThatStaysClosesByForceWithoutError) {
  test::TManualClock clock;
  ScriptGreeting();
  server.Expect("QUIT\r\n").Send("221 bye, but I stay\r\n");
  smtp.Login();
  // The start is read and the runner made only after Login, so the measured span is Quit's wait
  // for a close that never comes, at least 30000 clock milliseconds before the client closes by
  // force.
  const int64_t start = clock.MonotonicMs();
  test::TClockRunner runner(clock, 1000);
  EXPECT_NO_THROW(smtp.Quit());
  EXPECT_GE(clock.MonotonicMs() - start, 30000);
  EXPECT_FALSE(smtp.Connection().Connected());
}

TEST(SmtpConnectTest, RefusedConnectionAndUnknownHostGiveTheSocketTexts) {
  // The connect to the port that refusing holds is refused; the same client then fails on a
  // .invalid host with the lookup's text.
  const test::TBoundPort refusing;
  TSMTP smtp;
  smtp.Host = "127.0.0.1";
  smtp.Port = refusing.Port();
  EXPECT_EQ(ErrorOf([&] { smtp.Login(); }), "Connection refused");
  smtp.Host = "no-such-host.invalid";
  EXPECT_EQ(ErrorOf([&] { smtp.Login(); }), "Host not found");
}

TEST(SmtpReplyTest, OnlyTheLastLineOfAReplyIsKept) {
  // Only a line without a hyphen ends a reply: "250 c" is not complete until its CRLF, and
  // "250-more\r\n" is not complete at all.
  std::string reply = "250-a\r\n250-b\r\n250 c";
  KeepLastReplyLine(reply);
  EXPECT_EQ(reply, "250 c");
  EXPECT_FALSE(IsCompleteSMTPReply(reply));
  reply += "\r\n";
  KeepLastReplyLine(reply);
  EXPECT_TRUE(IsCompleteSMTPReply(reply));
  EXPECT_FALSE(IsCompleteSMTPReply("250-more\r\n"));
}

}  // namespace
}  // namespace tarnwell
