#include "shell/app.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <atomic>
#include <cstdlib>

#include "core/commands.h"
#include "core/known_folders.h"
#include "core/rollback_journal.h"
#include "shell/downloads.h"
#include "shell/host_bridge.h"
#include "shell/journal_notice_box.h"
#include "shell/lost_commands.h"
#include "shell/main_window.h"
#include "shell/orderly_exit.h"
#include "shell/platform.h"
#include "shell/single_instance.h"
#include "shell/user_dirs_shelter.h"

namespace qoa::shell {

// ---- standard error ---------------------------------------------------------

void fatal_report(const std::string& line) { platform::write_report(line + "\n"); }

void silence_stderr() { platform::silence_stderr(); }

// Where the run is: a fatal message of Qt's is a failed build, a failed set-up,
// or (once the loop runs) left to Qt.
enum class RunPhase { building, setting_up, running };
static std::atomic<RunPhase> g_phase{RunPhase::running};
static BuildFailure g_build_failure = nullptr;

// Qt's and Chromium's messages are not ours to print; a fatal one during start-up
// ends the process with our own report instead of a silent abort.
static void drop_qt_message(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtFatalMsg) return;
    const std::string error = msg.section(QLatin1Char('\n'), 0, 0).trimmed().toStdString();
    switch (g_phase.load()) {
        case RunPhase::building:
            if (g_build_failure) g_build_failure(error);
            break;
        case RunPhase::setting_up:
            fatal_report("Failed to setup app: " + error);
            std::_Exit(101);
        case RunPhase::running:
            break;
    }
}

// ---- App ----------------------------------------------------------------------

MainWindow* App::window_by_label(std::string_view label) const {
    const QString wanted = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    for (const auto& w : windows_)
        if (w && w->label() == wanted) return w;
    return nullptr;
}

Plugin* App::plugin(std::string_view facility) const {
    for (const auto& p : plugins_)
        if (p->name() == facility) return p.get();
    return nullptr;
}

void App::core_facility(const std::string& operation, const QJsonValue&, const Reply& reply) {
    if (operation == "documentDir") {
        if (auto dir = core::page_documents_dir()) reply.resolve(QString::fromStdString(*dir));
        else reply.reject(QStringLiteral("unknown path"));
        return;
    }
    reply.reject(QStringLiteral("path.%1 not found").arg(QString::fromStdString(operation)));
}

void App::run_command(InvokeCall call) const {
    const std::string name = call.command;
    const CommandReply reply = call.reply;
    if (!invoke_ || !invoke_(std::move(call))) reply.reject("Command " + name + " not found");
}

void App::dispatch(MainWindow* window, const QString& facility_q, const QString& operation_q,
                   const QJsonValue& args, Reply reply) {
    // Only the page of our own origin in one of our windows has a host object.
    if (!window || !window->shows_own_origin()) {
        reply.reject(QStringLiteral("host calls are not allowed from this page"));
        return;
    }
    const std::string facility = facility_q.toStdString();
    const std::string operation = operation_q.toStdString();
    const std::string label = window->label().toStdString();

    if (!ctx_.permissions.allows(facility, operation, label, kPageOrigin)) {
        reply.reject(QStringLiteral("%1.%2 not allowed on window `%3`")
                         .arg(facility_q, operation_q, window->label()));
        return;
    }
    if (facility == "path") {
        core_facility(operation, args, reply);
        return;
    }
    if (Plugin* p = plugin(facility)) {
        p->call(*this, HostCall{operation, args, window, reply});
        return;
    }
    reply.reject(QStringLiteral("%1.%2 not found").arg(facility_q, operation_q));
}

// ---- Builder ----------------------------------------------------------------

Builder& Builder::plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_ = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}
Builder& Builder::on_build_failure(BuildFailure failure) {
    build_failure_ = failure;
    return *this;
}

static void register_page_scheme() {
    QWebEngineUrlScheme scheme(QByteArray(kPageScheme.data(), kPageScheme.size()));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Chromium's own logging off; the page's console is not echoed either.
static void quiet_chromium() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) flags += " --log-level=3";
    if (!flags.contains("--disable-logging")) flags += " --disable-logging";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

// The window is hidden while the program still waits for its page's last writes
// (orderly_exit.h). Chromium would lower the priority of a hidden page's
// renderer, and on a busy machine those writes would then come after the exit's limit.
static void keep_hidden_pages_at_full_priority() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-renderer-backgrounding")) flags += " --disable-renderer-backgrounding";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

// The process-wide settings every start makes before Qt's application exists.
static void prepare_process(const AppContext& ctx) {
    qInstallMessageHandler(drop_qt_message);
    quiet_chromium();
    keep_hidden_pages_at_full_priority();
    register_page_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("korvan"));
    QCoreApplication::setApplicationName(QString::fromStdString(ctx.package.package_name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(ctx.config.version));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

// Qt's own dialogs and buttons in Portuguese.
static void install_translator(QApplication& qapp) {
    auto* translator = new QTranslator(&qapp);
    if (translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        qapp.installTranslator(translator);
}

QWebEngineProfile* App::make_profile() {
    // A named profile keeps local storage on disk (the default one is off the record).
    auto* profile = new QWebEngineProfile(QStringLiteral("qoa"));
    profile_ = profile;
    profile->setHttpAcceptLanguage(QStringLiteral("pt-BR,pt;q=0.9"));
    profile->installUrlSchemeHandler(QByteArray(kPageScheme.data(), kPageScheme.size()),
                                     new AssetSchemeHandler(profile));
    // Names handed to downloads of this run, so two at once never share a file.
    auto reserved = std::make_shared<QSet<QString>>();
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [this, reserved](QWebEngineDownloadRequest* d) {
                         const QString dir = downloads_dir();
                         QDir().mkpath(dir);
                         const QString name =
                             free_download_name(dir, download_base_name(d->suggestedFileName()), *reserved);
                         reserved->insert(QDir(dir).filePath(name));
                         d->setDownloadDirectory(dir);
                         d->setDownloadFileName(name);
                         MainWindow* window = window_for_page(d->page());
                         watch_download(d, window);
                         d->accept();
                         // From here the exit waits for it: the page's operation need not.
                         if (window) window->bridge()->announce_download();
                     });
    return profile;
}

MainWindow* App::window_for_page(QWebEnginePage* page) const {
    for (const auto& w : windows_)
        if (w && w->page() == page) return w;
    return window_by_label(kMainWindowLabel);
}

std::optional<std::string> App::init_plugins() {
    for (auto& p : plugins_) {
        try {
            p->init(*this);
            initialised_.emplace_back(p->name());
        } catch (const std::exception& e) {
            return "plugin " + std::string(p->name()) + " failed to initialise: " + e.what();
        }
    }
    return std::nullopt;
}

void App::open_main_window(const SetupStep& setup, const RunHook& after_setup) {
    g_phase = RunPhase::setting_up;
    const auto& wc = ctx_.config.main_window;
    auto* window = new MainWindow(*this, QString::fromStdString(wc.label));
    windows_.emplace_back(window);
    // However the window goes, the loop ends with it.
    QObject::connect(window, &QObject::destroyed, qapp_, [] { QCoreApplication::exit(0); });
    window->resize(wc.width, wc.height);
    if (!ctx_.window_icon.isEmpty()) window->setWindowIcon(QIcon(ctx_.window_icon));
    if (setup) {
        if (auto err = setup(*this)) {
            g_phase = RunPhase::running;
            fatal_report("Failed to setup app: " + *err);
            QCoreApplication::exit(101);
            return;
        }
    }
    if (wc.maximized) window->showMaximized();
    else window->show();
    window->activateWindow();
    window->view()->setFocus();  // the tests read key presses on the whole page
    g_phase = RunPhase::running;
    if (journal_notices_) journal_notices_->window_up(window);
    if (after_setup) after_setup(*this);
}

void App::teardown() {
    // Hidden while it still shows its page: a view hidden without a page makes one
    // of the default profile, and making a profile reads the user-dirs file with a
    // plain open (a FIFO swapped in there would hold the exit for good).
    for (auto& w : windows_)
        if (w) w->hide();
    for (auto& w : windows_) delete w.data();
    windows_.clear();
    delete profile_;  // after every page of it
    profile_ = nullptr;
    qapp_ = nullptr;
}

RunResult Builder::run(AppContext ctx, int argc, char** argv, RunHook after_setup) {
    struct PhaseReset {
        ~PhaseReset() { g_phase = RunPhase::running; }
    } phase_reset;
    g_build_failure = build_failure_;
    g_phase = RunPhase::building;
    prepare_process(ctx);
    shelter_from_user_dirs_file();
    // Gone after Qt's application, declared below, whichever way the run ends.
    struct ShelterLeave {
        ~ShelterLeave() { leave_user_dirs_shelter(); }
    } shelter_leave;

    // The program takes no command-line option: Qt and Chromium see only its name.
    static char fallback_name[] = "qoa";
    int qt_argc = 1;
    char* qt_argv[] = {argc > 0 && argv && argv[0] ? argv[0] : fallback_name, nullptr};

    std::unique_ptr<App> app(new App(std::move(ctx)));
    app->invoke_ = std::move(invoke_);
    app->plugins_ = std::move(plugins_);

    QApplication qapp(qt_argc, qt_argv);
    app->qapp_ = &qapp;

    // A second start of the same user's program only brings the first one's
    // window forward: two runs side by side would write the history over each other.
    InstanceGuard guard(QString::fromStdString(app->ctx_.config.identifier));
    InstanceGuard::Claim claim = guard.claim();
    if (claim == InstanceGuard::Claim::running) {
        platform::allow_others_to_take_focus();
        claim = guard.hand_over();  // or, from a program on its way out, the lock once it has ended
    }
    if (claim == InstanceGuard::Claim::handed_over || claim == InstanceGuard::Claim::not_handed_over) {
        if (claim == InstanceGuard::Claim::not_handed_over)
            platform::write_report("qoa: the running window was not brought forward: " + guard.problem().toStdString() +
                                   "\n");
        app->qapp_ = nullptr;
        return RunResult{std::nullopt, claim == InstanceGuard::Claim::handed_over ? 0 : 1};
    }
    if (claim == InstanceGuard::Claim::unguarded)  // better a second run than none at all
        platform::write_report("qoa: starting without the one-instance lock: " + guard.problem().toStdString() + "\n");
    // Only the user's one running program puts back what its last run's writes left cut
    // short (a Windows build too: its journal is rollback_journal_windows.cpp's).
    // A journal it sets aside is said on standard error and in a box once the window is up.
    app->journal_notices_ = std::make_shared<JournalNoticeBox>();
    qoa::core::set_journal_notices([box = app->journal_notices_](const qoa::core::JournalNotice& notice) {
        platform::write_report(qoa::core::notice_line(notice));
        box->add(notice);
    });
    struct NoticesOff {
        ~NoticesOff() { qoa::core::set_journal_notices(nullptr); }
    } notices_off;
    qoa::core::roll_back_interrupted_writes();
    qoa::core::remove_leftovers_of_cut_saves();
    QObject::connect(&guard, &InstanceGuard::come_forward, &qapp, [a = app.get()] {
        if (MainWindow* w = a->window_by_label(kMainWindowLabel)) w->bring_forward();
    });

    qapp.setQuitOnLastWindowClosed(false);  // only "Sair" (or a session end) ends the loop
    platform::mark_key_repeats(qapp);        // a held key is one press to the page
    // Session end and service stop end the loop like "Sair", without its
    // question, once the page's commands are done; storage is written out.
    auto main_window = [a = app.get()] { return a->window_by_label(kMainWindowLabel); };
    platform::watch_end_signals(qapp, [main_window] { exit_when_commands_settled(main_window()); });
    route_quit_through_settling(qapp, main_window);
    install_translator(qapp);
    if (!app->ctx_.window_icon.isEmpty()) qapp.setWindowIcon(QIcon(app->ctx_.window_icon));
    app->make_profile();

    if (auto err = app->init_plugins()) {
        app->teardown();
        return RunResult{std::move(err), 0};
    }

    SetupStep setup = std::move(setup_);
    QTimer::singleShot(0, &qapp, [&] { app->open_main_window(setup, after_setup); });

    const int code = qapp.exec();
    app->teardown();
    // Known only now: the window's last commands and operations have settled with its teardown.
    const std::vector<std::string> lost = take_lost_reports();
    for (const std::string& line : lost) fatal_report(line);
    if (!lost.empty()) return RunResult{std::nullopt, code == 0 ? kCommandsLostExitCode : code};
    return RunResult{std::nullopt, code};
}

}  // namespace qoa::shell
