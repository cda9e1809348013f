/*
 * Opens a path read-only without blocking and keeps the handle only when it leads to a regular
 * file; otherwise is_open is false and read_at_most gives empty text. The constructor's checks
 * decide everything and the reads merely stop at the limit or at end of file. On POSIX the stat
 * taken at open stays available through status(). The handle is closed in the destructor, and
 * copying is deleted so only one object ever closes it.
 */
#include "core/regular_file.h"

#include <algorithm>

#ifdef _WIN32
#include "core/win/wide.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qoa::core {

#ifdef _WIN32

RegularFile::RegularFile(const std::string& path, Links links) {
    // A folder needs FILE_FLAG_BACKUP_SEMANTICS to open and so never opens here.
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    // Opens the reparse point itself, not its target, so the attribute check below can reject it.
    if (links == Links::refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    handle_ = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, flags, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return;
    bool regular = GetFileType(handle_) == FILE_TYPE_DISK;
    if (regular && links == Links::refuse) {
        BY_HANDLE_FILE_INFORMATION info{};
        // A failed information call also counts as not regular.
        regular = GetFileInformationByHandle(handle_, &info) &&
                  !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    }
    if (!regular) {
        // Pipes and devices (CON, NUL, \\.\pipe\...) would wait or never end.
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
}

RegularFile::~RegularFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool RegularFile::is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

std::string RegularFile::read_at_most(std::size_t limit) {
    std::string text;
    if (!is_open()) return text;
    char buf[4096];
    while (text.size() < limit) {
        DWORD n = 0;
        // Each read asks for no more than the bytes still allowed, so the result never exceeds
        // limit; a limit of 0 reads nothing.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buf, limit - text.size()));
        // End of file or an error ends the loop, and the bytes read so far are still returned.
        if (!ReadFile(handle_, buf, want, &n, nullptr) || n == 0) break;
        text.append(buf, n);
    }
    return text;
}

#else

RegularFile::RegularFile(const std::string& path, Links links) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    // With O_NOFOLLOW, a link as the last part of the path makes open fail, so fd_ stays -1.
    if (links == Links::refuse) flags |= O_NOFOLLOW;
    fd_ = ::open(path.c_str(), flags);
    if (fd_ < 0) return;
    // st_ is filled once here, so status() describes the file as it was when it was opened.
    if (::fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode)) {
        ::close(fd_);
        fd_ = -1;
    }
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool RegularFile::is_open() const { return fd_ >= 0; }

std::string RegularFile::read_at_most(std::size_t limit) {
    // A regular file never blocks, O_NONBLOCK or not.
    std::string text;
    if (!is_open()) return text;
    char buf[4096];
    while (text.size() < limit) {
        const std::size_t want = std::min(sizeof buf, limit - text.size());
        const ssize_t n = ::read(fd_, buf, want);
        // An interrupted read is retried; any other error ends the loop and keeps the partial
        // text.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

#endif

}  // namespace qoa::core
