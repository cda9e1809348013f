// The main window: one webview showing the page of our origin, the page's
// native boxes, and the channel object through which its host object calls us.
#pragma once

#include <QJsonValue>
#include <QMainWindow>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>

#include "shell/crash_recovery.h"

class QAction;
class QDialog;
class QWebChannel;
class QWebEngineView;

namespace qoa::shell {

class App;
class HostBridge;

class Page : public QWebEnginePage {
    Q_OBJECT
public:
    Page(QWebEngineProfile* profile, QObject* parent);
    // Every reload the user asks for (the context menu's too) goes through the
    // window's reload, which asks first while a test runs.
    void triggerAction(WebAction action, bool checked = false) override;
    // Reloads without asking.
    void reload_now() { QWebEnginePage::triggerAction(Reload); }
    // From now on the page's alert, confirm and prompt boxes are answered at
    // once as closing them would answer (OK, Cancel, no text); one open now is
    // closed so.
    void answer_boxes_by_default();

signals:
    void reload_requested();
    // A navigation of the main frame is about to start.
    void main_frame_navigation(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    void javaScriptAlert(const QUrl& origin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& default_value,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    // Runs `box` unless the boxes are answered by default; true when it was run
    // and accepted.
    bool run_box(QDialog& box);

    bool answer_by_default_ = false;
    QPointer<QDialog> open_box_;  // the page waits on it
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(App& app, const QString& label);
    ~MainWindow() override;
    QString label() const { return objectName(); }
    QWebEngineView* view() const { return view_; }
    Page* page() const { return page_; }
    HostBridge* bridge() const { return bridge_; }
    // True while the page shown is one of our origin (the only one with a host
    // object): its renderer runs and no document of elsewhere has taken its place.
    bool shows_own_origin() const;
    // True from the moment the window sets out for another origin until our page
    // is known to stay (the navigation came to nothing: mailto:, an answer 204, a
    // download); for good once another origin's page has taken its place.
    bool setting_out() const { return leaving_origin_; }
    // Restores the window when minimised, raises and activates it.
    void bring_forward();
    // The reload question while it is open, or null.
    QMessageBox* reload_question() const { return reload_question_; }
    void set_reload_question(QMessageBox* box) { reload_question_ = box; }
    // The program is on its way out and nobody will answer a box: every box of
    // this window (the page's and the host's, the questions) is closed as its
    // default answer, and those asked for later get that answer at once, so the
    // page goes on to its last write and the exit waits only for that.
    void close_boxes_for_exit();
    bool closing_for_exit() const { return closing_for_exit_; }

private:
    void page_gone(QWebEnginePage::RenderProcessTerminationStatus status);
    void reload_after_crash();
    // The navigation away came to nothing: our page stays, and so do its answers.
    void stay();

    QUrl home_;  // our page, where the window starts
    bool leaving_origin_ = false;
    bool closing_for_exit_ = false;
    bool loading_ = false;  // a load of the main frame is under way
    bool renderer_gone_ = false;
    CrashPolicy crash_policy_;
    QTimer crash_reload_;  // the one reload due after a crash
    QPointer<QMessageBox> crash_question_;
    QAction* reload_action_ = nullptr;
    QPointer<QMessageBox> reload_question_;
    QWebEngineView* view_ = nullptr;
    Page* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    HostBridge* bridge_ = nullptr;
};

// Answers every request for our origin from the embedded asset table.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

// True for a URL of our own origin (our scheme and host, no port, no user).
bool is_own_origin(const QUrl& url);

// The title of every native box the page opens without one.
QString default_box_title();

}  // namespace qoa::shell
