// The program's own settings, read from the user's settings file
// ($XDG_CONFIG_HOME/qoa/settings.json, else ~/.config/qoa/settings.json), a JSON object:
//   { "aiKey": "...", "aiOrigin": "https://...", "updateHost": "...", "updatePublicKey": "..." }
// The file holds a secret: it must be readable by its owner only. A file that others
// may read is tightened to 0600 before it is read; when that fails its key is ignored.
// The key is never logged, shown or written anywhere by the program.
#pragma once

#include <string>

namespace qoa::core {

inline constexpr const char* default_ai_origin = "https://generativelanguage.googleapis.com";
inline constexpr const char* update_manifest_path = "/latest-qoa.json";

struct Settings {
    std::string ai_key;                          // empty by default
    std::string ai_origin = default_ai_origin;   // always an https:// origin
    std::string update_host;                     // empty when not set
    std::string update_public_key;               // base64 minisign public key, empty when not set

    // "https://" + update_host + "/latest-qoa.json", or empty when no host is set.
    std::string update_endpoint() const;
};

// Where the settings file is looked for (on Windows %APPDATA%\qoa\settings.json;
// empty when the system names no application data folder at all).
std::string settings_file_path();

// Reads the settings file anew; missing or unreadable values keep their defaults.
// Never throws.
Settings load_settings();

}  // namespace qoa::core
