// One running program per user: a later start brings the running window
// forward and exits with 0; a killed run leaves nothing that blocks the next.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <QWebEnginePage>

#include <csignal>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <unistd.h>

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

// Runs the program in this process until its page answers a command and a later
// start, handed over to it, has ended. Gives back run_app's code (7 when all went
// so) and the later start's exit code.
struct HandOver {
    int code = -1;
    int later_code = -1;
    std::string failed_step;
};
HandOver run_until_a_later_start_hands_over() {
    HandOver out;
    Script script;
    StartupSeams seams;
    QProcess* later = nullptr;
    PageValue key;
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        script.then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("a command", [&, page] {
                key.ask(page, QStringLiteral("window.__NATIVO__.core.invoke('get_ai_key', {})"));
                return true;
            })
            // Answered with a value: a refusal never gets past this step.
            .then("answered", [&, page] {
                return key.poll(page) && !key.value.toMap().value("v").isNull();
            })
            .then("a later start", [&] {
                later = start_program();
                return true;
            })
            .then("the later start ended", [&] {
                if (later->state() != QProcess::NotRunning) return false;
                out.later_code = later->exitStatus() == QProcess::NormalExit ? later->exitCode() : -1;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    out.code = run_app(seams);
    out.failed_step = script.failed_step;
    if (later) {
        later->kill();
        later->waitForFinished();
        delete later;
    }
    return out;
}

// Runs the program in this process until its page has loaded. Gives back
// run_app's code (7 when the page came up) and what went to standard error.
struct StartedAlone {
    int code = -1;
    std::string err;
    std::string failed_step;
};
StartedAlone run_until_the_page_loads() {
    StartedAlone out;
    Script script;
    StartupSeams seams;
    seams.after_setup = [&](App& app) {
        QWebEnginePage* page = app.window_by_label("main")->page();
        script.then("page loaded", [page] {
            if (page->title().isEmpty()) return false;
            QCoreApplication::exit(7);
            return true;
        });
        script.start();
    };
    ::testing::internal::CaptureStderr();
    out.code = run_app(seams);
    out.err = ::testing::internal::GetCapturedStderr();
    out.failed_step = script.failed_step;
    return out;
}

// The line of a start that goes on without the lock.
constexpr char kWithoutLock[] = "qoa: starting without the one-instance lock: ";

// XDG_RUNTIME_DIR unset, as in a session without one. Qt then falls back on
// runtime-<user> in the temporary folder, here one of the home's own (TMPDIR, put
// back afterwards) so that nothing lands in the machine's /tmp.
struct WithoutRuntimeFolder {
    std::filesystem::path qt_fallback;
    explicit WithoutRuntimeFolder(const TempHome& home) {
        const std::filesystem::path tmp = home.root / "tmp";
        std::filesystem::create_directories(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        const passwd* pw = ::getpwuid(::geteuid());
        qt_fallback = tmp / (std::string("runtime-") + (pw ? pw->pw_name : "root"));
    }
    ~WithoutRuntimeFolder() { ::unsetenv("TMPDIR"); }
};

// Another user's id, for files that are not ours.
constexpr uid_t kOtherUid = 4243;

struct Leftover {
    const char* name;
    void (*make)(const std::filesystem::path& lock);
};
void PrintTo(const Leftover& c, std::ostream* os) { *os << c.name; }

}  // namespace

// A lock file that no running program holds is stale, whatever it holds: the start
// goes on at once, and the lock it takes then keeps a later start out.
class StaleLock : public ::testing::TestWithParam<Leftover> {};

TEST_P(StaleLock, TheProgramStartsAndALaterStartHandsOver) {
    TempHome home;
    GetParam().make(home.root / "com.korvan.qoa.lock");
    const HandOver run = run_until_a_later_start_hands_over();
    EXPECT_EQ(run.code, 7) << run.failed_step;
    EXPECT_EQ(run.later_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, StaleLock,
    ::testing::Values(
        Leftover{"Empty", [](const std::filesystem::path& lock) { std::ofstream{lock}; }},
        Leftover{"Garbage", [](const std::filesystem::path& lock) { std::ofstream{lock} << "\x01\xffnada\n\n"; }},
        Leftover{"Folder",
                 [](const std::filesystem::path& lock) { std::filesystem::create_directories(lock / "dentro"); }},
        Leftover{"OtherUsersWithADeadPid",
                 [](const std::filesystem::path& lock) {
                     std::ofstream{lock} << "999999\nqoa\nmaquina\n";
                     ASSERT_EQ(::chown(lock.c_str(), kOtherUid, kOtherUid), 0);
                 }}),
    [](const ::testing::TestParamInfo<Leftover>& info) { return std::string(info.param.name); });

// Without XDG_RUNTIME_DIR, Qt's fallback folder (runtime-<user> in the temporary
// folder) may belong to another user; the lock must still keep two starts apart.
TEST(SingleInstance, WithoutARuntimeFolderALaterStartStillHandsOver) {
    TempHome home;
    const WithoutRuntimeFolder no_runtime(home);
    const std::filesystem::path& qt_fallback = no_runtime.qt_fallback;
    std::filesystem::create_directories(qt_fallback);
    std::filesystem::permissions(qt_fallback, std::filesystem::perms::owner_all);
    ASSERT_EQ(::chown(qt_fallback.c_str(), kOtherUid, kOtherUid), 0);
    const HandOver run = run_until_a_later_start_hands_over();
    EXPECT_EQ(run.code, 7) << run.failed_step;
    EXPECT_EQ(run.later_code, 0);
}

// No folder of the user's own for the lock: the program still starts, rather than
// vanish, and says so in one line on standard error.
TEST(SingleInstance, WithoutAFolderForTheLockTheProgramStartsAndSaysSo) {
    TempHome home;
    const WithoutRuntimeFolder no_runtime(home);
    const std::filesystem::path data = home.root / ".local/share/korvan/qoa";
    std::filesystem::create_directories(data);
    ASSERT_EQ(::chown(data.c_str(), kOtherUid, kOtherUid), 0);
    const StartedAlone run = run_until_the_page_loads();
    EXPECT_EQ(run.code, 7) << run.failed_step;
    EXPECT_NE(run.err.find(kWithoutLock), std::string::npos) << run.err;
}

// A folder at the lock's path that holds a file is somebody's: it stays as it is,
// and the program starts without the lock and says so.
TEST(SingleInstance, AFolderWithAFileAtTheLocksPathStaysAndTheProgramStarts) {
    TempHome home;
    const std::filesystem::path kept = home.root / "com.korvan.qoa.lock" / "dentro" / "notas.txt";
    std::filesystem::create_directories(kept.parent_path());
    std::ofstream{kept} << "do usuario";
    const StartedAlone run = run_until_the_page_loads();
    EXPECT_EQ(run.code, 7) << run.failed_step;
    EXPECT_TRUE(std::filesystem::is_regular_file(kept));
    EXPECT_NE(run.err.find(kWithoutLock), std::string::npos) << run.err;
}

TEST(SingleInstance, ALaterStartBringsTheWindowForwardAndExitsWithZero) {
    TempHome home;
    // A run killed before: its lock and socket are left behind and must not count.
    {
        const std::unique_ptr<QProcess> killed(start_program());
        ASSERT_TRUE(killed->waitForStarted());
        const auto sock = home.root / "com.korvan.qoa.sock";
        for (int i = 0; i < 300 && !std::filesystem::exists(sock); ++i) QThread::msleep(20);
        ASSERT_TRUE(std::filesystem::exists(sock));
        ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
        killed->waitForFinished();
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
