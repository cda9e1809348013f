// The user's configuration folder, where the program's settings file and the XDG
// user-dirs file live: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
// Once pinned it stays the folder of this run, whatever the environment says later:
// the webview library may then be handed a configuration folder of its own.
#pragma once

#ifndef _WIN32

#include <string>

namespace qoa::core {

// Full path of the folder (it may not exist).
std::string config_home();

// Fixes config_home() to its present value for the rest of the run. Call it
// before any other thread exists.
void pin_config_home();

}  // namespace qoa::core

#endif
