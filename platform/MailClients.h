#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The desktop's mail programs, where the system's list of mail clients would be: the
// applications whose desktop entries (freedesktop.org Desktop Entry files) handle "mailto:"
// links or carry the category "Email".
struct TMailClient {
  // The entry's Name (not a translation).
  std::string Name;
  // Its Exec line as a command line of this program (SplitParameters quoting), field codes
  // removed.
  std::string Command;

  bool operator==(const TMailClient&) const = default;
};

// The mail programs whose entries lie below "applications/" in `dataDirs`, most important
// folder first: sorted by name (case ignored), each name once. An entry hides those of the same
// desktop-file ID in later folders, also when it is itself hidden or no mail program.
[[nodiscard]] std::vector<TMailClient> MailClientsIn(const std::vector<std::string>& dataDirs);
// The same for the folders of XdgDataDirs.
[[nodiscard]] std::vector<TMailClient> DesktopMailClients();

// The mail program of one entry's text; none when it is no application for mail, is hidden
// (Hidden, NoDisplay), its TryExec program cannot be found or it has no command.
[[nodiscard]] std::optional<TMailClient> MailClientOfEntry(std::string_view text);

// An Exec value (after the entry's escapes) as a command line: its arguments as the Exec rules
// quote them, without the field codes ("%u", "%F", …; "%%" is "%"), each one with blanks or
// quotes in double quotes.
[[nodiscard]] std::string CommandOfExec(std::string_view exec);

// The first client whose command is `command`, case ignored, else the first whose command is
// `command` in double quotes; -1 when none is.
[[nodiscard]] int FindMailClientByCommand(const std::vector<TMailClient>& clients,
                                          std::string_view command);

}  // namespace tarnwell
