/*
 * Starts the program: it assembles a builder from four plugins, a command handler and a set-up
 * step, builds the application context on a thread of its own, then runs the builder with that
 * context. StartupSeams lets a test swap in a failing plugin, a failing set-up, a failed thread, a
 * gate before each command or a replacement version text. Every fatal failure is reported and ends
 * with kFatalExitCode; a normal run returns the builder's exit code.
 */
#include "shell/startup.h"

#include <cstdlib>
#include <exception>
#include <memory>

#include "core/dispatcher.h"
#include "shell/close_listener.h"
#include "shell/context.h"
#include "shell/platform.h"
#include "shell/plugins.h"

namespace qoa::shell {

// Commands with JSON arguments go to the dispatcher with their texts, the others as raw bytes.
// false means the dispatcher did not take the command and the reply is left untouched; otherwise
// the reply is resolved on success or rejected on failure, with the result's text either way.
bool invoke_dispatcher(InvokeCall call) {
    core::InvokeResult r = call.json_args ? core::invoke_dispatcher(call.command, *call.json_args, std::move(call.texts))
                                          : core::invoke_dispatcher(call.command, core::raw_bytes_payload);
    if (!r.handled) return false;
    if (r.ok) call.reply.resolve(std::move(r.text));
    else call.reply.reject(std::move(r.text));
    return true;
}

namespace {

struct ContextJob {
    ContextInputs inputs;
    std::unique_ptr<AppContext> context;
};

// Runs on the context thread. An exception is reported here and leaves job->context empty, which
// run_main then treats as a fatal failure too.
void build_context_on_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->context = std::make_unique<AppContext>(build_context(job->inputs));
    } catch (const std::exception& e) {
        fatal_report(std::string("application context: ") + e.what());
    } catch (...) {
        fatal_report("application context: unknown failure");
    }
}

void report_build_failure(const std::string& error) { fatal_report("Erro ao iniciar QOA 2.3: " + error); }

// A plugin standing in for one whose initialisation fails.
class FailingPlugin : public Plugin {
public:
    // Keeps the wrapped plugin's name, so it is registered under that name, and forwards its
    // calls; only init throws.
    FailingPlugin(std::unique_ptr<Plugin> inner) : inner_(std::move(inner)) {}
    std::string_view name() const override { return inner_->name(); }
    void init(App&) override { throw std::runtime_error("initialisation refused"); }
    void call(App& app, HostCall call) override { inner_->call(app, std::move(call)); }

private:
    std::unique_ptr<Plugin> inner_;
};

}  // namespace

int run_main(int argc, char** argv, const StartupSeams& seams) {
    if (!seams.keep_stderr) silence_stderr();

    Builder builder;
    auto add = [&](std::unique_ptr<Plugin> p) {
        // Only the plugin named by the seam is wrapped; the others are added as they are.
        if (seams.failing_plugin && *seams.failing_plugin == p->name())
            p = std::make_unique<FailingPlugin>(std::move(p));
        builder.plugin(std::move(p));
    };
    add(make_dialog_plugin());
    add(make_fs_plugin());
    add(make_shell_plugin());
    add(make_updater_plugin());
    if (seams.before_command) {
        builder.invoke_handler([gate = seams.before_command](InvokeCall call) {
            gate(call.command);
            return invoke_dispatcher(std::move(call));
        });
    } else {
        builder.invoke_handler(invoke_dispatcher);
    }
    if (seams.setup_fails)
        builder.setup([](App&) -> std::optional<std::string> { return std::string("window `main` not found"); });
    else
        builder.setup(setup_close_listener);
    // Qt aborts on a fatal error while it builds the application; it is reported
    // like any other failed build instead.
    builder.on_build_failure([](const std::string& error) {
        report_build_failure(error);
        // _Exit ends the process at once, without running destructors or atexit handlers.
        std::_Exit(kFatalExitCode);
    });

    ContextJob job;
    if (seams.version_text) job.inputs.version = *seams.version_text;

    // The context is built on context_thread, whose stack is 8 MiB.
    if (auto err = platform::run_on_thread(kContextStackBytes, build_context_on_thread, &job, seams.thread_error)) {
        fatal_report("unable to create thread with 8MiB stack: " + *err);
        return kFatalExitCode;
    }
    if (!job.context) {
        fatal_report("the generated application context failed during its creation");
        return kFatalExitCode;
    }

    RunResult result = builder.run(std::move(*job.context), argc, argv, seams.after_setup);
    if (result.error) {
        report_build_failure(*result.error);
        return kFatalExitCode;
    }
    return result.exit_code;
}

}  // namespace qoa::shell
