// One running program per user: a later start brings the running window
// forward and exits with 0; a killed run leaves nothing that blocks the next.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <QWebEnginePage>

#include <csignal>

#include "shell/main_window.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;

namespace {

// The program, started with this test's home (the environment TempHome set).
QProcess* start_program() {
    auto* p = new QProcess;
    p->setProgram(QStringLiteral(QOA_EXECUTABLE_FILE));
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start();
    return p;
}

}  // namespace

TEST(SingleInstance, ALaterStartBringsTheWindowForwardAndExitsWithZero) {
    TempHome home;
    // A run killed before: its lock and socket are left behind and must not count.
    {
        QProcess killed;
        killed.setProgram(QStringLiteral(QOA_EXECUTABLE_FILE));
        killed.start();
        ASSERT_TRUE(killed.waitForStarted());
        const auto sock = home.root / "com.korvan.qoa.sock";
        for (int i = 0; i < 300 && !std::filesystem::exists(sock); ++i) QThread::msleep(20);
        ASSERT_TRUE(std::filesystem::exists(sock));
        ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
        killed.waitForFinished();
    }
    Script script;
    StartupSeams seams;
    std::vector<QProcess*> later;
    std::vector<int> codes;
    bool restored = false, active = false, same_page = false;
    int loads = 0;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QObject::connect(w->page(), &QWebEnginePage::loadFinished, [&loads] { ++loads; });
        script.then("page loaded", [&] { return loads == 1; })
            .then("minimised", [w] {
                w->showMinimized();
                return w->isMinimized();
            })
            // Two at once, as from a double click on the launcher.
            .then("two later starts", [&] {
                later = {start_program(), start_program()};
                return true;
            })
            .then("both ended", [&] {
                for (QProcess* p : later)
                    if (p->state() != QProcess::NotRunning) return false;
                for (QProcess* p : later) codes.push_back(p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1);
                return true;
            })
            .then("brought forward", [&, w] {
                restored = !w->isMinimized() && w->isVisible() && w->isMaximized();
                active = w->isActiveWindow();
                if (!restored || !active) return false;
                same_page = loads == 1;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    EXPECT_TRUE(restored);
    EXPECT_TRUE(active);
    EXPECT_TRUE(same_page);
    for (QProcess* p : later) delete p;
}
