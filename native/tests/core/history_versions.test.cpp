// A history write that is told what its caller read goes ahead only while the file
// still holds that, so a record another program wrote in between is never written
// over; a write that is told nothing goes ahead as it always did.
#include "temp_home.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/file_version.h"
#include "core/fs_io.h"
#include "core/text_fingerprint.h"

using namespace qoa::core;

namespace {

const std::string changed = "Erro ao salvar: o arquivo foi alterado por outro programa depois de lido";

// Another program's work, run in every write once its new text is ready, for as
// long as this lives.
class DuringTheFlush {
public:
    explicit DuringTheFlush(std::function<void()> work) {
        set_write_prepared_hook([work = std::move(work)](const std::string&) { work(); });
    }
    ~DuringTheFlush() { set_write_prepared_hook({}); }
    DuringTheFlush(const DuringTheFlush&) = delete;
    DuringTheFlush& operator=(const DuringTheFlush&) = delete;
};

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

// Another program writes the history while the registration's new text is being
// flushed (a slow disk, a share): the registration then finds the file changed and
// refuses, and what the other program wrote stays. A hard-linked history, written in
// place under a journal, is held to the same.
TEST_F(HistoryVersions, AWriteThatLandsDuringTheFlushIsNeverWrittenOver) {
    const std::string folder = path("DocumentsQOA");
    const std::string file = folder + "/qoa_historico.json";
    const std::string second_link = path("Documents/historico-ligado.json");
    const std::string read_text = "[\n  {\n    \"nome\": \"Ana\"\n  }\n]";
    const std::string theirs = "[\n  {\n    \"nome\": \"Ana\"\n  },\n  {\n    \"nome\": \"Deles\"\n  }\n]";
    const std::string ours = "[\n  {\n    \"nome\": \"Ana\"\n  },\n  {\n    \"nome\": \"Nosso\"\n  }\n]";
    // As a sync client or a copy over a share writes: a new file renamed over the old.
    const auto replace = [&] {
        write(folder + "/.outro-programa", theirs);
        std::error_code ec;
        fs::rename(folder + "/.outro-programa", file, ec);
        EXPECT_FALSE(ec) << ec.message();
    };
    struct Case {
        const char* what;
        std::optional<std::string> before;  // none: no file when read
        bool hard_linked;
        std::function<void()> other_program;
        std::optional<std::string> after;  // what the other program left
    };
    const Case cases[] = {
        {"replaced by a rename", read_text, false, replace, theirs},
        {"written over where it is", read_text, false, [&] { write(file, theirs); }, theirs},
        {"written over as long as it was", read_text, false,
         [&] { write(file, "[\n  {\n    \"nome\": \"Bia\"\n  }\n]"); }, "[\n  {\n    \"nome\": \"Bia\"\n  }\n]"},
        {"removed", read_text, false, [&] { EXPECT_TRUE(fs::remove(file)); }, std::nullopt},
        {"made where there was none", std::nullopt, false, replace, theirs},
#ifndef _WIN32  // Windows replaces no name whose file is open, as an in-place write holds it
        {"hard-linked, replaced by a rename", read_text, true, replace, theirs},
#endif
        {"hard-linked, written over where it is", read_text, true, [&] { write(file, theirs); }, theirs},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::remove(second_link);
        fs::create_directories(folder);
        if (c.before) write(file, *c.before);
        if (c.hard_linked) fs::create_hard_link(file, second_link);
        const std::string version = c.before ? text_fingerprint(*c.before) : "ausente";
        bool landed = false;
        CommandResult r;
        {
            const DuringTheFlush other([&] {
                if (!landed) c.other_program();
                landed = true;
            });
            r = salvar_historico_json(file, ours, version);
        }
        EXPECT_TRUE(landed) << c.what;
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.text, changed) << c.what;
        EXPECT_EQ(read(file), c.after) << c.what;
        // No temporary file is left beside it.
        EXPECT_EQ(entries(folder), c.after ? 1u : 0u) << c.what;
        if (c.hard_linked) EXPECT_NE(read(second_link), ours) << c.what;
    }
}
