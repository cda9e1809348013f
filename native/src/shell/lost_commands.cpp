#include "shell/lost_commands.h"

#include <mutex>
#include <vector>

#include "core/dispatcher.h"

namespace qoa::shell {

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lost;  // "command (file)", in the order they were lost

// Page texts in a report line: one line whatever they hold.
std::string on_one_line(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace

void note_lost_command(const std::string& command, const std::string& json_args) {
    const std::string file = core::file_written_by(command, json_args);
    std::string entry = on_one_line(command);
    if (!file.empty()) entry += " (" + on_one_line(file) + ")";
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lost.push_back(std::move(entry));
}

std::optional<std::string> take_lost_commands_report() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_lost.empty()) return std::nullopt;
    std::string line = "qoa: not written, the page went before handing over its arguments: ";
    for (std::size_t i = 0; i < g_lost.size(); ++i) line += (i ? ", " : "") + g_lost[i];
    g_lost.clear();
    return line;
}

}  // namespace qoa::shell
