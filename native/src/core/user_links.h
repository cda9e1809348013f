// Symbolic links at a path the user gave, followed only as the user meant (POSIX).
//
// A link the user made is followed, also when what it names does not exist yet (the
// file is then made there, and the link stays). A link that someone else owns in a
// folder that others may write (a shared group folder, a sticky public one) may have
// been planted there to make the program read a file of the user's, copy it or
// write over it, or to take the user's files into a folder of the other's: it is not
// followed at all, wherever it stands on the way (a folder of the path, the file
// itself, or on the way to what another link names).
//
// The path is resolved once, a name at a time, each folder opened relative to the
// one before it and never through a link; the caller then works relative to the
// folder handle it is given. Whatever another user swaps on the path afterwards, the
// folder that was checked is the folder read and written.
#pragma once

#ifndef _WIN32

#include <string>
#include <utility>

namespace qoa::core {

// A descriptor that is closed when it goes.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

struct LinkTarget {
    std::string path;           // the file meant, as a path that names it in messages
    bool through_link = false;  // reached by following at least one link at the file's name
    std::string refusal;        // non-empty: a link that is not followed, said to the operator
    int error = 0;              // errno that kept the path from being resolved (ENOENT: a folder missing)
    OwnedFd folder;             // the folder that holds the file, as the walk opened it (O_PATH)
    std::string name;           // the file's name in `folder`; "." when the path names a folder
};

// For a file about to be read or written: every link on the way checked, the links
// at the file's own name followed to the file meant, and its folder held open.
LinkTarget follow_user_links(const std::string& path);

// For a folder about to be used as it is named (its parents too): every link on the
// way checked, and the folder held open (`name` is "."). With `make`, the folders
// missing on the way are made, each in the folder checked before it.
LinkTarget open_user_folder(const std::string& folder, bool make = false);

// A name for `name` in the open folder `folder` that reaches it through the folder
// handle itself (/proc/self/fd/N/name), for the calls that take no folder handle.
std::string path_in_folder(int folder, const std::string& name);

}  // namespace qoa::core

#endif
