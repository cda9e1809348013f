/*
 * Turns a rollback journal entry into bytes and back, and judges a file's present text against
 * one. encode stores the file's identity, its path, the whole old text and only the part of the
 * new text after the prefix it shares with the old. A 64-bit checksum ends the record. decode
 * rejects any record whose checksum, magic or sizes do not add up, and still reads the older
 * layout that has no new text. recognise says whether the file now holds the old text, the new
 * text, a write cut short between the two, or something else.
 */
#include "core/journal_record.h"

#include <algorithm>
#include <cstring>

namespace qoa::core::journal {

namespace {

// Records that open with this magic carry no new-text fields; decode reads them with an empty
// new_text.
constexpr char magic_v1[8] = {'Q', 'O', 'A', 'J', 'R', 'N', 'L', '1'};  // no new text
constexpr char magic[8] = {'Q', 'O', 'A', 'J', 'R', 'N', 'L', '2'};

// FNV-1a over every byte before the trailing sum, so a journal torn mid-write or altered fails
// decode instead of being trusted.
std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Raw bytes in the host's own size and byte order; take reads them back with the same layout.
template <typename T>
void put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
bool take(std::string_view& in, T& v) {
    if (in.size() < sizeof v) return false;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return true;
}

// Lowercase with no leading zeros: 0 gives "0" and 255 gives "ff".
std::string hex(std::uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return out;
}

}  // namespace

// Device and inode must match; birth times are compared only when both sides have one, so a record
// without them matches on device and inode alone.
bool Identity::same_file(const Identity& o) const {
    if (dev != o.dev || ino != o.ino) return false;
    if (has_btime && o.has_btime) return btime_sec == o.btime_sec && btime_nsec == o.btime_nsec;
    return true;
}

// Only the tail of the new text after the shared prefix is stored. Old "abcX" and new "abcYZ" give
// same = 3 and rest "YZ", and both sizes are stored so recognise can rebuild the new text.
std::string encode(const Identity& id, const std::string& path, std::string_view old,
                   std::string_view new_text) {
    std::size_t same = 0;
    const std::size_t common = std::min(old.size(), new_text.size());
    while (same < common && old[same] == new_text[same]) ++same;
    const std::string_view rest = new_text.substr(same);
    std::string out(magic, sizeof magic);
    out.reserve(sizeof magic + 96 + path.size() + old.size() + rest.size());
    put(out, id.dev);
    put(out, id.ino);
    put(out, id.btime_sec);
    put(out, id.btime_nsec);
    put(out, id.has_btime);
    put(out, static_cast<std::uint64_t>(path.size()));
    put(out, static_cast<std::uint64_t>(old.size()));
    put(out, static_cast<std::uint64_t>(new_text.size()));
    put(out, static_cast<std::uint64_t>(same));
    out += path;
    out.append(old);
    out.append(rest);
    // The sum covers the magic and every field and text before it.
    put(out, fnv1a64(out));
    return out;
}

std::optional<Entry> decode(std::string_view in) {
    if (in.size() < sizeof magic + sizeof(std::uint64_t)) return std::nullopt;
    // The last 8 bytes are the sum and the rest is the body, so the checksum is checked before any
    // field is trusted.
    std::string_view body = in.substr(0, in.size() - sizeof(std::uint64_t));
    std::string_view tail = in.substr(body.size());
    std::uint64_t sum = 0;
    if (!take(tail, sum) || sum != fnv1a64(body)) return std::nullopt;
    const std::string_view head = body.substr(0, sizeof magic);
    const bool v1 = head == std::string_view(magic_v1, sizeof magic_v1);
    if (!v1 && head != std::string_view(magic, sizeof magic)) return std::nullopt;
    body.remove_prefix(sizeof magic);
    Entry e;
    std::uint64_t path_size = 0, old_size = 0, new_size = 0, same = 0;
    if (!take(body, e.id.dev) || !take(body, e.id.ino) || !take(body, e.id.btime_sec) ||
        !take(body, e.id.btime_nsec) || !take(body, e.id.has_btime) || !take(body, path_size) ||
        !take(body, old_size))
        return std::nullopt;
    // A prefix longer than either text cannot come from encode.
    if (!v1 && (!take(body, new_size) || !take(body, same) || same > old_size || same > new_size))
        return std::nullopt;
    // In the older layout no rest follows, so the path and the old text must fill the body
    // exactly.
    const std::uint64_t rest_size = v1 ? 0 : new_size - same;
    // Each size is compared against the bytes still left after subtracting the previous ones, so
    // huge sizes cannot overflow a sum. The sizes must use up the body exactly, with no spare
    // bytes.
    if (path_size > body.size() || old_size > body.size() - path_size ||
        rest_size != body.size() - path_size - old_size)
        return std::nullopt;
    e.path = std::string(body.substr(0, path_size));
    e.old = std::string(body.substr(path_size, old_size));
    if (!v1) e.new_text = NewText{new_size, same, std::string(body.substr(path_size + old_size))};
    return e;
}

Found recognise(const Entry& e, std::string_view now) {
    const std::string_view old = e.old;
    if (!e.new_text) return now == old ? Found::old_text : Found::cut_short;
    const NewText& n = *e.new_text;
    const std::size_t same = static_cast<std::size_t>(n.same_start);
    const std::size_t new_size = static_cast<std::size_t>(n.size);
    const bool same_start = now.substr(0, same) == old.substr(0, same);
    // The new text is tested first, so when old and new are equal the result is new_text.
    if (same_start && now.size() == new_size && now.substr(same) == n.rest) return Found::new_text;
    if (now == old) return Found::old_text;
    // A partly written file keeps the shared prefix and has a length between the two texts'
    // lengths; anything else is someone else's text.
    if (!same_start || now.size() < std::min(old.size(), new_size) ||
        now.size() > std::max(old.size(), new_size))
        return Found::other;
    // Each byte after the prefix must be the old one at that place, or a NUL past the old end, or
    // the new one. Old "ab", new "abcd", now "abc\0" gives cut_short.
    for (std::size_t i = same; i < now.size(); ++i) {
        const char c = now[i];
        if (i < old.size() ? c == old[i] : c == '\0') continue;
        if (i < new_size && c == n.rest[i - same]) continue;
        return Found::other;
    }
    return Found::cut_short;
}

// For example, dev 1 and ino 255 give "1-ff" followed by the suffix.
std::string name_for(const Identity& id) { return hex(id.dev) + "-" + hex(id.ino) + suffix; }

// At least one character must come before the suffix, so the bare suffix is not a journal name.
bool is_journal_name(std::string_view name) {
    const std::size_t n = std::strlen(suffix);
    return name.size() > n && name.substr(name.size() - n) == suffix;
}

bool is_temp_name(std::string_view name) { return name.rfind(temp_prefix, 0) == 0; }

}  // namespace qoa::core::journal
