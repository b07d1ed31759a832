#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/PppDialUp.h"
#include "tests/support/TestSupport.h"

namespace tarnwell {
namespace {

using Lines = std::vector<std::string>;

// A system with pppd of its own in a folder: peers, secrets, the run and network folders pppd
// and the kernel write, and `pon`/`poff` that play pppd's part. `pon` notes its arguments and the
// password it reads on descriptor 3, and brings "ppp0" up for any peer but "broken"; `poff` takes
// the link down again.
class PppDialUpTest : public ::testing::Test {
 protected:
  PppDialUpTest() {
    for (const char* folder : {"peers", "run", "net"}) ForceDirectories(dir / folder);
    test::WriteFileText(dir / "peers/isp", "# the provider's settings\nuser \"pat doe\"\n");
    test::WriteFileText(dir / "peers/work", "noauth\n");
    test::WriteFileText(dir / "peers/broken", "noauth\n");
    for (const char* copy : {".hidden", "isp~", "isp.dpkg-old"})
      test::WriteFileText(dir / ("peers/" + std::string(copy)), "user nobody\n");
    test::WriteFileText(dir / "pap-secrets",
                        "# client server secret\nsam * other\n\"pat doe\" * \"s3 cret\" *\n");
    Script("pon", "echo \"$@\" >> '" + dir / "pon.args" +
                      "'\n"
                      "if [ -e /proc/self/fd/3 ]; then cat <&3 > '" +
                      dir / "pon.password" +
                      "'; fi\n"
                      "[ \"$1\" = broken ] && exit 1\n"
                      "printf '%s\\nppp0\\n' $PPID > '" +
                      dir / "run/ppp-" +
                      "'\"$1\".pid\n"
                      "mkdir -p '" +
                      dir / "net/ppp0" + "' && echo 0x10d1 > '" + dir / "net/ppp0/flags" + "'\n");
    Script("poff", "echo \"$@\" >> '" + dir / "poff.args" + "'\nrm -f '" + dir / "run/ppp-" +
                       "'\"$1\".pid\necho 0x1090 > '" + dir / "net/ppp0/flags" + "'\n");
    paths.Peers = dir / "peers/";
    paths.Secrets = {dir / "pap-secrets", dir / "chap-secrets"};
    paths.Run = dir / "run/";
    paths.Net = dir / "net/";
    paths.Pon = dir / "pon";
    paths.Poff = dir / "poff";
  }

  void Script(const std::string& name, const std::string& body) {
    test::WriteFileText(dir / name, "#!/bin/sh\n" + body);
    ::chmod((dir / name).c_str(), 0755);
  }
  [[nodiscard]] std::string Read(const std::string& name) const {
    return test::FileExists(dir / name) ? test::ReadFileText(dir / name) : "";
  }

  test::TTempDir dir;
  TPppDialUp::TPaths paths;
};

TEST_F(PppDialUpTest, EntriesAreThePeersAndTheirCredentialsComeFromTheSecrets) {
  TPppDialUp dialUp(paths);
  ASSERT_EQ(dialUp.RefreshEntries(), 0);
  EXPECT_EQ(dialUp.Entries(), (Lines{"broken", "isp", "work"}));

  std::string user = "kept";
  std::string password = "kept";
  ASSERT_TRUE(dialUp.EntryCredentials(1, user, password));
  EXPECT_EQ(user, "pat doe");
  EXPECT_EQ(password, "s3 cret");
  // A peer without a user of its own has no stored credentials to offer.
  ASSERT_TRUE(dialUp.EntryCredentials(2, user, password));
  EXPECT_EQ(user, "");
  EXPECT_EQ(password, "");
  for (const int outside : {-1, 3}) {
    user = password = "kept";
    EXPECT_FALSE(dialUp.EntryCredentials(outside, user, password));
    EXPECT_EQ(user + password, "keptkept");
  }

  TPppDialUp none(TPppDialUp::TPaths{.Peers = dir / "no such folder/"});
  EXPECT_EQ(none.RefreshEntries(), TDialUp::kNotAvailable);
  EXPECT_TRUE(none.Entries().empty());
}

TEST_F(PppDialUpTest, DialsWithTheAccountsCredentialsWhereThePeerHasNoneAndHangsUpItsOwnLink) {
  TPppDialUp dialUp(paths);
  ASSERT_EQ(dialUp.RefreshEntries(), 0);
  EXPECT_FALSE(dialUp.IsAnyConnected());

  ASSERT_EQ(dialUp.DialEntryAs(2, "sam", "pa55 word"), 0);
  EXPECT_TRUE(dialUp.IsDialedConnected());
  EXPECT_TRUE(dialUp.IsAnyConnected());
  EXPECT_EQ(dialUp.Connections(), Lines{"work"});
  // The password travels on a descriptor, never in a command line that others can read.
  EXPECT_EQ(Read("pon.args"),
            "work linkname work updetach user sam plugin passwordfd.so passwordfd 3\n");
  EXPECT_EQ(Read("pon.password"), "pa55 word");

  ASSERT_EQ(dialUp.HangUpDialed(), 0);
  EXPECT_EQ(Read("poff.args"), "work\n");
  EXPECT_FALSE(dialUp.IsDialedConnected());
  EXPECT_FALSE(dialUp.IsAnyConnected());
  EXPECT_EQ(dialUp.HangUpDialed(), 0) << "nothing left to hang up";
}

TEST_F(PppDialUpTest, StoredCredentialsTakePrecedenceAndAFailedDialLeavesNothingUp) {
  TPppDialUp dialUp(paths);
  ASSERT_EQ(dialUp.RefreshEntries(), 0);
  ASSERT_EQ(dialUp.DialEntryAs(1, "sam", "other"), 0);
  EXPECT_EQ(Read("pon.args"), "isp linkname isp updetach\n");
  EXPECT_EQ(Read("pon.password"), "");
  // A link this program did not dial is never hung up by it.
  TPppDialUp other(paths);
  EXPECT_TRUE(other.IsAnyConnected());
  EXPECT_EQ(other.HangUpDialed(), 0);
  EXPECT_EQ(Read("poff.args"), "");
  ASSERT_EQ(dialUp.HangUpDialed(), 0);

  EXPECT_NE(dialUp.DialEntryAs(0, "sam", ""), 0);
  EXPECT_FALSE(dialUp.IsDialedConnected());
  EXPECT_EQ(Read("poff.args"), "isp\nbroken\n") << "the failed link is taken down";
  EXPECT_EQ(dialUp.DialEntryAs(-1, "sam", ""), TDialUp::kNotAvailable);
  EXPECT_EQ(dialUp.DialEntryAs(3, "sam", ""), TDialUp::kNotAvailable);

  paths.Pon = dir / "no pon";
  TPppDialUp withoutPpp(paths);
  ASSERT_EQ(withoutPpp.RefreshEntries(), 0);
  EXPECT_EQ(withoutPpp.DialEntryAs(1, "", ""), TDialUp::kNotAvailable);
}

}  // namespace
}  // namespace tarnwell
