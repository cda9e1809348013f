// The record a rollback journal keeps (rollback_journal.h), the same on every system:
// the file's identity, the path written, the old bytes and what the write puts in
// their place, with a checksum over all of it, so that a record cut short or damaged
// is told from a whole one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/rollback_journal.h"

namespace qoa::core::journal {

// What tells one file from another that later gets the same number: on POSIX the
// device, the inode and the birth time; on Windows the volume serial number, the
// file index and the creation time.
struct Identity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t btime_sec = 0;
    std::uint32_t btime_nsec = 0;
    std::uint32_t has_btime = 0;

    bool same_file(const Identity& o) const;
};

// The text an in-place write puts in the file: its leading bytes that equal the old
// text's are not kept again, only the rest (a history that grows by one entry at its
// end costs the journal little more than the old text).
struct NewText {
    std::uint64_t size = 0;
    std::uint64_t same_start = 0;  // leading bytes equal to the old text's
    std::string rest;              // the bytes from there on
};

struct Entry {
    Identity id;
    std::string path;
    std::string old;
    std::optional<NewText> new_text;  // none in a journal of an earlier version
};

std::string encode(const Identity& id, const std::string& path, std::string_view old,
                   std::string_view new_text);
// None when the bytes are not one whole record (of this version or the earlier one,
// which kept no new text).
std::optional<Entry> decode(std::string_view in);

// What a file holds, seen from its journal.
enum class Found {
    new_text,   // the write completed: nothing to put back
    old_text,   // nothing was changed, or the old text is back already
    cut_short,  // what the interrupted write itself could leave: to be put back
    other,      // written by someone else since: not ours to put back
};

// Exact, byte by byte: the write overwrites from the start, so a write cut short (or
// a put-back cut short) leaves at every position the old byte or the new one, and a
// length between the two texts'; where the old text ended, room reserved but not yet
// written reads as zeros. Anything else is another writer's. A journal of the earlier
// version, which knows no new text, takes every change for a cut.
Found recognise(const Entry& e, std::string_view now);

// What putting a journal's old bytes back came to, on either system.
enum class Rollback {
    done,           // the file holds the old text or the completed write's
    not_this_file,  // the path no longer names the journal's file
    someone_elses,  // written by another program since: left as it is
    failed,         // `err` says why
};
struct PutBack {
    Rollback what;
    unsigned long err = 0;  // the system's error number (errno, or a Windows error code)
};

// What becomes of a journal once its file was looked at. It is removed only when the
// file was seen to hold what it should: the new text whole, or the old text put back.
enum class Fate {
    remove,
    set_aside,  // its file was written by another program, replaced or removed since
    keep,       // its file cannot be reached now (a share not mounted): tried again later
};
// `file_removed`: the file is gone from its path while its folder is there.
Fate fate_of(const PutBack& r, bool file_removed);
// Why a journal set aside was set aside, as its notice tells.
AsideReason reason_of(const PutBack& r);

// Removes from the folder `aside` the oldest journals set aside beyond
// max_journals_aside (rollback_journal.h), never `newest` (the one just set aside
// there); gives how many went.
int keep_aside_bounded(const std::filesystem::path& aside, const std::filesystem::path& newest);
// Marks the journal at `kept_at` as set aside now: the oldest set aside go first.
void date_set_aside(const std::filesystem::path& kept_at);

// The present time in UTC as yyyymmdd-hhmmss, which names a journal set aside.
std::string set_aside_time();
// Hands `notice` to where set_journal_notices sends it.
void tell(const JournalNotice& notice);

// The journal's file name for a file, and what begins the name of one being made.
std::string name_for(const Identity& id);
inline constexpr const char* temp_prefix = ".tmp-";
inline constexpr const char* suffix = ".journal";
bool is_journal_name(std::string_view name);
bool is_temp_name(std::string_view name);

}  // namespace qoa::core::journal
