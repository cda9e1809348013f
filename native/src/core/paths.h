// Path joining with the rules of the page's file names: a name with a drive or a
// network prefix replaces the folder, a rooted name keeps only the folder's drive,
// anything else is appended after one separator. "." and ".." are left alone.
#pragma once

#include <string>
#include <string_view>

namespace qoa::core {

enum class PathStyle {
    windows,  // "\" and "/" both separate, drive letters and \\server\share prefixes, joins with "\"
    posix,    // only "/" separates, joins with "/"
};

#ifdef _WIN32
inline constexpr PathStyle native_path_style = PathStyle::windows;
#else
inline constexpr PathStyle native_path_style = PathStyle::posix;
#endif

// Pure: looks at no file system.
std::string join_path(std::string_view folder, std::string_view name,
                      PathStyle style = native_path_style);

// Where "\" is not a separator of the system, turns it into "/" so a name the page
// composes Windows-style lands in the same layout. Unchanged on Windows.
std::string to_native_separators(std::string_view path);

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string sanitize_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace qoa::core
