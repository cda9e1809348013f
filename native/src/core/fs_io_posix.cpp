// The file writer on POSIX systems (fs_io.h).
#include "core/fs_io.h"

#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "core/fd_io.h"
#include "core/fs_io_shared.h"
#include "core/paths.h"
#include "core/rollback_journal.h"
#include "core/user_links.h"

namespace qoa::core {

using fs_detail::is_leftover_of;
using fs_detail::utf8_content;

std::string fs_detail::system_message(int err) {
    return std::system_category().message(err);
}

namespace {

IoOutcome fail(int err) { return {false, os_error_text(err)}; }

// What stands at a path that is no regular file, as the operator calls it.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "uma pasta";
    if (S_ISFIFO(mode)) return "um pipe (FIFO)";
    if (S_ISSOCK(mode)) return "um socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "um dispositivo";
    return "um arquivo especial";
}

// A file was meant at `given` (which `link` followed to its target).
IoOutcome not_a_file(const std::string& given, const LinkTarget& link, mode_t mode) {
    if (!link.through_link) return fs_detail::not_a_file(given, kind_of(mode));
    const std::string shown = std::filesystem::path(link.path).lexically_normal().string();
    return fs_detail::not_a_file(shown, kind_of(mode), given);
}

// The umask as the kernel reports it. Commands run on a thread of their own, so
// the mask must not be read by setting it: another thread creating a file at
// that instant would get the temporary mask.
std::optional<mode_t> umask_from_proc() {
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return std::nullopt;
    std::optional<mode_t> found;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        unsigned int m = 0;
        if (std::sscanf(line, "Umask: %o", &m) == 1) {
            found = static_cast<mode_t>(m & 0777);
            break;
        }
    }
    std::fclose(f);
    return found;
}

mode_t process_umask() {
    static const mode_t mask = [] {
        if (auto m = umask_from_proc()) return *m;
        mode_t m = ::umask(022);  // kernels before 4.7 report no Umask line
        ::umask(m);
        return m;
    }();
    return mask;
}

// Opened without waiting: a FIFO with no writer or a device must never hold the caller.
constexpr int probe_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Removes what interrupted writes left in `dir`: those of `base`, or with no base
// (at start) those of any target. One rule everywhere: a regular file with exactly a
// leftover's name, the user's own, with no other link (a second name would make it
// someone's file), that no write holds (a write in progress locks its temporary file).
void remove_leftovers(const std::string& dir, const std::optional<std::string>& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string prefix = base ? temp_name_prefix(*base) : std::string();
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (base ? !is_leftover_of(e->d_name, prefix) : !fs_detail::is_any_leftover(e->d_name)) continue;
        int fd = ::openat(dfd, e->d_name, probe_flags | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st {};
        const bool taken =
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
        if (taken && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// A path's folder and its last component.
std::pair<std::string, std::string> split_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Six random letters or digits, the tail of a temporary file's name.
std::string random_tail() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::random_device device;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
    }
    std::string tail;
    for (unsigned char b : bytes) tail += alphabet[b % (sizeof alphabet - 1)];
    return tail;
}

// An owner-only (0600) temporary file named `prefix` and a random tail in the open
// folder `dir`, locked so that no other writer takes it for a leftover. Gives the
// descriptor or -1 with errno set.
int create_locked_temp(int dir, const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = prefix + random_tail();
        int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat st {};
        // Lost to another writer's clean-up between creation and locking: take another.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The same file, unchanged: what a read of it saw still stands at its name.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The file found at `name` in `dir` as read_text_file would read it.
FoundFile found_in(int fd) {
    std::string text;
    struct stat st {};
    const bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       static_cast<std::uint64_t>(st.st_size) <= max_read_size && read_all_at_start(fd, text) == 0;
    return fs_detail::found_file(whole, std::move(text));
}

// What the write is about to go over, read and handed to `check`.
struct Compared {
    IoOutcome verdict;
    bool absent = false;  // no file at the name: the write must not go over one made since
    std::optional<struct stat> file;  // the file compared, when one was
};

// Reads the file at `name` in `dir` and asks `check`; an ok verdict holds only while
// the file at the name is the one read, unchanged, which is looked at last of all.
Compared compare_with_check(int dir, const std::string& name, const CommitCheck& check) {
    for (int read = 0; read < fs_detail::commit_reads; ++read) {
        OwnedFd fd(::openat(dir, name.c_str(), probe_flags | O_NOFOLLOW));
        if (!fd) {
            if (errno == ENOENT) return {check(FoundFile{}), true, std::nullopt};
            return {check(FoundFile{true, std::nullopt}), false, std::nullopt};  // a link, a file it may not read
        }
        struct stat before {};
        if (::fstat(fd.get(), &before) != 0) return {check(FoundFile{true, std::nullopt}), false, std::nullopt};
        Compared c{check(found_in(fd.get())), false, before};
        if (!c.verdict.ok) return c;
        struct stat now {};
        if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(before, now)) return c;
    }
    // Still changing after every read: no text of it can be had.
    return {check(FoundFile{true, std::nullopt}), false, std::nullopt};
}

// A file system that cannot exchange or keep a name: the plain rename is all there is.
bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

// Puts the temporary file at the name: over none where none was found, and where
// a file was compared, exchanged with what stands there in one step, which must
// then be the file compared (the same file, as long as it was); otherwise another
// program replaced it in between, and the exchange is undone so that its file stays.
// Gives 0, EAGAIN when the name is to be compared again, or the errno.
int commit_rename(int dir, const std::string& tmp, const std::string& name, const Compared& c) {
    const char* from = tmp.c_str();
    const char* to = name.c_str();
    if (c.absent) {
        if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
        if (errno == EEXIST) return EAGAIN;  // made meanwhile
        if (!unsupported(errno)) return errno;
    } else if (c.file) {
        if (::renameat2(dir, from, dir, to, RENAME_EXCHANGE) == 0) {
            struct stat displaced {};
            const struct stat& was = *c.file;
            if (::fstatat(dir, from, &displaced, AT_SYMLINK_NOFOLLOW) == 0 && displaced.st_dev == was.st_dev &&
                displaced.st_ino == was.st_ino && displaced.st_size == was.st_size &&
                displaced.st_mtim.tv_sec == was.st_mtim.tv_sec && displaced.st_mtim.tv_nsec == was.st_mtim.tv_nsec) {
                ::unlinkat(dir, from, 0);
                return 0;
            }
            // Theirs back at its name; ours, back under the temporary name, goes later.
            if (::renameat2(dir, from, dir, to, RENAME_EXCHANGE) != 0) ::renameat(dir, from, dir, to);
            return EAGAIN;
        }
        if (!unsupported(errno)) return errno;
    }
    return ::renameat(dir, from, dir, to) == 0 ? 0 : errno;
}

// What the write goes into: the folder the walk checked and the file's name in it.
struct Target {
    int dir;
    const std::string& name;
    const std::string& path;  // the file as messages and the journal name it
};

enum class InPlace { done, again };

// Overwrites the existing file with `data` where it is: the file stays the same file,
// with its owner, group, mode, attributes and every link to it. The order that keeps
// it whole through a kill or a full disk is the rollback journal's (rollback_journal.h).
// With `check`, the journal is kept first and the file read again after it; `again`
// when the file changed or was replaced meanwhile, so the journal no longer holds
// what it holds.
InPlace write_in_place_once(const Target& at, std::string_view data, const CommitCheck& check, IoOutcome& out) {
    int fd = ::openat(at.dir, at.name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        out = fail(errno);
        return InPlace::done;
    }
    const auto abandon = [&](int err) {
        ::close(fd);
        out = fail(err);
        return InPlace::done;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return abandon(errno);
    // Swapped for something else since it was looked at: written only as a file.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        out = fs_detail::not_a_file(at.path, kind_of(st.st_mode));
        return InPlace::done;
    }
    std::string old;
    if (int err = read_all_at_start(fd, old)) return abandon(err);
    const off_t new_size = static_cast<off_t>(data.size());
    const off_t old_size = static_cast<off_t>(old.size());
    // The new length is reserved without changing the size; a system that cannot
    // reserve gets the new tail written past the old end first, which a failure
    // only cuts off again.
    bool extend_first = false;
    if (new_size > old_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size) != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS) return abandon(errno);
        extend_first = true;
    }
    RollbackJournal journal;
    if (IoOutcome kept = RollbackJournal::keep(fd, at.path, old, data, journal); !kept.ok) {
        ::close(fd);
        out = kept;
        return InPlace::done;
    }
    fs_detail::write_prepared(at.path);
    if (check) {
        struct stat before {}, now {};
        FoundFile found = found_in(fd);
        const bool read_ok = ::fstat(fd, &before) == 0;
        IoOutcome verdict = check(found);
        if (!verdict.ok) {
            journal.discard();
            ::close(fd);
            out = verdict;
            return InPlace::done;
        }
        const bool same = read_ok && found.text == old &&
                          ::fstatat(at.dir, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(before, now);
        if (!same) {
            journal.discard();
            ::close(fd);
            return InPlace::again;
        }
    }
    const auto undo = [&](int err) {
        if (put_whole(fd, old) == 0) journal.discard();  // else the next read or start does it
        return abandon(err);
    };
    std::string_view head = data;
    if (extend_first) {
        if (int err = pwrite_all(fd, data.substr(old.size()), old_size)) return undo(err);
        if (::fsync(fd) != 0) return undo(errno);
        head = data.substr(0, old.size());
    }
    if (int err = pwrite_all(fd, head, 0)) return undo(err);
    if (new_size < old_size && ::ftruncate(fd, new_size) != 0) return undo(errno);
    if (::fsync(fd) != 0) return undo(errno);
    journal.discard();
    if (::close(fd) != 0) {
        out = fail(errno);
        return InPlace::done;
    }
    out = {true, {}};
    return InPlace::done;
}

IoOutcome write_in_place(const Target& at, std::string_view data, const CommitCheck& check) {
    IoOutcome out;
    for (int attempt = 0; attempt < fs_detail::commit_reads; ++attempt)
        if (write_in_place_once(at, data, check, out) == InPlace::done) return out;
    // Changed under every attempt: no text of it can be had.
    return check(FoundFile{true, std::nullopt});
}

// Gives the new file the extended attributes of the one it replaces, its access
// control list among them (system.posix_acl_access). False when one of them cannot
// be copied: the file is then written in place, which keeps them all.
bool copy_attributes(int dir, const std::string& file, int to_fd) {
    // Read from the file itself where it opens for reading, otherwise (a file the
    // writer may write but not read) through its folder's handle.
    const OwnedFd from(::openat(dir, file.c_str(), probe_flags | O_NOFOLLOW));
    const std::string by_name = path_in_folder(dir, file);
    const auto list = [&](char* out, std::size_t size) {
        return from ? ::flistxattr(from.get(), out, size) : ::llistxattr(by_name.c_str(), out, size);
    };
    const auto get = [&](const char* name, void* out, std::size_t size) {
        return from ? ::fgetxattr(from.get(), name, out, size) : ::lgetxattr(by_name.c_str(), name, out, size);
    };
    ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a system without them has none to lose
    if (size == 0) return true;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = list(names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.empty()) continue;
        ssize_t n = get(name.c_str(), nullptr, 0);
        if (n < 0) return false;
        std::string value(static_cast<std::size_t>(n), '\0');
        n = get(name.c_str(), value.data(), value.size());
        if (n < 0) return false;
        value.resize(static_cast<std::size_t>(n));
        if (::fsetxattr(to_fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

// Gives the new file the owner and group of the one it replaces. False where the
// system refuses (another user's file, a group the writer is not in): renaming it
// into place would then hand the file over to the writer.
bool take_owner_of(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
    // Only what differs is asked for: a user may set a group of theirs, never an owner.
    const uid_t uid = now.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    const gid_t gid = now.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
    return ::fchown(fd, uid, gid) == 0;
}

// No file can be made in the folder, which says nothing of the file itself.
bool folder_refuses_new_files(int err) { return err == EACCES || err == EPERM || err == EROFS; }

IoOutcome missing_link_folder(const std::string& link, const std::string& folder) {
    // A relative link's "..": the operator reads the folder as it is found.
    const std::string shown = std::filesystem::path(folder).lexically_normal().string();
    return {false, "a pasta " + sanitize_utf8(shown) + ", para onde aponta o link " +
                       sanitize_utf8(link) + ", não existe (os error " + std::to_string(ENOENT) + ")"};
}

}  // namespace

IoOutcome read_text_file(const std::string& path_in, std::string& content, std::uint64_t limit) {
    content.clear();
    if (holds_nul(path_in)) return fail(EINVAL);
    const LinkTarget link = follow_user_links(path_in);
    if (!link.refusal.empty()) return {false, link.refusal};
    if (link.error) return fail(link.error);
    // An in-place write cut short is undone before anyone reads the file.
    if (IoOutcome rolled = roll_back_interrupted_write(link.path); !rolled.ok) return rolled;
    // In the folder the walk checked, whatever stands on the path by now.
    int fd = ::openat(link.folder.get(), link.name.c_str(), probe_flags | O_NOFOLLOW);
    if (fd < 0) return fail(errno);
    const auto abandon = [&](int err) {
        ::close(fd);
        content.clear();
        return fail(err);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return abandon(errno);
    // Folders, pipes, devices, sockets: nothing with an end that can be read whole.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return not_a_file(path_in, link, st.st_mode);
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) return abandon(EFBIG);
    if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
        // A file that keeps growing while it is read, or that gives more than it said.
        if (content.size() > limit) return abandon(EFBIG);
    }
    ::close(fd);
    return utf8_content(content);
}

IoOutcome write_file(const std::string& path_in, std::string_view data, const CommitCheck& check) {
    if (path_in.empty()) return fail(ENOENT);
    if (holds_nul(path_in)) return fail(EINVAL);
    // Through the user's own links to the file they name, even one not made yet.
    const LinkTarget link = follow_user_links(path_in);
    if (!link.refusal.empty()) return {false, link.refusal};
    // A link of the user's to a file in a folder that is not there (a share not
    // mounted): the link stays, and the operator learns which folder is missing.
    if (link.error == ENOENT && link.through_link) return missing_link_folder(path_in, split_path(link.path).first);
    if (link.error) return fail(link.error);
    const std::string& path = link.path;
    if (IoOutcome rolled = roll_back_interrupted_write(path); !rolled.ok) return rolled;
    const int dir = link.folder.get();
    const std::string& name = link.name;
    const Target at{dir, name, path};

    struct stat st {};
    bool exists = false;
    mode_t mode = 0666 & ~process_umask();
    if (::fstatat(dir, name.c_str(), &st, 0) == 0) {
        // A folder is not written over; a pipe or a device is no document: writing
        // would wait for a reader or feed it instead of keeping a file.
        if (!S_ISREG(st.st_mode)) return not_a_file(path_in, link, st.st_mode);
        exists = true;
        mode = st.st_mode & 07777;
        // Refuse early, as a plain open would, instead of silently replacing a
        // file the user may not write.
        if (::faccessat(dir, name.c_str(), W_OK, 0) != 0) return fail(errno);
    }
    // A rename would part this name from the file's other links.
    if (exists && st.st_nlink > 1) return write_in_place(at, data, check);

    remove_leftovers(path_in_folder(dir, "."), name);

    std::string tmp;
    int fd = create_locked_temp(dir, temp_name_prefix(name), tmp);
    if (fd < 0) {
        int err = errno;
        if (exists && folder_refuses_new_files(err)) return write_in_place(at, data, check);
        return fail(err);
    }
    // The lock lives on the open file, so this copy keeps it up to the rename while
    // `fd` is closed (and its close checked) before it.
    int lock_fd = ::dup(fd);
    const auto release = [&] {
        if (lock_fd >= 0) ::close(lock_fd);
    };
    const auto remove_temp = [&] {
        ::unlinkat(dir, tmp.c_str(), 0);
        release();
    };
    const auto discard = [&] {
        ::close(fd);
        remove_temp();
    };
    const auto abandon = [&](int err) {
        discard();
        return fail(err);
    };
    if (exists && !take_owner_of(fd, st)) {
        discard();
        return write_in_place(at, data, check);
    }
    if (int err = write_all(fd, data)) return abandon(err);
    // The target's mode only once the content is whole (and after the owner, whose
    // change clears the set-id bits); a failure here is no reason to lose the content.
    (void)::fchmod(fd, mode);
    // The access list and the other attributes after the mode, which would otherwise
    // rewrite the list's mask.
    if (exists && !copy_attributes(dir, name, fd)) {
        discard();
        return write_in_place(at, data, check);
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        remove_temp();
        return fail(err);
    }
    fs_detail::write_prepared(path);
    // Compared last, then renamed at once: what was checked is what is replaced.
    for (int attempt = 0;; ++attempt) {
        Compared c = check ? compare_with_check(dir, name, check) : Compared{{true, {}}, false, std::nullopt};
        if (!c.verdict.ok) {
            remove_temp();
            return c.verdict;
        }
        const int err = commit_rename(dir, tmp, name, c);
        if (err == 0) break;
        // Another program's file came at the name meanwhile: compared again.
        if (err == EAGAIN && attempt + 1 < fs_detail::commit_reads) continue;
        remove_temp();
        return err == EAGAIN ? check(FoundFile{true, std::nullopt}) : fail(err);
    }
    release();
    // Make the rename itself durable.
    int dfd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {true, {}};
}

IoOutcome write_new_private_file(const std::string& path, std::string_view data) {
    if (path.empty()) return fail(ENOENT);
    if (holds_nul(path)) return fail(EINVAL);
    // The name itself is never followed (below); the folders on the way are held to
    // the rule for links, and the file is made in the folder that was checked.
    const auto [folder_path, name] = split_path(path);
    const LinkTarget folder = open_user_folder(folder_path);
    if (!folder.refusal.empty()) return {false, folder.refusal};
    if (folder.error) return fail(folder.error);
    const int dir = folder.folder.get();
    // O_EXCL with O_NOFOLLOW: a name that exists, a planted link among them, is refused.
    int fd = ::openat(dir, name.empty() ? "." : name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return fail(errno);
    const auto abandon = [&](int err) {
        ::close(fd);
        ::unlinkat(dir, name.c_str(), 0);
        return fail(err);
    };
    // A folder's default access list could have opened it to others.
    if (::fchmod(fd, 0600) != 0) return abandon(errno);
    (void)::fremovexattr(fd, "system.posix_acl_access");
    if (int err = write_all(fd, data)) return abandon(err);
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlinkat(dir, name.c_str(), 0);
        return fail(err);
    }
    return {true, {}};
}

void remove_write_leftovers(const std::string& path, bool any_file) {
    if (path.empty() || holds_nul(path)) return;
    if (any_file) {
        remove_leftovers(path, std::nullopt);
        return;
    }
    const LinkTarget link = follow_user_links(path);
    if (!link.refusal.empty() || link.error || link.name == ".") return;
    remove_leftovers(path_in_folder(link.folder.get(), "."), link.name);
}

IoOutcome create_folders(const std::string& path) {
    if (holds_nul(path)) return fail(EINVAL);
    // Each folder is made in the one checked before it: none is reached through a
    // link that another user planted, nor made where one was swapped in meanwhile.
    const LinkTarget made = open_user_folder(path, true);
    if (!made.refusal.empty()) return {false, made.refusal};
    if (made.error) return fail(made.error);
    return {true, {}};
}

}  // namespace qoa::core

#endif
