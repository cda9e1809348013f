// Whole reads and writes on an open POSIX descriptor, each retried over
// interruptions and short transfers. Every one returns 0 or the errno of the failure.
#pragma once

#ifndef _WIN32

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qoa::core {

// Writes all of `data` at the descriptor's position.
int write_all(int fd, std::string_view data);
// Writes all of `data` at offset `at`, leaving the position as it was.
int pwrite_all(int fd, std::string_view data, off_t at);
// Reads the whole of an open file from its start into `out`.
int read_all_at_start(int fd, std::string& out);
// Makes `text` the whole content of the open file and syncs it. Room for a longer text
// is reserved first, so that a full disk fails before a byte is written; where the
// system cannot reserve, the missing tail goes first and a failure there cuts it off
// again. Either way a failure leaves what the file held.
int put_whole(int fd, std::string_view text);

}  // namespace qoa::core

#endif
