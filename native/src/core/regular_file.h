// Small files that the program reads on its own behalf (its settings, the user's
// folder names): opened without ever waiting on what stands at the path, and read
// only when it is a regular file. A pipe, a device, a socket or a folder there
// counts as no file at all, so the caller keeps its defaults instead of hanging.
#pragma once

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace qoa::core {

class RegularFile {
public:
    enum class Links { follow, refuse };
    // `path` in UTF-8. With Links::refuse a symbolic link at the path is not opened.
    explicit RegularFile(const std::string& path, Links links = Links::follow);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // True when the path named a regular file and it is open for reading.
    bool is_open() const;
    // The whole file, or its first `limit` bytes when it is longer.
    std::string read_at_most(std::size_t limit);

#ifndef _WIN32
    int fd() const { return fd_; }
    const struct stat& status() const { return st_; }
#endif

private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
    struct stat st_ {};
#endif
};

}  // namespace qoa::core
