// The grants under which the page may call the shell's own operations.
// Fixed at build time; every grant holds only in the window labelled "main"
// and only for pages of our own origin. The set has no denials. Qt-free.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qoa::shell {

// The origin the page is served from (scheme handler + host syntax).
inline constexpr std::string_view kPageScheme = "qoa";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kPageOrigin = "qoa://localhost";
inline constexpr std::string_view kMainWindowLabel = "main";

struct Grant {
    std::string facility;   // "path", "dialog", "fs", "shell", "updater", ...
    std::string operation;  // "documentDir", "save", ... or "*" for the whole facility
    std::string window;     // glob over window labels
    std::string origin;     // exact origin
};

struct FileScope {
    // The Desktop folder itself and every entry directly in it.
    std::optional<std::filesystem::path> desktop;
};

class PermissionSet {
public:
    PermissionSet(std::vector<Grant> grants, FileScope scope);

    // True when a grant of `facility.operation` holds for that window and origin.
    bool allows(std::string_view facility, std::string_view operation,
                std::string_view window_label, std::string_view origin) const;

    // For file-system operations: the path, made canonical (symbolic links and
    // "." / ".." resolved, a missing last component allowed), must be the Desktop
    // folder or an entry directly in it.
    bool path_in_scope(const std::filesystem::path& p) const;

    const std::vector<Grant>& grants() const { return grants_; }

private:
    std::vector<Grant> grants_;
    FileScope scope_;
};

// The application's permission set: the default sets of the core facilities,
// message and file dialogs, file system within the Desktop scope, shell open,
// updater. Throws std::invalid_argument when a window pattern is not a valid
// glob (none is with the values here).
PermissionSet make_window_permissions(FileScope scope);

// Glob over labels: '*' any run, '?' one character, '[...]' a class.
// Throws std::invalid_argument on an unclosed class.
bool glob_match(std::string_view pattern, std::string_view text);
void validate_glob(std::string_view pattern);

}  // namespace qoa::shell
