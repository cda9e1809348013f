// Symbolic links at a path the user gave, followed only as the user meant (POSIX).
//
// A link the user made is followed, also when what it names does not exist yet (the
// file is then made there, and the link stays). A link that someone else owns in a
// folder that others may write (a shared group folder, a sticky public one) may have
// been planted there to make the program read a file of the user's, copy it or
// write over it: it is not followed at all.
#pragma once

#ifndef _WIN32

#include <string>

namespace qoa::core {

struct LinkTarget {
    std::string path;          // the file meant: `path` itself when it is no link
    bool through_link = false;  // reached by following at least one link
    std::string refusal;       // non-empty: a link that is not followed, said to the operator
    int error = 0;             // errno that kept the links from being followed (ELOOP)
};

LinkTarget follow_user_links(const std::string& path);

}  // namespace qoa::core

#endif
