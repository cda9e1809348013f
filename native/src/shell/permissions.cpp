/*
 * Decides whether the page may call a facility operation, by matching each call against a fixed
 * list of grants, and whether a file-system path lies in the Desktop scope. A window label is
 * matched with a small glob (star, question mark, bracket class). validate_glob checks every
 * pattern once, in glob_match and in the PermissionSet constructor, so glob_at can assume each
 * bracket is closed. make_window_permissions builds the application's 29 grants, all bound to the
 * main window and page origin.
 */
#include "shell/permissions.h"

#include <stdexcept>
#include <system_error>

namespace qoa::shell {
namespace fs = std::filesystem;

// Only brackets are checked: each '[' needs a later ']' with at least one character between, so
// "[]" and "[a" throw. Jumping to j skips any '[' inside a class.
void validate_glob(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '[') {
            size_t j = pattern.find(']', i + 1);
            if (j == std::string_view::npos || j == i + 1)
                throw std::invalid_argument("invalid window pattern `" + std::string(pattern) + "`");
            i = j;
        }
    }
}

// Recursive: '*' first tries an empty run, then each longer run, up to the rest of the text.
static bool glob_at(std::string_view p, std::string_view t) {
    while (!p.empty()) {
        char c = p.front();
        if (c == '*') {
            p.remove_prefix(1);
            for (size_t k = 0; k <= t.size(); ++k)
                if (glob_at(p, t.substr(k))) return true;
            return false;
        }
        // Every other pattern character consumes exactly one text character.
        if (t.empty()) return false;
        if (c == '?') {
            p.remove_prefix(1);
            t.remove_prefix(1);
            continue;
        }
        if (c == '[') {
            // A ']' is always found here because the pattern was validated beforehand.
            size_t end = p.find(']', 1);
            std::string_view cls = p.substr(1, end - 1);
            bool neg = !cls.empty() && cls.front() == '!';
            if (neg) cls.remove_prefix(1);
            bool hit = false;
            for (size_t k = 0; k < cls.size(); ++k) {
                // A dash between two characters is a range: in "a-c" the text 'b' hits. A dash at
                // either end counts literally.
                if (k + 2 < cls.size() && cls[k + 1] == '-') {
                    if (t.front() >= cls[k] && t.front() <= cls[k + 2]) hit = true;
                    k += 2;
                } else if (cls[k] == t.front()) {
                    hit = true;
                }
            }
            // Fails when the class misses without '!', or hits with it: "[!a]" against 'a' fails.
            if (hit == neg) return false;
            p.remove_prefix(end + 1);
            t.remove_prefix(1);
            continue;
        }
        if (c != t.front()) return false;
        p.remove_prefix(1);
        t.remove_prefix(1);
    }
    // The pattern is used up, so the match holds only if the text is too.
    return t.empty();
}

bool glob_match(std::string_view pattern, std::string_view text) {
    validate_glob(pattern);
    return glob_at(pattern, text);
}

// Validating here lets allows call glob_at directly.
PermissionSet::PermissionSet(std::vector<Grant> grants, FileScope scope)
    : grants_(std::move(grants)), scope_(std::move(scope)) {
    for (const auto& g : grants_) validate_glob(g.window);
}

// The first grant that matches returns true. Facility and origin must be equal. The operation must
// be equal unless the grant's is "*".
bool PermissionSet::allows(std::string_view facility, std::string_view operation,
                           std::string_view window_label, std::string_view origin) const {
    for (const auto& g : grants_) {
        if (g.facility != facility) continue;
        if (g.operation != "*" && g.operation != operation) continue;
        if (g.origin != origin) continue;
        if (!glob_at(g.window, window_label)) continue;
        return true;
    }
    return false;
}

bool PermissionSet::path_in_scope(const fs::path& p) const {
    // The Desktop must exist to be made canonical. The target may lack its last component.
    if (!scope_.desktop || p.empty() || !p.is_absolute()) return false;
    std::error_code ec;
    fs::path desk = fs::canonical(*scope_.desktop, ec);
    if (ec) return false;
    fs::path target = fs::weakly_canonical(p, ec);
    if (ec) return false;
    if (target == desk) return true;
    // Only direct children count: Desktop/a/b.txt has parent Desktop/a, so it is refused.
    // Desktop/../x resolves outside the Desktop and is refused too.
    return target.has_parent_path() && target.parent_path() == desk;
}

PermissionSet make_window_permissions(FileScope scope) {
    // "main" has no glob characters, so each grant matches that label alone.
    const std::string w(kMainWindowLabel);
    const std::string o(kPageOrigin);
    std::vector<Grant> grants;
    // The default sets of the core facilities: queries, events, images, menus,
    // path queries and joining, resources, tray, webview and window queries.
    for (const char* facility : {"app", "event", "image", "menu", "path", "resources", "tray",
                                 "webview", "window"})
        grants.push_back({facility, "*", w, o});
    for (const char* op : {"message", "confirm", "ask", "open", "save"})
        grants.push_back({"dialog", op, w, o});
    for (const char* op : {"readTextFile", "readFile", "writeTextFile", "writeFile", "exists",
                           "mkdir", "copyFile", "rename", "remove", "readDir", "watch"})
        grants.push_back({"fs", op, w, o});
    grants.push_back({"shell", "open", w, o});
    for (const char* op : {"check", "download", "install"})
        grants.push_back({"updater", op, w, o});
    return PermissionSet(std::move(grants), std::move(scope));
}

}  // namespace qoa::shell
