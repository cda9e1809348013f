#include "temp_home.h"

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#endif

#include "core/commands.h"
#ifndef _WIN32
#include "core/config_home.h"
#endif
#include "core/known_folders.h"
#include "core/settings.h"

using namespace qoa::core;

// XDG user dirs are how Linux names the folders; Windows asks its known-folder API
// (tests/windows).
#ifdef _WIN32
#define SKIP_UNLESS_XDG() GTEST_SKIP() << "XDG user dirs are a Linux matter"
#else
#define SKIP_UNLESS_XDG() (void)0
#endif

class Folders : public TempHome {
protected:
    void user_dirs(const std::string& body, const std::string& config = ".config") {
        fs::create_directories(home_ / config);
        write(path(config + "/user-dirs.dirs"), body);
    }
};

TEST_F(Folders, DefaultsWithoutUserDirs) {
    EXPECT_EQ(desktop_dir(), path("Desktop"));
    EXPECT_EQ(documents_dir(), path("Documents"));
}

TEST_F(Folders, UserDirsAreFollowed) {
    SKIP_UNLESS_XDG();
    fs::create_directories(home_ / "Área de Trabalho");
    fs::create_directories(home_ / "docs");
    user_dirs("# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Área de Trabalho/\"\n"
              "XDG_DOCUMENTS_DIR=\"" + path("docs") + "\"\n");
    EXPECT_EQ(desktop_dir(), path("Área de Trabalho"));
    EXPECT_EQ(documents_dir(), path("docs"));
}

TEST_F(Folders, XdgConfigHomeIsWhereUserDirsLive) {
    SKIP_UNLESS_XDG();
    fs::create_directories(home_ / "mesa");
    user_dirs("XDG_DESKTOP_DIR=\"$HOME/mesa\"\n", "cfg");
#ifndef _WIN32
    ::setenv("XDG_CONFIG_HOME", path("cfg").c_str(), 1);
#endif
    EXPECT_EQ(desktop_dir(), path("mesa"));
}

// Downloads make their folder: it is named whether or not it exists yet.
TEST_F(Folders, DownloadsFollowUserDirsAndMayNotExistYet) {
    SKIP_UNLESS_XDG();
    EXPECT_EQ(downloads_dir(), path("Downloads"));
    user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Baixados/\"\n");
    EXPECT_EQ(downloads_dir(), path("Baixados"));
    user_dirs("XDG_DOWNLOAD_DIR=\"relative/ignored\"\n");
    EXPECT_EQ(downloads_dir(), path("Downloads"));
}

TEST_F(Folders, AReportedFolderThatDoesNotExistIsNotAvailable) {
    SKIP_UNLESS_XDG();
    user_dirs("XDG_DESKTOP_DIR=\"$HOME/Sumiu\"\nXDG_DOCUMENTS_DIR=\"relative/ignored\"\n");
    EXPECT_EQ(desktop_dir(), std::nullopt);
    EXPECT_EQ(salvar_resultados("r.json", "x").text, "Não foi possível encontrar a área de trabalho");
    EXPECT_EQ(documents_dir(), path("Documents"));  // an invalid entry falls back
    fs::remove(path("Documents"));
    EXPECT_EQ(documents_dir(), std::nullopt);
}

class Settings_ : public TempHome {
protected:
    std::string file() { return settings_file_path(); }
};

TEST_F(Settings_, DefaultsWithoutAFile) {
    Settings s = load_settings();
    EXPECT_EQ(s.ai_key, "");
    EXPECT_EQ(s.ai_origin, "https://generativelanguage.googleapis.com");
    EXPECT_EQ(s.update_endpoint(), "");
    EXPECT_EQ(get_ai_key().text, "");
    EXPECT_TRUE(get_ai_key().ok);
}

TEST_F(Settings_, ValuesFromTheFile) {
    const std::string key(39, 'k');
    write_settings(R"({"aiKey":" )" + key + R"( ","aiOrigin":"https://ia.example.org/",)"
                   R"("updateHost":"atualiza.example.org","updatePublicKey":"UldTIG1pbmlzaWdu+/="})");
    Settings s = load_settings();
    EXPECT_EQ(s.ai_key, key);
    EXPECT_EQ(s.ai_origin, "https://ia.example.org");
    EXPECT_EQ(s.update_endpoint(), "https://atualiza.example.org/latest-qoa.json");
    EXPECT_EQ(s.update_public_key, "UldTIG1pbmlzaWdu+/=");
    EXPECT_EQ(get_ai_key().text, key);
}

TEST_F(Settings_, UnsafeValuesAreRefused) {
    write_settings(R"({"aiOrigin":"http://plain.example.org","updateHost":"evil.org/x?y",)"
                   R"("updatePublicKey":"not base64!"})");
    Settings s = load_settings();
    EXPECT_EQ(s.ai_origin, "https://generativelanguage.googleapis.com");
    EXPECT_EQ(s.update_host, "");
    EXPECT_EQ(s.update_public_key, "");

    write_settings(R"({"aiOrigin":"https://x.org/path"})");
    EXPECT_EQ(load_settings().ai_origin, "https://generativelanguage.googleapis.com");
    write_settings("not json");
    EXPECT_EQ(load_settings().ai_key, "");
}

TEST_F(Settings_, AFileOthersCouldReadIsMadePrivate) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX mode bits; the Windows file lives in the user's private APPDATA";
#else
    write_settings(R"({"aiKey":"segredo"})", 0644);
    EXPECT_EQ(load_settings().ai_key, "segredo");
    struct stat st {};
    ::stat(file().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

#ifndef _WIN32

// What may stand where a settings file or the user-dirs file is looked for, none of
// them a file to read: each must leave the defaults at once. A FIFO would make a
// plain open wait for a writer for good, /dev/zero would be read without end.
namespace {

struct NotAFile {
    const char* name;
    void (*make)(const fs::path& at);
};

const NotAFile not_a_file[] = {
    {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"folder", [](const fs::path& at) { fs::create_directory(at); }},
    {"link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
    {"link to a FIFO",
     [](const fs::path& at) {
         ASSERT_EQ(::mkfifo((at.string() + ".fifo").c_str(), 0600), 0);
         fs::create_symlink(at.string() + ".fifo", at);
     }},
    // Only root may make a device node; elsewhere the row reads a plain file instead.
    {"device node",
     [](const fs::path& at) {
         if (::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0)  // /dev/zero's numbers
             std::ofstream(at) << "{}";
     }},
};

// Runs `call` in a child process and gives back what it returned, or why not: it
// did not end within a generous time (it waits for good), or it read without end.
// The child may not use more than 1 GiB, so an endless read cannot take the
// machine's memory.
std::string in_child(std::string (*call)()) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        rlimit mem{1u << 30, 1u << 30};
        ::setrlimit(RLIMIT_AS, &mem);
        ::alarm(60);  // a leftover child never outlives the test for long
        std::string out = call();
        rusage use{};
        ::getrusage(RUSAGE_SELF, &use);
        if (use.ru_maxrss > 128 * 1024) out += " (read without end)";
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    pollfd p{fds[0], POLLIN, 0};
    char buf[4096];
    bool ended = false;
    while (::poll(&p, 1, 30000) > 0) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ended) return "still waiting";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "died";
    return out;
}

}  // namespace

TEST_F(Settings_, WhatIsNotAFileLeavesTheDefaultsAtOnce) {
    const fs::path at = u8_path(file());
    fs::create_directories(at.parent_path());
    for (const NotAFile& c : not_a_file) {
        SCOPED_TRACE(c.name);
        c.make(at);
        EXPECT_EQ(in_child([] {
                      const Settings s = load_settings();
                      return s.ai_key + "|" + s.ai_origin + "|" + get_ai_key().text;
                  }),
                  "|https://generativelanguage.googleapis.com|");
        fs::remove_all(at.parent_path());
        fs::create_directories(at.parent_path());
    }
}

// Once pinned, the user's configuration folder is the one read, whatever the
// environment says afterwards (the webview library may be pointed elsewhere).
TEST_F(Folders, APinnedConfigHomeStaysTheOneRead) {
    fs::create_directories(home_ / "docs");
    user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/docs\"\n", "cfg");
    fs::create_directories(home_ / "cfg/qoa");
    write(path("cfg/qoa/settings.json"), R"({"aiKey":"fixada"})");
    ::chmod(path("cfg/qoa/settings.json").c_str(), 0600);
    ::setenv("XDG_CONFIG_HOME", path("cfg").c_str(), 1);
    // In a child: the pin lasts for the rest of the process.
    EXPECT_EQ(in_child([] {
                  pin_config_home();
                  ::setenv("XDG_CONFIG_HOME", (std::string(std::getenv("HOME")) + "/outra").c_str(), 1);
                  return documents_dir().value_or("none") + "|" + load_settings().ai_key + "|" + settings_file_path();
              }),
              path("docs") + "|fixada|" + path("cfg/qoa/settings.json"));
}

TEST_F(Folders, WhatIsNotAFileAsUserDirsLeavesTheDefaultFoldersAtOnce) {
    const fs::path at = home_ / ".config/user-dirs.dirs";
    for (const NotAFile& c : not_a_file) {
        SCOPED_TRACE(c.name);
        fs::create_directories(at.parent_path());
        c.make(at);
        EXPECT_EQ(in_child([] {
                      return documents_dir().value_or("none") + "|" + desktop_dir().value_or("none") + "|" +
                             get_app_folder() + "|" + downloads_dir();
                  }),
                  path("Documents") + "|" + path("Desktop") + "|" + path("Documents/QOA") + "|" + path("Downloads"));
        fs::remove_all(at.parent_path());
    }
}

#endif
