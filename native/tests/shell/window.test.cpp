// The window as the user meets it: F5, Ctrl+R and the context menu's reload
// (asking first while a test runs), and the notice after each download.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <fstream>

#include "shell/downloads.h"
#include "shell/main_window.h"
#include "shell/reload.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;

namespace {

const QString kBoxTitle = QStringLiteral("QOA 2.3");

// Where the keys of the page go, as a real key press would.
QWidget* key_target(MainWindow* w) {
    return w->view()->focusProxy() ? w->view()->focusProxy() : w->view();
}

// The five running flags, by their global names in the page.
const char* const kFlags[] = {"isTestRunningConc", "isTestRunningSeletiva", "isTesteDivididaRunning",
                              "testeAtivoAlternada", "testeAtivoSustentada"};

// The three ways the user reloads the page.
struct ReloadPress {
    const char* name;
    void (*press)(MainWindow*);
};
const ReloadPress kReloadPresses[] = {
    {"F5", [](MainWindow* w) { QTest::keyClick(key_target(w), Qt::Key_F5); }},
    {"Ctrl+R", [](MainWindow* w) { QTest::keyClick(key_target(w), Qt::Key_R, Qt::ControlModifier); }},
    // What the context menu's reload entry does.
    {"context menu", [](MainWindow* w) { w->page()->action(QWebEnginePage::Reload)->trigger(); }},
};

void set_flag(QWebEnginePage* page, const char* flag, bool on) {
    page->runJavaScript(QStringLiteral("%1 = %2;").arg(QLatin1String(flag), on ? QStringLiteral("true") : QStringLiteral("false")));
}

}  // namespace

TEST(Reload, F5CtrlRAndTheContextMenuReloadAtOnceWhenNoTestRuns) {
    TempHome home;
    Script script;
    StartupSeams seams;
    int loads = 0;
    std::vector<std::string> asked;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, [&loads] { ++loads; });
        script.then("page loaded", [&] { return loads == 1; });
        for (size_t i = 0; i < std::size(kReloadPresses); ++i) {
            const auto [name, press] = kReloadPresses[i];
            script
                .then(std::string(name), [w, press = press] {
                    press(w);
                    return true;
                })
                .then(std::string(name) + " reloaded", [&, name = name, i] {
                    if (!boxes_titled(kBoxTitle).empty()) asked.push_back(name);
                    return loads == static_cast<int>(i) + 2;
                });
        }
        script.then("end", [] {
            QCoreApplication::exit(7);
            return true;
        });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step << " (loads " << loads << ")";
    EXPECT_TRUE(asked.empty());
}

// While a test runs the reload keys do nothing: no question covers the stimuli
// or takes the patient's keyboard, and the page is not reloaded. The stop button
// is how a running test is ended.
TEST(Reload, WhileATestRunsF5CtrlRAndTheContextMenuDoNothing) {
    TempHome home;
    Script script;
    StartupSeams seams;
    int loads = 0;
    std::vector<std::string> asked, reloaded;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, [&loads] { ++loads; });
        script.then("page loaded", [&] { return loads == 1; });
        // Every flag on its own is a running test, met by each of the three ways.
        for (size_t i = 0; i < std::size(kFlags); ++i) {
            for (const auto& [key, press] : kReloadPresses) {
                const char* flag = kFlags[i];
                const std::string name = std::string(flag) + " / " + key;
                auto settled = std::make_shared<PageValue>();
                script
                    .then(name, [w, flag, press = press, settled] {
                        w->activateWindow();
                        if (!w->isActiveWindow()) return false;
                        set_flag(w->page(), flag, true);
                        press(w);
                        // Asked after the shell's own look at the page, so answered after it.
                        settled->ask(w->page(), QStringLiteral("true"));
                        return true;
                    })
                    .then(name + ": page looked at", [w, settled] { return settled->poll(w->page()); })
                    .then(name + ": nothing", [&, w, flag, name, n = 0]() mutable {
                        if (!boxes_titled(kBoxTitle).empty()) {
                            asked.push_back(name);
                            for (QMessageBox* b : boxes_titled(kBoxTitle)) b->close();
                        }
                        if (++n < 25) return false;  // time for a reload or a box that should not come
                        if (loads != 1) reloaded.push_back(name);
                        set_flag(w->page(), flag, false);
                        return true;
                    });
            }
        }
        script.then("end", [] {
            QCoreApplication::exit(7);
            return true;
        });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step << " (loads " << loads << ")";
    EXPECT_EQ(asked, std::vector<std::string>{});
    EXPECT_EQ(reloaded, std::vector<std::string>{});
}

// On a test screen with no test running the reload asks first, and only
// "Recarregar" reloads; a stray Enter or space of the patient, Escape and
// Cancelar keep the battery. A second F5 brings the open question forward.
TEST(Reload, BetweenTestsAsksFirstAndOnlyRecarregarReloads) {
    TempHome home;
    Script script;
    StartupSeams seams;
    int loads = 0;
    std::vector<std::string> texts;
    QStringList labels;
    std::string default_label;
    std::vector<std::string> reloaded_without_consent;
    int questions_after_repeat = 0;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, [&loads] { ++loads; });
        using Dismiss = void (*)(QMessageBox*);
        const std::pair<const char*, Dismiss> dismissals[] = {
            {"Cancelar", [](QMessageBox* b) { button_labelled(b, QStringLiteral("Cancelar"))->click(); }},
            {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }},
            // A stray key press of the patient must not lose the battery.
            {"stray Enter and space",
             [](QMessageBox* b) {
                 QWidget* f = b->focusWidget() ? b->focusWidget() : b;
                 QTest::keyClick(f, Qt::Key_Return);
                 if (!boxes_titled(kBoxTitle).empty()) QTest::keyClick(f, Qt::Key_Space);
             }},
        };
        script.then("page loaded", [&] { return loads == 1; })
            .then("a test screen shown", [w] {
                w->page()->runJavaScript(QStringLiteral(
                    "document.getElementById('telaPainel').style.display = 'none';"
                    " document.getElementById('testeSeletiva').style.display = 'block';"));
                return true;
            });
        for (size_t i = 0; i < std::size(kReloadPresses); ++i) {
            const auto [how, dismiss] = dismissals[i];
            const auto [key, press] = kReloadPresses[i];
            const std::string name = std::string(key) + " / " + how;
            script
                .then(name + ": reload asked for", [w, press = press] {
                    // Shortcuts go to the active window; a closed question hands activation back.
                    w->activateWindow();
                    if (!w->isActiveWindow()) return false;
                    press(w);
                    return true;
                })
                .then(name + ": question", [&] {
                    auto boxes = boxes_titled(kBoxTitle);
                    if (boxes.size() != 1) return false;
                    texts.push_back(boxes[0]->text().toStdString());
                    labels.clear();
                    for (auto* b : boxes[0]->buttons()) labels << b->text();
                    default_label = boxes[0]->defaultButton() ? boxes[0]->defaultButton()->text().toStdString() : "";
                    return true;
                })
                .then(name, [dismiss = dismiss] {
                    dismiss(boxes_titled(kBoxTitle)[0]);
                    return true;
                })
                .then(name + ": question gone, page kept", [&, name, n = 0]() mutable {
                    if (!boxes_titled(kBoxTitle).empty()) return false;
                    if (++n < 15) return false;  // time for a reload that should not come
                    if (loads != 1) reloaded_without_consent.push_back(name);
                    return true;
                });
        }
        script
            .then("F5 twice", [w] {
                w->activateWindow();
                if (!w->isActiveWindow()) return false;
                QTest::keyClick(key_target(w), Qt::Key_F5);
                return true;
            })
            .then("one question", [w] {
                if (boxes_titled(kBoxTitle).size() != 1) return false;
                // Back in the main window while the question is open.
                w->activateWindow();
                if (!w->isActiveWindow()) return false;
                QTest::keyClick(key_target(w), Qt::Key_F5);
                return true;
            })
            .then("still one question", [&, n = 0]() mutable {
                if (++n < 15) return false;
                questions_after_repeat = static_cast<int>(boxes_titled(kBoxTitle).size());
                return true;
            })
            .then("Recarregar", [] {
                button_labelled(boxes_titled(kBoxTitle)[0], QStringLiteral("Recarregar"))->click();
                return true;
            })
            .then("reloaded", [&] { return loads == 2; })
            .then("end", [] {
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step << " (loads " << loads << ")";
    EXPECT_TRUE(reloaded_without_consent.empty()) << reloaded_without_consent.front();
    EXPECT_EQ(texts, std::vector<std::string>(std::size(kReloadPresses), kReloadBetweenTestsText));
    EXPECT_EQ(labels, (QStringList{"Recarregar", "Cancelar"}));
    EXPECT_EQ(default_label, "Cancelar");
    EXPECT_EQ(questions_after_repeat, 1);
}

// A question asked between tests goes by itself, as Cancelar, once a test runs
// under it (a countdown that ended, a start pressed meanwhile): the board and the
// keyboard are the test's. Nothing is reloaded.
TEST(Reload, AQuestionOpenWhenATestStartsGoesAndTheKeyboardGoesBackToTheWindow) {
    TempHome home;
    Script script;
    StartupSeams seams;
    int loads = 0;
    bool keyboard_back = false;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, [&loads] { ++loads; });
        script.then("page loaded", [&] { return loads == 1; })
            .then("F5 on sustentada's screen before its countdown ends", [w] {
                w->activateWindow();
                if (!w->isActiveWindow()) return false;
                w->page()->runJavaScript(QStringLiteral(
                    "document.getElementById('telaPainel').style.display = 'none';"
                    " document.getElementById('testeSustentada').style.display = 'block';"));
                QTest::keyClick(key_target(w), Qt::Key_F5);
                return true;
            })
            .then("question", [] {
                auto boxes = boxes_titled(kBoxTitle);
                if (boxes.size() != 1) return false;
                boxes[0]->activateWindow();
                return boxes[0]->isActiveWindow();
            })
            .then("the test starts", [w] {
                set_flag(w->page(), "testeAtivoSustentada", true);
                return true;
            })
            .then("question gone", [] { return boxes_titled(kBoxTitle).empty(); })
            .then("keyboard back, page kept", [&, w, n = 0]() mutable {
                if (w->isActiveWindow()) keyboard_back = true;
                return ++n >= 15;
            })
            .then("end", [] {
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step << " (loads " << loads << ")";
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(keyboard_back);
}

// Which question a reload meets, one row per state of the battery. Between two
// tests or after the last (a test screen shown, no flag set: instructions, a
// countdown, the closing card) the stored results are at stake but no test runs;
// a page too busy to answer may be running one; a running test is not asked
// about; the panel reloads at once.
TEST(Reload, TheQuestionSaysWhatAReloadWouldLoseAndThePanelIsNotAsked) {
    static const char* const kNothing = "nothing";
    struct Row {
        const char* name;
        const char* screen;
        const char* page_state;  // run on the shown screen before F5
        const char* question;    // nullptr: reloaded at once; kNothing: neither asked nor reloaded
    };
    static const Row rows[] = {
        {"a running test on its screen", "testeDividida", "isTesteDivididaRunning = true;", kNothing},
        {"a test screen between two tests", "testeSeletiva", "isTesteDivididaRunning = false;",
         kReloadBetweenTestsText},
        {"after the last test", "testeSustentada", "testeAtivoSustentada = false;", kReloadBetweenTestsText},
        // Longer than the shell waits for an answer.
        {"a test screen, the page too busy to answer", "testeSeletiva",
         "{ const end = performance.now() + 1600; while (performance.now() < end) {} }", kReloadText},
        {"the panel", "telaPainel", "", nullptr},
    };
    TempHome home;
    Script script;
    StartupSeams seams;
    int loads = 0;
    std::vector<std::string> asked;
    std::vector<std::string> wanted;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, [&loads] { ++loads; });
        script.then("page loaded", [&] { return loads == 1; });
        for (const Row& row : rows) {
            const std::string name = row.name;
            const std::string outcome = row.question == kNothing ? "nothing"
                                        : row.question          ? row.question
                                                                : "reloaded at once";
            wanted.push_back(name + ": " + outcome);
            script
                .then(name + ": F5", [w, &row] {
                    if (!boxes_titled(kBoxTitle).empty()) return false;
                    w->activateWindow();
                    if (!w->isActiveWindow()) return false;
                    w->page()->runJavaScript(QStringLiteral(
                        "for (const el of document.body.children) if (/^(tela|teste|pagina)/.test(el.id)) el.style.display = 'none';"
                        " document.getElementById('%1').style.display = 'block';").arg(QLatin1String(row.screen)));
                    w->page()->runJavaScript(QString::fromLatin1(row.page_state));
                    QTest::keyClick(key_target(w), Qt::Key_F5);
                    return true;
                })
                .then(name + ": question or reload", [&, w, name, n = 0]() mutable {
                    auto boxes = boxes_titled(kBoxTitle);
                    if (boxes.size() == 1) {
                        asked.push_back(name + ": " + boxes[0]->text().toStdString());
                        button_labelled(boxes[0], QStringLiteral("Cancelar"))->click();
                        return true;
                    }
                    if (loads == 1) {
                        // Well past the shell's wait for the page's answer (and the busy page's 1.6 s).
                        if (++n < 150) return false;
                        asked.push_back(name + ": nothing");
                        return true;
                    }
                    asked.push_back(name + ": reloaded at once");
                    return true;
                })
                .then(name + ": settled", [&, n = 0]() mutable {
                    if (!boxes_titled(kBoxTitle).empty()) return false;
                    return ++n >= 10;  // time for a reload that should not come
                });
        }
        script.then("end", [] {
            QCoreApplication::exit(7);
            return true;
        });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step << " (loads " << loads << ")";
    EXPECT_EQ(asked, wanted);
    EXPECT_EQ(loads, 2);
}

// After the finish (the results file), the report's PDF and the registration,
// the question says that nothing would be lost; until then it names what is not
// saved for the results as they stand, and a result changed afterwards is not
// saved anywhere. The page's own writes are used, through the real commands.
TEST(Reload, TheQuestionNamesWhatIsNotSavedAndSaysSoOnceAllIs) {
    struct Row {
        const char* name;
        const char* writes;  // a page expression run (and awaited) before F5; empty: none
        const char* question;
    };
    static const Row rows[] = {
        {"the battery done, nothing saved", "",
         "A avalia\u00e7\u00e3o est\u00e1 em andamento. Ainda n\u00e3o foram salvos:\n"
         "\u2022 o arquivo de resultados\n\u2022 o relat\u00f3rio em PDF\n"
         "\u2022 o registro no hist\u00f3rico de pacientes\n\n"
         "Se a p\u00e1gina for recarregada, o que n\u00e3o foi salvo ser\u00e1 perdido.\n\nDeseja realmente recarregar?"},
        {"the finish and the registration, no PDF",
         "salvarResultadosEFecharApp().then(() => registrarPacienteHistorico())",
         "A avalia\u00e7\u00e3o est\u00e1 em andamento. Ainda n\u00e3o foi salvo:\n\u2022 o relat\u00f3rio em PDF\n\n"
         "Se a p\u00e1gina for recarregada, o que n\u00e3o foi salvo ser\u00e1 perdido.\n\nDeseja realmente recarregar?"},
        // The report press registers too; its PDF is written once the press has returned.
        {"the report's PDF as well",
         "gerarRelatorioPDF().then(() => new Promise((done) => {"
         " const look = () => window.__alertas.some((m) => m.startsWith('PDF salvo!')) ? done() : setTimeout(look, 50);"
         " look(); }))",
         kReloadAllSavedText},
        {"a result changed afterwards",
         "resultadosQOA.alternada = Object.assign({}, resultadosQOA.alternada, { acertos: 1 })",
         "A avalia\u00e7\u00e3o est\u00e1 em andamento. Ainda n\u00e3o foram salvos:\n"
         "\u2022 o arquivo de resultados\n\u2022 o relat\u00f3rio em PDF\n"
         "\u2022 o registro no hist\u00f3rico de pacientes\n\n"
         "Se a p\u00e1gina for recarregada, o que n\u00e3o foi salvo ser\u00e1 perdido.\n\nDeseja realmente recarregar?"},
    };
    TempHome home;
    Script script;
    StartupSeams seams;
    int loads = 0;
    bool loaded = false;
    std::vector<std::string> asked, wanted, failed_writes;
    bool files_written = false;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, [&] {
            ++loads;
            loaded = true;
        });
        script.then("page loaded", [&] { return loaded; })
            .then("the five tests stored, after the last", [w] {
                // The page's boxes and the save dialog answered in the page: the
                // operator cancels the dialog, the backup copy alone is written.
                w->page()->runJavaScript(QStringLiteral(
                    "window.__alertas = []; window.alert = (m) => window.__alertas.push(String(m));"
                    " window.__NATIVO__.dialog.save = async () => null;"
                    " gerarDadosSimulados();"
                    " for (const el of document.body.children) if (/^(tela|teste|pagina)/.test(el.id)) el.style.display = 'none';"
                    " document.getElementById('testeSustentada').style.display = 'block';"));
                return true;
            });
        for (const Row& row : rows) {
            const std::string name = row.name;
            wanted.push_back(name + ": " + row.question);
            auto written = std::make_shared<PageValue>();
            script
                .then(name + ": writes", [w, &row, written] {
                    written->ask(w->page(), QString::fromUtf8(*row.writes ? row.writes : "true"));
                    return true;
                })
                .then(name + ": written", [&, w, written, name] {
                    if (!written->poll(w->page())) return false;
                    if (written->value.toMap().contains(QStringLiteral("e"))) failed_writes.push_back(name);
                    return true;
                })
                .then(name + ": F5", [w] {
                    w->activateWindow();
                    if (!w->isActiveWindow()) return false;
                    QTest::keyClick(key_target(w), Qt::Key_F5);
                    return true;
                })
                .then(name + ": question", [&, name] {
                    auto boxes = boxes_titled(kBoxTitle);
                    if (boxes.size() != 1) return false;
                    asked.push_back(name + ": " + written_text(boxes[0]).toStdString());
                    if (name == "the report's PDF as well") {
                        const auto holds_a_file = [](const std::filesystem::path& dir) {
                            std::error_code ec;
                            return std::filesystem::directory_iterator(dir, ec) != std::filesystem::directory_iterator();
                        };
                        files_written = holds_a_file(home.root / "Desktop") && holds_a_file(home.root / "Documents/QOA") &&
                                        std::filesystem::exists(home.root / "DocumentsQOA/qoa_historico.json");
                    }
                    button_labelled(boxes[0], QStringLiteral("Cancelar"))->click();
                    return true;
                })
                .then(name + ": question gone", [] { return boxes_titled(kBoxTitle).empty(); });
        }
        script.then("end", [] {
            QCoreApplication::exit(7);
            return true;
        });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step << " (loads " << loads << ")";
    EXPECT_EQ(failed_writes, std::vector<std::string>{});
    EXPECT_TRUE(files_written);
    EXPECT_EQ(asked, wanted);
    EXPECT_EQ(loads, 1);
}

namespace {

// Starts a download the way the page's fall-backs do: a blob behind a link.
void download(QWebEnginePage* page, const QString& name) {
    page->runJavaScript(QStringLiteral("(() => { const a = document.createElement('a');"
                                       " a.href = URL.createObjectURL(new Blob(['PK'])); a.download = '%1'; a.click(); })()")
                            .arg(name));
}

}  // namespace

TEST(DownloadNotice, NamesTheFileAndItsFolderAndWaitsForARunningTestToEnd) {
    TempHome home;
    Script script;
    StartupSeams seams;
    const QString dir = QString::fromStdString((home.root / "Downloads").string());
    const QString name = QStringLiteral("QOA_Resultados_2026-12-16.xlsx");
    QStringList notices;
    bool shown_during_test = false, file_there_during_test = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool loaded = false;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        // The page's own scripts declare the flags: they are set only after them.
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, [&loaded] { loaded = true; });
        auto take_notice = [&] {
            auto boxes = boxes_titled(kBoxTitle);
            if (boxes.size() != 1) return false;
            notices << written_text(boxes[0]);
            icon = boxes[0]->icon();
            boxes[0]->button(QMessageBox::Ok)->click();
            return true;
        };
        script.then("page loaded", [&] { return loaded; })
            .then("download", [w, name] {
                download(w->page(), name);
                return true;
            })
            .then("notice", take_notice)
            .then("the same name again", [w, name] {
                if (!boxes_titled(kBoxTitle).empty()) return false;
                download(w->page(), name);
                return true;
            })
            .then("second notice", take_notice)
            .then("a download while a test runs", [w] {
                if (!boxes_titled(kBoxTitle).empty()) return false;
                set_flag(w->page(), "isTestRunningConc", true);
                download(w->page(), QStringLiteral("QOA2.3_PACIENTE_202612161300.pdf"));
                return true;
            })
            .then("held while the test runs", [&, w, n = 0]() mutable {
                if (!boxes_titled(kBoxTitle).empty()) shown_during_test = true;
                if (++n < 75) return false;  // 1.5 s
                file_there_during_test = std::filesystem::exists(home.root / "Downloads/QOA2.3_PACIENTE_202612161300.pdf");
                set_flag(w->page(), "isTestRunningConc", false);
                return true;
            })
            .then("shown once the test ended", take_notice)
            .then("end", [] {
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_EQ(notices, (QStringList{
                           QStringLiteral("Download conclu\u00eddo.\n\nArquivo: %1\nPasta: %2").arg(name, dir),
                           QStringLiteral("Download conclu\u00eddo.\n\nArquivo: QOA_Resultados_2026-12-16 (1).xlsx\nPasta: %1").arg(dir),
                           QStringLiteral("Download conclu\u00eddo.\n\nArquivo: QOA2.3_PACIENTE_202612161300.pdf\nPasta: %1").arg(dir),
                       }));
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_FALSE(shown_during_test);
    EXPECT_TRUE(file_there_during_test);
    EXPECT_TRUE(std::filesystem::exists(home.root / "Downloads" / "QOA_Resultados_2026-12-16 (1).xlsx"));
}

TEST(DownloadNotice, AFailedDownloadSaysSo) {
    TempHome home;
    // Downloads is a file: the folder cannot be made, the download cannot land.
    std::ofstream(home.root / "Downloads") << "x";
    Script script;
    StartupSeams seams;
    QString notice;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        script.then("page loaded", [w] { return !w->page()->title().isEmpty(); })
            .then("download", [w] {
                download(w->page(), QStringLiteral("QOA_Resultados_2026-12-16.xlsx"));
                return true;
            })
            .then("notice", [&] {
                auto boxes = boxes_titled(kBoxTitle);
                if (boxes.size() != 1) return false;
                notice = written_text(boxes[0]);
                icon = boxes[0]->icon();
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_EQ(notice, QStringLiteral("O download falhou: o arquivo n\u00e3o foi salvo.\n\nArquivo: "
                                     "QOA_Resultados_2026-12-16.xlsx\nPasta: %1")
                          .arg(QString::fromStdString((home.root / "Downloads").string())));
    EXPECT_EQ(icon, QMessageBox::Warning);
}
