/*
 * Checks how a host name given to a connection or client becomes addresses, socket error codes or
 * a stop. A TFakeResolver, alive for a test's scope, answers name questions as its answer or zone
 * says and counts them, so a test can tell whether a name needed the name server at all.
 * ConnectOutcome and the lambdas below drive the event loop with test::PumpUntil until a callback
 * records an outcome. OpenDescriptors compares this process's open descriptors before and after a
 * lookup.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/HostLookup.h"
#include "platform/LineConnection.h"
#include "tests/support/FakeResolver.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestSupport.h"
#include "transport/POP.h"
#include "transport/SMTP.h"

namespace tarnwell {
namespace {

using test::ErrorOf;
using test::TFakeResolver;
using TAnswer = TFakeResolver::TAnswer;

// Connects to `host` and gives "connect" or "error CODE", whichever the connection reports.
std::string ConnectOutcome(const std::string& host, int port) {
  // The pump stops at the first callback, so the outcome is whichever of connect or error fires
  // first; a name ResolveHost refuses on the spot raises instead and gives "raised CODE", which
  // keeps the three paths apart.
  TLineConnection connection;
  std::string outcome;
  connection.OnConnect = [&](TLineConnection&) { outcome = "connect"; };
  connection.OnError = [&](TLineConnection&, int& code) {
    outcome = "error " + std::to_string(code);
    code = 0;
  };
  try {
    connection.ResolveHost(host);
  } catch (const ESocketError& error) {
    return "raised " + std::to_string(error.Code());
  }
  connection.SetPort(port);
  connection.Open();
  test::PumpUntil([&] { return !outcome.empty(); }, "the connection's outcome");
  return outcome;
}

// Counts the entries of /proc/self/fd, which include ".", ".." and the descriptor opendir itself
// holds; those extras are the same on every call, so only the difference between two counts means
// anything.
size_t OpenDescriptors() {
  size_t count = 0;
  DIR* folder = ::opendir("/proc/self/fd");
  while (::readdir(folder)) ++count;
  ::closedir(folder);
  return count;
}

TEST(HostLookupTest, AnswersOfTheNameServerBecomeTheSocketCodes) {
  // Each fake answer and the outcome ConnectOutcome must give for it; only the text of 11001 is
  // checked, after the loop.
  const struct {
    TAnswer answer;
    const char* outcome;
  } cases[] = {
      {TAnswer::Loopback, "connect"},          {TAnswer::NoSuchName, "error 11001"},
      {TAnswer::ServerFailure, "error 11002"}, {TAnswer::FormatError, "error 11003"},
      {TAnswer::NoAddresses, "error 11004"},
  };
  for (const auto& c : cases) {
    TFakeResolver resolver(c.answer);
    // Only the answer with an address gets as far as a connect.
    std::optional<test::TScriptedServer> server;
    // Without an address the connect never happens, so port 110 is never dialled and needs no
    // server.
    if (c.answer == TAnswer::Loopback) server.emplace();
    EXPECT_EQ(ConnectOutcome("mail.tarnwell.test", server ? server->Port() : 110), c.outcome)
        << static_cast<int>(c.answer);
    // At least one question shows the outcome came from the fake name server.
    EXPECT_GE(resolver.Questions(), 1) << static_cast<int>(c.answer);
  }
  EXPECT_EQ(ErrorText(11001), "Host not found");
}

TEST(HostLookupTest, NumbersTheHostsFileAndInvalidNamesNeedNoNameServer) {
  TFakeResolver silent(TAnswer::Silent);
  // A dotted address, its short form "127.1" and "localhost" from the hosts file all connect while
  // the resolver stays silent; a zero question count at the end proves none of them asked it.
  for (const char* host : {"127.0.0.1", "127.1", "localhost"}) {
    test::TScriptedServer server;
    EXPECT_EQ(ConnectOutcome(host, server.Port()), "connect") << host;
  }
  // Names under .invalid and a blank name are refused by ResolveHost itself with 11001, before any
  // open.
  EXPECT_EQ(ConnectOutcome("mail.example.invalid", 110), "raised 11001");
  EXPECT_EQ(ConnectOutcome("INVALID.", 110), "raised 11001");
  EXPECT_EQ(ConnectOutcome(" ", 110), "raised 11001");
  EXPECT_EQ(silent.Questions(), 0);
}

// A Stop during a lookup that the name server never answers: the loop's timers keep running
// meanwhile, and the client gives up with the Stop, closing the resolver's socket.
TEST(HostLookupTest, SilentNameServerKeepsTheLoopRunningAndStopEndsTheLookup) {
  struct TClient {
    const char* name;
    std::function<void(const std::string& host)> login;
    std::function<void()> abort;
  };
  TPOP3 pop;
  TSMTP smtp;
  const TClient clients[] = {
      {"POP3",
       [&](const std::string& host) {
         pop.Host = host;
         pop.Login();
       },
       [&] { pop.Abort(true); }},
      {"SMTP",
       [&](const std::string& host) {
         smtp.Host = host;
         smtp.ClientName = "client.tarnwell.test";
         smtp.Login();
       },
       [&] { smtp.Abort(true); }},
  };
  for (const TClient& client : clients) {
    TFakeResolver silent(TAnswer::Silent);
    const size_t descriptors = OpenDescriptors();
    // The ticker fires every 2 on the loop and stops the client only on its 25th firing, so ending
    // at exactly 25 shows the timer kept running through the lookup and nothing ended the wait
    // earlier.
    constexpr int kStopAt = 25;
    int firings = 0;
    TTimer ticker;
    ticker.SetInterval(2);
    ticker.SetOnTimer([&] {
      if (++firings == kStopAt) client.abort();
    });
    ticker.SetEnabled(true);
    EXPECT_EQ(ErrorOf([&] { client.login("silent.tarnwell.test"); }),
              "The operation was aborted manually.")
        << client.name;
    // The wait ended with the Stop, not with a later answer or timeout.
    EXPECT_EQ(firings, kStopAt) << client.name;
    EXPECT_GE(silent.Questions(), 1) << client.name;
    // An equal count shows the abort closed the resolver's socket.
    EXPECT_EQ(OpenDescriptors(), descriptors) << client.name;
  }
}

TEST(HostLookupTest, ClientTimeoutEndsALookupTheNameServerNeverAnswers) {
  TFakeResolver silent(TAnswer::Silent);
  TPOP3 pop;
  pop.Host = "silent.tarnwell.test";
  // With the resolver silent, only the client's own timeout can end Login.
  pop.SetTimeout(1);
  EXPECT_EQ(ErrorOf([&] { pop.Login(); }), "The operation timed out.");
  EXPECT_GE(silent.Questions(), 1);
}

TEST(HostLookupTest, ConnectionDestroyedByItsLookupFailureIsLeftAlone) {
  TFakeResolver resolver(TAnswer::NoSuchName);
  auto connection = std::make_unique<TLineConnection>();
  int code = 0;
  // The handler destroys the connection from inside its own error callback; the test passes only
  // if nothing goes wrong after the reset and the code that reached the handler was 11001.
  connection->OnError = [&](TLineConnection&, int& error) {
    code = error;
    error = 0;
    connection.reset();
  };
  connection->ResolveHost("gone.tarnwell.test");
  connection->SetPort(110);
  connection->Open();
  test::PumpUntil([&] { return !connection; }, "the connection to be destroyed");
  EXPECT_EQ(code, 11001);
}

// Forward and reverse answers of a private name server, which alone answers: the hosts file,
// which knows host names of 127.0.0.1, is left out.
TEST(HostLookupTest, ReverseLookupsGiveTheHostNameWithoutWaiting) {
  TFakeResolver resolver(TFakeResolver::TZone{{{"mail.spam-shop.test", "127.0.0.1"}},
                                              {{"127.0.0.1", "Mail.Spam-Shop.test"}}});
  THostLookup lookup;
  const auto reverse = [&](const std::string& address) {
    std::optional<std::string> outcome;
    lookup.StartReverse(
        address, [&](int code, std::string host) { outcome = std::to_string(code) + " " + host; });
    test::PumpUntil([&] { return outcome.has_value(); }, "the reverse lookup of " + address);
    return *outcome;
  };
  const auto forward = [&](const std::string& name) {
    std::optional<std::string> outcome;
    lookup.Start(name, [&](int code, std::vector<sockaddr_storage> addresses) {
      outcome = std::to_string(code) + " " + FirstIPv4(addresses);
    });
    test::PumpUntil([&] { return outcome.has_value(); }, "the lookup of " + name);
    return *outcome;
  };
  EXPECT_EQ(reverse("127.0.0.1"), "0 Mail.Spam-Shop.test");
  EXPECT_EQ(reverse("127.0.0.2"), "11001 ");
  // A name given where an address is expected gets no reverse answer: 11001 with an empty host.
  EXPECT_EQ(reverse("mail.spam-shop.test"), "11001 ");
  EXPECT_EQ(forward("MAIL.spam-shop.test"), "0 127.0.0.1");
  EXPECT_EQ(forward("www.spam-shop.test"), "11001 ");
  EXPECT_GE(resolver.Questions(), 4);

  // A lookup started while another runs ends it unheard.
  bool firstHeard = false;
  // A second lookup on the same THostLookup replaces this one: even after the second has answered,
  // firstHeard stays false.
  lookup.StartReverse("127.0.0.1", [&](int, std::string) { firstHeard = true; });
  EXPECT_EQ(reverse("127.0.0.1"), "0 Mail.Spam-Shop.test");
  EXPECT_FALSE(firstHeard);
}

}  // namespace
}  // namespace tarnwell
