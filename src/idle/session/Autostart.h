// The per-user XDG autostart entry that starts the watcher at login
// (${XDG_CONFIG_HOME:-~/.config}/autostart/velomire-idle.desktop).
#pragma once
#include <string>
#include <vector>

namespace idle {

// Its path, "" when neither XDG_CONFIG_HOME nor HOME is usable.
std::string AutostartEntryPath();
// The entry's text for `<saver> --idle SECONDS [more...]`, each further
// argument kept word for word; "" for a path or argument no entry can name
// (a control character other than tab, newline or carriage return, or
// bytes that are not UTF-8).
std::string AutostartEntry(const std::string& saverCommand, unsigned seconds,
                           const std::vector<std::string>& more = {});
// Writes it atomically (a temporary file renamed over it); false with why.
bool WriteAutostartEntry(const std::string& saverCommand, unsigned seconds, std::string* why,
                         const std::vector<std::string>& more = {});
// Removes it. *existed says whether there was one; false with why on error.
bool RemoveAutostartEntry(bool* existed, std::string* why);

}  // namespace idle
