/*
 * Checks the asset table built into the program against the files it is made from. It must hold
 * every file of the page folder and every listed library, and each entry must read back equal to
 * its source on disk. Lookups match keys only exactly, after a missing leading "/" is added and
 * doubled slashes are merged. A request with no match gets the start page, and the media type is
 * judged by the content's signature before the extension. Two helpers help the tests: one maps a
 * served path back to its source file, and one collects every key in the table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "assets/asset_table.h"

namespace fs = std::filesystem;
using namespace qoa::assets;

namespace {

// Binary mode keeps the bytes unchanged, line endings included, so the comparison with an entry is
// byte for byte. A file that cannot be opened yields an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// QOA_FRONTEND_DIR is a macro given by the build that names the page folder; every path on the
// page side is relative to it.
const fs::path frontend = fs::path(QOA_FRONTEND_DIR);

// Served paths starting with this prefix come from the font scripts folder, not the page folder.
const std::string font_scripts = "/libs/fontes/";

// Where a served path comes from: the page folder, the page libraries' list, or
// the scripts the build wraps the PDF's fallback fonts in.
fs::path source_of(const std::string& served) {
    // The list is parsed once, on the first call. Each key is a served path without its leading
    // "/", and each value is a path relative to the page folder's parent, hence the ".." below.
    static const nlohmann::json libs = nlohmann::json::parse(slurp(frontend / "page-libs.json"));
    // The leading "/" is dropped, so "/libs/chart.min.js" is looked up as "libs/chart.min.js".
    // This assumes `served` is not empty.
    std::string rel = served.substr(1);
    // A path in the library list wins over both other sources, even one under the font prefix.
    if (libs.contains(rel)) return frontend / ".." / fs::path(libs[rel].get<std::string>());
    // rfind from position 0 works as a prefix test. For example, "/libs/fontes/x.js" maps to
    // QOA_FONT_SCRIPTS_DIR/x.js.
    if (served.rfind(font_scripts, 0) == 0)
        return fs::path(QOA_FONT_SCRIPTS_DIR) / served.substr(font_scripts.size());
    return frontend / fs::path(rel);
}

// The set allows one membership check per path in the tests below.
std::set<std::string> table_paths() {
    std::set<std::string> out;
    for (std::size_t i = 0; i < asset_count(); ++i) out.insert(std::string(asset_path(i)));
    return out;
}

}  // namespace

TEST(AssetTable, HoldsEveryPageFile) {
    const char* required[] = {
        "/index.html", "/style.css", "/qoa.png",
        "/libs/exceljs.min.js", "/libs/chart.min.js", "/libs/pdfmake.min.js", "/libs/vfs_fonts.js",
        "/js/formulario.js", "/js/validacao-campos.js", "/js/nativo-bridge.js",
        "/js/botoes-controle.js", "/js/botoes-hover.js", "/js/gerador-pdf-pdfmake.js",
        "/js/dados-simulados.js", "/js/ia-observadora.js", "/js/simulacao-ia-realistica.js",
        "/js/qoa-ai.js", "/js/painel-controle.js",
        "/js/concentrada/variaveis-concentrada.js", "/js/concentrada/atencao-concentrada.js",
        "/js/seletiva/variaveis-seletiva.js", "/js/seletiva/atencao-seletiva.js",
        "/js/dividida/variaveis-dividida.js", "/js/dividida/atencao-dividida.js",
        "/js/alternada/variaveis-alternada.js", "/js/alternada/atencao-alternada.js",
        "/js/sustentada/variaveis-sustentada.js", "/js/sustentada/atencao-sustentada.js",
        "/figuras/leao.png", "/figuras/pato.png", "/figuras/elefante.png", "/figuras/girafa.png",
        "/figuras/cachorro.png", "/figuras/gato.png", "/figuras/triangulo.png",
        "/figuras/circulo.png", "/figuras/hes\xC3\xA1gono.png", "/figuras/estrela.png",
        "/figuras/Qudrado.png",
    };
    // Guards the list itself: adding or dropping a name without updating the count fails here,
    // before the table is consulted.
    ASSERT_EQ(std::size(required), 39u);
    std::set<std::string> paths = table_paths();
    for (const char* p : required) EXPECT_TRUE(paths.count(p)) << p;
    // The two list files only direct the build and must not be served.
    EXPECT_FALSE(paths.count("/page-libs.json"));
    EXPECT_FALSE(paths.count("/page-fonts.json"));

    // Whatever lies in the page folder is in the table, with no list to keep.
    for (const auto& e : fs::recursive_directory_iterator(frontend)) {
        if (!e.is_regular_file()) continue;
        // generic_string gives forward slashes on every platform, which is the form the table keys
        // use.
        std::string rel = "/" + fs::relative(e.path(), frontend).generic_string();
        // Skips the two list files and anything below a name starting with a dot, such as
        // "/.git/config" or "/js/.cache".
        if (rel == "/page-libs.json" || rel == "/page-fonts.json" || rel.find("/.") != std::string::npos)
            continue;
        EXPECT_TRUE(paths.count(rel)) << rel;
    }
}

TEST(AssetTable, EveryEntryDecompressesToItsSource) {
    ASSERT_GT(asset_count(), 0u);
    for (std::size_t i = 0; i < asset_count(); ++i) {
        std::string p(asset_path(i));
        std::optional<std::string> body = lookup_asset(p);
        ASSERT_TRUE(body) << p;
        // Using EXPECT_TRUE instead of EXPECT_EQ keeps a failure message to the path, rather than
        // printing two whole bodies.
        EXPECT_TRUE(*body == slurp(source_of(p))) << p << " differs from its source";
    }
}

TEST(AssetTable, LookupIsExact) {
    EXPECT_TRUE(lookup_asset("style.css"));  // the key gets its leading "/"
    // With its doubled slashes merged, this resolves to the "/js/formulario.js" entry.
    EXPECT_TRUE(lookup_asset("//js//formulario.js"));
    // Each of these misses: a change of case, a missing letter, a trailing space, a missing
    // extension, the bare root, an unaccented spelling, and a NUL after the name (the 11-byte
    // view).
    for (std::string_view p : {std::string_view("/STYLE.CSS"), std::string_view("/style.cs"),
                               std::string_view("/style.css "), std::string_view("/js/formulario"),
                               std::string_view("/"), std::string_view("/figuras/hesagono.png"),
                               std::string_view("/style.css\0", 11)})
        EXPECT_FALSE(lookup_asset(p)) << p;
}

TEST(AssetTable, ServingARequest) {
    // A request that matches no entry is answered with this body.
    const std::string index = *lookup_asset("/index.html");
    struct Case {
        const char* request;
        const char* served_from;  // nullptr: the start page
        const char* media_type;
    };
    // The status stays 200 for every request, including those that fall back to the start page.
    // Percent escapes decode in either hex case, "%2F" counts as a slash, a trailing slash still
    // finds the file, and "/../" reaches nothing outside the table.
    const Case cases[] = {
        {"/", nullptr, "text/html"},
        {"", nullptr, "text/html"},
        {"/index.html", nullptr, "text/html"},
        {"/js/formulario", nullptr, "text/html"},
        {"/figuras/nao-existe.png", nullptr, "text/html"},
        {"/../index.html", nullptr, "text/html"},
        {"/style.css", "/style.css", "text/css"},
        {"/style.css/", "/style.css", "text/css"},
        {"/js/formulario.js", "/js/formulario.js", "text/javascript"},
        {"/js%2Fformulario.js", "/js/formulario.js", "text/javascript"},
        {"/libs/pdfmake.min.js", "/libs/pdfmake.min.js", "text/javascript"},
        {"/figuras/hes%C3%A1gono.png", "/figuras/hes\xC3\xA1gono.png", "image/png"},
        {"/figuras/hes%c3%a1gono.png", "/figuras/hes\xC3\xA1gono.png", "image/png"},
        {"/figuras/Qudrado.png", "/figuras/Qudrado.png", "image/png"},
        {"/figuras/leao.png", "/figuras/leao.png", "image/png"},
        {"/qoa.png", "/qoa.png", "image/vnd.microsoft.icon"},
    };
    for (const auto& c : cases) {
        ServedAsset s = serve_asset_request(c.request);
        EXPECT_EQ(s.status, 200) << c.request;
        EXPECT_EQ(s.media_type, c.media_type) << c.request;
        const std::string expected = c.served_from ? *lookup_asset(c.served_from) : index;
        EXPECT_TRUE(s.body == expected) << c.request;
    }
}

TEST(AssetTable, MediaTypeBySignatureThenExtension) {
    struct Case {
        const char* path;
        std::string content;
        const char* type;
    };
    // The PNG and icon cases swap their extension and content, so the signature decides the type.
    // Leading spaces and an uppercase "<HTML>" still read as HTML. The extension match ignores
    // case, and with neither a signature nor a known extension the type is
    // application/octet-stream.
    const Case cases[] = {
        {"/a.png", std::string("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
        {"/a.ico", "\x89PNG\r\n\x1a\nrest", "image/png"},
        {"/a.txt", "  <!DOCTYPE html><html>", "text/html"},
        {"/a.js", "<HTML>", "text/html"},
        {"/a.js", "var x = 1;", "text/javascript"},
        {"/a.CSS", "body{}", "text/css"},
        {"/a.json", "{}", "application/json"},
        {"/a.svg", "<svg/>", "image/svg+xml"},
        {"/noext", "???", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(media_type_for(c.path, c.content), c.type) << c.path;
}
