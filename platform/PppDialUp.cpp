/*
 * Drives pppd through its files and helper programs. Peer files in paths_.Peers form the sorted
 * entry list whose indexes the other calls take; the options file and the secrets files give an
 * entry's stored user and password; a live "ppp-<entry>.pid" in paths_.Run whose interface flags
 * under paths_.Net show up and running marks a connection. DialEntryAs and HangUpDialed run pon
 * and poff through RunAndWait, which pumps the current event loop until the child ends or its time
 * runs out, and dialed_ links the two.
 */
#include "platform/PppDialUp.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Launcher.h"

namespace tarnwell {

namespace {

// The interface is up and carries traffic (IFF_UP | IFF_RUNNING).
constexpr unsigned long kUpAndRunning = 0x1 | 0x40;

// A peer file that is an editor's or the package manager's copy, not an entry.
bool IsEntryName(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.back() != '~' &&
         name.find(".dpkg-") == std::string::npos && name.find(".ucf-") == std::string::npos;
}

// The words of an options or secrets file: "#" starts a comment, double quotes group blanks into
// one word, and a backslash takes the next character as it is.
std::vector<std::vector<std::string>> WordsByLine(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // A backslash escapes inside quotes too; one that ends the line stays a plain backslash.
      if (c == '\\' && i + 1 < line.size()) {
        word += line[++i];
        inWord = true;
      } else if (c == '"') {
        // A quote marks a word even when nothing follows, so "" gives an empty word; quoting
        // resets at each line, and "#" inside quotes is plain text.
        quoted = !quoted;
        inWord = true;
      } else if (!quoted && c == '#') {
        break;
      } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
        if (inWord) words.push_back(std::move(word));
        word.clear();
        inWord = false;
      } else {
        word += c;
        inWord = true;
      }
    }
    if (inWord) words.push_back(std::move(word));
    if (!words.empty()) lines.push_back(std::move(words));
  }
  return lines;
}

bool Executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

int TPppDialUp::RefreshEntries() {
  std::error_code error;
  std::filesystem::directory_iterator folder(paths_.Peers, error);
  // A missing or unreadable peers folder leaves the previous entries in place.
  if (error) return kNotAvailable;
  std::vector<std::string> found;
  for (const auto& item : folder) {
    const std::string name = item.path().filename().string();
    if (IsEntryName(name) && item.is_regular_file(error)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  entries_ = std::move(found);
  return 0;
}

bool TPppDialUp::EntryCredentials(int index, std::string& user, std::string& password) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
  std::string options;
  if (!ReadWholeFile(paths_.Peers + entries_[static_cast<size_t>(index)], options)) return false;
  std::string storedUser;
  // Every "user" word followed by another sets the user, so the last one in the file wins: a line
  // user "me" gives me.
  for (const std::vector<std::string>& words : WordsByLine(options))
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i] == "user") storedUser = words[i + 1];
  // The secrets belong to root as a rule; a password that cannot be read is one the system keeps
  // to itself, which pppd still finds when it dials.
  std::string storedPassword;
  for (const std::string& file : paths_.Secrets) {
    std::string secrets;
    // Files are tried in order until one gives a password, taken as the third word of the first
    // line that starts with the user. An unreadable file or no user leaves it empty, and the call
    // still succeeds.
    if (storedUser.empty() || !storedPassword.empty() || !ReadWholeFile(file, secrets)) continue;
    for (const std::vector<std::string>& words : WordsByLine(secrets)) {
      if (words.size() >= 3 && words[0] == storedUser) {
        storedPassword = words[2];
        break;
      }
    }
  }
  user = storedUser;
  password = storedPassword;
  return true;
}

std::string TPppDialUp::InterfaceOf(const std::string& entry) const {
  // pppd writes its pid and, on the next line, its interface to the pid file of its link name.
  std::string text;
  if (!ReadWholeFile(paths_.Run + "ppp-" + entry + ".pid", text)) return {};
  std::istringstream in(text);
  long pid = 0;
  std::string interface;
  if (!(in >> pid >> interface) || pid <= 0) return {};
  // Signal 0 only tests the pid: a pppd of another user answers EPERM and still counts as running;
  // only ESRCH means it is gone.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return {};
  return interface;
}

bool TPppDialUp::InterfaceUp(const std::string& interface) const {
  if (interface.empty() || interface.find('/') != std::string::npos) return false;
  std::string flags;
  if (!ReadWholeFile(paths_.Net + interface + "/flags", flags)) return false;
  // Base 0 reads the sysfs "0x..." form as hex: "0x1051" has both bits 0x1 and 0x40, while
  // "0x1003" lacks 0x40 and counts as down.
  const unsigned long value = std::strtoul(flags.c_str(), nullptr, 0);
  return (value & kUpAndRunning) == kUpAndRunning;
}

int TPppDialUp::RefreshConnections() {
  std::error_code error;
  std::filesystem::directory_iterator folder(paths_.Run, error);
  if (error) return kNotAvailable;
  std::vector<std::string> up;
  for (const auto& item : folder) {
    const std::string name = item.path().filename().string();
    // "ppp-" and ".pid" take 8 characters, so "ppp-isp.pid" gives the entry "isp"; stale pid files
    // fall out through InterfaceOf.
    if (name.size() <= 8 || !name.starts_with("ppp-") || !name.ends_with(".pid")) continue;
    const std::string entry = name.substr(4, name.size() - 8);
    if (InterfaceUp(InterfaceOf(entry))) up.push_back(entry);
  }
  std::sort(up.begin(), up.end());
  connections_ = std::move(up);
  return 0;
}

int TPppDialUp::RunAndWait(const std::vector<std::string>& argv, const std::string& password,
                           int timeoutMs) const {
  TProgramRun run;
  run.SetSecret(password);
  bool ended = false;
  int result = -1;
  // The handler captures these locals by reference; Stop on timeout keeps it from running once
  // this function has returned. The child's output is dropped.
  if (!run.Start(argv.front(), {argv.begin() + 1, argv.end()}, {}, [&](int status, std::string) {
        ended = true;
        result = status;
      }))
    return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ended) {
    if (std::chrono::steady_clock::now() > end) {
      run.Stop();
      return -1;
    }
    TEventLoop::Current().Pump(100);
  }
  return result;
}

int TPppDialUp::DialEntryAs(int index, const std::string& user, const std::string& password) {
  if (index < 0 || index >= static_cast<int>(entries_.size()) || !Executable(paths_.Pon))
    return kNotAvailable;
  const std::string entry = entries_[static_cast<size_t>(index)];
  std::string storedUser;
  std::string storedPassword;
  // Only a user or password the entry lacks is added; a failed read leaves both stored values
  // empty, so the given ones are used.
  EntryCredentials(index, storedUser, storedPassword);
  // `updetach` keeps pppd with us until the link is up or has failed.
  std::vector<std::string> argv{paths_.Pon, entry, "linkname", entry, "updetach"};
  if (storedUser.empty() && !user.empty()) {
    argv.push_back("user");
    argv.push_back(user);
  }
  std::string given;
  if (storedPassword.empty() && !password.empty()) {
    given = password;
    // The password goes through descriptor 3 by SetSecret, never through argv.
    argv.insert(argv.end(), {"plugin", paths_.PasswordPlugin, "passwordfd", "3"});
  }
  const int status = RunAndWait(argv, given, kDialTimeoutMs);
  if (status == 0 && InterfaceUp(InterfaceOf(entry))) {
    dialed_ = entry;
    return 0;
  }
  // A link half made, or made after the wait, is not left behind.
  if (Executable(paths_.Poff)) (void)RunAndWait({paths_.Poff, entry}, {}, kHangUpTimeoutMs);
  return kFailed;
}

int TPppDialUp::HangUpDialed() {
  if (dialed_.empty()) return 0;
  // dialed_ is cleared first, so even a failed hang-up forgets the entry.
  const std::string entry = std::exchange(dialed_, std::string());
  if (!Executable(paths_.Poff)) return kNotAvailable;
  const int status = RunAndWait({paths_.Poff, entry}, {}, kHangUpTimeoutMs);
  // After poff the interface gets up to kHangUpTimeoutMs more to go down; the result reflects
  // poff's exit status only.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangUpTimeoutMs);
  while (InterfaceUp(InterfaceOf(entry)) && std::chrono::steady_clock::now() < end)
    TEventLoop::Current().Pump(50);
  return status == 0 ? 0 : kFailed;
}

bool TPppDialUp::IsDialedConnected() {
  return !dialed_.empty() && InterfaceUp(InterfaceOf(dialed_));
}

bool TPppDialUp::IsAnyConnected() { return RefreshConnections() == 0 && !connections_.empty(); }

}  // namespace tarnwell
