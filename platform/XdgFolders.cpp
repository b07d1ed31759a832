/*
 * Resolves the user's home and XDG base folders from the environment, with the password database
 * and the usual defaults as fallbacks, and reads named folders from user-dirs.dirs in
 * XdgConfigHome. Home, data and config folders come back without a trailing "/", except "/" alone.
 */
#include "platform/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tarnwell {

namespace {
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// An absolute folder from the environment, without trailing "/"; empty when it is not absolute.
std::string FolderEnv(const char* name) {
  std::string dir = Env(name);
  // A relative value counts as unset, so the default applies.
  if (dir.empty() || dir[0] != '/') return "";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}
}  // namespace

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    // An empty HOME counts as unset too.
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::string XdgDataHome() {
  const std::string dir = FolderEnv("XDG_DATA_HOME");
  return dir.empty() ? HomeFolder() + "/.local/share" : dir;
}

std::vector<std::string> XdgDataDirs() {
  std::vector<std::string> dirs{XdgDataHome()};
  std::string list = Env("XDG_DATA_DIRS");
  if (list.empty()) list = "/usr/local/share/:/usr/share/";
  size_t start = 0;
  // Empty and relative elements are skipped and trailing "/" cut: "/usr/share/::x" adds only
  // "/usr/share". Duplicates stay.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Relative entries are invalid and ignored.
    if (!dir.empty() && dir[0] == '/') dirs.push_back(std::move(dir));
    start = end + 1;
  }
  return dirs;
}

std::string XdgConfigHome() {
  const std::string dir = FolderEnv("XDG_CONFIG_HOME");
  return dir.empty() ? HomeFolder() + "/.config" : dir;
}

std::string XdgRuntimeDir() { return Env("XDG_RUNTIME_DIR"); }

std::string XdgUserDir(const std::string& name) {
  // Lines look like: XDG_DOCUMENTS_DIR="$HOME/Documents"
  std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
  const std::string key = "XDG_" + name + "_DIR=";
  std::string line;
  while (std::getline(in, line)) {
    // The key must open the line, so indented or commented lines never match.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // Only a leading "$HOME" is expanded; a value still not absolute is skipped, and a later
    // matching line may supply one.
    if (value.compare(0, 5, "$HOME") == 0) value = HomeFolder() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return HomeFolder();
}

}  // namespace tarnwell
