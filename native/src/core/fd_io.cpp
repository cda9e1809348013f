#include "core/fd_io.h"

#ifndef _WIN32

#include <unistd.h>

#include <cerrno>

namespace qoa::core {

int write_all(int fd, std::string_view data) {
    for (std::size_t off = 0; off < data.size();) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        off += static_cast<std::size_t>(n);
    }
    return 0;
}

int pwrite_all(int fd, std::string_view data, off_t at) {
    for (std::size_t off = 0; off < data.size();) {
        ssize_t n = ::pwrite(fd, data.data() + off, data.size() - off, at + static_cast<off_t>(off));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        off += static_cast<std::size_t>(n);
    }
    return 0;
}

int read_all_at_start(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

}  // namespace qoa::core

#endif
