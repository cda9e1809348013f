// The close question: every close request is refused and asked about; only
// "Sair" ends the application, with exit code 0. The window system's quit asks
// nothing and waits for what the page has begun, its hidden page at full priority.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QWebEngineView>

#include <cerrno>
#include <fstream>
#include <sys/resource.h>

#include "shell/close_listener.h"
#include "shell/main_window.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;

namespace {

// The exact title, em dash included, by which every test here finds the close question with
// boxes_titled.
const QString kTitle = QString::fromUtf8("QOA 2.3 \u2014 Fechar");

// Looks up the window labelled "main"; the dismissal test checks the result for null before
// calling it, so it is not assumed to exist after a close.
MainWindow* main_window(App& app) { return app.window_by_label("main"); }

// Each key is sent as a press and a release through sendEvent, which delivers at once, so the box
// has handled the keys before this returns.
void send_keys(QWidget* target, std::initializer_list<int> keys) {
    for (int key : keys) {
        // Space and Return carry their text as a real keyboard would, so widgets that react to the
        // typed text see them; any other key carries empty text.
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : key == Qt::Key_Return ? QStringLiteral("\r") : QString();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

}  // namespace

// All three dismissals run in one application, each against a fresh question, and none may end the
// loop: only the final exit with 7 does.
TEST(CloseQuestion, CancelarEscapeAndStrayKeysLeaveTheApplicationRunning) {
    TempHome home;
    Script script;
    // Every way of answering the question other than "Sair".
    struct Dismissal {
        const char* name;
        // Captureless lambdas, so they convert to this plain function pointer.
        void (*dismiss)(QMessageBox*);
    };
    const Dismissal dismissals[] = {
        {"Cancelar", [](QMessageBox* box) { button_labelled(box, QStringLiteral("Cancelar"))->click(); }},
        {"Escape", [](QMessageBox* box) { send_keys(box, {Qt::Key_Escape}); }},
        // A stray key press of the patient must not end the assessment.
        {"stray Enter and space",
         [](QMessageBox* box) { send_keys(box->focusWidget() ? box->focusWidget() : box, {Qt::Key_Return, Qt::Key_Space}); }},
    };
    // Names of the dismissals after which the main window was still visible; all three are
    // expected, in table order.
    std::vector<std::string> still_running;
    QString text;
    QStringList labels;
    // These and the text and labels are overwritten by each round, so the checks at the end see
    // the question of the last round.
    bool ownerless = false, non_modal = false;
    StartupSeams seams;
    // Builds four steps per dismissal; a step that returns false is polled again later, so a step
    // that waits for something simply returns false until it sees it.
    seams.after_setup = [&](App& app) {
        for (const Dismissal& d : dismissals) {
            // A local copy that ends with each loop pass, so the step that uses it after the loop
            // captures it by value.
            const std::string name = d.name;
            script
                .then(name + ": close request refused", [&] {
                    // close() is a close request; it must be refused, so the window is still
                    // visible right after it.
                    main_window(app)->close();
                    return main_window(app)->isVisible();
                })
                .then(name + ": question shown", [&] {
                    auto boxes = boxes_titled(kTitle);
                    // Zero boxes means the question has not appeared yet and the step is polled
                    // again; two would be a leftover from the round before.
                    if (boxes.size() != 1) return false;
                    text = boxes[0]->text();
                    labels.clear();
                    for (auto* b : boxes[0]->buttons()) labels << b->text();
                    // No parent widget: the question belongs to no window.
                    ownerless = boxes[0]->parentWidget() == nullptr;
                    non_modal = boxes[0]->windowModality() == Qt::NonModal;
                    return true;
                })
                .then(name, [&d] {
                    // d refers to an element of the table, which outlives the script, so the
                    // reference capture stays valid.
                    d.dismiss(boxes_titled(kTitle)[0]);
                    return true;
                })
                .then(name + ": question gone", [&, name] {
                    // The box may close a little after its button or key, so the step waits until
                    // it is gone before judging the window.
                    if (!boxes_titled(kTitle).empty()) return false;
                    if (main_window(app) && main_window(app)->isVisible()) still_running.push_back(name);
                    return true;
                });
        }
        script.then("end", [] {
            // Exit code 7 differs from Sair's 0, so the code returned proves the loop ended here
            // and not through a dismissal.
            QCoreApplication::exit(7);  // nothing else ended the loop
            return true;
        });
        script.start();
    };
    const int code = run_app(seams);
    // An empty failed step means every step completed.
    EXPECT_EQ(script.failed_step, "");
    EXPECT_EQ(code, 7);
    EXPECT_EQ(still_running, (std::vector<std::string>{"Cancelar", "Escape", "stray Enter and space"}));
    EXPECT_EQ(text.toStdString(),
              "Os resultados dos testes ser\u00e3o perdidos se n\u00e3o foram salvos.\n\nDeseja realmente sair?");
    EXPECT_EQ(labels, (QStringList{"Sair", "Cancelar"}));
    EXPECT_TRUE(ownerless);
    EXPECT_TRUE(non_modal);
}

// Two close requests must give two separate questions; cancelling one leaves the other, and Sair
// in that one ends the program with 0.
TEST(CloseQuestion, EachRequestAsksOnItsOwnAndSairExitsWithZero) {
    TempHome home;
    Script script;
    StartupSeams seams;
    size_t open_after_cancel = 0;
    seams.after_setup = [&](App& app) {
        script
            .then("two close requests", [&] {
                main_window(app)->close();
                main_window(app)->close();
                return true;
            })
            .then("two questions", [&] { return boxes_titled(kTitle).size() == 2; })
            .then("Cancelar in the first", [&] {
                // Index 0 is whichever question boxes_titled lists first; the check only needs one
                // of the two to go.
                button_labelled(boxes_titled(kTitle)[0], QStringLiteral("Cancelar"))->click();
                return true;
            })
            .then("the other stays", [&] {
                open_after_cancel = boxes_titled(kTitle).size();
                return open_after_cancel == 1;
            })
            .then("Sair", [&] {
                button_labelled(boxes_titled(kTitle)[0], QStringLiteral("Sair"))->click();
                return true;
            })
            .then("loop ended by Sair", [] { return false; });
        script.start(kUntilOrderlyExitMs);
    };
    const int code = run_app(seams);
    // A failure names the step reached, since a wrong code alone does not tell where it stopped.
    EXPECT_EQ(code, 0) << "failed at: " << script.failed_step;
    EXPECT_EQ(open_after_cancel, 1u);
}

// Resizing, minimising and maximising must raise no question; the test ends itself with 7.
TEST(CloseQuestion, OtherWindowEventsAskNothing) {
    TempHome home;
    Script script;
    StartupSeams seams;
    seams.after_setup = [&](App& app) {
        script
            .then("resize, minimise, restore", [&] {
                main_window(app)->showNormal();
                main_window(app)->resize(900, 700);
                main_window(app)->showMinimized();
                main_window(app)->showMaximized();
                return true;
            })
            .then("settle", [n = 0]() mutable { return ++n > 10; })
            .then("no question", [&] {
                EXPECT_TRUE(boxes_titled(kTitle).empty());
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
}

// A page alert is open when the close request comes; the question must still be answerable, and
// the alert must survive its Cancelar.
TEST(CloseQuestion, CanBeAnsweredWhileAPageAlertIsOpen) {
    TempHome home;
    Script script;
    StartupSeams seams;
    bool alert_still_open = false, alert_window_modal = false;
    seams.after_setup = [&](App& app) {
        script
            .then("page loaded", [&] { return !main_window(app)->page()->title().isEmpty(); })
            .then("alert", [&] {
                // The page's alert shows as a box titled "QOA 2.3", which the next step finds.
                main_window(app)->page()->runJavaScript(QStringLiteral("alert('Teste em andamento')"));
                return true;
            })
            .then("alert up", [&] {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                if (boxes.empty()) return false;
                // Modal to the main window only: the ownerless question is not blocked by it.
                alert_window_modal = boxes[0]->windowModality() == Qt::WindowModal;
                return true;
            })
            .then("close request", [&] {
                main_window(app)->close();
                return true;
            })
            .then("question up", [] { return boxes_titled(kTitle).size() == 1; })
            .then("Cancelar", [] {
                button_labelled(boxes_titled(kTitle)[0], QStringLiteral("Cancelar"))->click();
                return true;
            })
            .then("question gone", [&] {
                if (!boxes_titled(kTitle).empty()) return false;
                // Checked after the question has gone, so Cancelar is shown to close only the
                // question.
                alert_still_open = !boxes_titled(QStringLiteral("QOA 2.3")).empty();
                // The alert is closed before the exit so nothing is left open when the loop ends.
                boxes_titled(QStringLiteral("QOA 2.3"))[0]->buttons().first()->click();
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_TRUE(alert_still_open);
    EXPECT_TRUE(alert_window_modal);
}

// The quit comes while a large write sent by the page is still pending; it must ask nothing,
// return 0 and let the whole file be written.
TEST(CloseQuestion, TheWindowSystemsQuitAsksNothingAndWaitsForThePagesWrites) {
    TempHome home;
    Script script;
    StartupSeams seams;
    // The history file under the temporary home that the page asks the host to write.
    const std::filesystem::path history = home.root / "Documents" / "QOA" / "qoa_historico.json";
    // 8 << 20 = 8,388,608 characters of 'h', each one byte on disk, so the file size must equal
    // kChars exactly.
    constexpr int kChars = 8 << 20;
    bool asked = false;
    bool sent = false;
    bool loaded = false;
    seams.after_setup = [&](App& app) {
        // Captured by value in the steps; the page outlives the script because the window owns it.
        QWebEnginePage* page = main_window(app)->page();
        // Loaded, not titled: the page may have a title before its host object
        // is there, and a write asked then is never sent.
        QObject::connect(page, &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = loaded || ok; });
        script
            .then("page loaded", [&loaded] { return loaded; })
            .then("write queued, page busy", [&, page] {
                // The large argument stays in the busy page when the quit comes.
                page->runJavaScript(QStringLiteral(
                                        "window.__NATIVO__.core.invoke('salvar_historico_json', "
                                        "{ caminho: '%1', conteudo: 'h'.repeat(%2) });"
                                        "setTimeout(() => { for (const end = Date.now() + 2000; Date.now() < end;); }, 0);"
                                        "true")
                                        .arg(QString::fromStdString(history.string()))
                                        .arg(kChars),
                                    [&](const QVariant&) { sent = true; });
                // The callback fires once the script has run, which is what the next step waits
                // for.
                return true;
            })
            // The page has sent the write (its busy spell starts only after this answer).
            .then("write sent", [&] { return sent; })
            .then("quit", [] {
                // Quits the application directly, not through the window's close, so no question
                // may appear.
                QCoreApplication::quit();
                return true;
            })
            .then("ended by the quit", [&] {
                // Never true: it only notes whether a question appeared while the program winds
                // down, until the quit ends the loop.
                if (!boxes_titled(kTitle).empty()) asked = true;
                return false;
            });
        script.start(kUntilOrderlyExitMs);
    };
    // Zero is the code of an orderly exit.
    EXPECT_EQ(run_app(seams), 0) << "failed at: " << script.failed_step;
    EXPECT_FALSE(asked);
    std::error_code ec;
    // With an error code, file_size reports a missing file through ec instead of throwing, and its
    // message is printed.
    EXPECT_EQ(std::filesystem::file_size(history, ec), std::uintmax_t(kChars)) << ec.message();
}

// A quit sent right after the page starts registering a patient must still leave the history with
// the new patient appended.
TEST(CloseQuestion, TheWindowSystemsQuitInsideARegistrationKeepsTheNewPatient) {
    TempHome home;
    Script script;
    StartupSeams seams;
    // The Documents folder and "QOA" with no separator: where the history has always been.
    const std::filesystem::path history = home.root / "DocumentsQOA" / "qoa_historico.json";
    // The folder must exist before the history file can be written into it.
    std::filesystem::create_directories(history.parent_path());
    // 4000 entries with a 2000-character note each give the roughly 8 MB history the comment below
    // describes.
    constexpr int kEntries = 4000;
    bool ready = false;
    {
        // About 8 MB: between its read and its write the page parses it, and no command is open.
        const std::string nota(2000, 'x');
        std::ofstream out(history, std::ios::binary);
        out << "[\n";
        // The separator goes before every entry but the first, so the array is valid JSON.
        for (int i = 0; i < kEntries; ++i)
            out << (i ? ",\n" : "") << R"(  {"id": "P)" << i << R"(", "nome": "Paciente )" << i << R"(", "nota": ")"
                << nota << "\"}";
        out << "\n]\n";
    }
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = main_window(app)->page();
        script
            .then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("panel script loaded", [page, &ready] {
                // The answer arrives in a later callback, so the step returns what an earlier poll
                // learnt and asks again each time until a call reports the function exists.
                page->runJavaScript(QStringLiteral("typeof registrarPacienteHistorico === 'function'"),
                                    [&ready](const QVariant& v) { ready = v.toBool(); });
                return ready;
            })
            .then("registration started, then the quit", [page] {
                // Sets the current patient the registration reads, then starts it.
                page->runJavaScript(QStringLiteral(
                    "window.resultadosQOA = { paciente: { idTeste: 'P2T3MM64', nome: 'Ana L\u00facia' } };"
                    "registrarPacienteHistorico();"));
                // The quit is queued for the next turn of the event loop, so it comes right after
                // the script is sent without waiting for its result.
                QTimer::singleShot(0, [] { QCoreApplication::quit(); });
                return true;
            })
            .then("ended by the quit", [] { return false; });
        script.start(kUntilOrderlyExitMs);
    };
    EXPECT_EQ(run_app(seams), 0) << "failed at: " << script.failed_step;
    QFile file(QString::fromStdString(history.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An unreadable file gives an empty array, which fails the size check.
    const QJsonArray hist = QJsonDocument::fromJson(file.readAll()).array();
    // All 4000 old entries plus the new one.
    ASSERT_EQ(hist.size(), kEntries + 1);
    // The appended patient is the last entry.
    EXPECT_EQ(hist.last().toObject().value(QStringLiteral("nome")).toString(), QString::fromUtf8("Ana L\u00facia"));
}

// The window is hidden as the program sets out to leave, while it still waits for
// the page's last writes: the page's renderer keeps the program's priority, which
// Chromium would otherwise lower for a hidden page, and on a busy machine those
// writes would come after the exit's limit.
TEST(OrderlyExit, AHiddenWindowsPageKeepsTheProgramsPriority) {
    // Hides the window and checks that its page's renderer ends with the same scheduling priority
    // as the test process.
    TempHome home;
    Script script;
    StartupSeams seams;
    // ask sends a script to the page and poll turns true once its answer has come; the answer is
    // read from value as a map under "v".
    PageValue visibility;
    // getpriority can rightly return -1, so errno is cleared before the call and checked after it
    // to tell a failure from a value.
    errno = 0;
    const int program_priority = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // Starts one below the program's priority, so the final check fails if the renderer's priority
    // was never read.
    int renderer_priority = program_priority - 1;
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = main_window(app)->page();
        script.then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("hidden", [&, page] {
                main_window(app)->hide();
                visibility.ask(page, QStringLiteral("document.visibilityState"));
                return true;
            })
            .then("the page sees itself hidden", [&, page] {
                // The page may learn of the hiding later, so the state is asked again until it
                // reads "hidden".
                if (!visibility.poll(page)) return false;
                if (visibility.value.toMap().value("v") == QVariant(QStringLiteral("hidden"))) return true;
                visibility.ask(page, QStringLiteral("document.visibilityState"));
                return false;
            })
            .then("its renderer's priority", [&, page] {
                const qint64 renderer = page->renderProcessPid();
                // A pid of zero or less means there is no renderer yet; the step waits.
                if (renderer <= 0) return false;
                errno = 0;
                const int priority = ::getpriority(PRIO_PROCESS, static_cast<id_t>(renderer));
                if (errno != 0) return false;
                renderer_priority = priority;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    // Equal priorities: hiding did not leave the renderer below the program.
    EXPECT_EQ(renderer_priority, program_priority);
}
