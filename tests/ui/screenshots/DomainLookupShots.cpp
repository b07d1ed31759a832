// The domain lookup of the complaint dialog for the address a spam message came from: under
// way, done, and at its narrowest. A private name server answers, and a stand-in for the ping
// program replies, so that no packet leaves the machine.
#include <QImage>
#include <filesystem>
#include <string>

#include "complaints/ICMP.h"
#include "complaints/ui/DlgDNS.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/ui/QtEventLoop.h"
#include "tests/support/FakeResolver.h"
#include "tests/ui/screenshots/Shots.h"

namespace tarnwell {
namespace {

// Replies as ping does, in the times of servers far away; any other address stays silent.
const char* const kPing = R"(#!/bin/sh
for address; do :; done
case "$address" in
  203.0.113.25) time=38.6 ;;
  203.0.113.80) time=41.2 ;;
  *) exit 1 ;;
esac
echo "PING $address ($address) 56(84) bytes of data."
echo "64 bytes from $address: icmp_seq=1 ttl=51 time=$time ms"
)";

void ShootDomainLookup() {
  shots::TShotFolder folder;
  const std::string& home = folder.Home();
  WriteFileDirect(home + "Lookups.txt", "www.\r\nmail.\r\nftp.\r\nns1.\r\n");
  WriteFileDirect(home + "ping", kPing);
  std::filesystem::permissions(home + "ping", std::filesystem::perms::owner_all);
  TICMP::SetPingProgram(home + "ping");
  TQtEventLoop loop;
  TEventLoop::Install(&loop);
  {
    test::TFakeResolver resolver(
        test::TFakeResolver::TZone{{{"mx1.cheap-watches.tk", "203.0.113.25"},
                                    {"www.cheap-watches.tk", "203.0.113.80"},
                                    {"mail.cheap-watches.tk", "203.0.113.25"},
                                    {"ns1.cheap-watches.tk", "198.51.100.53"}},
                                   {{"203.0.113.25", "mx1.cheap-watches.tk"}}});
    TDNSDlg window(nullptr, TEchoMethod::Program);
    window.SetName("203.0.113.25");
    bool checking = false;
    resolver.OnQuestion = [&](const std::string& name) {
      if (name != "ftp.cheap-watches.tk" || checking) return;
      checking = true;
      shots::Save(window.grab().toImage(), "domain-lookup-checking");
    };
    window.show();
    WaitUntil([&] { return window.Finished(); });
    shots::Shoot(window, "domain-lookup-done");
    window.resize(window.minimumSize());
    shots::Shoot(window, "domain-lookup-narrow");
  }
  TEventLoop::Install(nullptr);
  TICMP::SetPingProgram("");
}

const shots::TShotSet kDomainLookup("domain-lookup", ShootDomainLookup);

}  // namespace
}  // namespace tarnwell
