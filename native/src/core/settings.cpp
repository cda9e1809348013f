#include "core/settings.h"

#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <wincred.h>

#include <cstring>

#include "core/win/wide.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "core/config_home.h"
#include "core/known_folders.h"
#include "core/regular_file.h"

namespace qoa::core {
namespace {

// A settings file is a few lines; more than this is not read.
constexpr std::size_t max_settings_size = 1u << 20;

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::string_view(" \t\r\n").find(s.front()) != std::string_view::npos)
        s.remove_prefix(1);
    while (!s.empty() && std::string_view(" \t\r\n").find(s.back()) != std::string_view::npos)
        s.remove_suffix(1);
    return std::string(s);
}

bool only_chars(std::string_view s, std::string_view extra) {
    for (char c : s) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && extra.find(c) == std::string_view::npos) return false;
    }
    return !s.empty();
}

// "https://host[:port]" with nothing after it (one trailing "/" tolerated).
std::string https_origin(std::string s) {
    if (!s.empty() && s.back() == '/') s.pop_back();
    constexpr std::string_view scheme = "https://";
    if (s.rfind(scheme, 0) != 0) return {};
    if (!only_chars(std::string_view(s).substr(scheme.size()), ".-:[]")) return {};
    return s;
}

std::string string_member(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return trimmed(it->get<std::string>());
}

// Takes what the settings object holds over the defaults; the key only when
// `with_key` (a key from a file others could read may already be exposed).
void take_settings(const nlohmann::json& j, bool with_key, Settings& s) {
    if (with_key) s.ai_key = string_member(j, "aiKey");
    if (std::string o = https_origin(string_member(j, "aiOrigin")); !o.empty()) s.ai_origin = o;
    if (std::string h = string_member(j, "updateHost"); only_chars(h, ".-")) s.update_host = h;
    if (std::string k = string_member(j, "updatePublicKey"); only_chars(k, "+/="))
        s.update_public_key = k;
}

}  // namespace

std::string Settings::update_endpoint() const {
    if (update_host.empty()) return {};
    return "https://" + update_host + update_manifest_path;
}

#ifdef _WIN32

namespace {

// "C:\..." or "\\server\share\...": a folder that does not depend on the working directory.
bool is_absolute_folder(std::wstring_view p) {
    const auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (p.size() >= 3 && p[1] == L':' && sep(p[2])) return true;
    return p.size() >= 3 && sep(p[0]) && sep(p[1]) && !sep(p[2]);
}

}  // namespace

std::string settings_file_path() {
    // An empty or relative APPDATA would put the file at the root of the current drive
    // (which every user may write) or wherever the program was started: the user's
    // roaming application data folder stands in for it, as the system reports it.
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    std::string base;
    if (appdata && is_absolute_folder(appdata)) {
        base = to_utf8(appdata);
    } else {
        PWSTR p = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &p)) && p)
            base = to_utf8(p);
        CoTaskMemFree(p);
    }
    if (base.empty()) return {};  // no settings file at all
    while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    return base + "\\qoa\\settings.json";
}

namespace {

// The key kept in the Windows credential store as the generic credential "qoa/aiKey"
// (cmdkey /generic:qoa/aiKey /user:qoa /pass:KEY stores it as UTF-16).
std::string credential_key() {
    PCREDENTIALW cred = nullptr;
    std::string key;
    if (CredReadW(L"qoa/aiKey", CRED_TYPE_GENERIC, 0, &cred) && cred) {
        // The blob is bytes: copied out rather than read in place as UTF-16.
        std::wstring blob(cred->CredentialBlobSize / sizeof(wchar_t), L'\0');
        std::memcpy(blob.data(), cred->CredentialBlob, blob.size() * sizeof(wchar_t));
        key = to_utf8(blob);
        SecureZeroMemory(blob.data(), blob.size() * sizeof(wchar_t));
        SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
        CredFree(cred);
    }
    return trimmed(key);
}

}  // namespace

Settings load_settings() {
    Settings s;
    std::string text;
    if (std::string file = settings_file_path(); !file.empty())
        text = RegularFile(file).read_at_most(max_settings_size);
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) j = nlohmann::json::object();
    // The per-user application data folder is private to its owner by default.
    s.ai_key = credential_key();
    take_settings(j, s.ai_key.empty(), s);
    return s;
}

#else

std::string settings_file_path() {
    return config_home() + "/qoa/settings.json";
}

Settings load_settings() {
    Settings s;
    // Anything but a regular file there (a FIFO would wait for a writer for good)
    // leaves the defaults.
    RegularFile file(settings_file_path(), RegularFile::Links::refuse);
    if (!file.is_open()) return s;
    const struct stat& st = file.status();
    bool private_file = false;
    if (st.st_uid == ::geteuid())
        private_file = (st.st_mode & 077) == 0 || ::fchmod(file.fd(), st.st_mode & 0700) == 0;
    const std::string text = file.read_at_most(max_settings_size);

    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return s;
    take_settings(j, private_file, s);
    return s;
}

#endif

}  // namespace qoa::core
