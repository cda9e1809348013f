// The rollback journal of in-place writes.
//
// A file that must keep its identity (other hard links, an owner the writer cannot
// give a new file, attributes that cannot be copied, a folder that takes no new
// file) is overwritten where it is, which a rename cannot make atomic. The write
// goes in this order, each step durable before the next:
//   1. the new length is reserved on the file itself (fallocate keeping its size; on
//      Windows its allocation): a full disk fails here, before anything is touched;
//   2. the old bytes, with the file's identity (device, inode, birth time), the path
//      written and the new text (less its leading bytes equal to the old ones), go
//      to a journal in the program's own data folder ($XDG_DATA_HOME or
//      ~/.local/share, then korvan/qoa/journal, owner-only; the journal itself 0600:
//      it is a copy of the user's data and is never readable by more people than the
//      writer). On Windows the identity is the volume serial number, the file index
//      and the creation time, and the folder is the local application data folder's
//      korvan\qoa\journal, folder and journal made with an access list that lets in
//      the current user alone. It is made under a temporary name and renamed once
//      whole and synced, so a journal under its final name is always complete;
//   3. the file is overwritten and synced; where step 1 could not reserve (POSIX), the
//      new tail is first written past the old end (a failure there only cuts it off);
//   4. the journal is removed.
// The new text tells what a kill left apart from another writer's work
// (journal_record.h). It costs the journal little where it repeats the old text's
// start, as a history that grows at its end does, and at most the new text once more.
//
// A failure after step 2 puts the old bytes back at once. A kill leaves the journal,
// and the next read or write of the file (under any of its names: the journal is
// keyed by the file, not by the name) or the next start looks at the file first:
//   - holding the new text whole, the write completed: the journal goes;
//   - holding what the write could leave (old and new bytes, a length between the
//     two), the old bytes go back, room for them reserved first, so that a full disk
//     stops the roll-back before it starts rather than half way;
//   - holding anything else, another program wrote it since: it is left as it is, and
//     the journal is set aside in journal-aside beside the journal folder (the user's
//     alone like it, never rolled back from), which is said once (set_journal_notices);
//   - replaced by another file at its path (a restore), or removed from its folder:
//     the journal is set aside and said likewise, since another hard link may still
//     hold what the cut write left, and only the journal holds the old text;
//   - not to be reached (its folder is not there: a share not mounted): the journal
//     stays for a later read or start.
// A journal is removed only once its file was seen to hold what it should.
// journal-aside keeps the last max_journals_aside journals (below): the
// oldest set aside go first, and the notice says when one went.
// A write in progress holds a lock on its journal (on Windows: keeps it open sharing
// nothing but its rename and removal), so no one rolls it back under its feet.
// Journals live in the writing user's data folder: another user's program does not
// see them, and reads the file as that user's program left it until that user's next
// start.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/fs_io.h"

namespace qoa::core {

#ifdef _WIN32
using OpenFile = void*;  // a HANDLE
#else
using OpenFile = int;  // a descriptor
#endif

class RollbackJournal {
public:
    // Keeps `old` (the whole present content of the open file `file`, at `path`) and
    // what `new_text` the write puts there, durably before the file is touched. !ok:
    // nothing was kept, the file must not be touched.
    static IoOutcome keep(OpenFile file, const std::string& path, std::string_view old,
                          std::string_view new_text, RollbackJournal& out);

    RollbackJournal() = default;
    RollbackJournal(RollbackJournal&& other) noexcept;
    RollbackJournal& operator=(RollbackJournal&&) = delete;
    RollbackJournal(const RollbackJournal&) = delete;
    ~RollbackJournal();  // a journal still held is left for the next start

    // The file holds what it should (the new text, or the old put back): the journal goes.
    void discard();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string path_;
};

// Puts back the old bytes of an interrupted in-place write of the file at `path`,
// if there was one and the file holds what it left (above). !ok when the file had to
// be put back but could not be: it is then not to be trusted (nor written over)
// until it is.
IoOutcome roll_back_interrupted_write(const std::string& path);

// At start: every interrupted in-place write whose file is still at its path is
// looked at as above; leftovers of journals never completed go.
void roll_back_interrupted_writes();

// Why a journal was set aside.
enum class AsideReason {
    written_by_another,   // the file was left as another program wrote it
    replaced_or_removed,  // the path names another file now, or none
};

// A journal set aside, as it is told.
struct JournalNotice {
    AsideReason why = AsideReason::written_by_another;
    std::string file;     // the path its write was made to, or the name it was read by
    std::string kept_at;  // the journal, which holds the file's text before the cut write
    int older_removed = 0;  // journals set aside earlier that went to keep the bound
};

// At most this many journals stay set aside; the oldest go first to make room.
inline constexpr int max_journals_aside = 5;

// The notice as one line, ending in a line break, for standard error.
std::string notice_line(const JournalNotice& notice);

// Where a journal set aside is told: `tell` gets each notice once. Its line goes to
// standard error until this is called.
void set_journal_notices(std::function<void(const JournalNotice& notice)> tell);

}  // namespace qoa::core
