// The busy-writer race: another program appends entries to the history in a loop,
// each time reading it and renaming a new file over it (as a sync client does),
// while this program makes registrations as the page does: it reads the file through
// ler_arquivo, appends its entry and writes through salvar_historico_json with the
// version it read, reading again and retrying (a few times) when told the file
// changed since. At the end it counts the entries of each side that the file lost.
//
//   build/qoa_history_race [REGISTRATIONS] [PAUSE_US] [FOLDER]
// (default 2000 registrations; the other program pauses PAUSE_US microseconds between
// its writes, default 2000; in a fresh folder under the system's temporary one, or
// under FOLDER for another disk). Prints one line of figures; the goal is 0 entries
// of the other program lost.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/text_fingerprint.h"

namespace fs = std::filesystem;
using namespace qoa::core;

namespace {

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

nlohmann::json entries_of(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    return j.is_array() ? j : nlohmann::json::array();
}

// `text` with one entry more at its end, as the page's registration leaves it (the
// text is worked on as text: the race, not the parsing, is measured here).
std::string appended(const std::string& text, const char* side, int n) {
    const std::string entry = "  {\"id\": \"" + std::string(side) + "-" + std::to_string(n) +
                              "\", \"nome\": \"Paciente " + side + "\", \"observacao\": \"" +
                              std::string(80, 'x') + "\"}";
    const std::size_t end = text.rfind(']');
    if (end == std::string::npos) return "[\n" + entry + "\n]";
    std::string head = text.substr(0, end);
    while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
    return head + (head == "[" ? "\n" : ",\n") + entry + "\n]";
}

// The other program: appends until told to stop, then says how many it wrote.
[[noreturn]] void other_program(const std::string& file, useconds_t pause, int report) {
    static volatile sig_atomic_t stop = 0;
    signal(SIGTERM, [](int) { stop = 1; });
    const std::string tmp = file + ".outro";
    int n = 0;
    while (!stop) {
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << appended(slurp(file), "outro", n);
        }
        if (std::rename(tmp.c_str(), file.c_str()) == 0) ++n;
        ::usleep(pause);
    }
    const std::string said = std::to_string(n);
    (void)!::write(report, said.data(), said.size());
    ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const int registrations = argc > 1 ? std::atoi(argv[1]) : 2000;
    const useconds_t pause = argc > 2 ? static_cast<useconds_t>(std::atoi(argv[2])) : 2000;
    std::string base = argc > 3 ? argv[3] : fs::temp_directory_path().string();
    std::string folder = base + "/qoa-race-XXXXXX";
    if (!::mkdtemp(folder.data())) return 2;
    const std::string file = folder + "/qoa_historico.json";
    std::ofstream(file) << "[]";

    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 2;
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(pipe_fds[0]);
        other_program(file, pause, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);

    int ours_written = 0, gave_up = 0, refusals = 0;
    for (int i = 0; i < registrations; ++i) {
        bool done = false;
        for (int attempt = 0; attempt < 5 && !done; ++attempt) {
            const CommandResult read = ler_arquivo(file);
            if (!read.ok) continue;
            const nlohmann::json args = {{"caminho", file}, {"conteudo", appended(read.text, "nosso", i)},
                                         {"versaoLida", text_fingerprint(read.text)}};
            const InvokeResult r = invoke_dispatcher("salvar_historico_json", args.dump(), {});
            if (r.ok) done = true;
            else ++refusals;
        }
        if (done) ++ours_written;
        else ++gave_up;
    }
    ::kill(other, SIGTERM);
    char buf[32] = {};
    const ssize_t got = ::read(pipe_fds[0], buf, sizeof buf - 1);
    ::waitpid(other, nullptr, 0);
    const int theirs_written = got > 0 ? std::atoi(buf) : -1;

    std::set<std::string> ids;
    for (const auto& e : entries_of(slurp(file))) ids.insert(e.value("id", ""));
    int theirs_lost = 0, ours_found = 0;
    for (int n = 0; n < theirs_written; ++n) theirs_lost += !ids.count("outro-" + std::to_string(n));
    for (const auto& id : ids) ours_found += id.rfind("nosso-", 0) == 0;
    const int ours_lost = ours_written - ours_found;
    std::printf(
        "registrations %d: written %d, given up after 5 tries %d, refused as changed %d; "
        "other program's entries %d, lost %d (goal 0); ours answered OK but missing %d "
        "(the other program's own read-then-rename)\n",
        registrations, ours_written, gave_up, refusals, theirs_written, theirs_lost, ours_lost);
    fs::remove_all(folder);
    return theirs_lost == 0 ? 0 : 1;
}
