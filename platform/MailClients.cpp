/*
 * Finds the desktop's mail programs by reading the desktop entries below each data folder's
 * "applications" tree. MailClientsIn walks the folders in the order given, sorts each one's paths,
 * derives each file's desktop-file ID and lets the first folder holding an ID decide it.
 * MailClientOfEntry reads one file's "[Desktop Entry]" group, and CommandOfExec turns its Exec
 * value into a command line through SplitExecArguments, WithoutFieldCodes and Quoted. The list is
 * ordered and thinned by lowercased name, and FindMailClientByCommand looks a saved command up in
 * it.
 */
#include "platform/MailClients.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/Files.h"
#include "platform/Launcher.h"
#include "platform/XdgFolders.h"

namespace tarnwell {

namespace {

namespace fs = std::filesystem;

// Only A to Z are folded and every other byte passes unchanged, UTF-8 included, so the case-blind
// comparisons below ignore case for ASCII letters alone.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// A string value with the escapes \s, \n, \t, \r and \\ resolved; others stay as they are.
std::string Unescaped(std::string_view value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (const char next = value[++i]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '\\': text += '\\'; break;
      // An unknown escape keeps both characters, so "\;" reaches ListItems intact and can still be
      // told from a separating ";".
      default: text += '\\'; text += next;
    }
  }
  return text;
}

// The items of a list value, separated by ";" ("\;" is a semicolon within an item).
std::vector<std::string> ListItems(std::string_view value) {
  // Starting with one empty item gives the first characters a place; the empty last item a
  // trailing ";" leaves is dropped: "a;b;" gives a and b, "" gives none, and "a;;b" keeps its
  // empty middle item.
  std::vector<std::string> items(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
      items.back() += ';';
      ++i;
    } else if (value[i] == ';') {
      items.emplace_back();
    } else {
      items.back() += value[i];
    }
  }
  if (items.back().empty()) items.pop_back();
  return items;
}

bool IsExecutable(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program named by TryExec: a path, or a name found on the PATH.
bool ProgramExists(const std::string& program) {
  // A name with a "/" counts only as an absolute path; "bin/mail" is rejected without a lookup.
  if (program.find('/') != std::string::npos) return program[0] == '/' && IsExecutable(program);
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The "<=" lets the folder after the last ":" be tried too, and an empty element means the
  // current folder: "/bin:" tries "/bin", then ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    if (IsExecutable(folder + "/" + program)) return true;
    start = end + 1;
  }
  return false;
}

// The argument without its field codes; none when it was a field code alone.
std::optional<std::string> WithoutFieldCodes(const std::string& argument) {
  std::string text;
  bool hadCode = false;
  for (size_t i = 0; i < argument.size(); ++i) {
    // A "%" at the very end stays, "%%" becomes "%" and any other "%x" is dropped: "--url=%u"
    // gives "--url=", "%u" alone gives none, and an argument empty from the start stays an empty
    // argument.
    if (argument[i] != '%' || i + 1 == argument.size()) {
      text += argument[i];
    } else if (argument[i + 1] == '%') {
      text += '%';
      ++i;
    } else {
      hadCode = true;
      ++i;
    }
  }
  if (hadCode && text.empty()) return std::nullopt;
  return text;
}

std::string Quoted(const std::string& argument) {
  // Empty arguments and those with blanks or quotes are wrapped, each inner quote doubled as
  // SplitParameters expects: say "hi" becomes "say ""hi""".
  if (!argument.empty() && argument.find_first_of(" \t\r\n\"") == std::string::npos)
    return argument;
  std::string text = "\"";
  for (const char c : argument) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + "\"";
}

}  // namespace

std::string CommandOfExec(std::string_view exec) {
  std::string command;
  for (const std::string& argument : SplitExecArguments(exec)) {
    const std::optional<std::string> kept = WithoutFieldCodes(argument);
    if (!kept) continue;
    if (!command.empty()) command += ' ';
    command += Quoted(*kept);
  }
  return command;
}

std::optional<TMailClient> MailClientOfEntry(std::string_view text) {
  // Keys count only inside the "[Desktop Entry]" group; any other header, such as an action's,
  // stops reading until that group's header comes again. A repeated Type, Name, Exec or TryExec
  // keeps its last value, while Hidden, NoDisplay and the mail markers only ever add.
  bool inEntry = false;
  std::string type, name, exec, tryExec;
  bool hidden = false;
  bool forMail = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inEntry || equals == std::string_view::npos) continue;
    // Translations ("Name[de]") have other keys.
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string value = Unescaped(Trimmed(line.substr(equals + 1)));
    if (key == "Type") {
      type = value;
    } else if (key == "Name") {
      name = value;
    } else if (key == "Exec") {
      exec = value;
    } else if (key == "TryExec") {
      tryExec = value;
    } else if (key == "Hidden" || key == "NoDisplay") {
      hidden = hidden || value == "true";
    } else if (key == "MimeType") {
      for (const std::string& item : ListItems(value))
        forMail = forMail || Lower(item) == "x-scheme-handler/mailto";
    } else if (key == "Categories") {
      for (const std::string& item : ListItems(value)) forMail = forMail || item == "Email";
    }
  }
  if (type != "Application" || !forMail || hidden || name.empty()) return std::nullopt;
  if (!tryExec.empty() && !ProgramExists(tryExec)) return std::nullopt;
  TMailClient client{name, CommandOfExec(exec)};
  if (client.Command.empty()) return std::nullopt;
  return client;
}

std::vector<TMailClient> MailClientsIn(const std::vector<std::string>& dataDirs) {
  std::vector<TMailClient> clients;
  std::set<std::string> ids;
  for (const std::string& dataDir : dataDirs) {
    const fs::path folder = fs::path(dataDir) / "applications";
    std::error_code error;
    std::vector<fs::path> entries;
    // A folder that is missing or cannot be read yields no entries and no error to the caller;
    // subfolders denied to us are skipped.
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, error),
         last;
         !error && it != last; it.increment(error)) {
      if (it->path().extension() == ".desktop" && it->is_regular_file(error))
        entries.push_back(it->path());
    }
    // The file system's order is no order; the IDs' is.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& path : entries) {
      // The ID is the path below "applications" with "/" as "-": "kde/mail.desktop" gives
      // "kde-mail.desktop". It is claimed before the file is read, so a later folder's file of
      // that ID is skipped even when this one is unreadable, hidden or no mail program.
      std::string id = path.lexically_relative(folder).generic_string();
      std::replace(id.begin(), id.end(), '/', '-');
      if (!ids.insert(id).second) continue;
      std::string text;
      if (!ReadWholeFile(path.string(), text)) continue;
      if (std::optional<TMailClient> client = MailClientOfEntry(text))
        clients.push_back(std::move(*client));
    }
  }
  // The stable sort keeps folder and ID order among equal names, so unique keeps the client from
  // the most important folder.
  std::stable_sort(clients.begin(), clients.end(), [](const TMailClient& a, const TMailClient& b) {
    return Lower(a.Name) < Lower(b.Name);
  });
  clients.erase(std::unique(clients.begin(), clients.end(),
                            [](const TMailClient& a, const TMailClient& b) {
                              return Lower(a.Name) == Lower(b.Name);
                            }),
                clients.end());
  return clients;
}

std::vector<TMailClient> DesktopMailClients() { return MailClientsIn(XdgDataDirs()); }

int FindMailClientByCommand(const std::vector<TMailClient>& clients, std::string_view command) {
  // Both passes compare whole commands in lowercase; the second finds a client whose command is
  // the wanted one in quotes, as Quoted writes a single argument with blanks.
  const std::string wanted = Lower(command);
  for (size_t i = 0; i < clients.size(); ++i)
    if (Lower(clients[i].Command) == wanted) return static_cast<int>(i);
  const std::string quoted = "\"" + wanted + "\"";
  for (size_t i = 0; i < clients.size(); ++i)
    if (Lower(clients[i].Command) == quoted) return static_cast<int>(i);
  return -1;
}

}  // namespace tarnwell
