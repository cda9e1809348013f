/*
 * Joins folder and file names under Windows or POSIX rules without touching the file system, and
 * checks or repairs UTF-8 text. Both join_path and its drive handling rely on prefix_length, which
 * finds a drive or \\server\share prefix only in Windows style. is_valid_utf8 and sanitize_utf8
 * walk the text with the same sequence check, so both accept exactly the same bytes.
 */
#include "core/paths.h"

#include <cctype>

namespace qoa::core {
namespace {

bool is_sep(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

// Length of a leading "X:" drive or "\\server\share" network prefix; 0 when none.
std::size_t prefix_length(std::string_view p, PathStyle style) {
    if (style != PathStyle::windows) return 0;
    // Any letter followed by ':' counts, including drive-relative "C:rel".
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])))
        return 2;
    // Needs a non-empty server, a separator after it and a non-empty share: "\\srv\share\x" gives
    // 11, the length of "\\srv\share", while "\\srv" or "\\\share" give 0.
    if (p.size() >= 2 && is_sep(p[0], style) && is_sep(p[1], style)) {
        std::size_t i = 2, server = i;
        while (i < p.size() && !is_sep(p[i], style)) ++i;
        if (i == server || i == p.size()) return 0;
        std::size_t share = ++i;
        while (i < p.size() && !is_sep(p[i], style)) ++i;
        if (i == share) return 0;
        return i;
    }
    return 0;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name, PathStyle style) {
    // A name with its own prefix wins outright: folder "C:\a" and name "D:\b" give "D:\b".
    if (prefix_length(name, style) > 0) return std::string(name);
    if (!name.empty() && is_sep(name[0], style)) {
        // Folder "\\srv\share\x" and name "\y" give "\\srv\share\y"; in POSIX style the prefix is
        // empty, so "/y" is returned unchanged.
        return std::string(folder.substr(0, prefix_length(folder, style))) + std::string(name);
    }
    // An empty folder would otherwise turn a relative name into a rooted one.
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    // Adds a separator only if the folder lacks one: "C:\" and "a" give "C:\a".
    if (!is_sep(out.back(), style)) out += style == PathStyle::windows ? '\\' : '/';
    out += name;
    return out;
}

std::string to_native_separators(std::string_view path) {
    std::string out(path);
#ifndef _WIN32
    for (char& c : out)
        if (c == '\\') c = '/';
#endif
    return out;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    // The lead byte fixes the length; C0, C1 and F5 and above never start a sequence. lo and hi
    // narrow the second byte so that E0 and F0 reject overlong forms, ED rejects surrogates and F4
    // rejects code points above U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) { n = 3; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) n = 3;
    else if (c == 0xED) { n = 3; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) n = 3;
    else if (c == 0xF0) { n = 4; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) { n = 4; hi = 0x8F; }
    else return 0;
    // A sequence cut off by the end of the text is invalid.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_sequence(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string sanitize_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_sequence(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is replaced before scanning goes on, so a truncated "E2 82" at the end
            // becomes two replacement characters.
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace qoa::core
