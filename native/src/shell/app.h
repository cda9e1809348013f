// Our thin application shell over Qt WebEngine: a builder that takes plugins,
// one command handler and one set-up step, and runs the application with its
// context on the calling (main) thread.
#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispatcher.h"
#include "shell/context.h"

class QApplication;
class QWebEnginePage;
class QWebEngineProfile;

namespace qoa::shell {

class App;
class JournalNoticeBox;
class MainWindow;

// Answers one call of the page exactly once; later answers are dropped. The
// sink runs on whichever thread answers.
template <class Value>
class AnswerOnce {
public:
    using Sink = std::function<void(bool ok, Value value)>;
    explicit AnswerOnce(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}
    void resolve(Value value) const { send(true, std::move(value)); }
    void reject(Value value) const { send(false, std::move(value)); }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic<bool> done{false};
    };
    void send(bool ok, Value value) const {
        if (state_->done.exchange(true)) return;
        state_->sink(ok, std::move(value));
    }
    std::shared_ptr<State> state_;
};

// A call of a shell facility, answered with a JSON value (an error as its text).
using Reply = AnswerOnce<QJsonValue>;
// A page command, answered with a UTF-8 text.
using CommandReply = AnswerOnce<std::string>;

// A page call of a plugin's operation, already checked against the permission set.
struct HostCall {
    std::string operation;
    QJsonValue args;
    QPointer<MainWindow> window;
    Reply reply;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    // The facility the plugin's operations are called under ("dialog", "fs", ...).
    virtual std::string_view name() const = 0;
    // Called once while the application is built, in registration order. Throws
    // std::runtime_error when the plugin cannot start.
    virtual void init(App& app) = 0;
    // Runs one operation of this plugin.
    virtual void call(App& app, HostCall call) = 0;
};

// A page command call handed to the command handler.
struct InvokeCall {
    std::string command;
    std::optional<std::string> json_args;  // nullopt: the arguments were raw bytes
    CommandReply reply;
    core::TextMembers texts;  // members of the arguments given as texts beside json_args
};
// Returns true when it recognised the command (the call is then answered).
using InvokeHandler = std::function<bool(InvokeCall)>;
// Returns an error description, or nothing on success.
using SetupStep = std::function<std::optional<std::string>(App&)>;

class App {
public:
    const AppContext& context() const { return ctx_; }
    QApplication* qt() const { return qapp_; }
    QWebEngineProfile* profile() const { return profile_; }
    // The window with that label, or null.
    MainWindow* window_by_label(std::string_view label) const;
    // Plugins in registration order; the names of those already initialised.
    const std::vector<std::string>& initialised_plugins() const { return initialised_; }
    Plugin* plugin(std::string_view facility) const;

    // Hands one page command to the command handler; a name it does not know
    // is rejected with "Command NAME not found". Safe on any thread.
    void run_command(InvokeCall call) const;
    // Routes one call of the page of `window`, one of the shell's own
    // operations, through the permission set to its facility.
    void dispatch(MainWindow* window, const QString& facility, const QString& operation,
                  const QJsonValue& args, Reply reply);

private:
    friend class Builder;
    explicit App(AppContext ctx) : ctx_(std::move(ctx)) {}
    void core_facility(const std::string& operation, const QJsonValue& args, const Reply& reply);
    // The jobs of one run, in the order the builder does them.
    QWebEngineProfile* make_profile();
    std::optional<std::string> init_plugins();
    void open_main_window(const SetupStep& setup, const std::function<void(App&)>& after_setup);
    void teardown();
    MainWindow* window_for_page(QWebEnginePage* page) const;

    AppContext ctx_;
    QApplication* qapp_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<std::string> initialised_;
    InvokeHandler invoke_;
    std::vector<QPointer<MainWindow>> windows_;
    std::shared_ptr<JournalNoticeBox> journal_notices_;  // journals set aside, told in a box
};

// Test hook run after the set-up step, on the main thread; the shipped program passes none.
using RunHook = std::function<void(App&)>;

struct RunResult {
    std::optional<std::string> error;  // building the application failed
    int exit_code = 0;                 // the event loop's end (101 when set-up failed; 1 when a
                                       // later start could not hand over)
};

// Ends the process for a fatal error that Qt meets while the application is being
// built (no display to open, for one), where Qt itself would abort without a word.
using BuildFailure = void (*)(const std::string& error);

class Builder {
public:
    Builder& plugin(std::unique_ptr<Plugin> p);
    Builder& invoke_handler(InvokeHandler handler);
    Builder& setup(SetupStep step);
    Builder& on_build_failure(BuildFailure failure);
    // Builds the application (plugins in order), opens the main window, calls the
    // set-up step and runs the event loop. Returns only when building failed
    // (error set) or the event loop ended.
    RunResult run(AppContext ctx, int argc, char** argv, RunHook after_setup = {});

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    InvokeHandler invoke_;
    SetupStep setup_;
    BuildFailure build_failure_ = nullptr;
};

// Writes one fatal report line where the program's own reports go (the original
// standard error stream, even after Qt's and Chromium's noise is silenced).
void fatal_report(const std::string& line);
// Sends standard error to /dev/null for everything but fatal_report, so child
// processes and libraries write nothing there.
void silence_stderr();

}  // namespace qoa::shell
