// Whole-file reading and whole-file writing with the system's error texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qoa::core {

// The system's message for an error number, then " (os error N)".
std::string os_error_text(int err);

struct IoOutcome {
    bool ok = false;
    std::string error;  // I/O error text when !ok
};

// Largest file read whole. A file's text reaches the page as one string, which its
// engine holds up to 2^29 - 24 UTF-16 units; each UTF-8 byte gives at most one unit,
// so a byte count below that always fits, and the 64 KiB to spare cover the copy of a
// byte-order mark the transport may put in front. Anything bigger is refused rather
// than answered short.
inline constexpr std::uint64_t max_read_size = (1ull << 29) - (1ull << 16);

// Reads the whole file; the content must be valid UTF-8. Only regular files are
// read: a pipe or a device is refused at once instead of waiting on it or reading
// without end. A file longer than `limit` bytes (also one that grows past it while
// it is read) is refused with the system's "file too large". On POSIX, links are
// followed only as follow_user_links (user_links.h) allows. An in-place write of
// the file that was cut short is rolled back first (rollback_journal.h).
IoOutcome read_text_file(const std::string& path, std::string& content,
                         std::uint64_t limit = max_read_size);

// What a write found at its target just before it went over it, read as
// read_text_file reads it, in the folder the write goes into.
struct FoundFile {
    bool exists = false;              // something stands at the file's name
    std::optional<std::string> text;  // its whole text: a regular file, read whole, valid UTF-8
};

// Says whether a write may go over what it found. !ok: the write is given up, nothing
// of it is left, and this answer is the write's.
using CommitCheck = std::function<IoOutcome(const FoundFile&)>;

// Writes `data` as the whole content of the file at `path`, keeping what the file
// was: its mode, owner and group, its access list and other extended attributes,
// its other hard links, the file a symbolic link of the user's names (made there
// when missing; the link stays). Where that can be kept, the file is replaced
// atomically (an owner-only temporary file in the same folder, flushed and synced,
// then renamed over the target): on failure the previous file stays whole and no
// temporary file is left behind. Where it cannot (an owner or group the system will
// not give the new file, an attribute that cannot be copied, a file with more than
// one link, a folder in which no file can be made while the file itself can be
// written), the file is written in place, under a rollback journal
// (rollback_journal.h), so that a kill or a full disk at any moment leaves the old
// text or the new one, whole. Temporary files that an interrupted earlier write of
// the same target left are removed. A target that exists but is not a regular file
// is refused, and so is a link planted by another user (user_links.h). On Windows
// the owner and group are not looked at: a replaced file takes the security its
// folder hands down.
// With `check`, the new text is made ready first (the temporary file written and
// synced, or the journal of an in-place write kept); only then is the file read
// again and handed to `check`, and the write goes over it at once, provided the file
// is still the one read (device, file number, size and change time). A file that
// changes while it is read is read again. The time another program has to slip a
// write in unseen is then that of the check alone, however slow the disk.
IoOutcome write_file(const std::string& path, std::string_view data, const CommitCheck& check = {});

// For tests: `hook` runs in every write once its new text is ready and before its
// check, as another program's work during a slow flush would; an empty one ends it.
void set_write_prepared_hook(std::function<void(const std::string& path)> hook);

// Writes `data` as a new file at `path`, readable and writable by its owner alone
// (a copy of a file whose readers are not known). A name that exists, a link among
// them, is refused and left as it is; on failure no file is left.
IoOutcome write_new_private_file(const std::string& path, std::string_view data);

// Creates a folder and its missing parents; an existing folder is no error.
IoOutcome create_folders(const std::string& path);

// At start, for the files the program writes: removes the temporary files that writes
// cut short (a kill between the copy and its rename) left beside the file at `path`
// (through the user's links, as write_file goes), or with `any_file`, beside any file
// in the folder `path`. Only names of temp_name_prefix's form are taken, and only
// regular files of the user's own with no other link that no write in progress holds
// (the same rule as a write's own clean-up beside its target).
void remove_write_leftovers(const std::string& path, bool any_file = false);

// Every temporary file made for a target named `base` begins with this, followed by
// six random letters or digits; its length does not depend on the target's name.
// Only names of this form are ever taken for leftovers of an interrupted write.
std::string temp_name_prefix(std::string_view base);

// A name or path holding NUL would be cut short by the system; such names are refused.
bool holds_nul(std::string_view path);

}  // namespace qoa::core
