// The abuse-contact lookup: its answers, referrals and failures against scripted whois servers
// on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>

#include "complaints/AbuseContacts.h"
#include "complaints/Whois.h"
#include "tests/complaints/ComplaintTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace tarnwell {
namespace {

using Strings = std::vector<std::string>;
using test::ErrorOf;
using test::TScriptedServer;

// Turns WhoisReferral's result into "host:port", or "none" when there is no referral, so each case
// is a single string comparison.
std::string Referral(std::string_view answer) {
  const std::optional<THostPort> server = WhoisReferral(answer);
  return server ? server->host + ":" + std::to_string(server->port) : "none";
}

TEST(WhoisTextTest, ReferralsNameAWhoisServerOfTheirOwnKind) {
  const struct {
    const char* answer;
    const char* referral;
  } cases[] = {
      {"% IANA WHOIS server\r\nrefer:        whois.verisign-grs.com\r\n\r\ndomain: COM\r\n",
       "whois.verisign-grs.com:43"},
      {"NetRange: 192.0.2.0 - 192.0.2.255\nReferralServer:  whois://whois.ripe.net\n",
       "whois.ripe.net:43"},
      {"ReferralServer: whois://whois.example.net:4343/\n", "whois.example.net:4343"},
      {"   Registrar WHOIS Server: whois.markmonitor.com\r\n", "whois.markmonitor.com:43"},
      {"Whois Server: WHOIS.Example.ORG\n", "WHOIS.Example.ORG:43"},
      // Another protocol, and names that are no server, refer nowhere.
      {"ReferralServer: rwhois://rwhois.example.net:4321\n", "none"},
      {"refer: \n", "none"},
      {"refer: whois example net\n", "none"},
      {"refer: whois.example.net:0\n", "none"},
      {"refer: -bad-.example.net\n", "none"},
      {"% refer: whois.example.net\n", "none"},
      {"abuse@pushy.info\n", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Referral(c.answer), c.referral) << c.answer;
}

// Addresses are lower-cased, listed once each and sorted, and text after the address on a line is
// ignored. "%" comment lines and keys such as Registrant Email are skipped even when they hold an
// address, while abuse keys count. Malformed addresses and an unknown top-level domain give
// nothing.
TEST(WhoisTextTest, AnswersGiveTheAddressesTheyNameSortedAndOnceEach) {
  const test::TComplaintsFolder folder;
  const struct {
    const char* answer;
    Strings entries;
  } cases[] = {
      {"", {}},
      {"% No entries found for pushy.info\r\n", {}},
      {"  webmaster@pushy.info\r\nabuse@pushy.info (for pushy.info)\r\n\r\n",
       {"abuse@pushy.info", "webmaster@pushy.info"}},
      {"Abuse@Pushy.INFO\nabuse@pushy.info\tfrom the registry\n", {"abuse@pushy.info"}},
      // Comments and other lines of a registry's answer are no addresses; its abuse contacts are.
      {"% Abuse contact for '192.0.2.0 - 192.0.2.255' is 'abuse@isp.example.net'\n"
       "abuse-mailbox:  noc@isp.net\nOrgAbuseEmail: abuse@isp.com\n"
       "Registrar Abuse Contact Email: complaints@registrar.com\n"
       "Registrant Email: owner@pushy.info\nremarks: see http://www.pushy.info\n",
       {"abuse@isp.com", "complaints@registrar.com", "noc@isp.net"}},
      {"not an address\n@pushy.info\nabuse@\nabuse@pushy.invalidtld\nabuse@@pushy.info\n", {}},
      {"\xff\xfe\x00\x01 abuse@pushy.info\n", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AbuseContactEntries(c.answer), c.entries) << test::Visible(c.answer);
}

// MergeAbuseContacts replaces whatever the candidates held with the entries that are not role
// addresses of the domain, followed by the roles abuse, postmaster and webmaster. It returns the
// index to select. In the first row, the entries abuse@ and sales@ of the domain give [sales@…,
// abuse, postmaster, webmaster], and abuse@ picks index 1. The domain is compared without regard
// to case. With no role address of the domain, or no entries, the index is 0.
TEST(WhoisTextTest, EntriesGoInFrontOfTheRolesAndARoleAddressOfTheDomainChoosesItsRole) {
  const struct {
    const char* domain;
    Strings entries;
    Strings candidates;
    int position;
  } cases[] = {
      {"pushy.info",
       {"abuse@pushy.info", "sales@pushy.info"},
       {"sales@pushy.info", "abuse", "postmaster", "webmaster"},
       1},
      {"Pushy.Info", {"postmaster@pushy.info"}, {"abuse", "postmaster", "webmaster"}, 1},
      // A role address of another domain is an address like any other.
      {"mail.pushy.info",
       {"abuse@isp.net", "abuse@pushy.info"},
       {"abuse@pushy.info", "abuse@isp.net", "abuse", "postmaster", "webmaster"},
       0},
      {"pushy.info",
       {"abuse@pushy.info", "webmaster@pushy.info", "zed@pushy.info"},
       {"zed@pushy.info", "abuse", "postmaster", "webmaster"},
       1},
      {"pushy.info", {}, {"abuse", "postmaster", "webmaster"}, 0},
  };
  for (const auto& c : cases) {
    Strings candidates = {"left", "over"};
    EXPECT_EQ(MergeAbuseContacts(c.domain, c.entries, candidates), c.position) << c.domain;
    EXPECT_EQ(candidates, c.candidates) << c.domain;
  }
  // The heading is singular for one address and plural for more. Lines end in CR alone, with a
  // blank line after the heading and each address on its own line.
  EXPECT_EQ(AbuseContactsReport("whois.abusix.com", {"abuse@isp.net"}),
            "whois.abusix.com reports this complaint address:\r\rabuse@isp.net\r");
  EXPECT_EQ(AbuseContactsReport("whois.abusix.com", {"a@isp.net", "b@isp.net"}),
            "whois.abusix.com reports these complaint addresses:\r\ra@isp.net\rb@isp.net\r");
}

// Each test gets a complaints folder, a log capture and a scripted whois server on the loopback
// address.
class WhoisTest : public ::testing::Test {
 protected:
  // Matches a whole log line exactly, not a part of one.
  [[nodiscard]] bool Logged(const std::string& text) const {
    const Strings texts = log.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // The lookup asking the server on 127.0.0.1 at `port`.
  [[nodiscard]] static TAbuseContactLookup LookupAt(int port) {
    return TAbuseContactLookup(THostPort{"127.0.0.1", port});
  }

  test::TComplaintsFolder folder;
  test::TLogCapture log;
  TScriptedServer server;
};

// The query is the domain followed by CRLF. The answer is read across the pause until the server
// closes, and ServiceName gives the host that was asked.
TEST_F(WhoisTest, TheQueryGoesOutWithCrLfAndTheAnswerRunsUntilTheServerCloses) {
  server.Expect("pushy.info\r\n")
      .Send("% Abuse contacts\r\nabuse@pushy.info\r\n")
      .Pause()
      .Send("sales@pushy.info\r\n")
      .Close();
  TAbuseContactLookup lookup = LookupAt(server.Port());
  EXPECT_EQ(lookup.Ask("pushy.info"), (Strings{"abuse@pushy.info", "sales@pushy.info"}));
  EXPECT_TRUE(server.Finished());
  EXPECT_EQ(lookup.ServiceName(), "127.0.0.1");
}

// The first answer holds only a refer line, which points to the second server. The entries come
// from that server's answer. Its own WHOIS server line points at a bound port that the log shows
// was never asked.
TEST_F(WhoisTest, AReferralIsFollowedOneStep) {
  TScriptedServer referred;
  const test::TBoundPort further;
  server.Expect("pushy.info\r\n")
      .Send("% IANA\nrefer: 127.0.0.1:" + std::to_string(referred.Port()) + "\n")
      .Close();
  referred.Expect("pushy.info\r\n")
      .Send(
          "Registrar Abuse Contact Email: abuse@registrar.com\r\n"
          "Registrar WHOIS Server: 127.0.0.1:" +
          std::to_string(further.Port()) + "\r\n")
      .Close();
  TAbuseContactLookup lookup = LookupAt(server.Port());
  EXPECT_EQ(lookup.Ask("pushy.info"), (Strings{"abuse@registrar.com"}));
  EXPECT_TRUE(referred.Finished());
  const std::string asked = "WHOIS: Asking 127.0.0.1:";
  EXPECT_TRUE(Logged(asked + std::to_string(referred.Port()) + " about pushy.info"));
  // The second referral is not followed.
  EXPECT_FALSE(Logged(asked + std::to_string(further.Port()) + " about pushy.info"));
}

// When the referred server refuses the connection, the entries from the first answer stand, and
// the failure is only logged, not raised.
TEST_F(WhoisTest, AReferredServerThatFailsLeavesTheFirstAnswer) {
  const test::TBoundPort refusing;
  server.Expect("pushy.info\r\n")
      .Send("abuse@pushy.info\nReferralServer: whois://127.0.0.1:" +
            std::to_string(refusing.Port()) + "\n")
      .Close();
  TAbuseContactLookup lookup = LookupAt(server.Port());
  EXPECT_EQ(lookup.Ask("pushy.info"), (Strings{"abuse@pushy.info"}));
  EXPECT_TRUE(Logged("WHOIS: Connection refused"));
}

// An answer with no addresses is not an error; it gives an empty list.
TEST_F(WhoisTest, AnAnswerWithoutAddressesGivesNoEntries) {
  server.Expect("pushy.info\r\n").Send("% No entries found for pushy.info\r\n").Close();
  TAbuseContactLookup lookup = LookupAt(server.Port());
  EXPECT_EQ(lookup.Ask("pushy.info"), Strings{});
}

// A refused connection, a server that closes without answering and one that stays silent all raise
// the same message. Only the log says which of these happened.
TEST_F(WhoisTest, AServerThatHangsUpCannotBeReachedOrFallsSilentIsNotContacted) {
  const test::TBoundPort refusing;
  EXPECT_EQ(ErrorOf([&] { (void)LookupAt(refusing.Port()).Ask("pushy.info"); }),
            "Unable to contact 127.0.0.1.");

  server.Expect("pushy.info\r\n").Close();
  EXPECT_EQ(ErrorOf([&] { (void)LookupAt(server.Port()).Ask("pushy.info"); }),
            "Unable to contact 127.0.0.1.");
  EXPECT_TRUE(Logged("WHOIS: The whois server 127.0.0.1 closed the connection unanswered."));

  // Silent after the query: the timeout ends the wait, which passes at once here.
  TScriptedServer silent;
  silent.Expect("pushy.info\r\n");
  test::TManualClock clock;
  test::TClockRunner runner(clock, 1000);
  EXPECT_EQ(ErrorOf([&] { (void)LookupAt(silent.Port()).Ask("pushy.info"); }),
            "Unable to contact 127.0.0.1.");
  EXPECT_TRUE(Logged("WHOIS: The operation timed out."));
}

// The server's script calls Stop once the query has arrived. Ask then returns an empty list in
// place of the "left over" entry, raises nothing, and leaves Stopped true.
TEST_F(WhoisTest, StopEndsTheQuestionWithoutEntriesOrError) {
  TAbuseContactLookup lookup = LookupAt(server.Port());
  server.Expect("pushy.info\r\n").Call([&] { lookup.Stop(); });
  std::string error = "(not asked)";
  Strings entries = {"left over"};
  error = ErrorOf([&] { entries = lookup.Ask("pushy.info"); });
  EXPECT_EQ(error, "(no error)");
  EXPECT_EQ(entries, Strings{});
  EXPECT_TRUE(lookup.Stopped());
}

}  // namespace
}  // namespace tarnwell
