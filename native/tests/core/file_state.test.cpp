// A file's state as the page reads it before it trusts a history: whether it is
// there, what it is and when it last changed, and whether it is still what the
// program's own last history write left (so a second registration at once is not
// taken for another program's change).
#include "temp_home.h"

#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/file_state.h"

using namespace qoa::core;

class FileStates : public TempHome {
protected:
    nlohmann::json state(const std::string& file) {
        InvokeResult r = invoke_dispatcher("estado_arquivo", nlohmann::json{{"caminho", file}}.dump());
        EXPECT_TRUE(r.handled);
        EXPECT_TRUE(r.ok) << r.text;
        return nlohmann::json::parse(r.text);
    }
    // What the file is, without how long ago it changed (which grows as time goes).
    static nlohmann::json what(nlohmann::json j) {
        j.erase("mudouHaMs");
        return j;
    }
};

TEST_F(FileStates, NoFileIsNoErrorButAnAbsentState) {
    EXPECT_EQ(state(path("DocumentsQOA/qoa_historico.json")), nlohmann::json({{"existe", false}}));
}

TEST_F(FileStates, TheProgramsOwnLastWriteIsToldApartFromAnyLaterChange) {
    const std::string file = path("DocumentsQOA/qoa_historico.json");
    ASSERT_TRUE(salvar_historico_json(file, "[1]").ok);
    const nlohmann::json own = state(file);
    EXPECT_EQ(own["existe"], true);
    EXPECT_EQ(own["tamanho"], 3);
    EXPECT_EQ(own["propria"], true);
    EXPECT_GE(own["mudouHaMs"].get<std::int64_t>(), 0);
    EXPECT_LT(own["mudouHaMs"].get<std::int64_t>(), 60'000);  // it was written just now
    EXPECT_EQ(what(state(file)), what(own)) << "a look changes nothing";

    struct Change {
        const char* what;
        void (*apply)(const std::string&);
    };
    const Change changes[] = {
        {"another program appended", [](const std::string& f) {
             std::ofstream(u8_path(f), std::ios::binary | std::ios::app) << " ";
         }},
        {"another program rewrote it as long as it was", [](const std::string& f) {
             std::ofstream(u8_path(f), std::ios::binary) << "[2] ";
         }},
        {"another program replaced it by a new file", [](const std::string& f) {
             TempHome::write(f + ".novo", "[2] ");
             fs::rename(u8_path(f + ".novo"), u8_path(f));
         }},
    };
    for (const Change& c : changes) {
        const nlohmann::json before = state(file);
        c.apply(file);
        const nlohmann::json after = state(file);
        EXPECT_EQ(after["propria"], false) << c.what;
        EXPECT_NE(what(after), what(before)) << c.what;
    }
    // The next own write is the program's again.
    ASSERT_TRUE(salvar_historico_json(file, "[1,2]").ok);
    EXPECT_EQ(state(file)["propria"], true);
}

TEST_F(FileStates, AFailedOrRefusedWriteLeavesNoMemo) {
    const std::string file = path("h.json");
    write(file, "[0]");
    ASSERT_FALSE(salvar_historico_json(file, "[1]", std::string("1:00000000")).ok);
    EXPECT_EQ(state(file)["propria"], false);
}

TEST_F(FileStates, TheCommandTakesAPathAndAnswersReadErrorsAsReads) {
    InvokeResult missing = invoke_dispatcher("estado_arquivo", "{}");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text,
              "invalid args `caminho` for command `estado_arquivo`: command estado_arquivo missing required key caminho");
#ifndef _WIN32
    // A folder that cannot be searched hides the file: that is no "absent".
    fs::create_directories(path("fechada"));
    write(path("fechada/h.json"), "[]");
    fs::permissions(u8_path(path("fechada")), fs::perms::none);
    if (::geteuid() != 0) {
        CommandResult r = estado_arquivo(path("fechada/h.json"));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, "Erro ao ler: Permission denied (os error 13)");
    }
    fs::permissions(u8_path(path("fechada")), fs::perms::owner_all);
#endif
}
