// Each test runs in a fresh temporary HOME (with Desktop and Documents) that is
// also the working directory; the environment is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        save("HOME", old_home_);
        save("XDG_CONFIG_HOME", old_xdg_);
        std::string tmpl = (fs::temp_directory_path() / "qoa-core-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home_ = tmpl;
        fs::create_directories(home_ / "Desktop");
        fs::create_directories(home_ / "Documents");
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        fs::current_path(home_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        restore("HOME", old_home_);
        restore("XDG_CONFIG_HOME", old_xdg_);
        std::error_code ec;
        fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home_, ec);
    }

    std::string path(const std::string& rel) const { return (home_ / rel).string(); }

    static void write(const std::string& p, const std::string& content) {
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::optional<std::string> read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Entries directly in a folder (temporary files left behind would show here).
    static std::size_t entries(const std::string& p) {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(p), fs::directory_iterator()));
    }

    fs::path home_;

private:
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) ::setenv(name, slot->c_str(), 1);
        else ::unsetenv(name);
    }
    fs::path old_cwd_;
    std::optional<std::string> old_home_, old_xdg_;
};
