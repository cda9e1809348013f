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

// The folder the application's own files (the PDF copies, the history) go under:
// the Documents folder, or the home folder where there is none, so where they land
// never depends on the folder the program was started from. A full path; the
// working folder's only when not even a home is known.
std::string documents_or_home_dir();

// What the page's Documents lookup answers. The page puts "QOA", a separator and
// the history's name right after it; so where there is no Documents folder this
// is the home folder with a trailing separator, and the history lands in home/QOA
// beside the PDF copies. None when not even a home is known.
std::optional<std::string> page_documents_dir();

}  // namespace qoa::core
