// The user's Desktop and Documents folders, looked up anew on every call.
// Linux: XDG user dirs ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs),
// falling back to $HOME/Desktop and $HOME/Documents. Windows: the known-folder API.
// A folder that is reported but does not exist counts as not available.
#pragma once

#include <optional>
#include <string>

namespace qoa::core {

// Full path in UTF-8, without a trailing separator; nullopt when not available.
std::optional<std::string> desktop_dir();
std::optional<std::string> documents_dir();

// The user's home folder ($HOME, else the password database); empty when unknown.
std::string home_dir();

}  // namespace qoa::core
