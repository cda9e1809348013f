/*
 * Implements the POSIX whole-transfer helpers on an open descriptor. write_all and pwrite_all loop
 * until every byte is out, read_all_at_start reads from offset zero to end of file, and put_whole
 * replaces a file's content using pwrite_all, ftruncate and fsync. Each retries on EINTR and
 * returns 0 or the failing errno.
 */
#include "core/fd_io.h"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qoa::core {

int write_all(int fd, std::string_view data) {
    for (std::size_t off = 0; off < data.size();) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            // An interrupted call is retried at the same offset; any other error returns at once
            // with part of the data possibly already written.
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
        // pread reads from offset 0 whatever the descriptor's position is, and leaves that
        // position unchanged.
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

int put_whole(int fd, std::string_view text) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const off_t held = st.st_size;
    const off_t size = static_cast<off_t>(text.size());
    std::string_view head = text;
    // Reservation is tried only when the text is longer than the file; KEEP_SIZE allocates blocks
    // without changing st_size.
    if (size > held && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
        const auto cut_back = [&](int err) {
            (void)::ftruncate(fd, held);
            return err;
        };
        // Without reservation the tail past the old end goes first: with held 100 and text 150,
        // bytes 100 to 149 are written at offset 100, and a failure truncates back to 100.
        if (int err = pwrite_all(fd, text.substr(static_cast<std::size_t>(held)), held)) return cut_back(err);
        if (::fsync(fd) != 0) return cut_back(errno);
        head = text.substr(0, static_cast<std::size_t>(held));
    }
    // head is the whole text after a reservation, or only its first held bytes after the fallback;
    // the ftruncate then drops old bytes past a shorter text.
    if (int err = pwrite_all(fd, head, 0)) return err;
    if (::ftruncate(fd, size) != 0) return errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace qoa::core

#endif
