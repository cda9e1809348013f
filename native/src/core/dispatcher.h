// Routing of the page's named commands to the file commands and the key command.
// Qt-free: the shell converts its call into a name plus the JSON text of the
// arguments (or the raw-bytes marker) and answers the page with the result.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qoa::core {

// Marker for a call whose arguments arrived as raw bytes (Uint8Array, ArrayBuffer)
// instead of a JSON object.
struct RawBytesPayload {};
inline constexpr RawBytesPayload raw_bytes_payload{};

struct InvokeResult {
    // False when the name is not one of the commands; `text` then already holds
    // "Command NAME not found", which the shell rejects the call with.
    bool handled = false;
    // True: resolve the page's promise with `text`; false: reject it with `text`.
    bool ok = false;
    std::string text;
};

// Members of the page's arguments that are texts, handed over as their UTF-8
// bytes instead of inside the JSON (a large text need not be escaped and read back).
using TextMembers = std::vector<std::pair<std::string, std::string>>;

// `json_args` is the JSON text of the arguments the page passed (normally an object);
// `texts` are further members of that object, looked up before those in the JSON.
// Runs the command synchronously on the calling thread; never throws.
InvokeResult invoke_dispatcher(std::string_view command, std::string_view json_args);
InvokeResult invoke_dispatcher(std::string_view command, std::string_view json_args, TextMembers texts);
InvokeResult invoke_dispatcher(std::string_view command, RawBytesPayload);

// The file `command` writes with the arguments `json_args` (no member kept out
// of them), worked out without touching the disk: empty for a command that
// writes no file or arguments that do not name one.
std::string file_written_by(std::string_view command, std::string_view json_args);

}  // namespace qoa::core
