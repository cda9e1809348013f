// What a roll-back leaves to the operator, on every system: which journals go, which
// are set aside and how many stay so, and the notice that tells of one set aside
// (rollback_journal.h).
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/journal_record.h"
#include "core/paths.h"
#include "core/rollback_journal.h"

namespace qoa::core {

namespace {

// Held by set_journal_notices and by tell across the whole call of the callback, so replacing the
// callback waits until a notice being delivered has finished.
std::mutex notices_lock;
std::function<void(const JournalNotice&)>& notices() {
    // A function-local static, made on first use whatever order the statics start in.
    static std::function<void(const JournalNotice&)> tell;
    return tell;
}

// Only the last component, as UTF-8 bytes, so is_journal_name sees the same bytes on every system.
std::string utf8_name(const std::filesystem::path& p) {
    const std::u8string s = p.filename().u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

std::string notice_line(const JournalNotice& n) {
    std::string line = "qoa: " + sanitize_utf8(n.file);
    if (n.why == AsideReason::written_by_another)
        line += " was written by another program after this program's write of it was cut short; it was "
                "left as that program wrote it, and the text it held before is kept in ";
    else
        line += " was replaced or removed after this program's write of it was cut short; another name of "
                "the same file may still hold what the cut write left, and the text it held before is kept in ";
    line += sanitize_utf8(n.kept_at);
    // The count is added only when journals were removed; older_removed 2 adds "the 2 oldest were
    // removed".
    if (n.older_removed > 0)
        line += "; to keep at most " + std::to_string(max_journals_aside) + " journals set aside there, the " +
                std::to_string(n.older_removed) + " oldest were removed";
    return line + "\n";
}

void set_journal_notices(std::function<void(const JournalNotice& notice)> tell) {
    std::lock_guard<std::mutex> hold(notices_lock);
    notices() = std::move(tell);
}

namespace journal {

// A done put-back removes the journal. A journal that belongs to another file or to another writer
// is set aside. A failed put-back keeps the journal for a later try while the file is there, and
// sets it aside once the file is removed.
Fate fate_of(const PutBack& r, bool file_removed) {
    switch (r.what) {
    case Rollback::done: return Fate::remove;
    case Rollback::not_this_file:
    case Rollback::someone_elses: return Fate::set_aside;
    case Rollback::failed: break;
    }
    return file_removed ? Fate::set_aside : Fate::keep;
}

AsideReason reason_of(const PutBack& r) {
    return r.what == Rollback::someone_elses ? AsideReason::written_by_another : AsideReason::replaced_or_removed;
}

// Counts the other regular journal files in aside, leaving out the newest, links and files whose
// time cannot be read, and removes the oldest by write time, with path breaking ties. It returns
// only the removals that succeeded, and an error while listing ends the scan with what it has
// found so far.
int keep_aside_bounded(const std::filesystem::path& aside, const std::filesystem::path& newest) {
    namespace fs = std::filesystem;
    struct Kept {
        fs::file_time_type when;
        fs::path path;
    };
    std::vector<Kept> older;
    std::error_code ec;
    for (fs::directory_iterator it(aside, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.filename() == newest.filename() || !is_journal_name(utf8_name(p))) continue;
        std::error_code kind_ec, time_ec;
        if (!fs::is_regular_file(fs::symlink_status(p, kind_ec))) continue;
        const fs::file_time_type when = fs::last_write_time(p, time_ec);
        if (!time_ec) older.push_back({when, p});
    }
    // One place is left for the newest journal. With max_journals_aside 10 and 12 older journals,
    // room is 9 and the 3 oldest go.
    const std::size_t room = static_cast<std::size_t>(max_journals_aside - 1);
    if (older.size() <= room) return 0;
    std::sort(older.begin(), older.end(), [](const Kept& a, const Kept& b) {
        return a.when != b.when ? a.when < b.when : a.path < b.path;
    });
    int removed = 0;
    for (std::size_t i = 0; i < older.size() - room; ++i) {
        std::error_code rm_ec;
        if (fs::remove(older[i].path, rm_ec)) ++removed;
    }
    return removed;
}

// Stamps the journal with the present time so that keep_aside_bounded ranks it as the newest; a
// failure is ignored.
void date_set_aside(const std::filesystem::path& kept_at) {
    std::error_code ec;
    std::filesystem::last_write_time(kept_at, std::filesystem::file_time_type::clock::now(), ec);
}

// UTC as YYYYMMDD-HHMMSS, 15 characters, which fit in buf with room to spare.
std::string set_aside_time() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    return buf;
}

// The callback set by set_journal_notices takes the notice if there is one; otherwise notice_line
// goes to stderr.
void tell(const JournalNotice& notice) {
    std::lock_guard<std::mutex> hold(notices_lock);
    if (notices()) notices()(notice);
    else std::fputs(notice_line(notice).c_str(), stderr);
}

}  // namespace journal

}  // namespace qoa::core
