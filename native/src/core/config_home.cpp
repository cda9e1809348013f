/*
 * Gives the configuration folder, either read from the environment on each call or fixed once by
 * pin_config_home.
 */
#include "core/config_home.h"

#ifndef _WIN32

#include <cstdlib>
#include <optional>

#include "core/known_folders.h"

namespace qoa::core {

namespace {

std::optional<std::string> pinned;

std::string from_environment() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME counts as unset.
    return xdg && xdg[0] == '/' ? std::string(xdg) : home_dir() + "/.config";
}

}  // namespace

std::string config_home() { return pinned ? *pinned : from_environment(); }

void pin_config_home() { pinned = from_environment(); }

}  // namespace qoa::core

#endif
