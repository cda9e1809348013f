// What a file holds now, in the form a page read passes back to a write: the
// fingerprint of its text (text_fingerprint.h), or "ausente" when there is no file.
// A write given the version its caller read can then refuse to go over a file that
// another program wrote in between.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/fs_io.h"

namespace qoa::core {

inline constexpr std::string_view absent_file_version = "ausente";

// The version a read of `path` would see now (read as read_text_file reads it);
// nullopt when the file is there but cannot be read whole.
std::optional<std::string> file_version(const std::string& path);

// The version of a file as a write found it (fs_io.h).
std::optional<std::string> found_version(const FoundFile& found);

}  // namespace qoa::core
