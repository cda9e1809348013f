// A history write that is told what its caller read goes ahead only while the file
// still holds that, so a record another program wrote in between is never written
// over; a write that is told nothing goes ahead as it always did.
#include "temp_home.h"

#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/file_version.h"
#include "core/text_fingerprint.h"

using namespace qoa::core;

namespace {

const std::string changed = "Erro ao salvar: o arquivo foi alterado por outro programa depois de lido";

}  // namespace

class HistoryVersions : public TempHome {};

// The page works the same marks out of the text it holds (tests/page/panel/historico.test.js).
TEST(TextFingerprint, CountsUtf16UnitsAndHashesThem) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "0:ab3e7c0bebb6c228"},
        {"[]", "2:c570341f3f2ff780"},
        {"[\n  {\n    \"nome\": \"Ana Lúcia\"\n  }\n]", "35:b20911c9e59865d5"},
        {"\xEF\xBB\xBF[]", "3:9ac92de5d8043824"},           // a byte-order mark is one unit
        {"ação 😀", "7:c41154119087259b"},                    // the emoji is two
    };
    for (const auto& [text, mark] : cases) EXPECT_EQ(text_fingerprint(text), mark) << text;
    // Two texts alike but for one unit, or for the order of two, are told apart.
    EXPECT_NE(text_fingerprint("[{\"a\":1}]"), text_fingerprint("[{\"a\":2}]"));
    EXPECT_NE(text_fingerprint("[{\"ab\":1}]"), text_fingerprint("[{\"ba\":1}]"));
}

TEST_F(HistoryVersions, TheWriteGoesAheadOnlyOverWhatWasRead) {
    const std::string file = path("DocumentsQOA/qoa_historico.json");
    const std::string ours = "[\n  {\n    \"nome\": \"Nosso\"\n  }\n]";
    const std::string read_text = "[\n  {\n    \"nome\": \"Ana\"\n  }\n]";
    const std::string theirs = "[\n  {\n    \"nome\": \"Ana\"\n  },\n  {\n    \"nome\": \"Deles\"\n  }\n]";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // none: no file
        std::optional<std::string> version;
        bool written;
    };
    const Case cases[] = {
        {"the file as it was read", read_text, text_fingerprint(read_text), true},
        {"another program appended to it", theirs, text_fingerprint(read_text), false},
        {"another program wrote it as long as it was", "[\n  {\n    \"nome\": \"Bia\"\n  }\n]",
         text_fingerprint(read_text), false},
        {"no file when read, none now", std::nullopt, "ausente", true},
        {"no file when read, one now", theirs, "ausente", false},
        {"a file when read, none now", std::nullopt, text_fingerprint(read_text), false},
        {"a file that is no text now", "S\xE3o Paulo", text_fingerprint(read_text), false},
        {"a write told nothing, as older pages write", theirs, std::nullopt, true},
    };
    for (const Case& c : cases) {
        fs::remove_all(path("DocumentsQOA"));
        if (c.before) {
            fs::create_directories(path("DocumentsQOA"));
            write(file, *c.before);
        }
        CommandResult r = salvar_historico_json(file, ours, c.version);
        EXPECT_EQ(r.ok, c.written) << c.what << ": " << r.text;
        if (c.written) {
            EXPECT_EQ(r.text, file) << c.what;
            EXPECT_EQ(read(file), ours) << c.what;
        } else {
            EXPECT_EQ(r.text, changed) << c.what;
            if (c.before) EXPECT_EQ(read(file), *c.before) << c.what;
            else EXPECT_FALSE(fs::exists(file)) << c.what;
        }
        EXPECT_EQ(entries(path("DocumentsQOA")), c.before || c.written ? 1u : 0u) << c.what;
    }
}

TEST_F(HistoryVersions, TheVersionOfAFileIsWhatAReadOfItGives) {
    const std::string file = path("h.json");
    EXPECT_EQ(file_version(file), "ausente");
    write(file, "\xEF\xBB\xBF[1]");
    EXPECT_EQ(file_version(file), text_fingerprint("\xEF\xBB\xBF[1]"));
    EXPECT_EQ(file_version(file), text_fingerprint(ler_arquivo(file).text));
    write(file, "\xFF");
    EXPECT_EQ(file_version(file), std::nullopt);  // there, but no text
    EXPECT_EQ(file_version(path("Documents")), std::nullopt);
}

// The version is an argument that older pages do not send: leaving it out, or
// passing null, writes as before; anything but a text is an argument error.
TEST_F(HistoryVersions, TheDispatcherTakesTheVersionAsAnOptionalArgument) {
    const std::string file = path("h.json");
    const std::string stale = text_fingerprint("[]");
    struct Case {
        const char* what;
        std::string json;
        TextMembers texts;
        bool written;
        std::string error;
    };
    const std::string at = nlohmann::json(file).dump();
    const Case cases[] = {
        {"left out", R"({"caminho":)" + at + R"(,"conteudo":"[1]"})", {}, true, ""},
        {"null", R"({"caminho":)" + at + R"(,"conteudo":"[1]","versaoLida":null})", {}, true, ""},
        {"what the file holds", R"({"caminho":)" + at + R"(,"conteudo":"[1]","versaoLida":")" +
                                    text_fingerprint("[0]") + R"("})",
         {}, true, ""},
        {"stale", R"({"caminho":)" + at + R"(,"conteudo":"[1]","versaoLida":")" + stale + R"("})", {}, false,
         changed},
        {"stale, the content beside the JSON", R"({"caminho":)" + at + R"(,"versaoLida":")" + stale + R"("})",
         {{"conteudo", "[1]"}}, false, changed},
        {"stale, every member beside the JSON", "{}",
         {{"caminho", file}, {"conteudo", "[1]"}, {"versaoLida", stale}}, false, changed},
        {"a number", R"({"caminho":)" + at + R"(,"conteudo":"[1]","versaoLida":7})", {}, false,
         "invalid args `versaoLida` for command `salvar_historico_json`: invalid type: number `7`, expected a "
         "string"},
    };
    for (const Case& c : cases) {
        write(file, "[0]");
        InvokeResult r = invoke_dispatcher("salvar_historico_json", c.json, c.texts);
        EXPECT_TRUE(r.handled) << c.what;
        EXPECT_EQ(r.ok, c.written) << c.what << ": " << r.text;
        EXPECT_EQ(read(file), c.written ? "[1]" : "[0]") << c.what;
        if (!c.written) EXPECT_EQ(r.text, c.error) << c.what;
    }
}
