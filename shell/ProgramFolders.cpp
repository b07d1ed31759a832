/*
 * Resolves the program's own folder from an option, an environment variable or the XDG data home,
 * creates it and caches it for every later path. It also finds the shipped data folder beside the
 * executable and copies shipped files into the program folder. Call SetProgramFolder before the
 * first ProgramFolder call so that a chosen folder wins; otherwise that first call resolves
 * without an option.
 */
#include "shell/ProgramFolders.h"

#include <cstdlib>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/XdgFolders.h"

namespace tarnwell {

namespace {
std::string programFolder;
}  // namespace

std::string TProgramFolders::Resolve(const std::optional<std::string>& home) {
  if (home && !home->empty()) return IncludeTrailingSlash(*home);
  if (const char* env = std::getenv("TARNWELL_HOME"); env && *env)
    return IncludeTrailingSlash(env);
  return XdgDataHome() + "/tarnwell/";
}

void TProgramFolders::SetProgramFolder(const std::string& folder) {
  const std::string path = IncludeTrailingSlash(folder);
  if (!ForceDirectories(path))
    throw TError("The program folder \"" + path + "\" cannot be created.");
  programFolder = path;
}

const std::string& TProgramFolders::ProgramFolder() {
  if (programFolder.empty()) SetProgramFolder(Resolve(std::nullopt));
  return programFolder;
}

std::string TProgramFolders::DataFolder() {
  if (const char* env = std::getenv("TARNWELL_DATA_DIR"); env && *env)
    return IncludeTrailingSlash(env);
  // The program lies in PREFIX/bin. A build tree has a share/tarnwell of its own, a link to the
  // source tree's data/, so the same rule holds there.
  std::string folder = ExtractFilePath(ProgramFile());
  if (folder.size() < 2) return "";
  // Dropping the trailing slash lets ExtractFilePath climb one level, so "/usr/bin/" gives
  // "/usr/share/tarnwell/".
  folder.pop_back();
  return ExtractFilePath(folder) + "share/tarnwell/";
}

bool TProgramFolders::InstallDataFile(const std::string& name) {
  const std::string target = ProgramFolder() + name;
  if (FileExists(target)) return true;
  ForceDirectories(ExtractFilePath(target));
  return CopyFileIfMissing(DataFolder() + name, target);
}

std::string ProgramVersion() {
  const std::string full = TARNWELL_VERSION;
  const size_t first = full.find('.');
  const size_t second = first == std::string::npos ? first : full.find('.', first + 1);
  return full.substr(0, second);
}

std::string ProgramVersionFull() { return TARNWELL_VERSION; }

}  // namespace tarnwell
