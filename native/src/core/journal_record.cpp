#include "core/journal_record.h"

#include <cstring>

namespace qoa::core::journal {

namespace {

constexpr char magic[8] = {'Q', 'O', 'A', 'J', 'R', 'N', 'L', '1'};

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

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

bool Identity::same_file(const Identity& o) const {
    if (dev != o.dev || ino != o.ino) return false;
    if (has_btime && o.has_btime) return btime_sec == o.btime_sec && btime_nsec == o.btime_nsec;
    return true;
}

std::string encode(const Identity& id, const std::string& path, std::string_view old) {
    std::string out(magic, sizeof magic);
    out.reserve(sizeof magic + 64 + path.size() + old.size());
    put(out, id.dev);
    put(out, id.ino);
    put(out, id.btime_sec);
    put(out, id.btime_nsec);
    put(out, id.has_btime);
    put(out, static_cast<std::uint64_t>(path.size()));
    put(out, static_cast<std::uint64_t>(old.size()));
    out += path;
    out.append(old);
    put(out, fnv1a64(out));
    return out;
}

std::optional<Entry> decode(std::string_view in) {
    if (in.size() < sizeof magic + sizeof(std::uint64_t)) return std::nullopt;
    std::string_view body = in.substr(0, in.size() - sizeof(std::uint64_t));
    std::string_view tail = in.substr(body.size());
    std::uint64_t sum = 0;
    if (!take(tail, sum) || sum != fnv1a64(body)) return std::nullopt;
    if (body.substr(0, sizeof magic) != std::string_view(magic, sizeof magic)) return std::nullopt;
    body.remove_prefix(sizeof magic);
    Entry e;
    std::uint64_t path_size = 0, old_size = 0;
    if (!take(body, e.id.dev) || !take(body, e.id.ino) || !take(body, e.id.btime_sec) ||
        !take(body, e.id.btime_nsec) || !take(body, e.id.has_btime) || !take(body, path_size) ||
        !take(body, old_size) || body.size() != path_size + old_size)
        return std::nullopt;
    e.path = std::string(body.substr(0, path_size));
    e.old = std::string(body.substr(path_size));
    return e;
}

std::string name_for(const Identity& id) { return hex(id.dev) + "-" + hex(id.ino) + suffix; }

bool is_journal_name(std::string_view name) {
    const std::size_t n = std::strlen(suffix);
    return name.size() > n && name.substr(name.size() - n) == suffix;
}

bool is_temp_name(std::string_view name) { return name.rfind(temp_prefix, 0) == 0; }

}  // namespace qoa::core::journal
