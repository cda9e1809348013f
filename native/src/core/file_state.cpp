/*
 * Reports a file's state for the page and remembers what the program's own writes left. locate
 * resolves the path: on POSIX through follow_user_links, keeping the checked folder's descriptor
 * and the name, and on Windows unchanged. stat_file then reads identity, size and times, which
 * present_state formats. own_writes, guarded by memo_mutex, maps a located path to the state after
 * the program's last write; file_state compares against it to set own_last_write. estado_arquivo
 * turns the result into the page's JSON.
 */
#include "core/file_state.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/fs_io.h"
#include "core/paths.h"

#ifdef _WIN32
#include <windows.h>

#include "core/win/wide.h"
#else
#include <fcntl.h>
#include <sys/stat.h>

#include "core/user_links.h"
#endif

namespace qoa::core {
namespace {

// Held only around lookups and updates of own_writes, never during a stat.
std::mutex memo_mutex;
// Followed path -> the state the program's last write of it left.
std::map<std::string, FileState> own_writes;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Formats as seconds, a dot and a nine-digit fraction; division truncates toward zero, so ns = -1
// gives s = 0 and frac = -1, corrected to "-1.999999999".
std::string time_text(std::int64_t ns) {
    std::int64_t s = ns / 1'000'000'000;
    std::int64_t frac = ns % 1'000'000'000;
    if (frac < 0) {
        frac += 1'000'000'000;
        --s;
    }
    std::string f = std::to_string(frac);
    // The fraction is left-padded to nine digits: frac 5000 gives "000005000".
    return std::to_string(s) + "." + std::string(9 - f.size(), '0') + f;
}

struct Located {
    std::string path;  // the file meant, links followed
    std::string error;
#ifndef _WIN32
    OwnedFd folder;    // the folder the walk checked, which holds it
    std::string name;  // its name there
#endif
};

// A file that is there, by its identity, size and the two times in nanoseconds.
FileState present_state(std::string identity, std::uint64_t size, std::int64_t modified_ns,
                        std::int64_t changed_ns) {
    FileState s;
    s.present = true;
    s.identity = std::move(identity);
    s.size = size;
    s.modified = time_text(modified_ns);
    s.changed = time_text(changed_ns);
    // Negative when the later file time is ahead of the system clock.
    s.changed_ago_ms = (now_ns() - std::max(modified_ns, changed_ns)) / 1'000'000;
    return s;
}

#ifdef _WIN32

Located locate(const std::string& path) { return {path, {}}; }

// Windows file times count 100 ns steps from 1601.
std::int64_t filetime_ns(LARGE_INTEGER t) { return (t.QuadPart - 116444736000000000LL) * 100; }

FileStateOutcome stat_file(const Located& at) {
    // Backup semantics let folders open too; sharing every mode keeps the open from conflicting
    // with a program that holds the file.
    HANDLE h = CreateFileW(to_wide(at.path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // A missing file or folder is a state with present false and no error, as ENOENT is on
        // POSIX.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {FileState{}, {}};
        return {std::nullopt, os_error_text(static_cast<int>(err))};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool ok = GetFileInformationByHandle(h, &info) &&
                    GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
    // The error is taken before CloseHandle, which could replace it.
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) return {std::nullopt, os_error_text(static_cast<int>(err))};
    return {present_state(std::to_string(info.dwVolumeSerialNumber) + ":" +
                              std::to_string((std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow),
                          (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                          filetime_ns(basic.LastWriteTime), filetime_ns(basic.ChangeTime)),
            {}};
}

#else

// A refusal from the link walk becomes the error; a missing folder on the way keeps the path but
// leaves the folder empty, which stat_file reports as absent.
Located locate(const std::string& path) {
    LinkTarget link = follow_user_links(path);
    Located at;
    if (!link.refusal.empty()) {
        at.error = link.refusal;
        return at;
    }
    // A folder missing on the way: no file there, as a stat of the path says.
    if (link.error && link.error != ENOENT) {
        at.error = os_error_text(link.error);
        return at;
    }
    at.path = link.path;
    // Folder and name are set only when the walk succeeded.
    if (!link.error) {
        at.folder = std::move(link.folder);
        at.name = link.name;
    }
    return at;
}

std::int64_t timespec_ns(const struct timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Looked at in the folder the walk checked, never by the name again.
FileStateOutcome stat_file(const Located& at) {
    if (!at.folder) return {FileState{}, {}};  // a folder of the path is missing
    struct stat st {};
    // Stated relative to the folder descriptor, without following a link at the final name.
    if (::fstatat(at.folder.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {FileState{}, {}};
        return {std::nullopt, os_error_text(errno)};
    }
    return {present_state(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino),
                          static_cast<std::uint64_t>(st.st_size), timespec_ns(st.st_mtim), timespec_ns(st.st_ctim)),
            {}};
}

#endif

}  // namespace

// A path holding NUL is rejected first, with the platform's invalid-name error text.
FileStateOutcome file_state(const std::string& path) {
#ifdef _WIN32
    constexpr int invalid_name = ERROR_INVALID_NAME;
#else
    constexpr int invalid_name = EINVAL;
#endif
    if (holds_nul(path)) return {std::nullopt, os_error_text(invalid_name)};
    const Located at = locate(path);
    if (!at.error.empty()) return {std::nullopt, at.error};
    FileStateOutcome out = stat_file(at);
    // own_last_write is set only for a present file, and only when every field that same_file_as
    // compares matches the memo.
    if (out.state && out.state->present) {
        std::lock_guard lock(memo_mutex);
        auto own = own_writes.find(at.path);
        out.state->own_last_write = own != own_writes.end() && own->second.same_file_as(*out.state);
    }
    return out;
}

// Records the state found now, or erases the entry when the file is absent or could not be stated;
// when locate fails the memo is left as it was.
void remember_own_write(const std::string& path) {
    const Located at = locate(path);
    if (!at.error.empty()) return;
    FileStateOutcome out = stat_file(at);
    std::lock_guard lock(memo_mutex);
    if (out.state && out.state->present) own_writes[at.path] = *out.state;
    else own_writes.erase(at.path);
}

CommandResult estado_arquivo(const std::string& caminho) {
    // Separators are converted before lookup; a failure is reported with the "Erro ao ler: "
    // prefix.
    FileStateOutcome out = file_state(to_native_separators(caminho));
    if (!out.state) return CommandResult::error("Erro ao ler: " + out.error);
    const FileState& s = *out.state;
    // existe is always set; the other keys appear only for a present file.
    nlohmann::json j = {{"existe", s.present}};
    if (s.present) {
        j["identidade"] = s.identity;
        j["tamanho"] = s.size;
        j["modificado"] = s.modified;
        j["alterado"] = s.changed;
        j["mudouHaMs"] = s.changed_ago_ms;
        j["propria"] = s.own_last_write;
    }
    return CommandResult::success(j.dump());
}

}  // namespace qoa::core
