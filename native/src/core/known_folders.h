// The user's Desktop, Documents and Downloads folders, looked up anew on every call.
// Linux: XDG user dirs (user-dirs.dirs in the configuration folder, see config_home.h),
// falling back to $HOME/Desktop, $HOME/Documents and $HOME/Downloads. Windows: the
// known-folder API. A Desktop or Documents folder that is reported but does not
// exist counts as not available.
#pragma once

#include <optional>
#include <string>

namespace qoa::core {

// Full path in UTF-8, without a trailing separator; nullopt when not available.
std::optional<std::string> desktop_dir();
std::optional<std::string> documents_dir();
// The Downloads folder as named, whether or not it exists yet (a download makes
// it); empty when not known.
std::string downloads_dir();

// The user's home folder ($HOME, else the password database); empty when unknown.
std::string home_dir();

}  // namespace qoa::core
