// Page commands that never ran because the page went (its renderer ended, it
// was reloaded or left) before it had handed over their large arguments. Nobody
// is left to hear of it in the page, so the program says so when it ends.
#pragma once

#include <optional>
#include <string>

namespace qoa::shell {

// The exit code of a run that lost a command this way.
inline constexpr int kCommandsLostExitCode = 1;

// Notes `command`, with the arguments that came in the call itself. Any thread.
void note_lost_command(const std::string& command, const std::string& json_args);

// One line naming every command noted so far and the file each would have
// written, or none when nothing was lost; the next call starts afresh.
std::optional<std::string> take_lost_commands_report();

}  // namespace qoa::shell
