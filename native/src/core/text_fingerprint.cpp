#include "core/text_fingerprint.h"

#include <cstdint>

namespace qoa::core {

namespace {

// Each step is one-to-one in the hash for a given unit, so no unit's change is
// lost on the way; the end mix spreads the last units over every bit.
struct Hashes {
    std::uint32_t a = 0x811C9DC5u;
    std::uint32_t b = 0x9747B28Cu;
    std::uint64_t units = 0;

    void add(std::uint32_t unit) {
        a = (a ^ unit) * 0x01000193u;
        b = (b + unit) * 0x5BD1E995u;
        b ^= b >> 13;
        ++units;
    }
};

std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

void put_hex(std::string& out, std::uint32_t v) {
    static const char digits[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4) out += digits[(v >> shift) & 0xF];
}

}  // namespace

std::string text_fingerprint(std::string_view utf8) {
    Hashes h;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i + k])); };
        const std::uint32_t c = b(0);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Never past the end, even for a text that breaks the promise.
        if (n == 1 || i + n > utf8.size()) {
            h.add(c);
            ++i;
            continue;
        }
        std::uint32_t cp = c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(k) & 0x3F);
        i += n;
        if (cp < 0x10000) {
            h.add(cp);
        } else {
            cp -= 0x10000;
            h.add(0xD800 + (cp >> 10));
            h.add(0xDC00 + (cp & 0x3FF));
        }
    }
    std::string out = std::to_string(h.units) + ":";
    put_hex(out, mix(h.a));
    put_hex(out, mix(h.b));
    return out;
}

}  // namespace qoa::core
