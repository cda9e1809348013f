/*
 * Tests invoke_dispatcher, which takes a command name and its arguments and returns handled, ok
 * and a text. The arguments can be JSON text, the raw_bytes_payload marker, or extra text members
 * given beside the JSON. An unknown name is returned unhandled, with a "not found" text, for the
 * shell to answer. For a known command, each required key is checked for presence and string type
 * before the command runs, and a failure reports the key and the command in a fixed form. The
 * arguments must read the way nlohmann::json reads them, except that a lone surrogate escape is
 * written as U+FFFD. The command's own result or error then reaches the caller unchanged.
 */
#include "temp_home.h"

#include <nlohmann/json.hpp>

#include "core/dispatcher.h"
#include "core/settings.h"

using qoa::core::invoke_dispatcher;
using qoa::core::InvokeResult;
using qoa::core::raw_bytes_payload;

// Each test gets a fresh temporary home, with a Desktop and a Documents folder that start empty.
class Dispatcher : public TempHome {};

TEST_F(Dispatcher, UnknownNamesAreLeftToTheShell) {
    // Names match only exactly. A change of case, a trailing space, a digit in place of a letter,
    // a prefix or an empty name each go unhandled.
    for (const char* name : {"LER_ARQUIVO", "ler_arquivo ", "Get_ai_key", "", "salvar", "ler_arquiv0",
                             "salvar_historico_jsoN"}) {
        InvokeResult r = invoke_dispatcher(name, "{}");
        EXPECT_FALSE(r.handled) << name;
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, std::string("Command ") + name + " not found");
        // The name alone decides, before the payload is looked at, so even a bytes payload goes
        // unhandled.
        EXPECT_FALSE(invoke_dispatcher(name, raw_bytes_payload).handled);
    }
}

TEST_F(Dispatcher, ArgumentErrors) {
    struct Case {
        const char* command;
        const char* args;
        const char* text;
    };
    // Keys are checked in each command's own order. The missing "path" is reported even when
    // dataUrl is present, and nomeArquivo is reported before conteudo. An array or a bare string
    // reads as missing the first key. A wrong type is named by its JSON kind, and numbers and
    // booleans also show their value.
    const Case cases[] = {
        {"ler_arquivo", "{}",
         "invalid args `caminho` for command `ler_arquivo`: command ler_arquivo missing required key caminho"},
        {"ler_arquivo", "[\"caminho\"]",
         "invalid args `caminho` for command `ler_arquivo`: command ler_arquivo missing required key caminho"},
        {"ler_arquivo", "\"caminho\"",
         "invalid args `caminho` for command `ler_arquivo`: command ler_arquivo missing required key caminho"},
        {"salvar_pdf_path", "{}",
         "invalid args `path` for command `salvar_pdf_path`: command salvar_pdf_path missing required key path"},
        {"salvar_pdf_path", R"({"dataUrl":"data:,YWJj"})",
         "invalid args `path` for command `salvar_pdf_path`: command salvar_pdf_path missing required key path"},
        {"salvar_pdf_path", R"({"path":"x.pdf"})",
         "invalid args `dataUrl` for command `salvar_pdf_path`: command salvar_pdf_path missing required key dataUrl"},
        {"salvar_resultados", R"({"nomeArquivo":"r.json","conteudo":5})",
         "invalid args `conteudo` for command `salvar_resultados`: invalid type: number `5`, expected a string"},
        {"salvar_resultados", R"({"nomeArquivo":1.5,"conteudo":5})",
         "invalid args `nomeArquivo` for command `salvar_resultados`: invalid type: number `1.5`, expected a string"},
        {"salvar_pdf_desktop", R"({"nomeArquivo":true})",
         "invalid args `nomeArquivo` for command `salvar_pdf_desktop`: invalid type: boolean `true`, expected a string"},
        {"salvar_historico_json", R"({"caminho":null,"conteudo":"[]"})",
         "invalid args `caminho` for command `salvar_historico_json`: invalid type: null, expected a string"},
        {"salvar_historico_json", R"({"caminho":"h.json","conteudo":[]})",
         "invalid args `conteudo` for command `salvar_historico_json`: invalid type: array, expected a string"},
        {"salvar_historico_json", R"({"caminho":{},"conteudo":"[]"})",
         "invalid args `caminho` for command `salvar_historico_json`: invalid type: object, expected a string"},
    };
    for (const auto& c : cases) {
        InvokeResult r = invoke_dispatcher(c.command, c.args);
        EXPECT_TRUE(r.handled);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, c.text) << c.command << " " << c.args;
    }
    // No command ran.
    EXPECT_EQ(entries(path("Desktop")), 0u);
    EXPECT_EQ(entries(path("Documents")), 0u);
    EXPECT_FALSE(fs::exists(path("x.pdf")));
    EXPECT_FALSE(fs::exists(path("h.json")));
}

TEST_F(Dispatcher, BytesPayload) {
    // A bytes payload has no keys, so the first required key reports that bytes were sent.
    InvokeResult r = invoke_dispatcher("salvar_resultados", raw_bytes_payload);
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text,
              "invalid args `nomeArquivo` for command `salvar_resultados`: command salvar_resultados "
              "expected a value for key nomeArquivo but the IPC call used a bytes payload");
    // get_ai_key reads no arguments, so a bytes payload does not stop it.
    r = invoke_dispatcher("get_ai_key", raw_bytes_payload);
    EXPECT_TRUE(r.ok);
}

TEST_F(Dispatcher, AiKeyIgnoresWhateverArgumentsCome) {
    write_settings(R"({"aiKey":"chave"})");
    // None of these payloads is parsed, so even "null" and text that is not JSON return the stored
    // key.
    for (const char* args : {"{}", R"({"x":1,"caminho":[]})", "null", "not json"}) {
        InvokeResult r = invoke_dispatcher("get_ai_key", args);
        EXPECT_TRUE(r.ok) << args;
        EXPECT_EQ(r.text, "chave");
    }
}

TEST_F(Dispatcher, CommandsRunWithTheirTextsAndExtrasAreIgnored) {
    InvokeResult r = invoke_dispatcher(
        "salvar_resultados",
        R"({"extra":[1,2],"nomeArquivo":"r\u00e9.json","conteudo":"linha\n\"aspas\" \ud83c\udfc1"})");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, path("Desktop/ré.json"));
    EXPECT_EQ(read(r.text), "linha\n\"aspas\" 🏁");

    // dump() escapes the path as JSON, so the read goes through the same argument decoding.
    r = invoke_dispatcher("ler_arquivo", nlohmann::json{{"caminho", path("Desktop/ré.json")}}.dump());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "linha\n\"aspas\" 🏁");
}

TEST_F(Dispatcher, HalfOfASurrogatePairIsWrittenAsAReplacementCharacter) {
    // What the page's JSON writer sends for a text whose emoji was cut in two.
    const std::pair<const char*, const char*> cases[] = {
        {R"(x\ud83c)", "x\uFFFD"},
        {R"(\udfc1y)", "\uFFFDy"},
        {R"(\ud83c\ud83c\udfc1)", "\uFFFD\U0001F3C1"},
        {R"(\\ud83c)", "\\ud83c"},  // an escaped backslash, no escape of its own
    };
    for (const auto& [escaped, written] : cases) {
        InvokeResult r = invoke_dispatcher(
            "salvar_resultados", std::string(R"({"nomeArquivo":"r.json","conteudo":")") + escaped + "\"}");
        ASSERT_TRUE(r.ok) << escaped << ": " << r.text;
        EXPECT_EQ(read(r.text), written) << escaped;
    }
}

TEST_F(Dispatcher, ACommandErrorReachesThePageUnchanged) {
    InvokeResult r = invoke_dispatcher("ler_arquivo", R"({"caminho":"/nao/existe.json"})");
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Erro ao ler: " + os_error("No such file or directory (os error 2)",
                                                 win_path_not_found));
    // A data URL without a comma passes the argument checks and fails in the command, with the
    // command's own text.
    r = invoke_dispatcher("salvar_pdf_path", R"({"path":"p.pdf","dataUrl":"sem virgula"})");
    EXPECT_EQ(r.text, "Data URL inválido");
}

// Argument texts as the page's JSON writer makes them, and a few it never
// makes: whatever road the dispatcher takes to read them, each key reads as
// the general JSON reader reads it, and a text that reader refuses is refused.
TEST_F(Dispatcher, ArgumentsReadAsTheJsonReaderReadsThem) {
    const std::string texts[] = {
        R"({"caminho":"h.json","conteudo":"a\"b\\c\/d\b\f\n\r\t"})",
        R"({"caminho":"h.json","conteudo":"\u00e7\u00C7\u20ac\u0000\u001f\u007f"})",
        R"({"caminho":"h.json","conteudo":"\ud83c\udfc1 \uD83C\uDFC1 🏁 ção"})",
        " \n\t{ \"caminho\" : \"h.json\" ,\r\n \"conteudo\" : \"x\" } \r\n",
        R"({"caminho":"h.json","conteudo":"primeiro","conteudo":"último"})",
        R"({"caminho":"h.json","extra":[1,{"a":null}],"conteudo":"x"})",
        R"({"cam\u0069nho":"h.json","conteudo":"chave escapada"})",
        R"({"caminho":"h.json","conteudo":""})",
        "\xEF\xBB\xBF{\"caminho\":\"h.json\",\"conteudo\":\"BOM\"}",
        // Refused by the JSON reader: control character, broken UTF-8, bad escapes, stray text.
        "{\"caminho\":\"h.json\",\"conteudo\":\"a\x01b\"}",
        "{\"caminho\":\"h.json\",\"conteudo\":\"\xC3\x28\"}",
        "{\"caminho\":\"h.json\",\"conteudo\":\"\xC0\xAF\"}",
        "{\"caminho\":\"h.json\",\"conteudo\":\"\xED\xA0\x80\"}",
        "{\"caminho\":\"h.json\",\"conteudo\":\"\xF4\x90\x80\x80\"}",
        "{\"caminho\":\"h.json\",\"conteudo\":\"\xE2\x82\"}",
        R"({"caminho":"h.json","conteudo":"\x"})",
        R"({"caminho":"h.json","conteudo":"\u12"})",
        R"({"caminho":"h.json","conteudo":"x"} x)",
        R"({"caminho":"h.json","conteudo":"x",})",
        R"({"caminho":"h.json","conteudo":"x")",
        R"({"caminho":"h.json" "conteudo":"x"})",
        R"({"caminho":"h.json","conteudo":"sem fim)",
    };
    for (const std::string& text : texts) {
        // With exceptions off, a text the reader refuses gives a discarded value instead of
        // throwing, and the expected outcome is taken from that.
        const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        const bool readable = !j.is_discarded() && j.is_object() && j.contains("caminho") && j.contains("conteudo");
        // The file is removed first so that a refused text can be shown to write nothing.
        std::filesystem::remove(path("h.json"));
        InvokeResult r = invoke_dispatcher("salvar_historico_json", text);
        EXPECT_EQ(r.ok, readable) << text << ": " << r.text;
        if (readable) {
            EXPECT_EQ(read(path("h.json")), j["conteudo"].get<std::string>()) << text;
        } else {
            // Whatever the syntax fault, a refused text is reported as a missing first key,
            // caminho.
            EXPECT_EQ(r.text,
                      "invalid args `caminho` for command `salvar_historico_json`: command salvar_historico_json "
                      "missing required key caminho")
                << text;
            // read's result is false when no file exists at the path.
            EXPECT_FALSE(read(path("h.json"))) << text;
        }
    }
}

TEST_F(Dispatcher, ALargeTextIsReadWhole) {
    std::string content;
    while (content.size() < (8u << 20)) content += "{\"nome\": \"Ana Lúcia\", \"obs\": \"a\\\\b 🏁\"},\n";
    const std::string text = nlohmann::json({{"caminho", "h.json"}, {"conteudo", content}}).dump();
    InvokeResult r = invoke_dispatcher("salvar_historico_json", text);
    ASSERT_TRUE(r.ok) << r.text;
    // Using EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing megabytes of content.
    EXPECT_TRUE(read(path("h.json")) == content);
}

// Large texts may come beside the JSON instead of inside it; the command sees
// the same arguments and the same errors either way.
TEST_F(Dispatcher, TextsGivenBesideTheJsonCountAsItsMembers) {
    using qoa::core::TextMembers;
    const std::string missing_caminho =
        "invalid args `caminho` for command `salvar_historico_json`: command salvar_historico_json missing required "
        "key caminho";
    struct Case {
        const char* json;
        TextMembers texts;
        bool ok;
        std::string written_or_error;
    };
    // Each text member counts as a string key of the arguments, alongside the JSON's own keys. A
    // lone surrogate in the JSON still becomes U+FFFD, a wrong type in the JSON is still reported,
    // and a key given nowhere is reported as missing in the usual form.
    const Case cases[] = {
        {"{}", {{"caminho", "h.json"}, {"conteudo", "ção \"🏁\"\n"}}, true, "ção \"🏁\"\n"},
        {R"({"caminho":"h.json"})", {{"conteudo", "ao lado"}}, true, "ao lado"},
        {R"({"caminho":"h.json","extra":[1,2]})", {{"conteudo", "com extra"}}, true, "com extra"},
        {R"({"conteudo":"x\ud83c"})", {{"caminho", "h.json"}}, true, "x\uFFFD"},
        {"{}", {{"conteudo", "sem caminho"}}, false, missing_caminho},
        {R"({"caminho":7})", {{"conteudo", "x"}},
         false,
         "invalid args `caminho` for command `salvar_historico_json`: invalid type: number `7`, expected a string"},
        {"{}", {{"caminho", "h.json"}}, false,
         "invalid args `conteudo` for command `salvar_historico_json`: command salvar_historico_json missing "
         "required key conteudo"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path("h.json"));
        // This overload takes the text members as a third argument, next to the JSON.
        InvokeResult r = qoa::core::invoke_dispatcher("salvar_historico_json", c.json, c.texts);
        EXPECT_EQ(r.ok, c.ok) << c.json << ": " << r.text;
        if (c.ok) EXPECT_EQ(read(path("h.json")), c.written_or_error) << c.json;
        else EXPECT_EQ(r.text, c.written_or_error) << c.json;
    }
}
