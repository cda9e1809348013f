#include "core/fs_io.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef _WIN32
#include <windows.h>


#include "core/rollback_journal.h"
#include "core/win/handle_io.h"
#include "core/win/wide.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/fd_io.h"
#include "core/rollback_journal.h"
#include "core/user_links.h"
#endif

#include "core/paths.h"

namespace qoa::core {

namespace {

std::string system_message(int err) {
#ifdef _WIN32
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<LPWSTR>(&buf),
                             0, nullptr);
    std::string msg = n ? to_utf8(std::wstring_view(buf, n)) : "Unknown error";
    LocalFree(buf);
    return msg;
#else
    return std::system_category().message(err);
#endif
}

}  // namespace

std::string os_error_text(int err) {
    std::string msg = system_message(err);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ' ||
                            msg.back() == '\t'))
        msg.pop_back();
    return sanitize_utf8(msg) + " (os error " + std::to_string(err) + ")";
}

namespace {

// A file read whole is handed on only as valid UTF-8; otherwise nothing of it is.
IoOutcome utf8_content(std::string& content) {
    if (is_valid_utf8(content)) return {true, {}};
    content.clear();
    return {false, "stream did not contain valid UTF-8"};
}

bool random_tail(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// A temporary file that a write of the target whose temp_name_prefix is `prefix`
// made: nothing else has a name of this form. Names that merely resemble the
// target's (".<base>.backup" and the like) are the user's.
bool is_leftover_of(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix &&
           random_tail(name.substr(prefix.size()));
}

}  // namespace

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::string temp_name_prefix(std::string_view base) {
    // FNV-1a: tells the targets in one folder apart without making the name longer.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : base) {
        h ^= c;
        h *= 16777619u;
    }
    static const char hex[] = "0123456789abcdef";
    std::string out = ".qoa-";
    for (int shift = 28; shift >= 0; shift -= 4) out += hex[(h >> shift) & 0xF];
    out += '-';
    return out;
}

#ifdef _WIN32

namespace {

IoOutcome fail(DWORD err) { return {false, os_error_text(static_cast<int>(err))}; }

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Length of the part of a path that is no folder to make: "C:", "C:\", "\\server\share\", "\".
std::size_t root_length(std::wstring_view p) {
    std::size_t n = 0;
    if (p.size() >= 2 && p[1] == L':') {
        n = 2;
    } else if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
        n = 2;
        while (n < p.size() && !is_separator(p[n])) ++n;  // server
        if (n < p.size()) ++n;
        while (n < p.size() && !is_separator(p[n])) ++n;  // share
    }
    if (n < p.size() && is_separator(p[n])) ++n;
    return n;
}

bool is_folder(const std::wstring& p) {
    DWORD attrs = GetFileAttributesW(p.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes a folder and its missing parents with the system's own error codes (the
// standard library would report C runtime errno values, which FormatMessageW does
// not know). A drive or a network share is never made, only looked at.
DWORD make_folders(std::wstring p) {
    const std::size_t root = root_length(p);
    while (p.size() > root && is_separator(p.back())) p.pop_back();
    if (p.empty()) return ERROR_PATH_NOT_FOUND;
    if (is_folder(p)) return ERROR_SUCCESS;
    if (p.size() <= root) {
        DWORD err = GetLastError();
        return err == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : err;
    }
    if (CreateDirectoryW(p.c_str(), nullptr)) return ERROR_SUCCESS;
    DWORD err = GetLastError();
    if (err == ERROR_PATH_NOT_FOUND) {
        std::size_t cut = p.find_last_of(L"\\/");
        std::wstring parent = p.substr(0, cut == std::wstring::npos || cut < root ? root : cut);
        if (!parent.empty() && parent != p) {
            if (DWORD perr = make_folders(parent); perr != ERROR_SUCCESS) return perr;
            if (CreateDirectoryW(p.c_str(), nullptr)) return ERROR_SUCCESS;
            err = GetLastError();
        }
    }
    // Made meanwhile by someone else: as good as made here.
    if (err == ERROR_ALREADY_EXISTS && is_folder(p)) return ERROR_SUCCESS;
    return err;
}

// What stands at a path about to be written.
struct Existing {
    bool disk = true;  // false for a device or a pipe
    DWORD links = 1;
};

// Opened without asking for any access, so neither the file's sharing nor its
// permissions stand in the way. None when nothing can be opened there: absent, or
// the write itself will say why not.
std::optional<Existing> look_at(const std::wstring& p) {
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    Existing e;
    e.disk = GetFileType(h) == FILE_TYPE_DISK;
    // The standard information asks for no access right, unlike GetFileInformationByHandle.
    FILE_STANDARD_INFO info{};
    if (e.disk && GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info))
        e.links = info.NumberOfLinks;
    CloseHandle(h);
    return e;
}

// Puts `old` back as the whole content: ERROR_SUCCESS or the failure's code.
DWORD put_back(HANDLE h, std::string_view old) {
    if (DWORD err = write_all_at(h, old, 0); err != ERROR_SUCCESS) return err;
    if (!SetEndOfFile(h)) return GetLastError();
    return FlushFileBuffers(h) ? ERROR_SUCCESS : GetLastError();
}

// Overwrites the existing file with `data` where it is: the file stays the same file,
// with its security and every link to it. The order that keeps it whole through a
// kill or a full disk is the rollback journal's (rollback_journal.h).
IoOutcome write_in_place(const std::wstring& target, const std::string& path, std::string_view data) {
    HANDLE h = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
    const auto abandon = [&](DWORD err) {
        CloseHandle(h);
        return fail(err);
    };
    // Swapped for something else since it was looked at: written only as a file.
    if (GetFileType(h) != FILE_TYPE_DISK) return abandon(ERROR_INVALID_PARAMETER);
    std::string old;
    if (DWORD err = read_all_at_start(h, old); err != ERROR_SUCCESS) return abandon(err);
    if (old.size() < data.size()) {
        FILE_ALLOCATION_INFO reserve{};
        reserve.AllocationSize.QuadPart = static_cast<LONGLONG>(data.size());
        if (!SetFileInformationByHandle(h, FileAllocationInfo, &reserve, sizeof reserve)) {
            const DWORD err = GetLastError();
            // A system that cannot reserve still writes; one without room says so now.
            if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) return abandon(err);
        }
    }
    RollbackJournal journal;
    if (IoOutcome kept = RollbackJournal::keep(h, path, old, journal); !kept.ok) {
        CloseHandle(h);
        return kept;
    }
    const auto undo = [&](DWORD err) {
        if (put_back(h, old) == ERROR_SUCCESS) journal.discard();  // else the next read does it
        return abandon(err);
    };
    if (DWORD err = write_all_at(h, data, 0); err != ERROR_SUCCESS) return undo(err);
    if (!SetEndOfFile(h)) return undo(GetLastError());  // a shorter text ends here
    if (!FlushFileBuffers(h)) return undo(GetLastError());
    journal.discard();
    CloseHandle(h);
    return {true, {}};
}

// Removes what interrupted writes of `base` left in `dir` (empty, or ending in a
// separator or a drive's colon). A temporary file still being written is open
// without sharing, so deleting it fails and it stays.
void remove_leftovers(const std::wstring& dir, const std::wstring& base) {
    const std::string prefix = temp_name_prefix(to_utf8(base));
    for_each_plain_file(dir, [&](const std::wstring& name) {
        if (is_leftover_of(to_utf8(name), prefix)) DeleteFileW((dir + name).c_str());
    });
}

}  // namespace

IoOutcome read_text_file(const std::string& path, std::string& content, std::uint64_t limit) {
    content.clear();
    if (holds_nul(path)) return fail(ERROR_INVALID_NAME);
    // An in-place write cut short is undone before anyone reads the file.
    if (IoOutcome rolled = roll_back_interrupted_write(path); !rolled.ok) return rolled;
    HANDLE h = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
    const auto abandon = [&](DWORD err) {
        CloseHandle(h);
        content.clear();
        return fail(err);
    };
    // Pipes and character devices would wait for a writer or never end.
    if (GetFileType(h) != FILE_TYPE_DISK) return abandon(ERROR_INVALID_PARAMETER);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return abandon(GetLastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > limit) return abandon(ERROR_FILE_TOO_LARGE);
    if (size.QuadPart > 0) content.reserve(static_cast<std::size_t>(size.QuadPart));
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) return abandon(GetLastError());
        if (n == 0) break;
        content.append(buf, n);
        // A file that keeps growing while it is read, or that gives more than it said.
        if (content.size() > limit) return abandon(ERROR_FILE_TOO_LARGE);
    }
    CloseHandle(h);
    return utf8_content(content);
}

IoOutcome write_file(const std::string& path, std::string_view data) {
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    if (holds_nul(path)) return fail(ERROR_INVALID_NAME);
    const std::wstring target = to_wide(path);
    if (IoOutcome rolled = roll_back_interrupted_write(path); !rolled.ok) return rolled;
    DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return fail(ERROR_ACCESS_DENIED);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        return fail(ERROR_ACCESS_DENIED);
    // A device or a pipe (CON or NUL in any folder, COM1, \\.\pipe\...) is no document:
    // writing would feed it instead of keeping a file.
    const std::optional<Existing> existing = look_at(target);
    if (existing && !existing->disk) return fail(ERROR_INVALID_PARAMETER);
    // A rename would part this name from the file's other links.
    if (existing && existing->links > 1) return write_in_place(target, path, data);

    std::size_t sep = target.find_last_of(L"\\/");
    if (sep == std::wstring::npos && target.size() >= 2 && target[1] == L':') sep = 1;
    const std::wstring dir = sep == std::wstring::npos ? std::wstring() : target.substr(0, sep + 1);
    const std::wstring base = sep == std::wstring::npos ? target : target.substr(sep + 1);
    remove_leftovers(dir, base);

    const std::wstring prefix = dir + to_wide(temp_name_prefix(to_utf8(base)));
    std::wstring tmp;
    DWORD open_err = ERROR_SUCCESS;
    HANDLE h = create_unique_file(prefix, GENERIC_WRITE, 0, nullptr, tmp, open_err);
    if (h == INVALID_HANDLE_VALUE) {
        // No file may be made in the folder, which says nothing of the file itself.
        if (existing && open_err == ERROR_ACCESS_DENIED) return write_in_place(target, path, data);
        return fail(open_err);
    }
    const auto abandon = [&](DWORD err) {
        CloseHandle(h);
        DeleteFileW(tmp.c_str());
        return fail(err);
    };
    if (DWORD err = write_all(h, data); err != ERROR_SUCCESS) return abandon(err);
    if (!FlushFileBuffers(h)) return abandon(GetLastError());
    CloseHandle(h);
    if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD err = GetLastError();
        DeleteFileW(tmp.c_str());
        return fail(err);
    }
    return {true, {}};
}

IoOutcome write_new_private_file(const std::string& path, std::string_view data) {
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    if (holds_nul(path)) return fail(ERROR_INVALID_NAME);
    // Nothing the folder hands down reaches the copy.
    OwnerOnly owner_only;
    if (DWORD err = owner_only.make(); err != ERROR_SUCCESS) return fail(err);
    const std::wstring target = to_wide(path);
    // CREATE_NEW: an existing name, a link among them, is refused and left alone.
    HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, 0, owner_only.attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
    const auto abandon = [&](DWORD err) {
        CloseHandle(h);
        DeleteFileW(target.c_str());
        return fail(err);
    };
    if (DWORD err = write_all(h, data); err != ERROR_SUCCESS) return abandon(err);
    if (!FlushFileBuffers(h)) return abandon(GetLastError());
    CloseHandle(h);
    return {true, {}};
}

#else

namespace {

IoOutcome fail(int err) { return {false, os_error_text(err)}; }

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

// Removes what interrupted writes of `base` left in `dir`. A write in progress
// holds a lock on its temporary file, so only abandoned ones are taken.
void remove_leftovers(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string prefix = temp_name_prefix(base);
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (!is_leftover_of(e->d_name, prefix)) continue;
        int fd = ::openat(dfd, e->d_name, probe_flags | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// mkstemp in `tmpl`, locked so that no other writer takes it for a leftover. Gives
// the descriptor or -1 with errno set.
int create_locked_temp(const std::string& tmpl, std::string& tmp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        tmp = tmpl;
        int fd = ::mkstemp(tmp.data());  // owner-only (0600) until it is complete
        if (fd < 0) return -1;
        struct stat st {};
        // Lost to another writer's clean-up between creation and locking: take another.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Puts `old` back as the whole content: 0, or the errno of the failure.
int put_back(int fd, std::string_view old) {
    if (int err = pwrite_all(fd, old, 0)) return err;
    if (::ftruncate(fd, static_cast<off_t>(old.size())) != 0) return errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Overwrites the existing file with `data` where it is: the file stays the same file,
// with its owner, group, mode, attributes and every link to it. The order that keeps
// it whole through a kill or a full disk is the rollback journal's (rollback_journal.h).
IoOutcome write_in_place(const std::string& path, std::string_view data) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return fail(errno);
    const auto abandon = [&](int err) {
        ::close(fd);
        return fail(err);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return abandon(errno);
    // Swapped for something else since it was looked at: written only as a file.
    if (!S_ISREG(st.st_mode)) return abandon(EINVAL);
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
    if (IoOutcome kept = RollbackJournal::keep(fd, path, old, journal); !kept.ok) {
        ::close(fd);
        return kept;
    }
    const auto undo = [&](int err) {
        if (put_back(fd, old) == 0) journal.discard();  // else the next read or start does it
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
    if (::close(fd) != 0) return fail(errno);
    return {true, {}};
}

// Gives the new file the extended attributes of the one it replaces, its access
// control list among them (system.posix_acl_access). False when one of them cannot
// be copied: the file is then written in place, which keeps them all.
bool copy_attributes(const std::string& from, int to_fd) {
    ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a system without them has none to lose
    if (size == 0) return true;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::llistxattr(from.c_str(), names.data(), names.size());
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.empty()) continue;
        ssize_t n = ::lgetxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (n < 0) return false;
        std::string value(static_cast<std::size_t>(n), '\0');
        n = ::lgetxattr(from.c_str(), name.c_str(), value.data(), value.size());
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
    const std::string& path = link.path;
    // An in-place write cut short is undone before anyone reads the file.
    if (IoOutcome rolled = roll_back_interrupted_write(path); !rolled.ok) return rolled;
    int fd = ::open(path.c_str(), probe_flags | O_NOFOLLOW);
    if (fd < 0) return fail(errno);
    const auto abandon = [&](int err) {
        ::close(fd);
        content.clear();
        return fail(err);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return abandon(errno);
    if (S_ISDIR(st.st_mode)) return abandon(EISDIR);
    // Pipes, devices, sockets: nothing with an end that can be read whole.
    if (!S_ISREG(st.st_mode)) return abandon(EINVAL);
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

IoOutcome write_file(const std::string& path_in, std::string_view data) {
    if (path_in.empty()) return fail(ENOENT);
    if (holds_nul(path_in)) return fail(EINVAL);
    // Through the user's own links to the file they name, even one not made yet.
    const LinkTarget link = follow_user_links(path_in);
    if (!link.refusal.empty()) return {false, link.refusal};
    if (link.error) return fail(link.error);
    const std::string path = link.path;
    if (IoOutcome rolled = roll_back_interrupted_write(path); !rolled.ok) return rolled;

    struct stat st {};
    bool exists = false;
    mode_t mode = 0666 & ~process_umask();
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        // A pipe or a device is no document: writing would wait for a reader or
        // feed it instead of keeping a file.
        if (!S_ISREG(st.st_mode)) return fail(EINVAL);
        exists = true;
        mode = st.st_mode & 07777;
        // Refuse early, as a plain open would, instead of silently replacing a
        // file the user may not write.
        if (::access(path.c_str(), W_OK) != 0) return fail(errno);
    }
    if (path.back() == '/') return fail(exists ? EISDIR : ENOENT);
    // A rename would part this name from the file's other links.
    if (exists && st.st_nlink > 1) return write_in_place(path, data);

    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    remove_leftovers(dir, base);

    std::string tmp;
    int fd = create_locked_temp((dir == "/" ? "/" : dir + "/") + temp_name_prefix(base) + "XXXXXX", tmp);
    if (fd < 0) {
        int err = errno;
        if (exists && folder_refuses_new_files(err)) return write_in_place(path, data);
        // A link of the user's to a file in a folder that is not there (a share not
        // mounted): the link stays, and the operator learns which folder is missing.
        if (err == ENOENT && link.through_link && !exists) return missing_link_folder(path_in, dir);
        return fail(err);
    }
    // The lock lives on the open file, so this copy keeps it up to the rename while
    // `fd` is closed (and its close checked) before it.
    int lock_fd = ::dup(fd);
    const auto release = [&] {
        if (lock_fd >= 0) ::close(lock_fd);
    };
    const auto discard = [&] {
        ::close(fd);
        ::unlink(tmp.c_str());
        release();
    };
    const auto abandon = [&](int err) {
        discard();
        return fail(err);
    };
    if (exists && !take_owner_of(fd, st)) {
        discard();
        return write_in_place(path, data);
    }
    if (int err = write_all(fd, data)) return abandon(err);
    // The target's mode only once the content is whole (and after the owner, whose
    // change clears the set-id bits); a failure here is no reason to lose the content.
    (void)::fchmod(fd, mode);
    // The access list and the other attributes after the mode, which would otherwise
    // rewrite the list's mask.
    if (exists && !copy_attributes(path, fd)) {
        discard();
        return write_in_place(path, data);
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        release();
        return fail(err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        release();
        return fail(err);
    }
    release();
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {true, {}};
}

IoOutcome write_new_private_file(const std::string& path, std::string_view data) {
    if (path.empty()) return fail(ENOENT);
    if (holds_nul(path)) return fail(EINVAL);
    // O_EXCL with O_NOFOLLOW: a name that exists, a planted link among them, is refused.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return fail(errno);
    const auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(path.c_str());
        return fail(err);
    };
    // A folder's default access list could have opened it to others.
    if (::fchmod(fd, 0600) != 0) return abandon(errno);
    (void)::fremovexattr(fd, "system.posix_acl_access");
    if (int err = write_all(fd, data)) return abandon(err);
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(path.c_str());
        return fail(err);
    }
    return {true, {}};
}

#endif

IoOutcome create_folders(const std::string& path) {
#ifdef _WIN32
    if (holds_nul(path)) return fail(ERROR_INVALID_NAME);
    if (DWORD err = make_folders(to_wide(path)); err != ERROR_SUCCESS) return fail(err);
    return {true, {}};
#else
    if (holds_nul(path)) return fail(EINVAL);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
    if (ec) return fail(ec.value());
    return {true, {}};
#endif
}

}  // namespace qoa::core
