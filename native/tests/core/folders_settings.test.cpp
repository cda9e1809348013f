#include "temp_home.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/commands.h"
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
    void settings(const std::string& json, [[maybe_unused]] int mode = 0600) {
        fs::create_directories(u8_path(file()).parent_path());
        write(file(), json);
#ifndef _WIN32
        ::chmod(file().c_str(), static_cast<mode_t>(mode));
#endif
    }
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
    settings(R"({"aiKey":" )" + key + R"( ","aiOrigin":"https://ia.example.org/",)"
             R"("updateHost":"atualiza.example.org","updatePublicKey":"UldTIG1pbmlzaWdu+/="})");
    Settings s = load_settings();
    EXPECT_EQ(s.ai_key, key);
    EXPECT_EQ(s.ai_origin, "https://ia.example.org");
    EXPECT_EQ(s.update_endpoint(), "https://atualiza.example.org/latest-qoa.json");
    EXPECT_EQ(s.update_public_key, "UldTIG1pbmlzaWdu+/=");
    EXPECT_EQ(get_ai_key().text, key);
}

TEST_F(Settings_, UnsafeValuesAreRefused) {
    settings(R"({"aiOrigin":"http://plain.example.org","updateHost":"evil.org/x?y",)"
             R"("updatePublicKey":"not base64!"})");
    Settings s = load_settings();
    EXPECT_EQ(s.ai_origin, "https://generativelanguage.googleapis.com");
    EXPECT_EQ(s.update_host, "");
    EXPECT_EQ(s.update_public_key, "");

    settings(R"({"aiOrigin":"https://x.org/path"})");
    EXPECT_EQ(load_settings().ai_origin, "https://generativelanguage.googleapis.com");
    settings("not json");
    EXPECT_EQ(load_settings().ai_key, "");
}

TEST_F(Settings_, AFileOthersCouldReadIsMadePrivate) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX mode bits; the Windows file lives in the user's private APPDATA";
#else
    settings(R"({"aiKey":"segredo"})", 0644);
    EXPECT_EQ(load_settings().ai_key, "segredo");
    struct stat st {};
    ::stat(file().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}
