// The host object's native dialogs, and local storage written just before
// "Sair" found again by the next start.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>

#include <unistd.h>

#include "shell/main_window.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;

namespace {

QFileDialog* open_file_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

}  // namespace

// Drives three page calls in turn (save, confirm, ask), answers each through the real widget, and
// checks what each call resolved with in the page.
TEST(HostDialogs, SaveConfirmAndAskAreNativeAndAnswerThePage) {
    TempHome home;
    Script script;
    StartupSeams seams;
    // Each PageValue carries one call from the page to the test. The steps capture them by
    // reference, which works because run_app returns before the test's locals go away.
    PageValue saved, confirmed, asked;
    QString save_filter, confirm_title, cancel_label, ask_yes_label;
    // An absolute path under the temporary home, so the save call's answer can be compared with it
    // exactly.
    const QString chosen = QString::fromStdString((home.root / "Desktop" / "laudo.pdf").string());
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        // A non-empty title is taken as the sign that the document is up. A step that returns
        // false is tried again later.
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("save", [&, page] {
                // Sending the call only opens the dialog; the next step finds it. The filter given
                // here should show up as the name filter "PDF (*.pdf)", which is checked at the
                // end.
                saved.ask(page, "window.__NATIVO__.dialog.save({ defaultPath: 'laudo.pdf', "
                                "filters: [{ name: 'PDF', extensions: ['pdf'] }] })");
                return true;
            })
            .then("save dialog", [&] {
                // Null while the dialog is not visible yet. Returning false then keeps the script
                // on this step.
                QFileDialog* d = open_file_dialog();
                if (!d) return false;
                save_filter = d->selectedNameFilter();
                // Accepting with this file selected is what the save call should resolve with
                // (checked against `chosen`).
                d->selectFile(chosen);
                static_cast<QDialog*>(d)->accept();
                return true;
            })
            .then("save answered", [&, page] { return saved.poll(page); })
            .then("confirm", [&, page] {
                confirmed.ask(page, "window.__NATIVO__.dialog.confirm('Deseja finalizar?')");
                return true;
            })
            .then("confirm box", [&] {
                // Empty until the confirm box is up; the step then retries.
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                if (boxes.empty()) return false;
                confirm_title = boxes[0]->windowTitle();
                // The label is read before the click, because the click closes the box.
                cancel_label = boxes[0]->button(QMessageBox::Cancel)->text();
                // Cancel makes confirm resolve with false, as checked below.
                boxes[0]->button(QMessageBox::Cancel)->click();
                return true;
            })
            .then("confirm answered", [&, page] { return confirmed.poll(page); })
            .then("ask", [&, page] {
                asked.ask(page, "window.__NATIVO__.dialog.ask('Limpar o histórico?')");
                return true;
            })
            .then("ask box", [&] {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                if (boxes.empty()) return false;
                ask_yes_label = boxes[0]->button(QMessageBox::Yes)->text();
                // Yes makes ask resolve with true.
                boxes[0]->button(QMessageBox::Yes)->click();
                return true;
            })
            .then("ask answered", [&, page] {
                if (!asked.poll(page)) return false;
                // Exit code 7 marks a run that got through every step. Any other code makes the
                // check below print failed_step.
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_EQ(save_filter, QStringLiteral("PDF (*.pdf)"));
    // The page's answer comes back as a map whose "v" entry holds the value the call resolved
    // with.
    EXPECT_EQ(saved.value.toMap().value("v").toString(), chosen);
    EXPECT_EQ(confirmed.value.toMap().value("v"), QVariant(false));
    EXPECT_EQ(asked.value.toMap().value("v"), QVariant(true));
    EXPECT_EQ(confirm_title, QStringLiteral("QOA 2.3"));
    // Qt's own buttons speak Portuguese.
    EXPECT_EQ(cancel_label, QStringLiteral("Cancelar"));
    // The '&' that marks Qt's keyboard mnemonic is dropped before comparing, so "&Sim" becomes
    // "Sim".
    EXPECT_EQ(ask_yes_label.remove(QLatin1Char('&')), QStringLiteral("Sim"));
}

namespace {

const QString kCloseTitle = QString::fromUtf8("QOA 2.3 \u2014 Fechar");

// First run, in a child process: write local storage, then answer "Sair".
void write_storage_then_sair() {
    // These run in the death-test child, so the app they start and its exit never touch the parent
    // test process.
    Script script;
    StartupSeams seams;
    PageValue written;
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("write", [&, page] {
                // setItem resolves with undefined. Getting any answer is enough to know the write
                // has run.
                written.ask(page, "localStorage.setItem('nome', 'Ana Lúcia')");
                return true;
            })
            .then("written", [&, page] { return written.poll(page); })
            .then("close", [&] {
                // Closing the main window should bring up the close question, which the next step
                // answers.
                app.window_by_label("main")->close();
                return true;
            })
            .then("Sair", [&] {
                auto boxes = boxes_titled(kCloseTitle);
                if (boxes.empty()) return false;
                button_labelled(boxes[0], QStringLiteral("Sair"))->click();
                return true;
            })
            .then("ended by Sair", [] { return false; });
        script.start(kUntilOrderlyExitMs);
    };
    ::_exit(run_app(seams));
}

}  // namespace

TEST(CloseQuestion, SairExitsTheProcessWithZeroAndKeepsLocalStorage) {
    // Both runs share this home, so the second start sees the storage the first one wrote.
    TempHome home;
    // EXPECT_EXIT runs the first start in a forked child. The empty pattern accepts any standard
    // error output.
    EXPECT_EXIT(write_storage_then_sair(), ::testing::ExitedWithCode(0), "");

    Script script;
    StartupSeams seams;
    PageValue read;
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("read", [&, page] {
                read.ask(page, "localStorage.getItem('nome')");
                return true;
            })
            .then("value", [&, page] {
                if (!read.poll(page)) return false;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    // The value written before "Sair" must come back unchanged, accented letters included.
    EXPECT_EQ(read.value.toMap().value("v").toString(), QString::fromUtf8("Ana Lúcia"));
}

TEST(HostDialogs, AnAnswerMeantForAReloadedPageDoesNotSettleTheNewPagesCall) {
    TempHome home;
    Script script;
    StartupSeams seams;
    // `marked` and `fresh` probe the old and the new document. `later` is a call sent after the
    // old answers, used only to order events on the channel.
    PageValue marked, fresh, confirmed, later;
    int finished_loads = 0, loads_before_reload = 0, polls_before = 0;
    // Starts out true, so the check at the end passes only if the "confirm still open" step really
    // recorded false.
    bool settled_by_old_answer = true;
    constexpr int kOldCalls = 6;
    auto open_dialogs = [] {
        std::vector<QFileDialog*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found.push_back(d);
        return found;
    };
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        // Only successful loads are counted (ok adds 1, a failure adds 0). The page is the context
        // object, so the connection goes away with the page.
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool ok) { finished_loads += ok; });
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("old page marked", [&, page] {
                // The mark is set only after a host call has come back, so it exists only in the
                // document that is about to be reloaded.
                marked.ask(page, "window.__NATIVO__.path.documentDir().then(() => { window.__oldPage = true; })");
                return true;
            })
            .then("old page ready", [&, page] { return marked.poll(page); })
            .then("old page opens dialogs", [page] {
                // Six save calls are sent without waiting for any of them, so six dialogs are left
                // open and their calls are still pending when the page reloads.
                page->runJavaScript(QStringLiteral("for (let i = 0; i < %1; i++) window.__NATIVO__.dialog.save({})")
                                        .arg(kOldCalls));
                return true;
            })
            .then("dialogs up, reload", [&, page] {
                // The reload waits until all six dialogs are visible, so every old call is open
                // when the document goes away.
                if (open_dialogs().size() < size_t(kOldCalls)) return false;
                // The load count is noted here so the next step can wait for at least one more
                // finished load.
                loads_before_reload = finished_loads;
                page->runJavaScript(QStringLiteral("location.reload()"));
                return true;
            })
            // A finished load alone may still be the first one; the new document lacks the mark.
            .then("reloaded", [&, page] {
                if (finished_loads <= loads_before_reload) return false;
                fresh.ask(page, "window.__oldPage === undefined && typeof window.__NATIVO__ === 'object'");
                return true;
            })
            .then("new document up", [&, page] {
                // If the answer is false (the old mark is still there, or the host object is not
                // in place yet), the check is sent again and the step retries. It passes on the
                // first answer that is true.
                if (!fresh.poll(page)) return false;
                if (fresh.value.toMap().value("v") == QVariant(true)) return true;
                fresh.ask(page, "window.__oldPage === undefined && typeof window.__NATIVO__ === 'object'");
                return false;
            })
            .then("new page asks", [&, page] {
                // Numbered like one of the old page's calls still open.
                confirmed.ask(page, "window.__NATIVO__.dialog.confirm('Nova pergunta?')");
                return true;
            })
            .then("box up", [] { return !boxes_titled(QStringLiteral("QOA 2.3")).empty(); })
            .then("old dialogs answered", [&, page] {
                // Accepting each old dialog sends an answer meant for the unloaded document, one
                // path per dialog.
                for (QFileDialog* d : open_dialogs()) {
                    d->selectFile(QString::fromStdString((home.root / "Desktop" / "velho.pdf").string()));
                    static_cast<QDialog*>(d)->accept();
                }
                // Answered after the old ones, over the same channel: once it is
                // in, whatever the old answers did to the page is done.
                later.ask(page, "window.__NATIVO__.path.documentDir()");
                return true;
            })
            .then("later call answered", [&, page] { return later.poll(page); })
            .then("confirm polled", [&, page] {
                // The count is noted before polling, so the next step can tell when this
                // particular poll has come back.
                polls_before = confirmed.polls_answered;
                confirmed.poll(page);
                return true;
            })
            .then("confirm still open", [&] {
                // Once the poll is back, `done` shows whether confirm was already settled. The new
                // box has not been clicked yet, so only an old answer could have settled it.
                if (confirmed.polls_answered == polls_before) return false;
                settled_by_old_answer = confirmed.done;
                return true;
            })
            .then("answer the new page", [&] {
                // OK on the new page's box, so confirm should resolve with true.
                boxes_titled(QStringLiteral("QOA 2.3"))[0]->button(QMessageBox::Ok)->click();
                return true;
            })
            .then("answered", [&, page] {
                if (!confirmed.poll(page)) return false;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    // The old document's save answers, a path for each, never reached the new call.
    EXPECT_FALSE(settled_by_old_answer);
    EXPECT_EQ(confirmed.value.toMap().value("v"), QVariant(true));
}

namespace {

const QString kClearQuestion = QString::fromUtf8(
    "Tem certeza que deseja apagar todo o hist\u00f3rico?\n\nEsta a\u00e7\u00e3o n\u00e3o pode ser desfeita.");

// Enter on the box that has the keyboard, as a stray key press of the operator.
void press_enter(QMessageBox* box) {
    // Return goes to the widget inside the box that has focus, or to the box itself when none has
    // it. It lands as an operator's key press would.
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
}

}  // namespace

// The page asks before clearing the history with confirm(): Enter there keeps the
// history ("Cancelar"). The host's own question (the finish button's) keeps OK as
// its default.
TEST(PageBoxes, EnterOnTheClearQuestionKeepsTheHistoryAndTheFinishQuestionKeepsItsDefault) {
    TempHome home;
    Script script;
    StartupSeams seams;
    PageValue cleared, finished;
    QString clear_default;
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("clear question", [&, page] {
                // The setTimeout lets runJavaScript return before the modal confirm blocks, and
                // the Promise carries confirm's result back. The compact JSON of a one-element
                // array is ["…"]; cutting the first and last character leaves a quoted, escaped
                // JavaScript string literal.
                cleared.ask(page, QStringLiteral("new Promise((r) => setTimeout(() => r(confirm(%1)), 0))")
                                      .arg(QString::fromUtf8(QJsonDocument(QJsonArray{kClearQuestion})
                                                                 .toJson(QJsonDocument::Compact))
                                               .mid(1)
                                               .chopped(1)));
                return true;
            })
            .then("Enter on it", [&] {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                // Exactly one box with exactly this text, or the step retries.
                if (boxes.size() != 1 || boxes[0]->text() != kClearQuestion) return false;
                // With no default button, clear_default stays empty and the check at the end
                // fails.
                if (boxes[0]->defaultButton()) clear_default = boxes[0]->defaultButton()->text();
                press_enter(boxes[0]);
                return true;
            })
            .then("clear answered", [&, page] { return cleared.poll(page); })
            .then("finish question", [&, page] {
                finished.ask(page, "window.__NATIVO__.dialog.confirm('Deseja finalizar?')");
                return true;
            })
            .then("Enter on it", [&] {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                // Enter on the host's own question should pick its default; the test expects true.
                if (boxes.size() != 1) return false;
                press_enter(boxes[0]);
                return true;
            })
            .then("finish answered", [&, page] {
                if (!finished.poll(page)) return false;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_EQ(cleared.value.toMap().value("v"), QVariant(false));
    EXPECT_EQ(clear_default, QStringLiteral("Cancelar"));
    EXPECT_EQ(finished.value.toMap().value("v"), QVariant(true));
}

// A long path in an alert ("Backup: ..." with a long patient's name) wraps inside
// the box, which stays on the screen; the text reads as the page wrote it.
TEST(PageBoxes, ALongPathInAnAlertWrapsInsideTheBox) {
    TempHome home;
    Script script;
    StartupSeams seams;
    const QString path = QStringLiteral(
        "/home/fernanda.oliveira/Documents/QOA/QOA2.3_FERNANDA_DE_OLIVEIRA_SANTOS_CARVALHO_MENDES_RIBEIRO_DA_"
        "SILVA_PEREIRA_ALBUQUERQUE_MARANHAO_CAVALCANTI_202612170230.pdf");
    const QString text = QStringLiteral("PDF salvo!\n\nBackup: ") + path;
    QString shown;
    QRect box_geometry, screen;
    int label_width = 0, text_width = 0;
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("alert", [&, page] {
                // Each newline becomes the two characters backslash and n, so the single-quoted
                // literal stays on one line. The path holds no quote that would end it. The
                // setTimeout keeps alert from blocking runJavaScript.
                page->runJavaScript(QStringLiteral("setTimeout(() => alert('%1'), 0)").arg(
                    QString(text).replace(QLatin1String("\n"), QLatin1String("\\n"))));
                return true;
            })
            .then("box shown", [&, n = 0]() mutable {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                if (boxes.size() != 1) return false;
                // n is the lambda's own counter. Once the single box is there, four more tries
                // pass before anything is measured, giving the layout time to settle.
                if (++n < 5) return false;  // laid out
                QMessageBox* box = boxes[0];
                // "qt_msgbox_label" is the object name of the label inside a QMessageBox that
                // holds its text.
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                if (!label) return false;
                shown = written_text(box);
                box_geometry = box->frameGeometry();
                // The usable area of the screen the box is on; the box's frame width must fit
                // within it.
                screen = box->screen()->availableGeometry();
                label_width = label->width();
                // The label's size hint is the width its wrapped text needs, and it is compared
                // with the width the label actually got.
                text_width = label->sizeHint().width();
                box->button(QMessageBox::Ok)->click();
                return true;
            })
            .then("end", [] {
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_EQ(shown, text);
    EXPECT_LE(box_geometry.width(), screen.width());
    // The widest line the label needs fits the width it has.
    EXPECT_GT(label_width, 0);
    EXPECT_LE(text_width, label_width);
}

// A box or save dialog the page asks the host for while a test runs (the end of a
// report started before it) waits for the test's end, then opens and answers.
TEST(HostDialogs, ABoxAskedWhileATestRunsWaitsForItsEnd) {
    TempHome home;
    Script script;
    StartupSeams seams;
    PageValue confirmed;
    bool shown_during_test = false;
    bool scripts_run = false;
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            // The test's own script sets its flag when it loads: only then is it ours to set.
            .then("page scripts run", [page, &scripts_run] {
                // The callback runs later, so each try returns the answer from an earlier try. The
                // first try always returns false, and the step passes on a later try once the
                // callback has set the flag.
                page->runJavaScript(QStringLiteral("document.readyState === 'complete'"),
                                    [&scripts_run](const QVariant& v) { scripts_run = v.toBool(); });
                return scripts_run;
            })
            .then("asked while a test runs", [&, page] {
                // The page's flag is set before the confirm call, so the host gets the call while
                // a test counts as running.
                page->runJavaScript(QStringLiteral("isTestRunningSeletiva = true;"));
                confirmed.ask(page, "window.__NATIVO__.dialog.confirm('Deseja finalizar?')");
                return true;
            })
            .then("held while the test runs", [&, page, n = 0]() mutable {
                // Any sighting of the box during the hold is recorded, not just one at the end.
                if (!boxes_titled(QStringLiteral("QOA 2.3")).empty()) shown_during_test = true;
                if (++n < 100) return false;  // 2 s
                // Clearing the flag ends the "test", after which the held box should appear.
                page->runJavaScript(QStringLiteral("isTestRunningSeletiva = false;"));
                return true;
            })
            .then("shown once it ended", [] {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                // Exactly one box: the held call opens once and only once.
                if (boxes.size() != 1) return false;
                boxes[0]->button(QMessageBox::Ok)->click();
                return true;
            })
            .then("answered", [&, page] {
                if (!confirmed.poll(page)) return false;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_FALSE(shown_during_test);
    EXPECT_EQ(confirmed.value.toMap().value("v"), QVariant(true));
}
