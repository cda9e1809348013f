// Page commands that never ran because the page went (its renderer ended, it
// was reloaded or left) before it had handed over their large arguments, and
// operations of the page (a flow between its commands: a registration, a
// report) that it began and never ended because it went. Nobody is left to
// hear of it in the page, so the program says so when it ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qoa::shell {

// The exit code of a run that lost a command or an operation this way.
inline constexpr int kCommandsLostExitCode = 1;

// Notes `command`, with the arguments that came in the call itself. Any thread.
void note_lost_command(const std::string& command, const std::string& json_args);

// Notes an operation the page left open, by its description ("the report of
// Ana"). Any thread.
void note_lost_operation(const std::string& description);

// One line naming every command noted so far and the file each would have
// written, or none when nothing was lost; the next call starts afresh.
std::optional<std::string> take_lost_commands_report();

// One line naming every operation noted so far (each once), or none.
std::optional<std::string> take_lost_operations_report();

// Both lines, those there are, in that order.
std::vector<std::string> take_lost_reports();

}  // namespace qoa::shell
