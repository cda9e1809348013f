// Each test runs in a fresh temporary HOME (with Desktop and Documents) that is
// also the working directory; the environment is put back afterwards.
// On Windows the fixture points the user's Desktop and Documents known folders at
// the temporary ones, the application data folder (APPDATA, where the settings file
// lives) at a folder inside it, and keeps the credential store's `qoa/aiKey` out of
// the way, and puts all of them back afterwards. A test program that dies half way
// leaves them pointed at its temporary home: run it in a Wine prefix of its own
// (scripts/test-windows.sh) or on a test account, never on a user's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <wincred.h>

#include <vector>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/settings.h"

namespace fs = std::filesystem;

// A UTF-8 path text as a path (on Windows a narrow path would be read in the ANSI code page).
inline fs::path u8_path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string path_text(const fs::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

#ifdef _WIN32

// The I/O error text of Windows error `code`: the system's message without its trailing
// line break, then " (os error N)". Wine words its messages apart from Windows, so
// the text is asked of the running system rather than written here.
inline std::string windows_error_text(unsigned long code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    // A code the system has no message for (Wine has none for some) reads "Unknown error".
    std::wstring msg = n ? std::wstring(buf, n) : L"Unknown error";
    LocalFree(buf);
    while (!msg.empty() && (msg.back() == L'\n' || msg.back() == L'\r' || msg.back() == L' '))
        msg.pop_back();
    return path_text(fs::path(msg)) + " (os error " + std::to_string(code) + ")";
}

#endif

// Windows error codes, named on every system so one expectation serves both.
inline constexpr unsigned long win_file_not_found = 2;
inline constexpr unsigned long win_path_not_found = 3;
inline constexpr unsigned long win_access_denied = 5;
inline constexpr unsigned long win_file_too_large = 223;

// The I/O error text for one situation as each system reports it: the literal text
// of the POSIX error, or the Windows system's message for `windows_code`.
inline std::string os_error([[maybe_unused]] const char* posix_text,
                            [[maybe_unused]] unsigned long windows_code) {
#ifdef _WIN32
    return windows_error_text(windows_code);
#else
    return posix_text;
#endif
}

#ifdef _WIN32

// Sets a text value (REG_EXPAND_SZ) of the current user's registry.
inline void set_user_registry_text(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_EXPAND_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// One registry value of the current user, kept to be put back as it was.
class SavedRegistryValue {
public:
    SavedRegistryValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, key_, name_, RRF_RT_ANY | RRF_NOEXPAND, &type_,
                         nullptr, &size) == ERROR_SUCCESS) {
            data_.resize(size);
            existed_ = RegGetValueW(HKEY_CURRENT_USER, key_, name_, RRF_RT_ANY | RRF_NOEXPAND,
                                    &type_, data_.data(), &size) == ERROR_SUCCESS;
            data_.resize(size);
        }
    }
    void set_text(const std::wstring& value) const { set_user_registry_text(key_, name_, value); }
    void restore() const {
        if (existed_)
            RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, type_, data_.data(),
                            static_cast<DWORD>(data_.size()));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_);
    }

private:
    const wchar_t* key_;
    const wchar_t* name_;
    DWORD type_ = 0;
    bool existed_ = false;
    std::vector<BYTE> data_;
};

// Where Windows keeps the user's redirected folders; the known-folder lookup reads it.
// (SHSetKnownFolderPath would say the same, but Wine 8 does not implement it.)
inline constexpr const wchar_t* user_shell_folders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Writes the credential store's generic credential `qoa/aiKey`; false when the store refuses.
inline bool write_ai_key_credential(const std::wstring& user, const BYTE* blob, std::size_t size,
                                    DWORD persist = CRED_PERSIST_LOCAL_MACHINE) {
    CREDENTIALW c{};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = const_cast<wchar_t*>(L"qoa/aiKey");
    c.UserName = const_cast<wchar_t*>(user.c_str());
    c.CredentialBlobSize = static_cast<DWORD>(size);
    c.CredentialBlob = const_cast<BYTE*>(blob);
    c.Persist = persist;
    return CredWriteW(&c, 0);
}

// The credential store's generic credential `qoa/aiKey`, kept to be put back.
class SavedCredential {
public:
    SavedCredential() {
        PCREDENTIALW cred = nullptr;
        if (CredReadW(L"qoa/aiKey", CRED_TYPE_GENERIC, 0, &cred)) {
            const BYTE* b = cred->CredentialBlob;
            blob_.assign(b, b + cred->CredentialBlobSize);
            user_ = cred->UserName ? cred->UserName : L"";
            persist_ = cred->Persist;
            existed_ = true;
            CredFree(cred);
        }
    }
    void restore() const {
        CredDeleteW(L"qoa/aiKey", CRED_TYPE_GENERIC, 0);
        if (existed_) write_ai_key_credential(user_, blob_.data(), blob_.size(), persist_);
    }

private:
    bool existed_ = false;
    std::vector<BYTE> blob_;
    std::wstring user_;
    DWORD persist_ = CRED_PERSIST_LOCAL_MACHINE;
};

#endif

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
#ifdef _WIN32
        static unsigned counter = 0;
        fs::path base = fs::temp_directory_path() /
                        ("qoa-core-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++counter));
        ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr)) << GetLastError();
        home_ = fs::canonical(base);
        fs::create_directories(home_ / "Desktop");
        fs::create_directories(home_ / "Documents");
        fs::create_directories(home_ / "AppData");
        desktop_.set_text((home_ / "Desktop").wstring());
        documents_.set_text((home_ / "Documents").wstring());
        save(L"APPDATA", old_appdata_);
        SetEnvironmentVariableW(L"APPDATA", (home_ / "AppData").c_str());
        _wputenv_s(L"APPDATA", (home_ / "AppData").c_str());
        CredDeleteW(L"qoa/aiKey", CRED_TYPE_GENERIC, 0);
#else
        save("HOME", old_home_);
        save("XDG_CONFIG_HOME", old_xdg_);
        std::string tmpl = (fs::temp_directory_path() / "qoa-core-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home_ = tmpl;
        fs::create_directories(home_ / "Desktop");
        fs::create_directories(home_ / "Documents");
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
#endif
        fs::current_path(home_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
#ifdef _WIN32
        desktop_.restore();
        documents_.restore();
        credential_.restore();
        _wputenv_s(L"APPDATA", old_appdata_ ? old_appdata_->c_str() : L"");
        SetEnvironmentVariableW(L"APPDATA", old_appdata_ ? old_appdata_->c_str() : nullptr);
#else
        restore("HOME", old_home_);
        restore("XDG_CONFIG_HOME", old_xdg_);
#endif
        std::error_code ec;
        fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home_, ec);
    }

    // The UTF-8 text of a path inside the temporary home, with the system's separator.
    std::string path(const std::string& rel) const {
        fs::path p = u8_path(rel);
        p.make_preferred();
        return path_text(home_ / p);
    }

    static void write(const std::string& p, const std::string& content) {
        std::ofstream(u8_path(p), std::ios::binary) << content;
    }
    // The settings file where the program looks for it, its folder made first; on POSIX
    // with `mode` (the owner's alone unless a test says otherwise).
    static void write_settings(const std::string& json, [[maybe_unused]] int mode = 0600) {
        const std::string file = qoa::core::settings_file_path();
        fs::create_directories(u8_path(file).parent_path());
        write(file, json);
#ifndef _WIN32
        ::chmod(file.c_str(), static_cast<mode_t>(mode));
#endif
    }
    static std::optional<std::string> read(const std::string& p) {
        std::ifstream in(u8_path(p), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Entries directly in a folder (temporary files left behind would show here).
    static std::size_t entries(const std::string& p) {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(u8_path(p)), fs::directory_iterator()));
    }

    fs::path home_;

private:
#ifdef _WIN32
    static void save(const wchar_t* name, std::optional<std::wstring>& slot) {
        if (const wchar_t* v = _wgetenv(name)) slot = v;
    }
    SavedRegistryValue desktop_{user_shell_folders, L"Desktop"};
    SavedRegistryValue documents_{user_shell_folders, L"Personal"};
    SavedCredential credential_;
    std::optional<std::wstring> old_appdata_;
#else
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) ::setenv(name, slot->c_str(), 1);
        else ::unsetenv(name);
    }
    std::optional<std::string> old_home_, old_xdg_;
#endif
    fs::path old_cwd_;
};
