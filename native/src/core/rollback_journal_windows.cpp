// The rollback journal of in-place writes on Windows (rollback_journal.h).
#include "core/rollback_journal.h"

#ifdef _WIN32

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>

#include "core/journal_record.h"
#include "core/win/handle_io.h"
#include "core/win/wide.h"

namespace qoa::core {

namespace {

using journal::Entry;
using journal::Fate;
using journal::Identity;
using journal::PutBack;
using journal::Rollback;

IoOutcome fail(DWORD err) { return {false, os_error_text(static_cast<int>(err))}; }

std::optional<Identity> identity_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
    Identity id;
    id.dev = info.dwVolumeSerialNumber;
    id.ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // The creation time (100 ns units since 1601, whole in one field) where the system
    // keeps it apart from the last change: one that reports the change as the creation
    // (Wine does) would make every write a new file.
    FILE_BASIC_INFO times{};
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &times, sizeof times) &&
        times.CreationTime.QuadPart != times.ChangeTime.QuadPart) {
        id.has_btime = 1;
        id.btime_sec = times.CreationTime.QuadPart;
    }
    return id;
}

// Opened to be looked at, as whatever it is; none when it cannot be.
HANDLE open_to_look_at(const std::wstring& p, DWORD access) {
    return CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_absolute_folder(std::wstring_view p) {
    const auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (p.size() >= 3 && p[1] == L':' && sep(p[2])) return true;
    return p.size() >= 3 && sep(p[0]) && sep(p[1]) && !sep(p[2]);
}

// %LOCALAPPDATA% (when absolute) or the local application data folder as the system
// reports it, then korvan\qoa\journal.
std::wstring journal_folder() {
    std::wstring base;
    if (const wchar_t* env = _wgetenv(L"LOCALAPPDATA"); env && is_absolute_folder(env)) {
        base = env;
    } else {
        PWSTR p = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &p)) && p) base = p;
        CoTaskMemFree(p);
    }
    if (base.empty()) return {};
    while (base.size() > 3 && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
    return base + L"\\korvan\\qoa\\journal";
}

// The journal folder, made when missing with an access list for the user alone.
IoOutcome ready_folder(const std::wstring& dir, OwnerOnly& owner_only) {
    if (dir.empty()) return fail(ERROR_PATH_NOT_FOUND);
    if (IoOutcome made = create_folders(to_utf8(dir.substr(0, dir.rfind(L'\\')))); !made.ok) return made;
    if (!CreateDirectoryW(dir.c_str(), owner_only.attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
        return fail(GetLastError());
    const DWORD attrs = GetFileAttributesW(dir.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return fail(GetLastError());
    // A link planted in its place would take the user's data elsewhere.
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
        return fail(ERROR_ACCESS_DENIED);
    return {true, {}};
}

// Marks an open file (opened with DELETE access) to go when it is closed.
void remove_when_closed(HANDLE h) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
}

// Puts the journal's old bytes back into the file at `path`, if what it holds is what
// the interrupted write could have left (journal_record.h).
PutBack put_back(const Entry& e, const std::wstring& path) {
    HANDLE h = open_to_look_at(path, GENERIC_READ | GENERIC_WRITE);
    if (h == INVALID_HANDLE_VALUE) return {Rollback::failed, GetLastError()};
    PutBack out{Rollback::done};
    const std::optional<Identity> now = identity_of(h);
    std::string held;
    if (GetFileType(h) != FILE_TYPE_DISK || !now || !now->same_file(e.id)) {
        out = {Rollback::not_this_file};
    } else if (DWORD err = read_all_at_start(h, held); err != ERROR_SUCCESS) {
        out = {Rollback::failed, err};
    } else {
        switch (journal::recognise(e, held)) {
        case journal::Found::new_text:
        case journal::Found::old_text: break;
        case journal::Found::other: out = {Rollback::someone_elses}; break;
        case journal::Found::cut_short:
            if (DWORD err = put_whole(h, e.old); err != ERROR_SUCCESS) out = {Rollback::failed, err};
            break;
        }
    }
    CloseHandle(h);
    return out;
}

// A file gone from its path while its folder is there was removed (a share not
// connected has no folder either).
bool removed(const PutBack& r, const std::wstring& path) {
    if (r.what != Rollback::failed || r.err != ERROR_FILE_NOT_FOUND) return false;
    const std::size_t sep = path.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return false;
    const DWORD attrs = GetFileAttributesW(path.substr(0, sep + 1).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// An open journal that no one else holds, sharing nothing while it is open; none
// when absent or held by a write in progress.
HANDLE open_held(const std::wstring& p) {
    return CreateFileW(p.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether any journal waits in the folder: without one the file is not even opened,
// so that a pipe's only instance is not taken by looking at it.
bool any_journal_in(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    HANDLE f = FindFirstFileExW((dir + L"\\*" + to_wide(journal::suffix)).c_str(), FindExInfoBasic,
                                &found, FindExSearchNameMatch, nullptr, 0);
    if (f == INVALID_HANDLE_VALUE) return false;
    FindClose(f);
    return true;
}

std::optional<Entry> read_entry(HANDLE h) {
    std::string bytes;
    if (read_all_at_start(h, bytes) != ERROR_SUCCESS) return std::nullopt;
    return journal::decode(bytes);
}

// Moves the journal at `jpath` (closed by now) out of the way of every roll-back, to
// the user's own folder of journals set aside, and says so once. Where it cannot be
// moved it stays, and the next start tries again.
void set_aside(const std::wstring& dir, const std::wstring& jpath, const std::string& file, AsideReason why) {
    OwnerOnly owner_only;
    if (owner_only.make() != ERROR_SUCCESS) return;
    const std::wstring aside = dir + L"-aside";
    if (!ready_folder(aside, owner_only).ok) return;
    const std::wstring name = jpath.substr(jpath.find_last_of(L'\\') + 1);
    const std::wstring suffix = to_wide(journal::suffix);
    const std::wstring stem = name.substr(0, name.size() - suffix.size());
    const std::wstring when = to_wide(journal::set_aside_time());
    for (int n = 1; n < 100; ++n) {
        const std::wstring to =
            aside + L"\\" + stem + L"-" + when + (n > 1 ? L"-" + std::to_wstring(n) : L"") + suffix;
        if (MoveFileExW(jpath.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            journal::date_set_aside(std::filesystem::path(to));
            const int older_removed = journal::keep_aside_bounded(std::filesystem::path(aside), std::filesystem::path(to));
            journal::tell({why, file, to_utf8(to), older_removed});
            return;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return;
    }
}

}  // namespace

IoOutcome RollbackJournal::keep(OpenFile file, const std::string& path, std::string_view old,
                                std::string_view new_text, RollbackJournal& out) {
    OwnerOnly owner_only;
    if (DWORD err = owner_only.make(); err != ERROR_SUCCESS) return fail(err);
    const std::wstring dir = journal_folder();
    if (IoOutcome ready = ready_folder(dir, owner_only); !ready.ok) return ready;
    const std::optional<Identity> id = identity_of(file);
    if (!id) return fail(GetLastError());
    // Open until it is discarded, sharing only its rename: no one else rolls it back.
    std::wstring tmp;
    DWORD open_err = ERROR_SUCCESS;
    HANDLE h = create_unique_file(dir + L"\\" + to_wide(journal::temp_prefix), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_DELETE, owner_only.attributes(), tmp, open_err);
    if (h == INVALID_HANDLE_VALUE) return fail(open_err);
    const auto abandon = [&](DWORD err) {
        remove_when_closed(h);
        CloseHandle(h);
        return fail(err);
    };
    if (DWORD err = write_all(h, journal::encode(*id, path, old, new_text)); err != ERROR_SUCCESS) return abandon(err);
    if (!FlushFileBuffers(h)) return abandon(GetLastError());
    const std::wstring final_path = dir + L"\\" + to_wide(journal::name_for(*id));
    if (!MoveFileExW(tmp.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return abandon(GetLastError());
    out.handle_ = h;
    out.path_ = to_utf8(final_path);
    return {true, {}};
}

RollbackJournal::RollbackJournal(RollbackJournal&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = nullptr;
}

RollbackJournal::~RollbackJournal() {
    if (handle_) CloseHandle(handle_);
}

void RollbackJournal::discard() {
    if (!handle_) return;
    // By its name since the rename (Wine would remove the file by its first name).
    DeleteFileW(to_wide(path_).c_str());
    CloseHandle(handle_);
    handle_ = nullptr;
}

IoOutcome roll_back_interrupted_write(const std::string& path) {
    const std::wstring dir = journal_folder();
    if (dir.empty() || !any_journal_in(dir)) return {true, {}};
    const std::wstring target = to_wide(path);
    HANDLE file = open_to_look_at(target, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return {true, {}};  // nothing there to roll back
    const std::optional<Identity> id =
        GetFileType(file) == FILE_TYPE_DISK ? identity_of(file) : std::nullopt;
    CloseHandle(file);
    if (!id) return {true, {}};
    HANDLE h = open_held(dir + L"\\" + to_wide(journal::name_for(*id)));
    if (h == INVALID_HANDLE_VALUE) return {true, {}};
    // A journal that does not read whole says nothing about this file; one of an
    // earlier file that had the same number is set aside like one whose file was removed.
    const std::optional<Entry> e = read_entry(h);
    const PutBack r = e ? put_back(*e, target) : PutBack{Rollback::done};
    const Fate fate = journal::fate_of(r, false);
    if (fate == Fate::remove) remove_when_closed(h);
    CloseHandle(h);
    // Another program's text is named as it was read; a journal of an earlier file
    // that had this number, by the path its write was made to.
    if (fate == Fate::set_aside)
        set_aside(dir, dir + L"\\" + to_wide(journal::name_for(*id)),
                  r.what == Rollback::someone_elses ? path : e->path, journal::reason_of(r));
    if (fate == Fate::keep) return fail(static_cast<DWORD>(r.err));
    return {true, {}};
}

void roll_back_interrupted_writes() {
    const std::wstring dir = journal_folder();
    if (dir.empty()) return;
    for_each_plain_file(dir + L"\\", [&](const std::wstring& file) {
        const std::string name = to_utf8(file);
        const bool temp = journal::is_temp_name(name);
        if (!temp && !journal::is_journal_name(name)) return;
        const std::wstring jpath = dir + L"\\" + file;
        HANDLE h = open_held(jpath);
        if (h == INVALID_HANDLE_VALUE) return;
        if (temp) {
            remove_when_closed(h);  // never completed: its file was never touched
            CloseHandle(h);
            return;
        }
        const std::optional<Entry> e = read_entry(h);
        const PutBack r = e ? put_back(*e, to_wide(e->path)) : PutBack{Rollback::done};
        // A file that cannot be reached now (a share not connected) is put back when it
        // is next read or written under any of its names.
        const Fate fate = journal::fate_of(r, e && removed(r, to_wide(e->path)));
        if (fate == Fate::remove) remove_when_closed(h);
        CloseHandle(h);
        if (fate == Fate::set_aside) set_aside(dir, jpath, e->path, journal::reason_of(r));
    });
}

}  // namespace qoa::core

#endif
