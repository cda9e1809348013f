// A file's state as the page needs it to tell a history at rest from one that
// another program is still writing: whether it is there, its identity, size and
// times, how long ago it last changed by the system clock, and whether it is
// still exactly what this program's own last write left.
//
// The own-write memo is the one piece of state the commands keep: the history
// write records what it left (remember_own_write), so a second registration
// right after the first is not taken for another program's change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/commands.h"

namespace qoa::core {

struct FileState {
    bool present = false;
    std::string identity;         // device and file number (volume and file index on Windows)
    std::uint64_t size = 0;
    std::string modified;         // modification time, seconds and nanoseconds since the epoch
    std::string changed;          // change time (the metadata's), likewise
    std::int64_t changed_ago_ms = 0;  // now minus the later of the two, by the system clock
    bool own_last_write = false;  // identity, size and both times as the program's last write left them

    // Equal states: nothing was written to the file in between.
    bool same_file_as(const FileState& other) const {
        return present == other.present && identity == other.identity && size == other.size &&
               modified == other.modified && changed == other.changed;
    }
};

struct FileStateOutcome {
    std::optional<FileState> state;  // none: `error` says why
    std::string error;
};

// The state of the file at `path`, reached as a read reaches it (through the user's
// own links only). A path with nothing at it is `present == false`, no error.
FileStateOutcome file_state(const std::string& path);

// After a successful write of `path`: what the write left is the program's own.
void remember_own_write(const std::string& path);

// The page's command: the state as a JSON object, keys `existe`, `identidade`,
// `tamanho`, `modificado`, `alterado`, `mudouHaMs`, `propria`; or "Erro ao ler: "
// with the reason.
CommandResult estado_arquivo(const std::string& caminho);

}  // namespace qoa::core
