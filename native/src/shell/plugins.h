// The shell's four plugins, registered in this order: dialog, file system,
// shell, updater.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace qoa::shell {

// Native message boxes and the save-file dialog, for the page and for native code.
std::unique_ptr<Plugin> make_dialog_plugin();
// Whole-file reads and writes within the permission set's file scope.
std::unique_ptr<Plugin> make_fs_plugin();
// Hands http(s), mailto and tel addresses to the system's default program.
std::unique_ptr<Plugin> make_shell_plugin();
// Holds the update endpoint and public key; never fetches anything.
std::unique_ptr<Plugin> make_updater_plugin();

// True for the addresses the shell may hand to the system.
bool may_open_address(const std::string& address);

struct UpdaterState {
    std::vector<std::string> endpoints;
    std::string pubkey;
};
// The updater's settings as initialised (null before init).
const UpdaterState* updater_state(const App& app);

}  // namespace qoa::shell
