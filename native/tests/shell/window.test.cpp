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

TEST(Reload, DuringARunningTestAsksFirstAndOnlyRecarregarReloads) {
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
        script.then("page loaded", [&] { return loads == 1; });
        // Every flag on its own is a running test; each answer but "Recarregar" keeps it.
        for (size_t i = 0; i < std::size(kFlags); ++i) {
            const char* flag = kFlags[i];
            const auto [how, dismiss] = dismissals[i % std::size(dismissals)];
            const auto [key, press] = kReloadPresses[i % std::size(kReloadPresses)];
            const std::string name = std::string(flag) + " / " + key + " / " + how;
            script
                .then(name + ": reload asked for", [w, flag, press = press] {
                    // Shortcuts go to the active window; a closed question hands activation back.
                    w->activateWindow();
                    if (!w->isActiveWindow()) return false;
                    set_flag(w->page(), flag, true);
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
                .then(name + ": question gone, page kept", [&, w, flag, name, n = 0]() mutable {
                    if (!boxes_titled(kBoxTitle).empty()) return false;
                    if (++n < 15) return false;  // time for a reload that should not come
                    if (loads != 1) reloaded_without_consent.push_back(name);
                    set_flag(w->page(), flag, false);
                    return true;
                });
        }
        script
            .then("F5 twice while running", [w] {
                w->activateWindow();
                if (!w->isActiveWindow()) return false;
                set_flag(w->page(), "testeAtivoSustentada", true);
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
    EXPECT_EQ(texts, std::vector<std::string>(std::size(kFlags), kReloadText));
    EXPECT_EQ(labels, (QStringList{"Recarregar", "Cancelar"}));
    EXPECT_EQ(default_label, "Cancelar");
    EXPECT_EQ(questions_after_repeat, 1);
}

// Which question a reload meets, one row per state of the battery. Between two
// tests or after the last (a test screen shown, no flag set: instructions, a
// countdown, the closing card) the stored results are at stake but no test runs;
// a page too busy to answer may be running one; the panel reloads at once.
TEST(Reload, TheQuestionSaysWhatAReloadWouldLoseAndThePanelIsNotAsked) {
    struct Row {
        const char* name;
        const char* screen;
        const char* page_state;  // run on the shown screen before F5
        const char* question;    // nullptr: reloaded at once
    };
    static const Row rows[] = {
        {"a running test on its screen", "testeDividida", "isTesteDivididaRunning = true;", kReloadText},
        {"a test screen between two tests", "testeSeletiva", "", kReloadBetweenTestsText},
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
            wanted.push_back(name + ": " + (row.question ? row.question : "reloaded at once"));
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
                .then(name + ": question or reload", [&, w, name] {
                    auto boxes = boxes_titled(kBoxTitle);
                    if (boxes.size() == 1) {
                        asked.push_back(name + ": " + boxes[0]->text().toStdString());
                        button_labelled(boxes[0], QStringLiteral("Cancelar"))->click();
                        for (const char* flag : kFlags) set_flag(w->page(), flag, false);
                        return true;
                    }
                    if (loads == 1) return false;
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
            notices << boxes[0]->text();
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
                notice = boxes[0]->text();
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
