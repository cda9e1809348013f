// One running program per user: a later start brings the running window
// forward and exits with 0; a killed run leaves nothing that blocks the next;
// a start while the running program is on its way out waits and runs on its own.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <QWebEnginePage>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "shell/main_window.h"
#include "shell/orderly_exit.h"
#include "support.h"

extern char** environ;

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
// so), the later start's exit code and whether the window, minimised before, was
// brought forward by then.
struct HandOver {
    int code = -1;
    int later_code = -1;
    bool brought_forward = false;
    std::string failed_step;
};
HandOver run_until_a_later_start_hands_over() {
    HandOver out;
    Script script;
    StartupSeams seams;
    QProcess* later = nullptr;
    PageValue key;
    bool loaded = false;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QWebEnginePage* page = w->page();
        // Loaded, not titled: the page may have a title before its host object
        // is there, and a command asked then is never sent.
        QObject::connect(page, &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = loaded || ok; });
        script.then("page loaded", [&loaded] { return loaded; })
            .then("a command", [&, page] {
                key.ask(page, QStringLiteral("window.__NATIVO__.core.invoke('get_ai_key', {})"));
                return true;
            })
            // Answered with a value: a refusal never gets past this step.
            .then("answered", [&, page] {
                return key.poll(page) && !key.value.toMap().value("v").isNull();
            })
            .then("minimised", [w] {
                w->showMinimized();
                return w->isMinimized();
            })
            .then("a later start", [&] {
                later = start_program();
                return true;
            })
            .then("the later start ended", [&, w] {
                if (later->state() != QProcess::NotRunning) return false;
                out.later_code = later->exitStatus() == QProcess::NormalExit ? later->exitCode() : -1;
                out.brought_forward = !w->isMinimized();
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

// The program started apart from any event loop (it may outlive this test's own
// run), with this test's environment; standard error goes to `err_file` when one
// is named. Killed at the end when still running.
class Program {
public:
    explicit Program(const std::filesystem::path& err_file = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!err_file.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char name[] = QOA_EXECUTABLE_FILE;
        char* argv[] = {name, nullptr};
        if (posix_spawn(&pid_, QOA_EXECUTABLE_FILE, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    bool ended() {
        if (pid_ <= 0 || ended_) return true;
        ended_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return ended_;
    }
    // The exit code once it has ended within `timeout_ms` (-1 for a signal).
    std::optional<int> wait(int timeout_ms) {
        for (int waited = 0; !ended(); waited += 20) {
            if (waited > timeout_ms) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    void signal(int sig) const { ::kill(pid_, sig); }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// With no runtime folder and a home deep in the tree, the socket's path beside the
// lock is longer than a socket address holds; a later start still hands over.
TEST(SingleInstance, WithADeepHomeAndNoRuntimeFolderALaterStartStillHandsOver) {
    TempHome home;
    const WithoutRuntimeFolder no_runtime(home);
    const std::filesystem::path deep = home.root / std::string(60, 'p') / std::string(60, 'q');
    std::filesystem::create_directories(deep / ".local/share");
    ::setenv("HOME", deep.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (deep / ".local/share").c_str(), 1);
    ASSERT_GT((deep / ".local/share/korvan/qoa/com.korvan.qoa.sock").string().size(), 108u);
    const HandOver run = run_until_a_later_start_hands_over();
    EXPECT_EQ(run.code, 7) << run.failed_step;
    EXPECT_EQ(run.later_code, 0);
    EXPECT_TRUE(run.brought_forward);
}

// A lock held by a process that never answers: the later start says so in one
// line instead of ending as if it had handed over.
TEST(SingleInstance, ALaterStartThatGetsNoAnswerSaysSo) {
    TempHome home;
    const int lock = ::open((home.root / "com.korvan.qoa.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    Program later(home.root / "later.err");
    const std::optional<int> code = later.wait(60000);
    ::close(lock);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(read_text(home.root / "later.err"),
              "qoa: the running window was not brought forward: the running program does not answer\n");
}

namespace {

// When the running program sets out to leave: before the later start asks, or
// just after it has brought its window forward for that start.
struct LeavingMoment {
    const char* name;
    bool after_the_window_came_forward;
};
void PrintTo(const LeavingMoment& c, std::ostream* os) { *os << c.name; }

}  // namespace

// A program on its way out finishes what the page sent with its window hidden.
// Starts meanwhile are not handed to it (its window would come back, then go):
// they wait for it to end, and then one runs on its own and the other is handed
// over to that one.
class StartWhileLeaving : public ::testing::TestWithParam<LeavingMoment> {};

TEST_P(StartWhileLeaving, OneLaterStartRunsOnItsOwnOnceTheLeavingOneHasEnded) {
    TempHome home;
    const LeavingMoment moment = GetParam();
    std::vector<std::unique_ptr<Program>> later;
    Script script;
    StartupSeams seams;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QWebEnginePage* page = w->page();
        // A page busy for a few seconds: the drain waits for it.
        const auto leave = [w, page] {
            page->runJavaScript(QStringLiteral("for (const end = Date.now() + 4000; Date.now() < end;);"));
            exit_when_commands_settled(w);
        };
        script.then("page loaded", [page] { return !page->title().isEmpty(); })
            .then("minimised", [w] {
                w->showMinimized();
                return w->isMinimized();
            })
            // Two, as from a double click on the launcher.
            .then("two later starts", [&, leave] {
                if (!moment.after_the_window_came_forward) leave();
                for (int i = 0; i < 2; ++i) later.push_back(std::make_unique<Program>());
                return true;
            })
            .then("leaving", [&, w, leave] {
                if (!moment.after_the_window_came_forward) return true;
                if (w->isMinimized()) return false;
                leave();
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 0) << script.failed_step;
    ASSERT_EQ(later.size(), 2u);
    for (const auto& p : later) ASSERT_FALSE(p->ended()) << "a later start ended with the run it was handed to";
    // One takes the lock and runs; the other is handed over to it.
    for (int i = 0; i < 3000 && !later[0]->ended() && !later[1]->ended(); ++i) QThread::msleep(20);
    Program& handed = later[0]->ended() ? *later[0] : *later[1];
    Program& running = later[0]->ended() ? *later[1] : *later[0];
    EXPECT_EQ(handed.wait(0), 0);
    EXPECT_FALSE(running.ended());
    running.signal(SIGTERM);
    EXPECT_EQ(running.wait(60000), 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, StartWhileLeaving,
                         ::testing::Values(LeavingMoment{"BeforeTheLaterStartAsks", false},
                                           LeavingMoment{"JustAfterTheWindowCameForward", true}),
                         [](const ::testing::TestParamInfo<LeavingMoment>& info) {
                             return std::string(info.param.name);
                         });
