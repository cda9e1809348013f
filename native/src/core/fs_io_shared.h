// What the POSIX and the Windows halves of the file writer (fs_io.h) share.
#pragma once

#include <string>
#include <string_view>

#include "core/fs_io.h"

namespace qoa::core::fs_detail {

// The system's own message for an error number (each platform's half gives it).
std::string system_message(int err);

// A file read whole is handed on only as valid UTF-8; otherwise nothing of it is.
IoOutcome utf8_content(std::string& content);

// Something stands at a write's target; its text counts only as a read would take it:
// read whole (`read_whole`), no longer than a read takes, valid UTF-8.
FoundFile found_file(bool read_whole, std::string text);

// A temporary file that a write of the target whose temp_name_prefix is `prefix`
// made: nothing else has a name of this form. Names that merely resemble the
// target's (".<base>.backup" and the like) are the user's.
bool is_leftover_of(std::string_view name, std::string_view prefix);
// The same for a write of any target.
bool is_any_leftover(std::string_view name);

// Said to the operator where a file was meant and something else stands (`what`:
// "uma pasta", "um dispositivo", ...), in place of the system's "Invalid argument":
// the path where it stands and, when the user's link `link` led there, that link.
IoOutcome not_a_file(std::string_view path, std::string_view what, std::string_view link = {});

// Runs the hook set_write_prepared_hook set, if any, for the write of `path`.
void write_prepared(const std::string& path);

// How often a write reads its target again when the target keeps changing under the
// read; after that the target counts as a file whose text cannot be had.
inline constexpr int commit_reads = 5;

}  // namespace qoa::core::fs_detail
