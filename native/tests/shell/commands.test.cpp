// Page commands run off the window's thread, one after the other, and each
// answers its own call once.
#include <gtest/gtest.h>

#include <QWebEnginePage>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "shell/main_window.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A held command must not block the window thread: page timers, other host calls and the close
// question all go on while it waits, and the command queued behind it answers only after it.
TEST(PageCommands, ACommandThatTakesLongLeavesTheWindowThePageAndTheCloseQuestionFree) {
    TempHome home;
    Script script;
    StartupSeams seams;
    std::promise<void> release;
    // Shared so the hook can wait on it from the command thread while the test releases it from
    // the window thread.
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the command thread writes them and the window thread reads them.
    std::atomic<bool> held{false};
    std::atomic<bool> on_window_thread{false};
    std::thread::id window_thread;
    // Runs before each command; it notes any command that runs on the window thread and holds only
    // the PDF write until released.
    seams.before_command = [&](const std::string& command) {
        if (std::this_thread::get_id() == window_thread) on_window_thread = true;
        if (command != "salvar_pdf_path") return;
        held = true;
        // Bounded, so a run that fails before the release still ends.
        released.wait_for(std::chrono::seconds(30));
    };
    const std::string pdf = (home.root / "Desktop" / "laudo.pdf").string();
    const std::string history = (home.root / "Documents" / "h.json").string();
    PageValue slow, next, ticks, folder, order;
    bool close_question_shown = false;
    seams.after_setup = [&](App& app) {
        window_thread = std::this_thread::get_id();
        QWebEnginePage* page = app.window_by_label("main")->page();
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("slow command and one behind it", [&, page] {
                // Resets the record of settled calls, then starts the slow write; each call adds
                // its name to the record when it settles.
                slow.ask(page, QStringLiteral("(window.__settled = []) && window.__NATIVO__.core.invoke("
                                              "'salvar_pdf_path', { path: %1, dataUrl: 'data:application/pdf;base64,JVBERg==' })"
                                              ".then(v => { window.__settled.push('pdf'); return v; })")
                                   .arg(QString::fromStdString("'" + pdf + "'")));
                // Sent right after the slow one, so it is queued behind it.
                next.ask(page, QStringLiteral("window.__NATIVO__.core.invoke('salvar_historico_json', "
                                              "{ caminho: %1, conteudo: '[]' })"
                                              ".then(v => { window.__settled.push('historico'); return v; })")
                                   .arg(QString::fromStdString("'" + history + "'")));
                return true;
            })
            .then("command running", [&] { return held.load(); })
            .then("page timers tick meanwhile", [&, page] {
                // Resolves with 5 only if the page's timers keep running while the command is
                // held.
                ticks.ask(page, "new Promise(r => { let n = 0; const t = setInterval(() => "
                                "{ if (++n === 5) { clearInterval(t); r(n); } }, 10); })");
                return true;
            })
            .then("ticked", [&, page] { return ticks.poll(page); })
            .then("another host call answers meanwhile", [&, page] {
                // A host call that is not a command must answer while the command is held.
                folder.ask(page, "window.__NATIVO__.path.documentDir()");
                return true;
            })
            .then("answered", [&, page] { return folder.poll(page); })
            .then("close question meanwhile", [&] {
                app.window_by_label("main")->close();
                return true;
            })
            .then("close question shown", [&] {
                auto boxes = boxes_titled(QString::fromUtf8("QOA 2.3 \u2014 Fechar"));
                if (boxes.empty()) return false;
                close_question_shown = true;
                button_labelled(boxes[0], QStringLiteral("Cancelar"))->click();
                return true;
            })
            .then("neither command answered yet", [&, page] {
                // The answers are polled only to take them in if they have come; the record of
                // settled calls is what is checked next.
                slow.poll(page);
                next.poll(page);
                order.ask(page, "window.__settled.join(',')");
                return true;
            })
            .then("order read", [&, page] { return order.poll(page); })
            .then("release", [&] {
                // An empty record: neither call settled while the first command was held.
                EXPECT_EQ(order.value.toMap().value("v").toString(), QString()) << "answered while its command was held";
                // Lets the held command continue; the one behind it runs after.
                release.set_value();
                return true;
            })
            .then("both answered", [&, page] { return slow.poll(page) && next.poll(page); })
            .then("order", [&, page] {
                order.ask(page, "window.__settled.join(',')");
                return true;
            })
            .then("order read again", [&, page] {
                if (!order.poll(page)) return false;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    // No command ran on the window thread.
    EXPECT_FALSE(on_window_thread);
    EXPECT_EQ(ticks.value.toMap().value("v").toInt(), 5);
    EXPECT_EQ(folder.value.toMap().value("v").toString().toStdString(), (home.root / "Documents").string());
    EXPECT_TRUE(close_question_shown);
    EXPECT_EQ(slow.value.toMap().value("v").toString().toStdString(), pdf);
    EXPECT_EQ(next.value.toMap().value("v").toString().toStdString(), history);
    // One after the other, in the order the page called them.
    EXPECT_EQ(order.value.toMap().value("v").toString(), QStringLiteral("pdf,historico"));
    // The data URL is written as its decoded bytes, not as the URL text.
    EXPECT_EQ(read_file(pdf), "%PDF");
    EXPECT_EQ(read_file(history), "[]");
}
