/*
 * Finds the user's Desktop, Documents and Downloads folders and the home folder on each system.
 * Windows asks the shell's known-folder lookup and, for Desktop and Documents, also checks that a
 * folder is really there. Elsewhere the folders come from KEY="value" lines in user-dirs.dirs,
 * read through RegularFile and capped at 1 MiB, and otherwise from fixed names under the home
 * folder. The two functions at the end try Documents first, then home, and as a last step the
 * working folder, so the caller gets a usable base folder.
 */
#include "core/known_folders.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "core/win/wide.h"
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config_home.h"
#include "core/regular_file.h"
#endif

namespace qoa::core {

#ifdef _WIN32

namespace {

// With must_exist false, KF_FLAG_DONT_VERIFY makes the lookup answer even for a missing folder,
// and the attribute check is skipped. Trailing separators are stripped only while the path is
// longer than 3 characters, so "D:\Docs\" becomes "D:\Docs" but a drive root "C:\" keeps its
// separator.
std::optional<std::string> known_folder(REFKNOWNFOLDERID id, bool must_exist = true) {
    PWSTR p = nullptr;
    std::optional<std::string> out;
    const DWORD flags = must_exist ? 0 : static_cast<DWORD>(KF_FLAG_DONT_VERIFY);
    if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &p)) && p) {
        DWORD attrs = GetFileAttributesW(p);
        if (!must_exist || (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))) {
            out = to_utf8(p);
            while (out->size() > 3 && (out->back() == '\\' || out->back() == '/')) out->pop_back();
        }
    }
    // Runs whether or not the lookup succeeded, so a buffer the call handed out is always
    // released.
    CoTaskMemFree(p);
    return out;
}

}  // namespace

// Only USERPROFILE is consulted here, and its value is taken as it stands, with no trailing
// separators stripped as on the other systems.
std::string home_dir() {
    const wchar_t* v = _wgetenv(L"USERPROFILE");
    return v ? to_utf8(v) : std::string();
}

std::optional<std::string> desktop_dir() { return known_folder(FOLDERID_Desktop); }

std::optional<std::string> documents_dir() { return known_folder(FOLDERID_Documents); }

// Not checked for existence, matching the header's rule that Downloads is reported even before it
// exists.
std::string downloads_dir() { return known_folder(FOLDERID_Downloads, false).value_or(std::string()); }

#else

namespace {

// The file holds a dozen short lines; more than this is not read.
constexpr std::size_t max_user_dirs_size = 1u << 20;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Stops at one character, so "///" becomes "/" and the root is kept.
std::string strip_trailing_separators(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// stat follows symbolic links, so a link to a folder counts as a folder; an empty path never does.
bool is_directory(const std::string& p) {
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Value of KEY in user-dirs.dirs: KEY="$HOME/Folder" or KEY="/absolute/folder".
std::string xdg_user_dir(const std::string& key, const std::string& home) {
    // Read without waiting: a FIFO there would hold the caller (the window's thread
    // among them) for good; anything but a regular file names no folder.
    std::istringstream in(RegularFile(config_home() + "/user-dirs.dirs").read_at_most(max_user_dirs_size));
    std::string line, found;
    while (std::getline(in, line)) {
        std::string_view l(line);
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
        if (l.empty() || l.front() == '#') continue;
        // The key must be followed directly by '=', so a longer key that merely starts with this
        // one, or a space before '=', does not match.
        if (l.substr(0, key.size()) != key) continue;
        l.remove_prefix(key.size());
        if (l.empty() || l.front() != '=') continue;
        l.remove_prefix(1);
        // Needs the opening quote plus at least one more character; a bare `KEY="` is skipped.
        if (l.size() < 2 || l.front() != '"') continue;
        l.remove_prefix(1);
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < l.size(); ++i) {
            // A backslash takes the next character literally, so "a\"b" yields a"b; a backslash as
            // the last character is kept as an ordinary one.
            if (l[i] == '\\' && i + 1 < l.size()) {
                value += l[++i];
            } else if (l[i] == '"') {
                closed = true;
                break;
            } else {
                value += l[i];
            }
        }
        if (!closed) continue;
        // Only "$HOME" alone or followed by '/' is expanded: "$HOME/Desktop" with home "/home/u"
        // gives "/home/u/Desktop". "$HOMEX" is not expanded and is then dropped as relative.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;  // relative entries are not valid
        }
        found = value;  // the last valid entry wins
    }
    return found;
}

// The folder that user-dirs.dirs names, else the home's `fallback`; empty without a home.
std::string named_user_dir(const char* key, const char* fallback) {
    std::string home = home_dir();
    // Without a home even an absolute entry in user-dirs.dirs is not used, because the file is not
    // read.
    if (home.empty()) return {};
    std::string dir = xdg_user_dir(key, home);
    if (dir.empty()) dir = home + "/" + fallback;
    return strip_trailing_separators(dir);
}

std::optional<std::string> user_dir(const char* key, const char* fallback) {
    std::string dir = named_user_dir(key, fallback);
    // An empty result from named_user_dir fails is_directory too, so no home also gives nullopt.
    if (!is_directory(dir)) return std::nullopt;
    return dir;
}

}  // namespace

std::string home_dir() {
    std::string home = env("HOME");
    if (home.empty()) {
        // Used only when HOME is unset or empty.
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    return strip_trailing_separators(home);
}

std::optional<std::string> desktop_dir() { return user_dir("XDG_DESKTOP_DIR", "Desktop"); }

std::optional<std::string> documents_dir() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }

std::string downloads_dir() { return named_user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }

#endif

namespace {

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

// dir must be non-empty; page_documents_dir calls this only after checking that the home folder is
// not empty. A '/' at the end counts as a separator on Windows too.
std::string with_trailing_separator(std::string dir) {
    if (dir.back() != separator && dir.back() != '/') dir += separator;
    return dir;
}

}  // namespace

std::string documents_or_home_dir() {
    if (auto docs = documents_dir()) return *docs;
    if (std::string home = home_dir(); !home.empty()) return home;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    // The relative "." is the answer only when even the working folder cannot be found.
    if (ec) return ".";
    const std::u8string text = here.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::string> page_documents_dir() {
    if (auto docs = documents_dir()) return docs;
    std::string home = home_dir();
    if (home.empty()) return std::nullopt;
    return with_trailing_separator(std::move(home));
}

}  // namespace qoa::core
