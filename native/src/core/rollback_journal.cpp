#include "core/rollback_journal.h"

#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/fd_io.h"
#include "core/journal_record.h"
#include "core/known_folders.h"

namespace qoa::core {

namespace {

using journal::Entry;
using journal::Fate;
using journal::Identity;
using journal::PutBack;
using journal::Rollback;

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

// Where journals whose file another program wrote are set aside: beside the journal
// folder, so that no roll-back ever takes them up again.
std::string aside_folder(const std::string& dir) { return dir + "-aside"; }

void sync_folder(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

PutBack failed_with(int err) { return {Rollback::failed, static_cast<unsigned long>(err)}; }

// Puts the journal's old bytes back into the file at `path`, if what it holds is what
// the interrupted write could have left (journal_record.h).
PutBack put_back(const Entry& e, const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return failed_with(errno);
    PutBack out{Rollback::done};
    struct stat st {};
    std::optional<Identity> now = identity_of_fd(fd);
    std::string held;
    if (::fstat(fd, &st) != 0) {
        out = failed_with(errno);
    } else if (!S_ISREG(st.st_mode) || !now || !now->same_file(e.id)) {
        out = {Rollback::not_this_file};
    } else if (int err = read_all_at_start(fd, held)) {
        out = failed_with(err);
    } else {
        switch (journal::recognise(e, held)) {
        case journal::Found::new_text:
        case journal::Found::old_text: break;
        case journal::Found::other: out = {Rollback::someone_elses}; break;
        case journal::Found::cut_short:
            if (int err = put_whole(fd, e.old)) out = failed_with(err);
            break;
        }
    }
    ::close(fd);
    return out;
}

// A file gone from its path while its folder is there was removed (a share not
// mounted has no folder either).
bool removed(const PutBack& r, const std::string& path) {
    if (r.what != Rollback::failed || r.err != static_cast<unsigned long>(ENOENT)) return false;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

void remove_journal(const std::string& jpath) {
    ::unlink(jpath.c_str());
    sync_folder(jpath.substr(0, jpath.rfind('/')));
}

// Moves the journal at `jpath` (in `dir`) out of the way of every roll-back, to the
// user's own folder of journals set aside, and says so once. Where it cannot be
// moved it stays, and the next start tries again.
void set_aside(const std::string& dir, const std::string& jpath, const std::string& file, AsideReason why) {
    const std::string aside = aside_folder(dir);
    if (!ready_folder(aside).ok) return;
    const std::string name = jpath.substr(jpath.rfind('/') + 1);
    const std::string stem = name.substr(0, name.size() - std::strlen(journal::suffix));
    const std::string when = journal::set_aside_time();
    for (int n = 1; n < 100; ++n) {
        std::string to = aside + "/" + stem + "-" + when;
        if (n > 1) to.append("-").append(std::to_string(n));
        to += journal::suffix;
        int moved = ::renameat2(AT_FDCWD, jpath.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {  // no such rename here: a link never replaces
            moved = ::link(jpath.c_str(), to.c_str());
            if (moved == 0) ::unlink(jpath.c_str());
        }
        if (moved == 0) {
            sync_folder(dir);
            journal::date_set_aside(to);
            const int older_removed = journal::keep_aside_bounded(aside, to);
            sync_folder(aside);
            journal::tell({why, file, to, older_removed});
            return;
        }
        if (errno != EEXIST) return;
    }
}

}  // namespace

IoOutcome RollbackJournal::keep(int fd, const std::string& path, std::string_view old,
                                std::string_view new_text, RollbackJournal& out) {
    const std::string dir = journal_folder();
    if (IoOutcome ready = ready_folder(dir); !ready.ok) return ready;
    std::optional<Identity> id = identity_of_fd(fd);
    if (!id) return {false, os_error_text(errno)};
    std::string tmp = dir + "/" + journal::temp_prefix + "XXXXXX";
    int jfd = ::mkstemp(tmp.data());  // 0600
    if (jfd < 0) return {false, os_error_text(errno)};
    const auto abandon = [&](int err) {
        ::unlink(tmp.c_str());
        ::close(jfd);
        return IoOutcome{false, os_error_text(err)};
    };
    if (::fchmod(jfd, 0600) != 0) return abandon(errno);
    if (::flock(jfd, LOCK_EX | LOCK_NB) != 0) return abandon(errno);
    if (int err = write_all(jfd, journal::encode(*id, path, old, new_text))) return abandon(err);
    if (::fsync(jfd) != 0) return abandon(errno);
    const std::string final_path = dir + "/" + journal::name_for(*id);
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
    const std::string jpath = dir + "/" + journal::name_for(*id);
    int jfd = open_locked(jpath);
    if (jfd < 0) return {true, {}};
    std::string bytes;
    int err = read_all_at_start(jfd, bytes);
    if (!err) {
        const std::optional<Entry> e = journal::decode(bytes);
        // A journal that does not read whole says nothing about this file; one of an
        // earlier file that had the same number is set aside like one whose file was removed.
        const PutBack r = e ? put_back(*e, path) : PutBack{Rollback::done};
        switch (journal::fate_of(r, false)) {
        case Fate::remove: remove_journal(jpath); break;
        // Another program's text is named as it was read; a journal of an earlier file
        // that had this number, by the path its write was made to.
        case Fate::set_aside:
            set_aside(dir, jpath, r.what == Rollback::someone_elses ? path : e->path, journal::reason_of(r));
            break;
        case Fate::keep: err = static_cast<int>(r.err); break;
        }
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
        const bool temp = journal::is_temp_name(name);
        if (!temp && !journal::is_journal_name(name)) continue;
        const std::string p = dir + "/" + name;
        int jfd = open_locked(p);
        if (jfd < 0) continue;
        if (temp) {
            ::unlink(p.c_str());  // never completed: its file was never touched
        } else {
            std::string bytes;
            std::optional<Entry> e = read_all_at_start(jfd, bytes) == 0 ? journal::decode(bytes) : std::nullopt;
            const PutBack r = e ? put_back(*e, e->path) : PutBack{Rollback::done};
            // A file that cannot be reached now (a share not mounted) is put back when it
            // is next read or written under any of its names.
            switch (journal::fate_of(r, e && removed(r, e->path))) {
            case Fate::remove: ::unlink(p.c_str()); break;
            case Fate::set_aside: set_aside(dir, p, e->path, journal::reason_of(r)); break;
            case Fate::keep: break;
            }
        }
        ::close(jfd);
    }
    ::closedir(d);
    sync_folder(dir);
}

}  // namespace qoa::core

#endif
