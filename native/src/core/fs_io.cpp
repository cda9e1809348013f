#include "core/fs_io.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "core/fs_io_shared.h"
#include "core/paths.h"

namespace qoa::core {

std::string os_error_text(int err) {
    std::string msg = fs_detail::system_message(err);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ' ||
                            msg.back() == '\t'))
        msg.pop_back();
    return sanitize_utf8(msg) + " (os error " + std::to_string(err) + ")";
}

namespace fs_detail {

// A file read whole is handed on only as valid UTF-8; otherwise nothing of it is.
IoOutcome utf8_content(std::string& content) {
    if (is_valid_utf8(content)) return {true, {}};
    content.clear();
    return {false, "stream did not contain valid UTF-8"};
}

FoundFile found_file(bool read_whole, std::string text) {
    FoundFile found;
    found.exists = true;
    if (read_whole && text.size() <= max_read_size && is_valid_utf8(text)) found.text = std::move(text);
    return found;
}

namespace {

bool random_tail(std::string_view s) {
    if (s.size() != 6) return false;
    for (char c : s) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace

// A temporary file that a write of the target whose temp_name_prefix is `prefix`
// made: nothing else has a name of this form. Names that merely resemble the
// target's (".<base>.backup" and the like) are the user's.
bool is_leftover_of(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix &&
           random_tail(name.substr(prefix.size()));
}

bool is_any_leftover(std::string_view name) {
    const std::string_view start = ".qoa-";
    if (name.size() != start.size() + 8 + 1 + 6 || name.substr(0, start.size()) != start) return false;
    for (char c : name.substr(start.size(), 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return name[start.size() + 8] == '-' && random_tail(name.substr(start.size() + 9));
}

IoOutcome not_a_file(std::string_view path, std::string_view what, std::string_view link) {
    std::string text = "o caminho " + sanitize_utf8(path);
    if (!link.empty()) text += ", para onde aponta o link " + sanitize_utf8(link) + ",";
    return {false, text + " é " + std::string(what) + ", não um arquivo"};
}

namespace {

std::mutex hook_lock;
std::function<void(const std::string&)> prepared_hook;

}  // namespace

void write_prepared(const std::string& path) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> hold(hook_lock);
        hook = prepared_hook;
    }
    if (hook) hook(path);
}

}  // namespace fs_detail

void set_write_prepared_hook(std::function<void(const std::string& path)> hook) {
    std::lock_guard<std::mutex> hold(fs_detail::hook_lock);
    fs_detail::prepared_hook = std::move(hook);
}

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::string temp_name_prefix(std::string_view base) {
    // FNV-1a: tells the targets in one folder apart without making the name longer.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : base) {
        h ^= c;
        h *= 16777619u;
    }
    static const char hex[] = "0123456789abcdef";
    std::string out = ".qoa-";
    for (int shift = 28; shift >= 0; shift -= 4) out += hex[(h >> shift) & 0xF];
    out += '-';
    return out;
}

}  // namespace qoa::core
