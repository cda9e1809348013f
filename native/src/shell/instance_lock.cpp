#include "shell/instance_lock.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#endif

namespace qoa::shell {

#ifdef Q_OS_WIN

InstanceLock::InstanceLock(QString path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

InstanceLock::State InstanceLock::take() {
    const std::wstring path = path_.toStdWString();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // No sharing: a second open fails while the holder lives; its end closes the handle.
        handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            if (GetFileType(handle_) == FILE_TYPE_DISK) return State::ours;
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
            problem_ = QStringLiteral("%1: not a file").arg(path_);
            return State::unusable;
        }
        const DWORD err = GetLastError();
        if (err == ERROR_SHARING_VIOLATION) return State::held_elsewhere;
        problem_ = QStringLiteral("%1: error %2").arg(path_).arg(err);
        // A folder or a read-only file left there.
        const DWORD attrs = GetFileAttributesW(path.c_str());
        if (attempt > 0 || attrs == INVALID_FILE_ATTRIBUTES) break;
        const bool removed = (attrs & FILE_ATTRIBUTE_DIRECTORY)
                                 ? RemoveDirectoryW(path.c_str())
                                 : (SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) &&
                                    DeleteFileW(path.c_str()));
        if (!removed) break;
    }
    return State::unusable;
}

#else

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A folder left at the lock's path goes only when nothing but empty folders is in
// it: whatever else it holds is somebody's, and the start goes on without the lock.
bool remove_empty_folders(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec) || it->is_symlink(ec)) return false;
    if (ec) return false;
    return fs::remove_all(fs::path(folder), ec) != static_cast<std::uintmax_t>(-1) && !ec;
}

}  // namespace

InstanceLock::InstanceLock(QString path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

InstanceLock::State InstanceLock::take() {
    const QByteArray path = QFile::encodeName(path_);
    const auto fail = [this](int err) {
        problem_ = QStringLiteral("%1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(err)));
        return State::unusable;
    };
    // Only what was seen is removed: another start may meanwhile have put its own
    // lock file there, which is a regular file of ours and is never removed.
    const auto remove_leftover = [&](int open_err, const struct stat* seen) {
        struct stat now {};
        if (::lstat(path.constData(), &now) != 0) return errno == ENOENT;
        const bool ours_now = S_ISREG(now.st_mode) && now.st_uid == ::geteuid();
        if (seen ? !same_file(*seen, now) : ours_now) return true;  // changed already: try again
        if (S_ISDIR(now.st_mode)) return remove_empty_folders(path.toStdString());
        if (!seen && open_err != ELOOP && open_err != EACCES && open_err != EPERM) return false;
        return ::unlink(path.constData()) == 0 || errno == ENOENT;
    };

    bool removed_once = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // O_NONBLOCK: a FIFO left there must not hold the start.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            const int err = errno;
            if (removed_once || !remove_leftover(err, nullptr)) return fail(err);
            removed_once = true;
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            if (removed_once || !remove_leftover(0, &st)) return fail(EINVAL);
            removed_once = true;
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return State::held_elsewhere;
            return fail(err);
        }
        // Another start may have removed the file between the open and the lock.
        struct stat now {};
        if (::lstat(path.constData(), &now) != 0 || !same_file(st, now)) {
            ::close(fd);
            continue;
        }
        // The holder's process id, for whoever looks; nothing reads it back.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) (void)!::write(fd, pid.data(), pid.size());
        fd_ = fd;
        return State::ours;
    }
    return fail(EAGAIN);
}

#endif

}  // namespace qoa::shell
