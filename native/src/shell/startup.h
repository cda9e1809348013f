// The program's start: builder with its four plugins, the command handler and
// the set-up step; the context built on a thread of its own with an 8 MiB
// stack; the run. Every fatal start-up failure reports and gives exit code 101.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/app.h"

namespace qoa::shell {

inline constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;
inline constexpr int kFatalExitCode = 101;

// Points where a test makes the start-up fail; the shipped program passes none.
struct StartupSeams {
    int thread_error = 0;                     // errno to fail the context thread's creation with
    std::optional<std::string> version_text;  // replaces the version text the context parses
    std::optional<std::string> failing_plugin;  // that plugin's initialisation fails
    bool setup_fails = false;                 // the set-up step finds no main window
    RunHook after_setup;                      // runs once the window is up
    bool keep_stderr = false;                 // leave standard error as it is
    // Runs on the commands' thread before each page command, given its name.
    std::function<void(const std::string& command)> before_command;
};

int run_main(int argc, char** argv, const StartupSeams& seams = {});

// The command handler: hands every page command to the core's dispatcher.
bool invoke_dispatcher(InvokeCall call);

}  // namespace qoa::shell
