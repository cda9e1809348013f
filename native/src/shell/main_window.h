// The main window: one webview showing the page of our origin, the page's
// native boxes, and the channel object through which its host object calls us.
#pragma once

#include <QJsonValue>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>

class QWebChannel;
class QWebEngineView;

namespace qoa::shell {

class App;
class HostBridge;

class Page : public QWebEnginePage {
    Q_OBJECT
public:
    Page(QWebEngineProfile* profile, QObject* parent);

protected:
    void javaScriptAlert(const QUrl& origin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& default_value,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(App& app, const QString& label);
    ~MainWindow() override;
    QString label() const { return objectName(); }
    QWebEngineView* view() const { return view_; }
    Page* page() const { return page_; }
    // True while the page shown is one of our origin (the only one with a host object).
    bool shows_own_origin() const;

private:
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

// The title of every native box the page opens without one.
QString default_box_title();

}  // namespace qoa::shell
