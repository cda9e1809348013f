// The application context: identity, the main window, plugin settings, the
// package description, the permission set and the host page scripts. Built once
// on the context thread and only read afterwards.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "shell/permissions.h"

namespace qoa::shell {

struct SemVer {
    int major = 0, minor = 0, patch = 0;
    // Throws std::invalid_argument on a text that is not MAJOR.MINOR.PATCH.
    static SemVer parse(const std::string& text);
};

struct WindowConfig {
    std::string label = std::string(kMainWindowLabel);
    std::string page = "index.html";
    std::string title = "QOA 2.3 \u2014 Qoavelta";
    int width = 1200;
    int height = 800;
    bool maximized = true;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // one address, or none when no host is set
    std::string pubkey;
};

struct PluginConfig {
    // dialog: none; file system: an empty object.
    bool shell_open = true;
    UpdaterConfig updater;
};

struct AppConfig {
    std::string product_name = "QOA 2.3";
    std::string version = "2.3.2";
    std::string identifier = "com.korvan.qoa";
    WindowConfig main_window;
    std::string frontend_dir = "../frontend";
    std::vector<std::string> bundle_icons{"icons/icon.ico", "icons/icon.png"};
    PluginConfig plugins;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors = "Sistema K\u03a9V";
    std::string description = "QOA 2.1 - Qoavelta";
    std::string package_name = "qoa";
};

// One page script of the shell; all of them run, in order, before the page's own.
struct HostScript {
    std::string name;  // "core", "dialog", "fs", "shell", "updater"
    QString source;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    PermissionSet permissions{{}, {}};
    std::vector<HostScript> host_scripts;
    std::string ai_origin;  // handed to the page; the key never is
    QString window_icon;    // resource path of the window icon, empty when not built in
};

// What the builder takes besides the constants: the version text (the only
// conversion that can fail) and the user's settings.
struct ContextInputs {
    std::string version = "2.3.2";
};

// Throws std::runtime_error / std::invalid_argument when a conversion fails.
AppContext build_context(const ContextInputs& inputs);

// The five host page scripts joined into one source guarded by our origin and
// the main frame, with the channel library in front.
QString host_object_source(const AppContext& ctx);

}  // namespace qoa::shell
