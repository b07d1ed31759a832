#pragma once

#include <string>
#include <vector>

#include "platform/DialUp.h"

namespace tarnwell {

// Dial-up through the point-to-point daemon of the system: the phone-book entries are the peers
// that `pon` can call, a connection is a running pppd of such a peer whose interface is up, and
// the program dials with `pon` and hangs up with `poff`. pppd is started with the entry's name as
// its link name, so that its pid file tells which entry a connection belongs to. Waits let the
// event loop run, so the program stays responsive while a modem dials.
class TPppDialUp : public TDialUp {
 public:
  // Where the system keeps what this class reads and runs; tests point them at folders of their
  // own.
  struct TPaths {
    std::string Peers = "/etc/ppp/peers/";
    std::vector<std::string> Secrets{"/etc/ppp/pap-secrets", "/etc/ppp/chap-secrets"};
    std::string Run = "/run/";
    std::string Net = "/sys/class/net/";
    std::string Pon = "/usr/bin/pon";
    std::string Poff = "/usr/bin/poff";
    // The pppd plug-in that reads the password from a descriptor, so that it never shows in a
    // command line.
    std::string PasswordPlugin = "passwordfd.so";
  };

  // How long a dial and a hang-up may take.
  static constexpr int kDialTimeoutMs = 120000;
  static constexpr int kHangUpTimeoutMs = 20000;

  TPppDialUp() = default;
  explicit TPppDialUp(TPaths paths) : paths_(std::move(paths)) {}

  int RefreshEntries() override;
  [[nodiscard]] const std::vector<std::string>& Entries() const override { return entries_; }
  bool EntryCredentials(int index, std::string& user, std::string& password) override;
  int RefreshConnections() override;
  [[nodiscard]] const std::vector<std::string>& Connections() const override {
    return connections_;
  }
  int DialEntryAs(int index, const std::string& user, const std::string& password) override;
  int HangUpDialed() override;
  [[nodiscard]] bool IsDialedConnected() override;
  [[nodiscard]] bool IsAnyConnected() override;

 private:
  // The network interface of the running pppd that has `entry` as its link name; empty when
  // there is none.
  [[nodiscard]] std::string InterfaceOf(const std::string& entry) const;
  [[nodiscard]] bool InterfaceUp(const std::string& interface) const;
  // Runs `argv` with `password` readable on descriptor 3 when it is not empty, letting the event
  // loop run until it ends or `timeoutMs` passes; its exit status, or -1.
  [[nodiscard]] int RunAndWait(const std::vector<std::string>& argv, const std::string& password,
                               int timeoutMs) const;

  TPaths paths_;
  std::vector<std::string> entries_;
  std::vector<std::string> connections_;
  // The entry this program dialed; empty when none.
  std::string dialed_;
};

}  // namespace tarnwell
