/*
 * Serves the page's files from one brotli blob linked into the program. A requested path is
 * normalised into a table key and looked up through the generated hash. The entry's own path is
 * then compared with the key, and the entry's slice of the blob is decompressed into a new string
 * on every call, with nothing cached. serve_asset_request adds percent-decoding and fallback names
 * ending at index.html, and media_type_for types whatever body was found.
 */
#include "assets/asset_table.h"

#include <cstring>

#include <brotli/decode.h>

#include "core/paths.h"

// The compressed bytes, placed in the executable's read-only data by asset_blob.cpp.
extern "C" const unsigned char qoa_asset_blob[];

namespace qoa::assets {
namespace {

// One generated row holds the served path with its length and the slice of qoa_asset_blob that
// holds its stream. The generator lays the streams end to end in path order, so each offset is the
// sum of the sizes before it.
struct AssetEntry {
    const char* path;
    std::size_t path_len;
    std::size_t offset;
    std::size_t size;   // compressed
    std::size_t plain;  // after decompression
};

#include "asset_entries.inc"

#include "asset_hash.inc"

std::string_view entry_path(const AssetEntry& e) { return {e.path, e.path_len}; }

// Begins the key with "/" and joins its non-empty components with "/".
std::string normalise(std::string_view path) {
    // For example "js//./app.js" and "/js/app.js" both give "/js/app.js", and "" or "/" give "/".
    // A ".." component is kept as it stands, so it matches only a table path that holds one.
    std::string key;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        i = j + 1;
    }
    return key.empty() ? "/" : key;
}

const AssetEntry* find_entry(std::string_view key) {
    // A key with a NUL byte never reaches the hash and counts as missing.
    if (key.find('\0') != std::string_view::npos) return nullptr;
    const AssetKey* k = AssetHash::find(key.data(), key.size());
    if (!k) return nullptr;
    const AssetEntry& e = asset_entries[k->index];
    // The hash only proposes an index, and this byte-for-byte comparison decides the match.
    if (entry_path(e) != key) return nullptr;
    return &e;
}

std::optional<std::string> decompress(const AssetEntry& e) {
    // The buffer is sized to the recorded plain length. A stream decoding to more bytes fails, one
    // decoding to fewer fails the size check below, and both give nullopt.
    std::string out(e.plain, '\0');
    size_t out_size = out.size();
    // An empty output buffer still needs a valid pointer.
    uint8_t dummy = 0;
    uint8_t* dst = out.empty() ? &dummy : reinterpret_cast<uint8_t*>(out.data());
    BrotliDecoderResult r = BrotliDecoderDecompress(e.size, qoa_asset_blob + e.offset,
                                                    &out_size, dst);
    if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != e.plain) return std::nullopt;
    return out;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes become bytes, read as UTF-8; a malformed escape stays as written.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The i + 2 < size test needs both digits present, so "%4" at the end or "%zz" is copied
        // as written, while "a%20b" gives "a b".
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return core::sanitize_utf8(out);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::optional<std::string> lookup_asset(std::string_view path) {
    const AssetEntry* e = find_entry(normalise(path));
    if (!e) return std::nullopt;
    return decompress(*e);
}

std::string media_type_for(std::string_view path, std::string_view content) {
    // The content's own signature first.
    if (starts_with(content, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts_with(content, std::string_view("\0\0\1\0", 4))) return "image/vnd.microsoft.icon";
    if (starts_with(content, "GIF87a") || starts_with(content, "GIF89a")) return "image/gif";
    if (starts_with(content, "\xFF\xD8\xFF")) return "image/jpeg";
    if (starts_with(content, "%PDF-")) return "application/pdf";
    if (starts_with(content, "wOF2")) return "font/woff2";
    if (starts_with(content, "RIFF") && content.substr(8, 4) == "WEBP") return "image/webp";
    {
        std::size_t i = 0;
        // A UTF-8 byte order mark and leading blanks are skipped, then at most 15 bytes are
        // lowercased, enough for "<!doctype html". So " <HTML>" is HTML whatever the extension.
        if (starts_with(content, "\xEF\xBB\xBF")) i = 3;
        while (i < content.size() && (content[i] == ' ' || content[i] == '\t' ||
                                      content[i] == '\r' || content[i] == '\n'))
            ++i;
        std::string head = lower(content.substr(i, 15));
        if (starts_with(head, "<!doctype html") || starts_with(head, "<html")) return "text/html";
    }
    // Then the path's extension.
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // The extension follows the last dot of the last component, lowercased. "app.Min.JS" gives
    // "js", and "README" gives "", which falls through to application/octet-stream.
    std::string ext = dot == std::string_view::npos ? "" : lower(name.substr(dot + 1));
    static const std::pair<const char*, const char*> by_extension[] = {
        {"html", "text/html"},      {"htm", "text/html"},
        {"css", "text/css"},        {"js", "text/javascript"},
        {"mjs", "text/javascript"}, {"json", "application/json"},
        {"map", "application/json"}, {"png", "image/png"},
        {"ico", "image/vnd.microsoft.icon"}, {"svg", "image/svg+xml"},
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},       {"webp", "image/webp"},
        {"woff", "font/woff"},      {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},        {"otf", "font/otf"},
        {"txt", "text/plain"},      {"wasm", "application/wasm"},
        {"wav", "audio/wav"},       {"mp3", "audio/mpeg"},
        {"pdf", "application/pdf"},
    };
    for (const auto& [e, type] : by_extension)
        if (ext == e) return type;
    return "application/octet-stream";
}

ServedAsset serve_asset_request(std::string_view url_path) {
    std::string path(url_path);
    // Only one trailing slash is dropped, before decoding, so "/docs/" looks up "docs". An encoded
    // "%2F" becomes a slash here and then separates components in normalise.
    if (!path.empty() && path.back() == '/') path.pop_back();
    path = percent_decode(path);
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);

    // "docs" tries docs, docs.html, docs/index.html and then index.html, so an unknown path gets
    // the main page with status 200. The 404 default comes back only when index.html too is
    // missing or broken.
    const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
    for (const std::string& c : candidates) {
        const AssetEntry* e = find_entry(normalise(c));
        if (!e) continue;
        std::optional<std::string> body = decompress(*e);
        if (!body) continue;  // a broken stream counts as missing
        ServedAsset out;
        out.status = 200;
        // The type comes from the entry found, so "docs" served from "/docs.html" is typed by that
        // name when the content has no signature.
        out.media_type = media_type_for(entry_path(*e), *body);
        out.body = std::move(*body);
        return out;
    }
    return {};
}

std::size_t asset_count() { return sizeof asset_entries / sizeof asset_entries[0]; }

std::string_view asset_path(std::size_t index) {
    // An index past the end gives an empty view.
    return index < asset_count() ? entry_path(asset_entries[index]) : std::string_view();
}

}  // namespace qoa::assets
