#include "shell/lost_commands.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/dispatcher.h"

namespace qoa::shell {

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lost;        // "command (file)", in the order they were lost
std::vector<std::string> g_operations;  // descriptions, in the order they were lost

// Page texts in a report line: one line whatever they hold.
std::string on_one_line(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

std::optional<std::string> take_line(std::vector<std::string>& entries, const std::string& lead) {
    if (entries.empty()) return std::nullopt;
    std::string line = lead;
    for (std::size_t i = 0; i < entries.size(); ++i) line += (i ? ", " : "") + entries[i];
    entries.clear();
    return line;
}

}  // namespace

void note_lost_command(const std::string& command, const std::string& json_args) {
    const std::string file = core::file_written_by(command, json_args);
    std::string entry = on_one_line(command);
    if (!file.empty()) entry += " (" + on_one_line(file) + ")";
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lost.push_back(std::move(entry));
}

void note_lost_operation(const std::string& description) {
    std::string entry = on_one_line(description);
    std::lock_guard<std::mutex> lock(g_mutex);
    // A flow inside another of the same kind (the question and the write of the results file) is one loss.
    if (std::find(g_operations.begin(), g_operations.end(), entry) == g_operations.end())
        g_operations.push_back(std::move(entry));
}

std::optional<std::string> take_lost_commands_report() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return take_line(g_lost, "qoa: not written, the page went before handing over its arguments: ");
}

std::optional<std::string> take_lost_operations_report() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return take_line(g_operations, "qoa: not completed, the page went during: ");
}

std::vector<std::string> take_lost_reports() {
    std::vector<std::string> lines;
    if (auto commands = take_lost_commands_report()) lines.push_back(std::move(*commands));
    if (auto operations = take_lost_operations_report()) lines.push_back(std::move(*operations));
    return lines;
}

}  // namespace qoa::shell
