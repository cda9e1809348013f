// The file writer on Windows (fs_io.h).
#include "core/fs_io.h"

#ifdef _WIN32

#include <windows.h>
#include <aclapi.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "core/fs_io_shared.h"
#include "core/paths.h"
#include "core/rollback_journal.h"
#include "core/win/handle_io.h"
#include "core/win/wide.h"

namespace qoa::core {

using fs_detail::is_leftover_of;
using fs_detail::utf8_content;

std::string fs_detail::system_message(int err) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<LPWSTR>(&buf),
                             0, nullptr);
    std::string msg = n ? to_utf8(std::wstring_view(buf, n)) : "Unknown error";
    LocalFree(buf);
    return msg;
}

namespace {

IoOutcome fail(DWORD err) { return {false, os_error_text(static_cast<int>(err))}; }

// What an open handle that is no file on a disk stands for, as the operator calls it.
const char* kind_of(DWORD file_type) { return file_type == FILE_TYPE_PIPE ? "um pipe" : "um dispositivo"; }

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
    DWORD type = FILE_TYPE_DISK;  // FILE_TYPE_PIPE, FILE_TYPE_CHAR: a pipe or a device
    DWORD links = 1;
    bool disk() const { return type == FILE_TYPE_DISK; }
};

// Opened without asking for any access, so neither the file's sharing nor its
// permissions stand in the way. None when nothing can be opened there: absent, or
// the write itself will say why not.
std::optional<Existing> look_at(const std::wstring& p) {
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    Existing e;
    e.type = GetFileType(h);
    // The standard information asks for no access right, unlike GetFileInformationByHandle.
    FILE_STANDARD_INFO info{};
    if (e.disk() && GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info))
        e.links = info.NumberOfLinks;
    CloseHandle(h);
    return e;
}

// A file's identity and the marks a write leaves on it: the same file, unchanged.
struct Identity {
    DWORD volume = 0;
    DWORD index_high = 0, index_low = 0;
    LONGLONG size = 0;
    LONGLONG change_time = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(h, &info) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    Identity id;
    id.volume = info.dwVolumeSerialNumber;
    id.index_high = info.nFileIndexHigh;
    id.index_low = info.nFileIndexLow;
    id.size = (static_cast<LONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.change_time = basic.ChangeTime.QuadPart;
    return id;
}

// The identity of what stands at `target` now, opened for its attributes alone.
std::optional<Identity> identity_at(const std::wstring& target) {
    HANDLE h = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<Identity> id = identity_of(h);
    CloseHandle(h);
    return id;
}

// The open file as read_text_file would read it.
FoundFile found_in(HANDLE h) {
    std::string text;
    const bool whole = GetFileType(h) == FILE_TYPE_DISK && read_all_at_start(h, text) == ERROR_SUCCESS;
    return fs_detail::found_file(whole, std::move(text));
}

// What the write is about to go over, read and handed to `check`.
struct Compared {
    IoOutcome verdict;
    bool absent = false;  // no file at the name: the write must not go over one made since
};

// Reads the file at `target` and asks `check`; an ok verdict holds only while the
// file at the name is the one read, unchanged, which is looked at last of all.
Compared compare_with_check(const std::wstring& target, const CommitCheck& check) {
    for (int read = 0; read < fs_detail::commit_reads; ++read) {
        HANDLE h = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {check(FoundFile{}), true};
            return {check(FoundFile{true, std::nullopt}), false};
        }
        const std::optional<Identity> before = identity_of(h);
        Compared c{check(found_in(h)), false};
        CloseHandle(h);
        if (!c.verdict.ok) return c;
        if (before && identity_at(target) == before) return c;
    }
    // Still changing after every read: no text of it can be had.
    return {check(FoundFile{true, std::nullopt}), false};
}

enum class InPlace { done, again };

// Overwrites the existing file with `data` where it is: the file stays the same file,
// with its security and every link to it. The order that keeps it whole through a
// kill or a full disk is the rollback journal's (rollback_journal.h). With `check`,
// the journal is kept first and the file read again after it; `again` when the file
// changed or was replaced meanwhile, so the journal no longer holds what it holds.
InPlace write_in_place_once(const std::wstring& target, const std::string& path, std::string_view data,
                            const CommitCheck& check, IoOutcome& out) {
    HANDLE h = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        out = fail(GetLastError());
        return InPlace::done;
    }
    const auto abandon = [&](DWORD err) {
        CloseHandle(h);
        out = fail(err);
        return InPlace::done;
    };
    // Swapped for something else since it was looked at: written only as a file.
    if (const DWORD type = GetFileType(h); type != FILE_TYPE_DISK) {
        CloseHandle(h);
        out = fs_detail::not_a_file(path, kind_of(type));
        return InPlace::done;
    }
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
    if (IoOutcome kept = RollbackJournal::keep(h, path, old, data, journal); !kept.ok) {
        CloseHandle(h);
        out = kept;
        return InPlace::done;
    }
    fs_detail::write_prepared(path);
    if (check) {
        const FoundFile found = found_in(h);
        const std::optional<Identity> before = identity_of(h);
        IoOutcome verdict = check(found);
        if (!verdict.ok) {
            journal.discard();
            CloseHandle(h);
            out = verdict;
            return InPlace::done;
        }
        if (found.text != old || !before || identity_at(target) != before) {
            journal.discard();
            CloseHandle(h);
            return InPlace::again;
        }
    }
    const auto undo = [&](DWORD err) {
        if (put_whole(h, old) == ERROR_SUCCESS) journal.discard();  // else the next read does it
        return abandon(err);
    };
    if (DWORD err = write_all_at(h, data, 0); err != ERROR_SUCCESS) return undo(err);
    if (!SetEndOfFile(h)) return undo(GetLastError());  // a shorter text ends here
    if (!FlushFileBuffers(h)) return undo(GetLastError());
    journal.discard();
    CloseHandle(h);
    out = {true, {}};
    return InPlace::done;
}

IoOutcome write_in_place(const std::wstring& target, const std::string& path, std::string_view data,
                         const CommitCheck& check) {
    IoOutcome out;
    for (int attempt = 0; attempt < fs_detail::commit_reads; ++attempt)
        if (write_in_place_once(target, path, data, check, out) == InPlace::done) return out;
    // Changed under every attempt: no text of it can be had.
    return check(FoundFile{true, std::nullopt});
}

// One SID of the process token (TokenUser: the user; TokenOwner: the owner it gives
// what it makes, which may be the administrators' group); false when not known.
bool token_sid(TOKEN_INFORMATION_CLASS which, std::string& buffer, PSID& sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, which, nullptr, 0, &size);
    buffer.assign(size, '\0');
    const bool got = size && GetTokenInformation(token, which, buffer.data(), size, &size);
    CloseHandle(token);
    if (!got) return false;
    sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                             : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    return true;
}

// Whether the open file (opened with READ_CONTROL) is owned by the user this program
// runs as.
bool owned_by_current_user(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    bool ours = false;
    for (TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
        std::string buffer;
        PSID sid = nullptr;
        if (owner && token_sid(which, buffer, sid) && EqualSid(owner, sid)) ours = true;
    }
    LocalFree(sd);
    return ours;
}

// Removes the leftover at `p` if it is one by the rule below; leaves it otherwise.
void remove_if_abandoned(const std::wstring& p) {
    // Opened sharing nothing and not through a link: a temporary file still being
    // written (open without sharing), or open to anyone, stays.
    HANDLE h = CreateFileW(p.c_str(), READ_CONTROL | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool taken = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                       !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                       info.nNumberOfLinks == 1 && owned_by_current_user(h);
    if (taken) {
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    CloseHandle(h);
}

// Removes what interrupted writes left in `dir` (empty, or ending in a separator or
// a drive's colon): those of `base`, or with no base (at start) those of any target.
// One rule everywhere: a plain file with exactly a leftover's name, the user's own,
// with no other link, that no one has open.
void remove_leftovers(const std::wstring& dir, const std::optional<std::wstring>& base) {
    const std::string prefix = base ? temp_name_prefix(to_utf8(*base)) : std::string();
    for_each_plain_file(dir, [&](const std::wstring& name) {
        const std::string n = to_utf8(name);
        if (base ? is_leftover_of(n, prefix) : fs_detail::is_any_leftover(n)) remove_if_abandoned(dir + name);
    });
}

// A path's folder (empty, or ending in a separator or a drive's colon) and its last component.
std::pair<std::wstring, std::wstring> split_path(const std::wstring& target) {
    std::size_t sep = target.find_last_of(L"\\/");
    if (sep == std::wstring::npos && target.size() >= 2 && target[1] == L':') sep = 1;
    if (sep == std::wstring::npos) return {std::wstring(), target};
    return {target.substr(0, sep + 1), target.substr(sep + 1)};
}

}  // namespace

IoOutcome read_text_file(const std::string& path, std::string& content, std::uint64_t limit) {
    content.clear();
    if (holds_nul(path)) return fail(ERROR_INVALID_NAME);
    // An in-place write cut short is undone before anyone reads the file.
    if (IoOutcome rolled = roll_back_interrupted_write(path); !rolled.ok) return rolled;
    const std::wstring wide = to_wide(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // A folder does not open this way, and the system calls it access denied.
        if (err == ERROR_ACCESS_DENIED && is_folder(wide)) return fs_detail::not_a_file(path, "uma pasta");
        return fail(err);
    }
    const auto abandon = [&](DWORD err) {
        CloseHandle(h);
        content.clear();
        return fail(err);
    };
    // Pipes and character devices would wait for a writer or never end.
    if (const DWORD type = GetFileType(h); type != FILE_TYPE_DISK) {
        CloseHandle(h);
        return fs_detail::not_a_file(path, kind_of(type));
    }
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

IoOutcome write_file(const std::string& path, std::string_view data, const CommitCheck& check) {
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    if (holds_nul(path)) return fail(ERROR_INVALID_NAME);
    const std::wstring target = to_wide(path);
    if (IoOutcome rolled = roll_back_interrupted_write(path); !rolled.ok) return rolled;
    DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return fs_detail::not_a_file(path, "uma pasta");
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        return fail(ERROR_ACCESS_DENIED);
    // A device or a pipe (CON or NUL in any folder, COM1, \\.\pipe\...) is no document:
    // writing would feed it instead of keeping a file.
    const std::optional<Existing> existing = look_at(target);
    if (existing && !existing->disk()) return fs_detail::not_a_file(path, kind_of(existing->type));
    // A rename would part this name from the file's other links.
    if (existing && existing->links > 1) return write_in_place(target, path, data, check);

    const auto [dir, base] = split_path(target);
    remove_leftovers(dir, base);

    const std::wstring prefix = dir + to_wide(temp_name_prefix(to_utf8(base)));
    std::wstring tmp;
    DWORD open_err = ERROR_SUCCESS;
    HANDLE h = create_unique_file(prefix, GENERIC_WRITE, 0, nullptr, tmp, open_err);
    if (h == INVALID_HANDLE_VALUE) {
        // No file may be made in the folder, which says nothing of the file itself.
        if (existing && open_err == ERROR_ACCESS_DENIED) return write_in_place(target, path, data, check);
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
    fs_detail::write_prepared(path);
    // Compared last, then moved at once: what was checked is what is replaced.
    for (int attempt = 0;; ++attempt) {
        Compared c = check ? compare_with_check(target, check) : Compared{{true, {}}, false};
        if (!c.verdict.ok) {
            DeleteFileW(tmp.c_str());
            return c.verdict;
        }
        // Over no file where none was found.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (c.absent ? 0 : MOVEFILE_REPLACE_EXISTING);
        if (MoveFileExW(tmp.c_str(), target.c_str(), flags)) break;
        const DWORD err = GetLastError();
        // A file made at the name since it was found missing: compared again.
        if (c.absent && (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) &&
            attempt + 1 < fs_detail::commit_reads)
            continue;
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

void remove_write_leftovers(const std::string& path, bool any_file) {
    if (path.empty() || holds_nul(path)) return;
    std::wstring target = to_wide(path);
    if (any_file) {
        if (!target.empty() && target.back() != L'\\' && target.back() != L'/' && target.back() != L':')
            target += L'\\';
        remove_leftovers(target, std::nullopt);
        return;
    }
    const auto [dir, base] = split_path(target);
    if (!base.empty()) remove_leftovers(dir, base);
}

IoOutcome create_folders(const std::string& path) {
    if (holds_nul(path)) return fail(ERROR_INVALID_NAME);
    if (DWORD err = make_folders(to_wide(path)); err != ERROR_SUCCESS) return fail(err);
    return {true, {}};
}

}  // namespace qoa::core

#endif
