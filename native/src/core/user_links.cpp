#include "core/user_links.h"

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>

#include "core/paths.h"

namespace qoa::core {

namespace {

// As many links in a row as the kernel itself would follow.
constexpr int max_links = 40;

std::string folder_of(const std::string& p) {
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// Others than the folder's owner may add, remove or replace names in it.
bool others_may_write(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return true;  // when in doubt, it is shared
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A link that someone else owns, in a folder that others may write.
bool planted(const struct stat& link, const std::string& folder) {
    return link.st_uid != ::geteuid() && others_may_write(folder);
}

std::string refusal_text(bool folder, const std::string& shown) {
    return std::string(folder ? "a pasta " : "o arquivo ") + sanitize_utf8(shown) +
           " é um link simbólico de outro usuário numa pasta compartilhada, "
           "e o programa não segue esse link";
}

// What the link at `p` names; nullopt with errno set when it cannot be read.
std::optional<std::string> link_text(const std::string& p) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n < 0) return std::nullopt;
    if (n == static_cast<ssize_t>(sizeof buf)) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    if (n == 0) {
        errno = ENOENT;
        return std::nullopt;
    }
    return std::string(buf, static_cast<std::size_t>(n));
}

void push_components(std::deque<std::string>& todo, const std::string& p) {
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at <= p.size()) {
        const std::size_t slash = p.find('/', at);
        const std::size_t end = slash == std::string::npos ? p.size() : slash;
        parts.push_back(p.substr(at, end - at));
        at = end + 1;
    }
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

bool only_dots(const std::deque<std::string>& todo) {
    for (const std::string& c : todo)
        if (!c.empty() && c != ".") return false;
    return true;
}

// The folder above `at`, a path on which every link has been replaced by what it
// names, so that taking its last name away is what the kernel's ".." does.
// "" stands for the working folder.
std::string parent_of(const std::string& at) {
    if (at == "/") return at;
    if (at.empty()) return "..";
    if (at == ".." || (at.size() >= 3 && at.compare(at.size() - 3, 3, "/..") == 0)) return at + "/..";
    const std::size_t slash = at.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : at.substr(0, slash);
}

// Walks `path` name by name as the kernel resolves it, going into what every link
// names, and checks each link met. Below the first name that is not there (or
// cannot be looked at) nothing is a link yet: the walk ends there and the
// operation itself meets what stands or fails. `last_is_folder`: the path names
// a folder, so a refused link at its end is said to be one.
LinkTarget check_links_on_the_way(const std::string& path, bool last_is_folder) {
    LinkTarget t;
    t.path = path;
    std::deque<std::string> todo;
    push_components(todo, path);
    std::string at = !path.empty() && path[0] == '/' ? "/" : "";
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.front());
        todo.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            at = parent_of(at);
            continue;
        }
        const std::string next = at.empty() ? name : at == "/" ? "/" + name : at + "/" + name;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) return t;
        if (!S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        const bool last = only_dots(todo);
        if (planted(st, at.empty() ? "." : at)) {
            // The name the user gave, when it is that name's own link that is refused.
            const bool given = links == 0 && last;
            // A name with more after it, if only a "/", is a folder's.
            const bool folder = last_is_folder || !todo.empty();
            t.refusal = refusal_text(folder, given ? path : next);
            return t;
        }
        if (++links > max_links) {
            t.error = ELOOP;
            return t;
        }
        std::optional<std::string> target = link_text(next);
        if (!target) {
            t.error = errno;
            return t;
        }
        if ((*target)[0] == '/') at = "/";
        push_components(todo, *target);
    }
    return t;
}

}  // namespace

LinkTarget follow_user_links(const std::string& path) {
    LinkTarget t = check_links_on_the_way(path, false);
    if (!t.refusal.empty() || t.error) return t;
    // Every link on the way is the user's or stands where no one else may put one:
    // the links at the file's own name are followed to the file they name, the
    // folders' links are left to the kernel.
    for (int hop = 0; hop < max_links; ++hop) {
        struct stat st {};
        if (::lstat(t.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return t;
        std::optional<std::string> next = link_text(t.path);
        if (!next) {
            t.error = errno;
            return t;
        }
        const std::string folder = folder_of(t.path);
        t.path = (*next)[0] == '/' ? *next : (folder == "/" ? "/" : folder + "/") + *next;
        t.through_link = true;
    }
    t.error = ELOOP;
    return t;
}

LinkTarget check_folder_links(const std::string& folder) { return check_links_on_the_way(folder, true); }

}  // namespace qoa::core

#endif
