#include "platform/Autostart.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/XdgFolders.h"

namespace tarnwell {

namespace {

constexpr const char* kEntryName = "/autostart/tarnwell.desktop";

// A value of the string type: backslashes and control characters as escapes.
std::string EscapeValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

// One argument of an Exec key, before the escapes of the string type: quoted when it holds a
// reserved character, with the characters special inside quotes escaped, and "%" doubled so
// that it is no field code.
std::string ExecArgument(std::string_view argument) {
  const bool quoted =
      argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string text = quoted ? "\"" : "";
  for (const char c : argument) {
    if (c == '%') {
      text += "%%";
      continue;
    }
    if (quoted && std::strchr("\"`$\\", c)) text += '\\';
    text += c;
  }
  if (quoted) text += '"';
  return text;
}

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Whether the entry's text leaves it switched on.
bool Enabled(const std::string& text) {
  bool inEntry = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inEntry || equals == std::string::npos) continue;
    const std::string key = Trim(std::string_view(line).substr(0, equals));
    const std::string value = Trim(std::string_view(line).substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

// The entry in force: the user's, else the first of the system's folders that has one; empty
// when there is none.
std::string EntryInForce() {
  std::vector<std::string> files{AutostartEntryFile()};
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    if (dir.starts_with('/')) files.push_back(std::string(dir) + kEntryName);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  for (const std::string& file : files)
    if (FileExists(file)) return file;
  return "";
}

void WriteEntry(const std::string& text) {
  const std::string file = AutostartEntryFile();
  if (!ForceDirectories(ExtractFilePath(file)))
    throw TError("The folder \"" + ExtractFilePath(file) + "\" cannot be created.");
  WriteFileAtomic(file, text);
}

}  // namespace

std::string AutostartEntryFile() { return XdgConfigHome() + kEntryName; }

std::string AutostartEntry(const std::string& program, const std::vector<std::string>& arguments) {
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Halvora Tarnwell\n"
      "Comment=Anti-spam filter for POP3 mail, in the system tray\n"
      "Icon=tarnwell\n";
  entry += "TryExec=" + EscapeValue(program) + "\n";
  std::string command = ExecArgument(program);
  for (const std::string& argument : arguments) command += " " + ExecArgument(argument);
  entry += "Exec=" + EscapeValue(command) + "\n";
  entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return entry;
}

bool StartsWithDesktop() {
  const std::string file = EntryInForce();
  std::string text;
  return !file.empty() && ReadWholeFile(file, text) && Enabled(text);
}

void SetStartWithDesktop(bool start, const std::vector<std::string>& arguments) {
  if (start) {
    const std::string program = ProgramFile();
    if (program.empty()) throw TError("The program's own file cannot be found.");
    WriteEntry(AutostartEntry(program, arguments));
    return;
  }
  const std::string file = AutostartEntryFile();
  if (!DeleteFileAt(file) && FileExists(file))
    throw TError("The file \"" + file + "\" cannot be deleted.");
  // An entry of the system's is switched off by the user's entry of the same name.
  if (StartsWithDesktop())
    WriteEntry("[Desktop Entry]\nType=Application\nName=Halvora Tarnwell\nHidden=true\n");
}

}  // namespace tarnwell
