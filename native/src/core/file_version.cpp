/*
 * Works out the version a page read would see. file_version reads the file whole, notes whether
 * anything stands at the path, and hands that to found_version. found_version gives "ausente" for
 * no file, the text fingerprint for a readable text, and nullopt for a file that exists but could
 * not be read whole.
 */
#include "core/file_version.h"

#include "core/fs_io.h"
#include "core/text_fingerprint.h"

#ifdef _WIN32
#include <windows.h>

#include "core/win/wide.h"
#else
#include <sys/stat.h>

#include <cerrno>
#endif

namespace qoa::core {

namespace {

// Nothing stands at the path, which is what the page's read calls no file.
bool absent(const std::string& path) {
#ifdef _WIN32
    if (GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
#else
    struct stat st {};
    // stat follows links, so a dangling link counts as absent; any other error, such as EACCES,
    // counts as something being there.
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
#endif
}

}  // namespace

std::optional<std::string> file_version(const std::string& path) {
    FoundFile found;
    std::string text;
    if (read_text_file(path, text).ok) found.text = std::move(text);
    // A failed read of a file that is there leaves exists true with no text, which found_version
    // turns into nullopt.
    found.exists = found.text || !absent(path);
    return found_version(found);
}

std::optional<std::string> found_version(const FoundFile& found) {
    // Absence is checked before text, so a missing file always yields "ausente".
    if (!found.exists) return std::string(absent_file_version);
    if (found.text) return text_fingerprint(*found.text);
    return std::nullopt;
}

}  // namespace qoa::core
