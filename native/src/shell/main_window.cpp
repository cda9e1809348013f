#include "shell/main_window.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>

#include "assets/asset_table.h"
#include "shell/app.h"
#include "shell/box_text.h"
#include "shell/host_bridge.h"
#include "shell/orderly_exit.h"
#include "shell/platform.h"
#include "shell/reload.h"

namespace qoa::shell {

QString default_box_title() { return QStringLiteral("QOA 2.3"); }

Page::Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

void Page::triggerAction(WebAction action, bool checked) {
    if (action == Reload || action == ReloadAndBypassCache) {
        emit reload_requested();
        return;
    }
    QWebEnginePage::triggerAction(action, checked);
}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    if (is_main_frame) emit main_frame_navigation(url);
    return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
}

bool is_own_origin(const QUrl& u) {
    return u.scheme() == QLatin1String(kPageScheme.data(), kPageScheme.size()) &&
           u.host() == QLatin1String(kPageHost.data(), kPageHost.size()) && u.port() == -1 &&
           u.userInfo().isEmpty();
}

static QWidget* box_parent(QWebEnginePage* page) {
    QWebEngineView* view = QWebEngineView::forPage(page);
    return view ? view->window() : nullptr;
}

void Page::answer_boxes_by_default() {
    answer_by_default_ = true;
    if (open_box_) open_box_->reject();
}

bool Page::run_box(QDialog& box) {
    if (answer_by_default_) return false;
    // Modal to the main window only, so a close question stays answerable meanwhile.
    box.setWindowModality(Qt::WindowModal);
    open_box_ = &box;
    const int result = box.exec();
    open_box_ = nullptr;
    return !answer_by_default_ && result != QDialog::Rejected;
}

void Page::javaScriptAlert(const QUrl&, const QString& msg) {
    QMessageBox box(QMessageBox::Information, default_box_title(), wrappable_box_text(msg), QMessageBox::Ok,
                    box_parent(this));
    run_box(box);
}

bool Page::javaScriptConfirm(const QUrl&, const QString& msg) {
    QMessageBox box(QMessageBox::Question, default_box_title(), wrappable_box_text(msg),
                    QMessageBox::Ok | QMessageBox::Cancel,
                    box_parent(this));
    // The page asks through confirm() before what cannot be undone (clearing the
    // history): Enter, like Escape, keeps everything as it is.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return run_box(box) && box.clickedButton() == box.button(QMessageBox::Ok);
}

bool Page::javaScriptPrompt(const QUrl&, const QString& msg, const QString& default_value, QString* result) {
    QInputDialog box(box_parent(this));
    box.setWindowTitle(default_box_title());
    box.setLabelText(msg);
    box.setTextEchoMode(QLineEdit::Normal);
    box.setTextValue(default_value);
    if (!run_box(box)) return false;
    if (result) *result = box.textValue();
    return true;
}

MainWindow::MainWindow(App& app, const QString& label) {
    setObjectName(label);
    const auto& win = app.context().config.main_window;
    setWindowTitle(QString::fromStdString(win.title));

    view_ = new QWebEngineView(this);
    page_ = new Page(app.profile(), view_);
    view_->setPage(page_);
    setCentralWidget(view_);

    channel_ = new QWebChannel(page_);
    bridge_ = new HostBridge(app, this);
    channel_->registerObject(QStringLiteral("host"), bridge_);
    page_->setWebChannel(channel_);

    // F5 and Ctrl+R reload as in a browser; the page's flow starts a new assessment from a reload.
    reload_action_ = new QAction(this);
    reload_action_->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    reload_action_->setShortcutContext(Qt::WindowShortcut);
    addAction(reload_action_);
    connect(reload_action_, &QAction::triggered, this, [this] { request_reload(this); });
    connect(page_, &Page::reload_requested, this, [this] { request_reload(this); });

    QWebEngineScript script;
    script.setName(QStringLiteral("qoa-host"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(host_object_source(app.context()));
    page_->scripts().insert(script);

    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);

    // Our answers are for our page alone. While the window sets out for another
    // origin they wait: once a document of elsewhere has taken our page's place
    // they are dropped (it hears nothing of the channel's answers, and a wait for
    // the old page's arguments ends); when the navigation comes to nothing they go
    // out, our page being still there.
    connect(page_, &Page::main_frame_navigation, this, [this](const QUrl& url) {
        if (is_own_origin(url)) return;
        leaving_origin_ = true;
        // A navigation that never becomes a load (a scheme handed to the system) reports no end.
        QTimer::singleShot(0, this, [this] {
            if (!loading_ && is_own_origin(page_->url())) stay();
        });
    });
    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        loading_ = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        if (loading_) {
            renderer_gone_ = false;  // a load brings a renderer (F5 after a crash as well)
            if (!is_own_origin(info.url())) leaving_origin_ = true;
        } else if (is_own_origin(page_->url())) {
            stay();
        }
    });
    connect(page_, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (is_own_origin(url)) {
            // Our page again (a same-document step happens while a load may be under way).
            if (!loading_) stay();
            return;
        }
        leaving_origin_ = true;
        bridge_->forget_document();
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &MainWindow::page_gone);
    crash_reload_.setSingleShot(true);
    connect(&crash_reload_, &QTimer::timeout, this, &MainWindow::reload_after_crash);

    home_.setScheme(QString::fromLatin1(kPageScheme.data(), kPageScheme.size()));
    home_.setHost(QString::fromLatin1(kPageHost.data(), kPageHost.size()));
    home_.setPath(QStringLiteral("/") + QString::fromStdString(win.page));
    page_->load(home_);
}

void MainWindow::page_gone(QWebEnginePage::RenderProcessTerminationStatus status) {
    renderer_gone_ = true;
    bridge_->forget_document();
    // The question was about the page that went; the page that comes is a fresh panel.
    if (reload_question_) reload_question_->close();
    if (status == QWebEnginePage::NormalTerminationStatus) return;
    // A blank window is no state for a patient session: after a crash our page
    // comes back, unless it keeps crashing; then the operator decides.
    const CrashPolicy::Step step = crash_policy_.after_crash(CrashPolicy::Clock::now());
    if (!step.ask) {
        crash_reload_.start(step.delay);
        return;
    }
    crash_reload_.stop();
    if (crash_question_) return;
    QPointer<MainWindow> self(this);
    crash_question_ = ask_after_crashes(
        this,
        [self] {
            // A question closed on the way out brings back no page.
            if (self && !self->closing_for_exit()) self->reload_after_crash();
        },
        [self] { exit_when_commands_settled(self); });
    crash_question_->show();
}

void MainWindow::reload_after_crash() {
    crash_reload_.stop();
    if (page_) page_->load(home_);
}

void MainWindow::stay() {
    if (!leaving_origin_) return;
    leaving_origin_ = false;
    bridge_->resume_answers();
}

MainWindow::~MainWindow() {
    // The page goes before its profile, and the channel with it.
    if (view_) view_->setPage(nullptr);
    // Whatever the page signals while it goes is not for a window half gone.
    if (page_) disconnect(page_, nullptr, this, nullptr);
    delete page_;
    page_ = nullptr;
}

void MainWindow::close_boxes_for_exit() {
    closing_for_exit_ = true;
    if (page_) page_->answer_boxes_by_default();
    for (QDialog* box : findChildren<QDialog*>())
        if (box->isVisible()) box->reject();
}

bool MainWindow::shows_own_origin() const { return page_ && !renderer_gone_ && is_own_origin(page_->url()); }

void MainWindow::bring_forward() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);  // back to maximised if it was
    show();
    raise();
    activateWindow();
    platform::take_focus(this);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kPageHost.data(), kPageHost.size())) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (AnswerTickets::instance().serve(job)) return;
    if (job->requestMethod() != "GET" && job->requestMethod() != "HEAD") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    assets::ServedAsset served = assets::serve_asset_request(std::string_view(path.constData(), path.size()));
    if (served.status != 200) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray(served.body.data(), static_cast<qsizetype>(served.body.size())));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(served.media_type), buffer);
}

}  // namespace qoa::shell
