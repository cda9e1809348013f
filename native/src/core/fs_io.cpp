#include "core/fs_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <random>

#include "core/win/wide.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

}  // namespace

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

}  // namespace

IoOutcome read_text_file(const std::string& path, std::string& content) {
    content.clear();
    HANDLE h = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0)
        content.reserve(static_cast<std::size_t>(size.QuadPart));
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            DWORD err = GetLastError();
            CloseHandle(h);
            content.clear();
            return fail(err);
        }
        if (n == 0) break;
        content.append(buf, n);
    }
    CloseHandle(h);
    return utf8_content(content);
}

IoOutcome write_file_atomic(const std::string& path, std::string_view data) {
    if (path.empty()) return fail(ERROR_PATH_NOT_FOUND);
    const std::wstring target = to_wide(path);
    DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return fail(ERROR_ACCESS_DENIED);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        return fail(ERROR_ACCESS_DENIED);

    std::random_device rd;
    const std::wstring tmp = target + L".~" + std::to_wstring(rd()) + L".tmp";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(GetLastError());
    const auto abandon = [&](DWORD err) {
        CloseHandle(h);
        DeleteFileW(tmp.c_str());
        return fail(err);
    };
    for (std::size_t off = 0; off < data.size();) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - off, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, data.data() + off, chunk, &n, nullptr)) return abandon(GetLastError());
        off += n;
    }
    if (!FlushFileBuffers(h)) return abandon(GetLastError());
    CloseHandle(h);
    if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD err = GetLastError();
        DeleteFileW(tmp.c_str());
        return fail(err);
    }
    return {true, {}};
}

#else

namespace {

IoOutcome fail(int err) { return {false, os_error_text(err)}; }

mode_t process_umask() {
    // Read once; umask() can only be read by setting it.
    static const mode_t mask = [] {
        mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

}  // namespace

IoOutcome read_text_file(const std::string& path, std::string& content) {
    content.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        content.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            content.clear();
            return fail(err);
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return utf8_content(content);
}

IoOutcome write_file_atomic(const std::string& path_in, std::string_view data) {
    if (path_in.empty()) return fail(ENOENT);
    std::string path = path_in;

    struct stat st {};
    bool exists = false;
    mode_t mode = 0666 & ~process_umask();
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link points to, not the link itself.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) path = resolved;
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // Devices, pipes: nothing to rename over, write in place.
            int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) return fail(errno);
            for (std::size_t off = 0; off < data.size();) {
                ssize_t n = ::write(fd, data.data() + off, data.size() - off);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    int err = errno;
                    ::close(fd);
                    return fail(err);
                }
                off += static_cast<std::size_t>(n);
            }
            if (::close(fd) != 0) return fail(errno);
            return {true, {}};
        }
        exists = true;
        mode = st.st_mode & 07777;
        // Refuse early, as a plain open would, instead of silently replacing a
        // file the user may not write.
        if (::access(path.c_str(), W_OK) != 0) return fail(errno);
    }
    if (path.back() == '/') return fail(exists ? EISDIR : ENOENT);

    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = (dir == "/" ? "/" : dir + "/") + "." + base + ".XXXXXX";

    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(errno);
    const auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(err);
    };
    if (::fchmod(fd, mode) != 0 && exists) {
        // Keep going: the content matters more than the mode bits.
    }
    for (std::size_t off = 0; off < data.size();) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        off += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(err);
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {true, {}};
}

#endif

IoOutcome create_folders(const std::string& path) {
#ifdef _WIN32
    if (DWORD err = make_folders(to_wide(path)); err != ERROR_SUCCESS) return fail(err);
    return {true, {}};
#else
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
    if (ec) return fail(ec.value());
    return {true, {}};
#endif
}

}  // namespace qoa::core
