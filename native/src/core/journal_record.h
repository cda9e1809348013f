// The record a rollback journal keeps (rollback_journal.h), the same on every system:
// the file's identity, the path written and the old bytes, with a checksum over all
// of it, so that a record cut short or damaged is told from a whole one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

struct Entry {
    Identity id;
    std::string path;
    std::string old;
};

std::string encode(const Identity& id, const std::string& path, std::string_view old);
// None when the bytes are not one whole record.
std::optional<Entry> decode(std::string_view in);

// The journal's file name for a file, and what begins the name of one being made.
std::string name_for(const Identity& id);
inline constexpr const char* temp_prefix = ".tmp-";
inline constexpr const char* suffix = ".journal";
bool is_journal_name(std::string_view name);
bool is_temp_name(std::string_view name);

}  // namespace qoa::core::journal
