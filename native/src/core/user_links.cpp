#include "core/user_links.h"

#ifndef _WIN32

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <optional>

#include "core/paths.h"

namespace qoa::core {

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void OwnedFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string path_in_folder(int folder, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

namespace {

// As many links in a row as the kernel itself would follow.
constexpr int max_links = 40;

// Opens one name in `dir` without following a link there: a link is opened as itself.
// openat2 also refuses any link the kernel would meet on the way; kernels without it
// (or sandboxes that keep it from the program) get openat, which for a single name
// with O_NOFOLLOW does the same.
int open_name(int dir, const std::string& name) {
    static std::atomic<bool> has_openat2{true};
    constexpr int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    if (has_openat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = flags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (;;) {
            const long fd = ::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno != ENOSYS && errno != EPERM) return -1;
            break;
        }
        has_openat2.store(false, std::memory_order_relaxed);
    }
    return ::openat(dir, name.c_str(), flags);
}

// Others than the folder's owner may add, remove or replace names in it.
bool others_may_write(int folder) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) return true;  // when in doubt, it is shared
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A link that someone else owns, in a folder that others may write.
bool planted(const struct stat& link, int folder) {
    return link.st_uid != ::geteuid() && others_may_write(folder);
}

std::string refusal_text(bool folder, const std::string& shown) {
    return std::string(folder ? "a pasta " : "o arquivo ") + sanitize_utf8(shown) +
           " é um link simbólico de outro usuário numa pasta compartilhada, "
           "e o programa não segue esse link";
}

// What the link open as `link` names; nullopt with errno set when it cannot be read.
std::optional<std::string> link_text(int link) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(link, "", buf, sizeof buf);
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

std::string folder_of(const std::string& p) {
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// The folder above `at`, a path on which every link has been replaced by what it
// names, so that taking its last name away is what the kernel's ".." does.
// "" stands for the working folder. Only messages name folders by it.
std::string parent_of(const std::string& at) {
    if (at == "/") return at;
    if (at.empty()) return "..";
    if (at == ".." || (at.size() >= 3 && at.compare(at.size() - 3, 3, "/..") == 0)) return at + "/..";
    const std::size_t slash = at.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : at.substr(0, slash);
}

LinkTarget found(LinkTarget& t, OwnedFd folder, const std::string& name) {
    t.folder = std::move(folder);
    t.name = name;
    return std::move(t);
}

OwnedFd open_start(bool absolute) {
    return OwnedFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Walks `path` name by name as the kernel resolves it, each folder opened relative
// to the one before and each link read from the link itself, so nothing met can be
// swapped between its check and its use. With `file`, the path's last name is the
// file meant: the walk ends in its folder with that name, whether it is there or
// not, after following the links that stand at it. Otherwise (or where the path
// ends in "/", "." or "..") the walk ends in the folder named, missing folders made
// on the way with `make`.
LinkTarget walk(const std::string& path, bool file, bool make) {
    LinkTarget t;
    t.path = path;
    if (path.empty()) {
        t.error = ENOENT;
        return t;
    }
    std::deque<std::string> todo;
    push_components(todo, path);
    std::string at = path[0] == '/' ? "/" : "";
    OwnedFd dir = open_start(path[0] == '/');
    if (!dir) {
        t.error = errno;
        return t;
    }
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.front());
        todo.pop_front();
        if (name.empty() || name == ".") continue;
        const bool last = only_dots(todo);
        // The file's own name: nothing after it, not even a "/".
        const bool file_name = file && todo.empty();
        const std::string next = at.empty() ? name : at == "/" ? "/" + name : at + "/" + name;
        OwnedFd here(open_name(dir.get(), name));
        if (!here && errno == ENOENT && !file_name && make && name != "..") {
            // Made meanwhile by someone else: as good as made here, and looked at below.
            if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                t.error = errno;
                return t;
            }
            here = OwnedFd(open_name(dir.get(), name));
        }
        if (!here) {
            const int err = errno;
            // A file not made yet: its folder is where it will be.
            if (file_name && err == ENOENT) return found(t, std::move(dir), name);
            t.error = err;
            return t;
        }
        struct stat st {};
        if (::fstat(here.get(), &st) != 0) {
            t.error = errno;
            return t;
        }
        if (S_ISLNK(st.st_mode)) {
            if (planted(st, dir.get())) {
                // The name the user gave, when it is that name's own link that is refused.
                const bool given = links == 0 && last;
                // A name with more after it, if only a "/", is a folder's.
                const bool folder = !file || !todo.empty();
                t.refusal = refusal_text(folder, given ? path : next);
                return t;
            }
            if (++links > max_links) {
                t.error = ELOOP;
                return t;
            }
            std::optional<std::string> target = link_text(here.get());
            if (!target) {
                t.error = errno;
                return t;
            }
            if (file_name) {
                // The file is the one the link names; messages name it by that path.
                const std::string folder = folder_of(t.path);
                t.path = (*target)[0] == '/' ? *target : (folder == "/" ? "/" : folder + "/") + *target;
                t.through_link = true;
            }
            if ((*target)[0] == '/') {
                at = "/";
                dir = open_start(true);
                if (!dir) {
                    t.error = errno;
                    return t;
                }
            }
            push_components(todo, *target);
            continue;
        }
        if (file_name) return found(t, std::move(dir), name);  // looked at by the operation
        if (!S_ISDIR(st.st_mode)) {
            t.error = ENOTDIR;
            return t;
        }
        at = name == ".." ? parent_of(at) : next;
        dir = std::move(here);
    }
    return found(t, std::move(dir), ".");
}

}  // namespace

LinkTarget follow_user_links(const std::string& path) { return walk(path, true, false); }

LinkTarget open_user_folder(const std::string& folder, bool make) { return walk(folder, false, make); }

}  // namespace qoa::core

#endif
