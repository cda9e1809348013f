// Symbolic links at a path the user gave, followed only as the user meant (POSIX).
//
// A link the user made is followed, also when what it names does not exist yet (the
// file is then made there, and the link stays). A link that someone else owns in a
// folder that others may write (a shared group folder, a sticky public one) may have
// been planted there to make the program read a file of the user's, copy it or
// write over it, or to take the user's files into a folder of the other's: it is not
// followed at all, wherever it stands on the way (a folder of the path, the file
// itself, or on the way to what another link names).
#pragma once

#ifndef _WIN32

#include <string>

namespace qoa::core {

struct LinkTarget {
    std::string path;          // the file meant: `path` itself when it is no link
    bool through_link = false;  // reached by following at least one link at the file's name
    std::string refusal;       // non-empty: a link that is not followed, said to the operator
    int error = 0;             // errno that kept the links from being followed (ELOOP)
};

// For a file about to be read or written: every link on the way checked, and the
// links at the file's own name followed to the file meant.
LinkTarget follow_user_links(const std::string& path);

// For a folder about to be made or used as it is named (its parents too): every
// link on the way checked; `path` is the folder as given.
LinkTarget check_folder_links(const std::string& folder);

}  // namespace qoa::core

#endif
