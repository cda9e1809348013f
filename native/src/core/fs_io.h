// Whole-file reading and atomic whole-file writing with the system's error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qoa::core {

// The system's message for an error number, then " (os error N)".
std::string os_error_text(int err);

struct IoOutcome {
    bool ok = false;
    std::string error;  // I/O error text when !ok
};

// Largest file read whole; anything bigger is refused rather than held in memory.
inline constexpr std::uint64_t max_read_size = 512ull * 1024 * 1024;

// Reads the whole file; the content must be valid UTF-8. Only regular files are
// read: a pipe or a device is refused at once instead of waiting on it or reading
// without end.
IoOutcome read_text_file(const std::string& path, std::string& content);

// Replaces the file at `path` with `data` atomically: an owner-only temporary file
// in the same folder, flushed and synced, then renamed over the target. On failure
// the previous file stays whole and no temporary file is left behind; temporary
// files that an interrupted earlier write of the same target left are removed.
// A target that exists but is not a regular file is refused.
IoOutcome write_file_atomic(const std::string& path, std::string_view data);

// Creates a folder and its missing parents; an existing folder is no error.
IoOutcome create_folders(const std::string& path);

// Every temporary file made for a target named `base` begins with this, followed by
// six random letters or digits; its length does not depend on the target's name.
std::string temp_name_prefix(std::string_view base);

// A name or path holding NUL would be cut short by the system; such names are refused.
bool holds_nul(std::string_view path);

}  // namespace qoa::core
