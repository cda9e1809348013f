// Build-time tool: compresses the page's files with brotli and writes the blob,
// the entry table and the gperf key list that the asset table is built from.
//
//   qoa_asset_gen MANIFEST OUTDIR
//
// MANIFEST holds one "<served path>\t<source file>" line per asset. Each file's
// stream is kept in OUTDIR/cache and used again while it still decompresses to
// the file's present bytes, so an edit recompresses only the files it touched.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace {

struct Asset {
    std::string path;
    std::string source;
    std::string plain;
    std::string packed;
};

bool read_file(const std::string& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool write_file(const std::string& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
    return static_cast<bool>(out.flush());
}

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;

bool compress(Asset& a) {
    size_t size = BrotliEncoderMaxCompressedSize(a.plain.size());
    if (size == 0) size = a.plain.size() + 1024;
    a.packed.resize(size);
    if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, a.plain.size(),
                               reinterpret_cast<const uint8_t*>(a.plain.data()), &size,
                               reinterpret_cast<uint8_t*>(a.packed.data())))
        return false;
    a.packed.resize(size);
    return true;
}

// True when `packed` is a brotli stream of exactly `plain`.
bool unpacks_to(const std::string& packed, const std::string& plain) {
    std::string out(plain.size(), '\0');
    size_t size = out.size();
    uint8_t spare = 0;
    uint8_t* dst = out.empty() ? &spare : reinterpret_cast<uint8_t*>(out.data());
    return BrotliDecoderDecompress(packed.size(), reinterpret_cast<const uint8_t*>(packed.data()), &size,
                                   dst) == BROTLI_DECODER_RESULT_SUCCESS &&
           size == plain.size() && out == plain;
}

// Where the stream of one served path is kept between builds; other compressor
// settings keep theirs elsewhere.
std::string cache_file(const std::string& dir, const std::string& path) {
    const std::string key = std::to_string(kQuality) + "/" + std::to_string(kWindowBits) + ":" + path;
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.br", static_cast<unsigned long long>(h));
    return dir + "/" + name;
}

// A C string literal with every byte outside printable ASCII written as an octal escape.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qoa_asset_gen MANIFEST OUTDIR\n";
        return 2;
    }
    std::string manifest;
    if (!read_file(argv[1], manifest)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string outdir = argv[2];

    std::vector<Asset> assets;
    std::istringstream lines(manifest);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        auto tab = line.find('\t');
        if (tab == std::string::npos || line[0] != '/') {
            std::cerr << "bad manifest line: " << line << "\n";
            return 1;
        }
        assets.push_back({line.substr(0, tab), line.substr(tab + 1), {}, {}});
    }
    std::sort(assets.begin(), assets.end(),
              [](const Asset& a, const Asset& b) { return a.path < b.path; });
    for (std::size_t i = 1; i < assets.size(); ++i) {
        if (assets[i].path == assets[i - 1].path) {
            std::cerr << "duplicate asset path " << assets[i].path << "\n";
            return 1;
        }
    }
    for (Asset& a : assets) {
        if (!read_file(a.source, a.plain)) {
            std::cerr << "cannot read " << a.source << "\n";
            return 1;
        }
    }

    const std::string cache = outdir + "/cache";
    std::error_code ec;
    std::filesystem::create_directories(cache, ec);
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        Asset& a = assets[i];
        if (!read_file(cache_file(cache, a.path), a.packed) || !unpacks_to(a.packed, a.plain)) {
            a.packed.clear();
            todo.push_back(i);
        }
    }

    // Quality 11 is slow on the large libraries: spread the files over the cores,
    // largest first so that none is left running alone at the end.
    std::sort(todo.begin(), todo.end(),
              [&](std::size_t x, std::size_t y) { return assets[x].plain.size() > assets[y].plain.size(); });
    std::vector<char> ok(assets.size(), 1);
    unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 16));
    std::vector<std::thread> pool;
    std::atomic_size_t next{0};
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (std::size_t k; (k = next++) < todo.size();) ok[todo[k]] = compress(assets[todo[k]]);
        });
    }
    for (auto& t : pool) t.join();
    for (std::size_t i = 0; i < assets.size(); ++i) {
        if (!ok[i]) {
            std::cerr << "brotli failed on " << assets[i].source << "\n";
            return 1;
        }
    }
    // A cache that cannot be written only costs time at the next build.
    for (std::size_t i : todo) write_file(cache_file(cache, assets[i].path), assets[i].packed);

    std::string blob, entries, keys;
    entries += "// Generated by qoa_asset_gen.\n";
    entries += "static constexpr AssetEntry asset_entries[] = {\n";
    keys += "%language=C++\n%define class-name AssetHash\n%define lookup-function-name find\n"
            "%struct-type\n%define initializer-suffix ,0\n%readonly-tables\n%compare-lengths\n%enum\n%define slot-name path\n"
            "struct AssetKey { const char* path; unsigned index; };\n%%\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const Asset& a = assets[i];
        entries += "    {" + quoted(a.path) + ", " + std::to_string(a.path.size()) + ", " +
                   std::to_string(blob.size()) + ", " + std::to_string(a.packed.size()) + ", " +
                   std::to_string(a.plain.size()) + "},\n";
        keys += quoted(a.path) + ", " + std::to_string(i) + "\n";
        blob += a.packed;
    }
    entries += "};\n";
    keys += "%%\n";

    if (!write_file(outdir + "/assets.bin", blob) ||
        !write_file(outdir + "/asset_entries.inc", entries) ||
        !write_file(outdir + "/asset_keys.gperf", keys)) {
        std::cerr << "cannot write into " << outdir << "\n";
        return 1;
    }
    return 0;
}
