#include "shell/orderly_exit.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "shell/downloads.h"
#include "shell/host_bridge.h"
#include "shell/main_window.h"

namespace qoa::shell {

namespace {

// Asked of the page again this often while commands are open.
constexpr int kAskAgainMs = 20;
// The host object's count of calls not yet answered and of operations the page
// holds (a flow between its calls); 0 where there is none.
const char kOpenCommands[] =
    "typeof window.__nativoPendentes === 'function' ? window.__nativoPendentes() : 0";

class SettleWatch : public QObject {
public:
    SettleWatch(MainWindow* window, std::function<void()> settled)
        : QObject(QCoreApplication::instance()), window_(window), settled_(std::move(settled)) {}

    void start(int limit_ms) {
        QTimer::singleShot(limit_ms, this, [this] { finish(); });
        if (window_ && window_->page()) {
            connect(window_->page(), &QWebEnginePage::renderProcessTerminated, this, [this] { page_settled(); });
            connect(window_, &QObject::destroyed, this, [this] { page_settled(); });
        }
        ask();
    }

private:
    void ask() {
        if (done_ || page_settled_) return;
        // Nothing more can come from a page that is not ours or not there.
        if (!window_ || !window_->page() || !window_->shows_own_origin()) return page_settled();
        // Answered once the page is free: a busy page is waited for, not skipped.
        window_->page()->runJavaScript(QString::fromLatin1(kOpenCommands), QWebEngineScript::MainWorld,
                                       [self = QPointer<SettleWatch>(this)](const QVariant& open) {
                                           if (!self || self->done_) return;
                                           // No answer at all (the script did not run) is no count: asked again.
                                           if (open.isValid() && open.toInt() <= 0) return self->page_settled();
                                           QTimer::singleShot(kAskAgainMs, self, [self] { self->ask(); });
                                       });
    }

    // The page has nothing more to send; what it handed to the downloads is
    // still being written by them, apart from the page.
    void page_settled() {
        if (done_ || page_settled_) return;
        page_settled_ = true;
        wait_for_downloads();
    }

    void wait_for_downloads() {
        if (done_) return;
        if (downloads_in_progress() == 0) return finish();
        QTimer::singleShot(kAskAgainMs, this, [this] { wait_for_downloads(); });
    }

    void finish() {
        if (done_) return;
        done_ = true;
        deleteLater();
        settled_();
    }

    QPointer<MainWindow> window_;
    std::function<void()> settled_;
    bool done_ = false;
    bool page_settled_ = false;
};

// Waits in place, for a caller that must not return before the commands have settled.
void settle_in_place(MainWindow* window) {
    QEventLoop loop;
    bool settled = false;
    when_commands_settled(window, kCommandsSettleLimitMs, [&] {
        settled = true;
        loop.quit();
    });
    if (!settled) loop.exec();
}

class QuitFilter : public QObject {
public:
    QuitFilter(QApplication& app, std::function<MainWindow*()> main_window)
        : QObject(&app), main_window_(std::move(main_window)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Left to Qt, a quit would ask every window to close, and ours asks the close question.
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) return false;
        exit_when_commands_settled(main_window_());
        return true;
    }

private:
    std::function<MainWindow*()> main_window_;
};

}  // namespace

void when_commands_settled(MainWindow* window, int limit_ms, std::function<void()> settled) {
    auto* watch = new SettleWatch(window, std::move(settled));
    watch->start(limit_ms);
}

// Marks this application as on its way out (a later one in the same process starts afresh).
static QPointer<QObject>& leaving_mark() {
    static QPointer<QObject> mark;
    return mark;
}

bool leaving() { return !leaving_mark().isNull(); }

void exit_when_commands_settled(MainWindow* window) {
    if (leaving()) return;
    leaving_mark() = new QObject(QCoreApplication::instance());
    if (window) {
        window->hide();
        // A box open or still to come would hold the page, and its count with it, until the limit.
        window->close_boxes_for_exit();
        // So would the AI report's wait: the page ends it, as its skip button does.
        window->bridge()->announce_leaving();
    }
    when_commands_settled(window, kCommandsSettleLimitMs, [] { QCoreApplication::exit(0); });
}

void route_quit_through_settling(QApplication& app, std::function<MainWindow*()> main_window) {
    app.installEventFilter(new QuitFilter(app, main_window));
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [main_window](QSessionManager&) { settle_in_place(main_window()); }, Qt::DirectConnection);
}

}  // namespace qoa::shell
