#pragma once

#include <string>
#include <vector>

namespace tarnwell {

// Starting the program with the user's desktop session, through the autostart entry
// "tarnwell.desktop" of the XDG autostart rules: the user's own one in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart) overrides one of the same name in the
// autostart folders of $XDG_CONFIG_DIRS (/etc/xdg).

// Whether the session starts the program: the entry in force exists and is not switched off
// (Hidden=true, or X-GNOME-Autostart-enabled=false as some sessions write it).
[[nodiscard]] bool StartsWithDesktop();

// Writes the user's entry, which starts this program (the running program's file) in the tray
// with `arguments`, or removes it; when an entry of the system's would then be in force, the
// user's entry is written switched off instead. Each write is atomic. Raises TError when the entry
// cannot be written or removed.
void SetStartWithDesktop(bool start, const std::vector<std::string>& arguments = {});

// The user's entry, "$XDG_CONFIG_HOME/autostart/tarnwell.desktop".
[[nodiscard]] std::string AutostartEntryFile();

// The text of the entry that runs `program` with `arguments`, quoted as the Exec key of a desktop
// entry needs.
[[nodiscard]] std::string AutostartEntry(const std::string& program,
                                         const std::vector<std::string>& arguments = {});

}  // namespace tarnwell
