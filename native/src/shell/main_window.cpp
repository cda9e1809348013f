#include "shell/main_window.h"

#include <QBuffer>
#include <QInputDialog>
#include <QMessageBox>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>

#include "assets/asset_table.h"
#include "shell/app.h"
#include "shell/host_bridge.h"

namespace qoa::shell {

QString default_box_title() { return QStringLiteral("QOA 2.3"); }

Page::Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

static QWidget* box_parent(QWebEnginePage* page) {
    QWebEngineView* view = QWebEngineView::forPage(page);
    return view ? view->window() : nullptr;
}

void Page::javaScriptAlert(const QUrl&, const QString& msg) {
    QMessageBox box(QMessageBox::Information, default_box_title(), msg, QMessageBox::Ok, box_parent(this));
    // Modal to the main window only, so a close question stays answerable meanwhile.
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

bool Page::javaScriptConfirm(const QUrl&, const QString& msg) {
    QMessageBox box(QMessageBox::Question, default_box_title(), msg, QMessageBox::Ok | QMessageBox::Cancel,
                    box_parent(this));
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::WindowModal);
    return box.exec() == QMessageBox::Ok;
}

bool Page::javaScriptPrompt(const QUrl&, const QString& msg, const QString& default_value, QString* result) {
    bool ok = false;
    QString text = QInputDialog::getText(box_parent(this), default_box_title(), msg, QLineEdit::Normal,
                                         default_value, &ok);
    if (ok && result) *result = text;
    return ok;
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

    QWebEngineScript script;
    script.setName(QStringLiteral("qoa-host"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(host_object_source(app.context()));
    page_->scripts().insert(script);

    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);

    QUrl url;
    url.setScheme(QString::fromLatin1(kPageScheme.data(), kPageScheme.size()));
    url.setHost(QString::fromLatin1(kPageHost.data(), kPageHost.size()));
    url.setPath(QStringLiteral("/") + QString::fromStdString(win.page));
    page_->load(url);
}

MainWindow::~MainWindow() {
    // The page goes before its profile, and the channel with it.
    if (view_) view_->setPage(nullptr);
    delete page_;
    page_ = nullptr;
}

bool MainWindow::shows_own_origin() const {
    if (!page_) return false;
    const QUrl u = page_->url();
    return u.scheme() == QLatin1String(kPageScheme.data(), kPageScheme.size()) &&
           u.host() == QLatin1String(kPageHost.data(), kPageHost.size()) && u.port() == -1 &&
           u.userInfo().isEmpty();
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
