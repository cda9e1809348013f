#include "core/user_links.h"

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/paths.h"

namespace qoa::core {

namespace {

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

}  // namespace

LinkTarget follow_user_links(const std::string& path) {
    LinkTarget t;
    t.path = path;
    // As many links in a row as the kernel itself would follow.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(t.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return t;
        const std::string folder = folder_of(t.path);
        if (st.st_uid != ::geteuid() && others_may_write(folder)) {
            t.refusal = "o arquivo " + sanitize_utf8(path) +
                        " é um link simbólico de outro usuário numa pasta compartilhada, "
                        "e o programa não segue esse link";
            return t;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(t.path.c_str(), buf, sizeof buf);
        if (n < 0 || n == static_cast<ssize_t>(sizeof buf)) {
            t.error = n < 0 ? errno : ENAMETOOLONG;
            return t;
        }
        std::string next(buf, static_cast<std::size_t>(n));
        if (next.empty()) {
            t.error = ENOENT;
            return t;
        }
        t.path = next[0] == '/' ? next : (folder == "/" ? "/" : folder + "/") + next;
        t.through_link = true;
    }
    t.error = ELOOP;
    return t;
}

}  // namespace qoa::core

#endif
