// What a roll-back leaves alone, said once (rollback_journal.h), on every system.
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/journal_record.h"
#include "core/paths.h"
#include "core/rollback_journal.h"

namespace qoa::core {

namespace {

std::mutex notices_lock;
std::function<void(const std::string&)>& notices() {
    static std::function<void(const std::string&)> say;
    return say;
}

}  // namespace

void set_journal_notices(std::function<void(const std::string& line)> say) {
    std::lock_guard<std::mutex> hold(notices_lock);
    notices() = std::move(say);
}

namespace journal {

std::string set_aside_notice(const std::string& file, const std::string& kept_at) {
    return "qoa: " + sanitize_utf8(file) +
           " was written by another program after this program's write of it was cut short; it was "
           "left as that program wrote it, and the text it held before is kept in " +
           sanitize_utf8(kept_at) + "\n";
}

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

void tell(const std::string& line) {
    std::lock_guard<std::mutex> hold(notices_lock);
    if (notices()) notices()(line);
    else std::fputs(line.c_str(), stderr);
}

}  // namespace journal

}  // namespace qoa::core
