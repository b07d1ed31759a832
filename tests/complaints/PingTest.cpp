/*
 * Tests echoing by the ping program and by an ICMP datagram socket, the parsing of ping output and
 * of echo packets, name lookups through a fake resolver, and the list of lookup names. EchoOutcome
 * turns one asynchronous echo into a comparable string by pumping the event loop until OnEchoReply
 * fires. Where the kernel refuses unprivileged ICMP sockets, InPrivateNetwork runs the socket test
 * in a forked child with a network namespace of its own. That namespace's settings can be changed
 * without touching the machine's, and the child pipes its result back as text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "complaints/ICMP.h"
#include "complaints/Lookups.h"
#include "complaints/Ping.h"
#include "platform/Files.h"
#include "platform/SocketErrors.h"
#include "tests/complaints/ComplaintTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeResolver.h"
#include "tests/support/TestSupport.h"

namespace tarnwell {
namespace {

using test::TFakeResolver;

// One echo from `icmp` to `target`, told as "count error address data-size", with what
// OnDisplay said after a "|".
std::string EchoOutcome(TICMP& icmp, const std::string& target) {
  std::optional<int> count;
  std::string shown;
  icmp.OnEchoReply = [&](int replies) { count = replies; };
  // Each OnDisplay text is appended after a "|", so several messages stay apart in the outcome.
  icmp.OnDisplay = [&](const std::string& text) { shown += "|" + text; };
  icmp.SetTarget(target);
  icmp.Echo();
  // The reply must come through the event loop, never from within Echo.
  EXPECT_FALSE(count) << "the reply came before Echo returned";
  test::PumpUntil([&] { return count.has_value(); }, "the echo of " + target);
  const TEchoReply& reply = icmp.Reply();
  return std::to_string(*count) + " " + std::to_string(icmp.ErrorCode()) + " " + reply.Address +
         " " + std::to_string(reply.DataSize) + shown;
}

// Writes a setting of the kernel's in one piece, as its files want it.
bool WriteSetting(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One write of the whole text; a short write counts as failure.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Runs `body` in a child process with a network namespace of its own, made with the
// privileges at hand (a user namespace when they are not root's): its loopback is up and its
// ping_group_range holds our group, so the machine's own settings stay as they are. The text
// `body` returns comes back; nothing when no such namespace can be made.
std::optional<std::string> InPrivateNetwork(const std::function<std::string()>& body) {
  int pipe[2];
  // O_CLOEXEC keeps the pipe out of programs the body starts, so the parent's read can end when
  // the child exits.
  if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    // Plain unshare works only with the needed privilege. Otherwise a user namespace maps our uid
    // and gid to root inside it, and setgroups must be denied before an unprivileged process may
    // write gid_map.
    if (::unshare(CLONE_NEWNET) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 ||
          !WriteSetting("/proc/self/setgroups", "deny") ||
          !WriteSetting("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !WriteSetting("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        ::_exit(2);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    // The new namespace's loopback starts down, so its flags are read and written back with IFF_UP
    // added.
    if (::ioctl(fd, SIOCGIFFLAGS, &loopback) != 0) ::_exit(2);
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &loopback) != 0) ::_exit(2);
    ::close(fd);
    const std::string group = std::to_string(::getgid());
    // A range of just our group allows our unprivileged ICMP datagram sockets, in this namespace
    // only.
    if (!WriteSetting("/proc/sys/net/ipv4/ping_group_range", group + " " + group)) ::_exit(2);
    // An exception becomes a "raised: " text the parent can compare. Left uncaught, it would end
    // the child abnormally and the test would be skipped.
    try {
      const std::string result = body();
      (void)!::write(pipe[1], result.data(), result.size());
    } catch (const std::exception& error) {
      const std::string text = std::string("raised: ") + error.what();
      (void)!::write(pipe[1], text.data(), text.size());
    }
    ::_exit(0);
  }
  ::close(pipe[1]);
  // Reads until every write end is closed, which is when the child has exited.
  std::string result;
  ReadWholeDescriptor(pipe[0], result);
  ::close(pipe[0]);
  int status = 0;
  // Exit code 2 from any setup step, a failed fork, or an abnormal end all give nullopt.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nullopt;
  return result;
}

TEST(PingOutputTest, TheReplyLineGivesTheTimeAndElseTheFailureIsNamed) {
  const struct {
    const char* output;
    int exitStatus;
    const char* expected;  // "status address round-trip data-size ttl"
  } cases[] = {
      {"PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
       "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n\n"
       "--- 127.0.0.1 ping statistics ---\n"
       "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n",
       0, "0 127.0.0.1 0 56 64"},
      {"108 bytes from 010.1.2.3: icmp_seq=1 ttl=52 time=23.9 ms\n", 0, "0 10.1.2.3 23 100 52"},
      // BusyBox, and a decimal comma of another locale.
      {"64 bytes from 192.0.2.7: seq=0 ttl=60 time=1234,5 ms\n", 0, "0 192.0.2.7 1234 56 60"},
      {"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time<1 ms\n", 0, "0 127.0.0.1 1 56 64"},
      {"From 192.0.2.1 icmp_seq=1 Destination Host Unreachable\n", 1, "11003  0 0 0"},
      {"From 192.0.2.1 icmp_seq=1 Destination Net Unreachable\n", 1, "11002  0 0 0"},
      {"From 192.0.2.1 icmp_seq=1 Time to live exceeded\n", 1, "11013  0 0 0"},
      {"1 packets transmitted, 0 received, 100% packet loss, time 0ms\n", 1, "11010  0 0 0"},
      {"ping: socket: Operation not permitted\n", 2, "11050  0 0 0"},
      // A reply line without a time is no reply.
      {"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64\n", 1, "11010  0 0 0"},
      {"7 bytes from x: time=99999999999999999 ms", 0, "0  99999999 0 0"},
      {"", -1, "11050  0 0 0"},
  };
  // Data size is the reported bytes less 8: 108 gives 100, and 7 gives 0. The time is cut to whole
  // milliseconds (23.9 gives 23, "<1" gives 1) and held at 99999999. A leading zero is dropped
  // from the address, an address like "x" is left empty, and a failure keeps zeros.
  for (const auto& c : cases) {
    const TEchoReply reply = ParsePingOutput(c.output, c.exitStatus);
    EXPECT_EQ(std::to_string(reply.Status) + " " + reply.Address + " " +
                  std::to_string(reply.RoundTripTime) + " " + std::to_string(reply.DataSize) + " " +
                  std::to_string(reply.TTL),
              c.expected)
        << c.output;
  }
}

TEST(PingOutputTest, OnlyAnEchoReplyToOurSequenceCounts) {
  // An ICMP header is built as type, code, a zero checksum and a zero identifier, then the
  // sequence high byte first, followed by `data` blanks.
  const auto packet = [](int type, int code, int sequence, size_t data) {
    std::string bytes{
        static_cast<char>(type),          static_cast<char>(code),           0, 0, 0, 0,
        static_cast<char>(sequence >> 8), static_cast<char>(sequence & 0xff)};
    return bytes + std::string(data, ' ');
  };
  // Only type 0 with code 0 and sequence 0x1234 is taken, with the bytes after the 8-byte header
  // as its data size. Another sequence, a type 8 request, another code, or a header cut to 7 bytes
  // give nothing.
  const struct {
    std::string packet;
    std::optional<int> dataSize;
  } cases[] = {
      {packet(0, 0, 0x1234, 56), 56}, {packet(0, 0, 0x1234, 0), 0},
      {packet(0, 0, 0x1235, 56), {}}, {packet(8, 0, 0x1234, 56), {}},
      {packet(0, 1, 0x1234, 56), {}}, {packet(0, 0, 0x1234, 0).substr(0, 7), {}},
  };
  for (const auto& c : cases) {
    const auto reply = ParseEchoPacket(c.packet, 0x1234);
    EXPECT_EQ(reply ? std::optional<int>(reply->DataSize) : std::nullopt, c.dataSize);
  }
}

TEST(PingTest, ThePingProgramEchoesLoopbackAndItsNames) {
  // The test needs a ping program on the path.
  ASSERT_FALSE(test::FindProgram("ping").empty());
  TICMP icmp(TEchoMethod::Program);
  ASSERT_EQ(icmp.Method(), TEchoMethod::Program);
  // The data size asked for comes back in the reply.
  icmp.Size = 100;
  EXPECT_EQ(EchoOutcome(icmp, "127.0.0.1"), "1 0 127.0.0.1 100");

  // While `resolver` lives, names are answered from its zone.
  TFakeResolver resolver(TFakeResolver::TZone{{{"echo.tarnwell.test", "127.0.0.1"}}, {}});
  EXPECT_EQ(EchoOutcome(icmp, "echo.tarnwell.test"), "1 0 127.0.0.1 100");
  EXPECT_EQ(icmp.HostName(), "echo.tarnwell.test");
  // An unknown name shows both messages and reports no reply.
  EXPECT_EQ(EchoOutcome(icmp, "nowhere.tarnwell.test"),
            "0 11018  0|Unable to resolve nowhere.tarnwell.test|Invalid address.");
}

TEST(PingTest, AnEchoWithoutAnswerEndsAtItsTimeout) {
  test::TTempDir dir;
  const std::string program = dir / "ping";
  // This ping program never answers, so only the timeout can end the echo.
  test::WriteFileText(program, "#!/bin/sh\nexec sleep 60\n");
  ::chmod(program.c_str(), 0755);
  TICMP::SetPingProgram(program);
  TICMP icmp(TEchoMethod::Program);
  // The object keeps the program set when it was made. Resetting at once still leaves this echo
  // with the silent program, while later tests don't get it.
  TICMP::SetPingProgram("");
  icmp.Timeout = 200;
  // With a 200 ms timeout, the echo ends with no reply and an error code.
  EXPECT_EQ(EchoOutcome(icmp, "127.0.0.1"), "0 11010  0");
}

TEST(PingTest, TheDatagramSocketEchoesLoopback) {
  const auto echo = [] {
    TICMP icmp(TEchoMethod::Socket);
    // Leading zeros in the dotted address are accepted.
    std::string outcome = EchoOutcome(icmp, "127.000.000.001");
    // The same socket again, now that the namespace's kernel ignores echoes.
    if (!WriteSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1")) return outcome + ", -";
    icmp.Timeout = 200;
    return outcome + ", " + EchoOutcome(icmp, "127.0.0.1");
  };
  // If this process may already open an ICMP datagram socket, the test runs here; only otherwise
  // does it go to a private namespace.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (probe >= 0) {
    ::close(probe);
    TICMP icmp(TEchoMethod::Socket);
    EXPECT_EQ(EchoOutcome(icmp, "127.0.0.1"), "1 0 127.0.0.1 56");
    return;
  }
  const std::optional<std::string> outcome = InPrivateNetwork(echo);
  if (!outcome)
    GTEST_SKIP() << "this kernel refuses unprivileged ICMP sockets to our group "
                    "(net.ipv4.ping_group_range is \""
                 << test::ReadFileText("/proc/sys/net/ipv4/ping_group_range")
                 << "\") and no network namespace of our own can be made to allow them";
  // The second echo, on the same object after the kernel stopped answering, ends by timeout.
  EXPECT_EQ(*outcome, "1 0 127.0.0.1 56, 0 11010  0");
}

TEST(PingTest, WithoutAnySocketOrProgramThereIsNoHandle) {
  test::TTempDir dir;
  TICMP::SetPingProgram(dir / "absent");
  // With the program method chosen and no program present, construction fails with this message.
  EXPECT_EQ(test::ErrorOf([] { TICMP icmp(TEchoMethod::Program); }), "Unable to get ICMP handle.");
  TICMP::SetPingProgram("");
}

TEST(PingTest, TheLookupAnswersDottedAddressesAtOnceAndNamesFromTheLoop) {
  TFakeResolver resolver(TFakeResolver::TZone{{{"www.tarnwell.test", "127.0.0.1"}}, {}});
  TPing ping;
  std::vector<int> codes;
  ping.OnResolved = [&](int code) { codes.push_back(code); };
  // A dotted address is answered inside StartLookup, with its leading zeros dropped.
  ping.StartLookup("127.000.000.001");
  EXPECT_EQ(codes, std::vector<int>{0});
  EXPECT_EQ(ping.AddressText(), "127.0.0.1");

  // The upper-case name still matches the zone's lower-case entry. It is answered only from the
  // event loop, so nothing is known right after StartLookup.
  ping.StartLookup("WWW.tarnwell.test");
  EXPECT_TRUE(ping.AddressText().empty());
  EXPECT_EQ(codes.size(), 1u);
  test::PumpUntil([&] { return codes.size() == 2; }, "the lookup");
  EXPECT_EQ(codes.back(), 0);
  EXPECT_EQ(ping.AddressText(), "127.0.0.1");

  ping.StartLookup("gone.tarnwell.test");
  test::PumpUntil([&] { return codes.size() == 3; }, "the failed lookup");
  // A failed lookup reports wsaHostNotFound and leaves no address.
  EXPECT_EQ(codes.back(), wsaHostNotFound);
  EXPECT_TRUE(ping.AddressText().empty());
}

TEST(PingTest, CancelEndsAPendingLookupAndDestructionTellsNobody) {
  TFakeResolver silent(TFakeResolver::TAnswer::Silent);
  std::vector<int> codes;
  {
    TPing ping;
    ping.OnResolved = [&](int code) { codes.push_back(code); };
    // Cancel with nothing pending calls nobody.
    ping.Cancel();
    EXPECT_TRUE(codes.empty());
    ping.StartLookup("silent.tarnwell.test");
    // Waits until the resolver has the question, so the cancel meets a lookup under way.
    test::PumpUntil([&] { return silent.Questions() > 0; }, "the question");
    ping.Cancel();
    // Cancelling a pending lookup reports wsaInterrupted once.
    EXPECT_EQ(codes, std::vector<int>{wsaInterrupted});
    ping.StartLookup("silent.tarnwell.test");
    EXPECT_TRUE(ping.Pending());
  }
  // Destroying the TPing with a lookup pending adds no call.
  EXPECT_EQ(codes, std::vector<int>{wsaInterrupted});
}

TEST(LookupNamesTest, PrefixesGoBeforeTheRegisteredDomainOfAValidName) {
  test::TComplaintsFolder folder;
  const std::vector<std::string> prefixes{"www.", "mail."};
  const struct {
    const char* name;
    std::vector<std::string> expected;
  } cases[] = {
      {"smtp.mail.Spam-Shop.com",
       {"smtp.mail.Spam-Shop.com", "www.Spam-Shop.com", "mail.Spam-Shop.com"}},
      {"shop.example.co.uk", {"shop.example.co.uk", "www.example.co.uk", "mail.example.co.uk"}},
      {"10.0.0.1", {"10.0.0.1"}},
      {"localhost", {"localhost"}},
      {"spam.zz", {"spam.zz"}},
  };
  // The name itself comes first, then each prefix on its registered domain, dropping the labels
  // before "Spam-Shop.com" or "example.co.uk". Addresses, single labels and an unknown top-level
  // domain get no prefixed forms.
  for (const auto& c : cases) EXPECT_EQ(LookupNames(c.name, prefixes), c.expected) << c.name;
}

TEST(LookupNamesTest, ThePrefixFileIsReadLineByLine) {
  test::TTempDir dir;
  EXPECT_TRUE(ReadLookupPrefixes(dir.Path()).empty());
  // Both line ends are read, and the empty line is kept as an empty prefix; with no file at all,
  // the list is empty.
  test::WriteFileText(dir / "Lookups.txt", "www.\r\nmail.\n\nftp.\r\n");
  EXPECT_EQ(ReadLookupPrefixes(dir.Path()),
            (std::vector<std::string>{"www.", "mail.", "", "ftp."}));
}

}  // namespace
}  // namespace tarnwell
