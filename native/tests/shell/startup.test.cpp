// Start-up: window, plugins, native boxes of the page, and the four fatal
// reports with exit code 101 (each in a child process).
#include <gtest/gtest.h>

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "shell/main_window.h"
#include "shell/plugins.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;

TEST(Startup, OpensTheMainWindowWithPluginsInOrder) {
    TempHome home;
    std::filesystem::create_directories(home.root / ".config/qoa");
    {
        std::ofstream(home.root / ".config/qoa/settings.json")
            << R"({"updateHost":"atualiza.example.org","updatePublicKey":"chave"})";
        // The settings file is given owner-only read and write before the app starts.
        std::filesystem::permissions(home.root / ".config/qoa/settings.json", std::filesystem::perms::owner_read |
                                                                                   std::filesystem::perms::owner_write);
    }
    std::vector<std::string> plugins;
    QString title, label;
    bool maximized = false;
    QUrl url;
    QSize restored;
    bool has_icon = false;
    std::vector<std::string> endpoints;
    std::string pubkey;
    Script script;
    StartupSeams seams;
    seams.after_setup = [&](App& app) {
        // The plugin list is read right after setup, before any step runs.
        plugins = app.initialised_plugins();
        // updater_state may return null; the guard leaves both values empty, so the checks further
        // down fail instead of crashing.
        if (auto* u = updater_state(app)) {
            endpoints = u->endpoints;
            pubkey = u->pubkey;
        }
        script
            .then("page loaded", [&] {
                MainWindow* w = app.window_by_label("main");
                return w && w->page()->url().path() == QLatin1String("/index.html") &&
                       !w->page()->title().isEmpty();
            })
            .then("read", [&] {
                MainWindow* w = app.window_by_label("main");
                title = w->windowTitle();
                label = w->label();
                maximized = w->isMaximized();
                url = w->page()->url();
                has_icon = !w->windowIcon().isNull();
                // Maximized state is read first; showNormal then lets the next step see the
                // restored size.
                w->showNormal();
                return true;
            })
            .then("restored to 1200 x 800", [&] {
                MainWindow* w = app.window_by_label("main");
                restored = w->view()->size();
                // The resize arrives later, so the step keeps returning false until the view
                // reaches exactly 1200 x 800.
                if (restored != QSize(1200, 800)) return false;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    // The restored size is printed so a timeout caused by a wrong size shows the size it actually
    // had.
    EXPECT_EQ(run_app(seams), 7) << script.failed_step << " " << restored.width() << "x" << restored.height();
    EXPECT_EQ(plugins, (std::vector<std::string>{"dialog", "fs", "shell", "updater"}));
    EXPECT_EQ(title.toStdString(), "QOA 2.3 \u2014 Qoavelta");
    EXPECT_EQ(label, QStringLiteral("main"));
    EXPECT_TRUE(maximized);
    EXPECT_EQ(url.toString(), QStringLiteral("qoa://localhost/index.html"));
    // The window icon is built in once the project's icon exists.
    EXPECT_EQ(has_icon, std::filesystem::exists(QOA_WINDOW_ICON_FILE));
    // The endpoint is updateHost followed by a fixed path.
    EXPECT_EQ(endpoints, (std::vector<std::string>{"https://atualiza.example.org/latest-qoa.json"}));
    EXPECT_EQ(pubkey, "chave");
}

TEST(Startup, PageAlertsAndQuestionsAreNativeBoxesTitledQoa) {
    TempHome home;
    Script script;
    StartupSeams seams;
    QString alert_text, confirm_text;
    QVariant confirm_answer;
    seams.after_setup = [&](App& app) {
        // The raw pointer lets the page lambda be captured by value in several steps.
        App* a = &app;
        auto page = [a] { return a->window_by_label("main")->page(); };
        script
            .then("page loaded", [page] { return !page()->title().isEmpty(); })
            .then("alert", [page] {
                page()->runJavaScript(QStringLiteral("alert('Preencha o nome.')"));
                return true;
            })
            .then("alert box", [&] {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                if (boxes.empty()) return false;
                alert_text = boxes[0]->text();
                boxes[0]->buttons().first()->click();
                return true;
            })
            .then("confirm", [&, page] {
                // Waiting for the alert box to close keeps it from being taken for the confirm
                // box.
                if (!boxes_titled(QStringLiteral("QOA 2.3")).empty()) return false;
                page()->runJavaScript(QStringLiteral("confirm('Limpar?')"),
                                      [&](const QVariant& v) { confirm_answer = v; });
                return true;
            })
            .then("confirm box", [&] {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                if (boxes.empty()) return false;
                confirm_text = boxes[0]->text();
                // Cancel must come back to the page as false.
                boxes[0]->button(QMessageBox::Cancel)->click();
                return true;
            })
            .then("answered", [&] {
                if (!confirm_answer.isValid()) return false;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_EQ(alert_text, QStringLiteral("Preencha o nome."));
    EXPECT_EQ(confirm_text, QStringLiteral("Limpar?"));
    EXPECT_EQ(confirm_answer, QVariant(false));
}

namespace {

struct FatalCase {
    const char* name;
    std::function<void(StartupSeams&)> arrange;
    const char* report;  // the whole of standard error, as a regular expression
};
// Makes failure output name the case instead of dumping the struct.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

// Runs inside the death-test child. _exit hands run_main's return value to the parent as the exit
// status without running destructors or exit handlers.
void run_and_exit(const FatalCase& c) {
    TempHome home;
    StartupSeams seams;
    c.arrange(seams);
    // argv needs mutable char storage; static keeps it alive through run_main.
    static char name[] = "qoa";
    char* argv[] = {name, nullptr};
    ::_exit(run_main(1, argv, seams));  // silences standard error like the program
}

}  // namespace

class FatalStartup : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalStartup, ReportsAndExitsWith101) {
    const FatalCase& c = GetParam();
    // The regular expression must match all of standard error, because each report is anchored at
    // both ends.
    EXPECT_EXIT(run_and_exit(c), ::testing::ExitedWithCode(101), c.report);
}

// Each case changes one seam, and the setenv in NoDisplay runs only in the child. The final lambda
// names each instantiation after its case.
INSTANTIATE_TEST_SUITE_P(
    Reports, FatalStartup,
    ::testing::Values(
        FatalCase{"ContextThread", [](StartupSeams& s) { s.thread_error = EAGAIN; },
                  "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n$"},
        FatalCase{"ContextBuild", [](StartupSeams& s) { s.version_text = "2.3"; },
                  "^application context: invalid version `2.3`\n"
                  "the generated application context failed during its creation\n$"},
        FatalCase{"PluginInit", [](StartupSeams& s) { s.failing_plugin = "updater"; },
                  "^Erro ao iniciar QOA 2.3: plugin updater failed to initialise: initialisation refused\n$"},
        // No window system to open the window on: Qt gives up while the application is built.
        FatalCase{"NoDisplay", [](StartupSeams&) { ::setenv("QT_QPA_PLATFORM", "nenhuma", 1); },
                  "^Erro ao iniciar QOA 2.3: This application failed to start because no Qt platform "
                  "plugin could be initialized\\. [^\n]*\n$"},
        FatalCase{"Setup", [](StartupSeams& s) { s.setup_fails = true; },
                  "^Failed to setup app: window `main` not found\n$"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });
