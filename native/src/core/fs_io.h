// Whole-file reading and atomic whole-file writing with the system's error texts.
#pragma once

#include <string>
#include <string_view>

namespace qoa::core {

// The system's message for an error number, then " (os error N)".
std::string os_error_text(int err);

struct IoOutcome {
    bool ok = false;
    std::string error;  // I/O error text when !ok
};

// Reads the whole file; the content must be valid UTF-8.
IoOutcome read_text_file(const std::string& path, std::string& content);

// Replaces the file at `path` with `data` atomically: a temporary file in the same
// folder, flushed and synced, then renamed over the target. On failure the previous
// file stays whole and no temporary file is left behind.
IoOutcome write_file_atomic(const std::string& path, std::string_view data);

// Creates a folder and its missing parents; an existing folder is no error.
IoOutcome create_folders(const std::string& path);

}  // namespace qoa::core
