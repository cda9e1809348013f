#include "core/rollback_journal.h"

#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/fd_io.h"
#include "core/known_folders.h"

namespace qoa::core {

namespace {

constexpr char magic[8] = {'Q', 'O', 'A', 'J', 'R', 'N', 'L', '1'};
constexpr const char* temp_prefix = ".tmp-";
constexpr const char* suffix = ".journal";

// What tells one file from another that later gets the same inode number.
struct Identity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t btime_sec = 0;
    std::uint32_t btime_nsec = 0;
    std::uint32_t has_btime = 0;

    bool same_file(const Identity& o) const {
        if (dev != o.dev || ino != o.ino) return false;
        if (has_btime && o.has_btime) return btime_sec == o.btime_sec && btime_nsec == o.btime_nsec;
        return true;
    }
};

std::optional<Identity> identity_of(int dirfd, const char* path, int flags) {
    struct statx sx {};
    if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME, &sx) != 0) return std::nullopt;
    Identity id;
    id.dev = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.ino = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        id.has_btime = 1;
        id.btime_sec = sx.stx_btime.tv_sec;
        id.btime_nsec = sx.stx_btime.tv_nsec;
    }
    return id;
}

std::optional<Identity> identity_of_fd(int fd) { return identity_of(fd, "", AT_EMPTY_PATH); }
std::optional<Identity> identity_of_path(const std::string& p) {
    return identity_of(AT_FDCWD, p.c_str(), 0);
}

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

template <typename T>
void put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
bool take(std::string_view& in, T& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

struct Entry {
    Identity id;
    std::string path;
    std::string old;
};

std::string encode(const Identity& id, const std::string& path, std::string_view old) {
    std::string out(magic, sizeof magic);
    out.reserve(sizeof magic + 64 + path.size() + old.size());
    put(out, id.dev);
    put(out, id.ino);
    put(out, id.btime_sec);
    put(out, id.btime_nsec);
    put(out, id.has_btime);
    put(out, static_cast<std::uint64_t>(path.size()));
    put(out, static_cast<std::uint64_t>(old.size()));
    out += path;
    out.append(old);
    put(out, fnv1a64(out));
    return out;
}

std::optional<Entry> decode(std::string_view in) {
    if (in.size() < sizeof magic + sizeof(std::uint64_t)) return std::nullopt;
    std::string_view body = in.substr(0, in.size() - sizeof(std::uint64_t));
    std::string_view tail = in.substr(body.size());
    std::uint64_t sum = 0;
    if (!take(tail, sum) || sum != fnv1a64(body)) return std::nullopt;
    if (body.substr(0, sizeof magic) != std::string_view(magic, sizeof magic)) return std::nullopt;
    body.remove_prefix(sizeof magic);
    Entry e;
    std::uint64_t path_size = 0, old_size = 0;
    if (!take(body, e.id.dev) || !take(body, e.id.ino) || !take(body, e.id.btime_sec) ||
        !take(body, e.id.btime_nsec) || !take(body, e.id.has_btime) || !take(body, path_size) ||
        !take(body, old_size) || body.size() != path_size + old_size)
        return std::nullopt;
    e.path = std::string(body.substr(0, path_size));
    e.old = std::string(body.substr(path_size));
    return e;
}

// $XDG_DATA_HOME (when absolute) or ~/.local/share, then korvan/qoa/journal.
std::string journal_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::string home = home_dir();
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/korvan/qoa/journal";
}

// The journal folder, made when missing, and the user's own and owner-only.
IoOutcome ready_folder(const std::string& dir) {
    if (dir.empty()) return {false, os_error_text(ENOENT)};
    if (IoOutcome made = create_folders(dir.substr(0, dir.rfind('/'))); !made.ok) return made;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {false, os_error_text(errno)};
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return {false, os_error_text(errno)};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {false, os_error_text(EACCES)};
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        return {false, os_error_text(errno)};
    return {true, {}};
}

void sync_folder(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

std::string hex(std::uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return out;
}

std::string journal_name(const Identity& id) { return hex(id.dev) + "-" + hex(id.ino) + suffix; }

// Puts the journal's old bytes back into the file at its path: 0, ESTALE when the
// path no longer names the journal's file, or the errno of the failure.
int put_back(const Entry& e, const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return errno;
    int err = 0;
    struct stat st {};
    std::optional<Identity> now = identity_of_fd(fd);
    if (::fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode) || !now || !now->same_file(e.id)) err = ESTALE;
    else if ((err = pwrite_all(fd, e.old, 0)) != 0) {
    } else if (::ftruncate(fd, static_cast<off_t>(e.old.size())) != 0) err = errno;
    else if (::fsync(fd) != 0) err = errno;
    ::close(fd);
    return err;
}

// An open, locked journal; none when absent or held by a write in progress.
int open_locked(const std::string& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

IoOutcome RollbackJournal::keep(int fd, const std::string& path, std::string_view old,
                                RollbackJournal& out) {
    const std::string dir = journal_folder();
    if (IoOutcome ready = ready_folder(dir); !ready.ok) return ready;
    std::optional<Identity> id = identity_of_fd(fd);
    if (!id) return {false, os_error_text(errno)};
    std::string tmp = dir + "/" + temp_prefix + "XXXXXX";
    int jfd = ::mkstemp(tmp.data());  // 0600
    if (jfd < 0) return {false, os_error_text(errno)};
    const auto abandon = [&](int err) {
        ::unlink(tmp.c_str());
        ::close(jfd);
        return IoOutcome{false, os_error_text(err)};
    };
    if (::fchmod(jfd, 0600) != 0) return abandon(errno);
    if (::flock(jfd, LOCK_EX | LOCK_NB) != 0) return abandon(errno);
    if (int err = write_all(jfd, encode(*id, path, old))) return abandon(err);
    if (::fsync(jfd) != 0) return abandon(errno);
    const std::string final_path = dir + "/" + journal_name(*id);
    if (::rename(tmp.c_str(), final_path.c_str()) != 0) return abandon(errno);
    sync_folder(dir);
    out.fd_ = jfd;
    out.path_ = final_path;
    return {true, {}};
}

RollbackJournal::RollbackJournal(RollbackJournal&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

RollbackJournal::~RollbackJournal() {
    if (fd_ >= 0) ::close(fd_);
}

void RollbackJournal::discard() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    sync_folder(path_.substr(0, path_.rfind('/')));
    ::close(fd_);
    fd_ = -1;
}

IoOutcome roll_back_interrupted_write(const std::string& path) {
    const std::string dir = journal_folder();
    if (dir.empty()) return {true, {}};
    std::optional<Identity> id = identity_of_path(path);
    if (!id) return {true, {}};  // nothing there to roll back
    const std::string jpath = dir + "/" + journal_name(*id);
    int jfd = open_locked(jpath);
    if (jfd < 0) return {true, {}};
    std::string bytes;
    const bool read_ok = read_all_at_start(jfd, bytes) == 0;
    std::optional<Entry> e = read_ok ? decode(bytes) : std::nullopt;
    int err = 0;
    if (read_ok) {
        // A journal that does not read whole, or of an earlier file that had the same
        // inode number, says nothing about this one.
        if (e) err = put_back(*e, path);
        if (!e || err == 0 || err == ESTALE) {
            ::unlink(jpath.c_str());
            sync_folder(dir);
            err = 0;
        }
    } else {
        err = errno;
    }
    ::close(jfd);
    if (err) return {false, os_error_text(err)};
    return {true, {}};
}

void roll_back_interrupted_writes() {
    const std::string dir = journal_folder();
    if (dir.empty()) return;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* ent = ::readdir(d)) {
        const std::string name = ent->d_name;
        const bool temp = name.rfind(temp_prefix, 0) == 0;
        const bool journal = name.size() > std::strlen(suffix) &&
                             name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
        if (!temp && !journal) continue;
        const std::string p = dir + "/" + name;
        int jfd = open_locked(p);
        if (jfd < 0) continue;
        if (temp) {
            ::unlink(p.c_str());  // never completed: its file was never touched
        } else {
            std::string bytes;
            std::optional<Entry> e = read_all_at_start(jfd, bytes) == 0 ? decode(bytes) : std::nullopt;
            // A file no longer at its path (renamed, on a share not mounted now) is put
            // back when it is next read or written under any of its names.
            if (!e || put_back(*e, e->path) == 0) ::unlink(p.c_str());
        }
        ::close(jfd);
    }
    ::closedir(d);
    sync_folder(dir);
}

}  // namespace qoa::core

#endif
