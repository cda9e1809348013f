#include "shell/downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>

#include <memory>

#include "core/known_folders.h"
#include "shell/box_text.h"
#include "shell/main_window.h"
#include "shell/orderly_exit.h"
#include "shell/running_test.h"

namespace qoa::shell {

QString downloads_dir() {
    // Our own lookup, not Qt's: Qt opens the user-dirs file with a plain open, and
    // a FIFO swapped in there would hold the window's thread for good.
    QString dir = QString::fromStdString(core::downloads_dir());
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/Downloads");
    return dir;
}

QString download_base_name(const QString& suggested) {
    QString name = suggested;
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) name = name.mid(cut + 1);
    name = name.trimmed();
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QStringLiteral("download");
    return name;
}

QString free_download_name(const QString& dir, const QString& name, const QSet<QString>& reserved) {
    QDir d(dir);
    auto taken = [&](const QString& n) { return reserved.contains(d.filePath(n)) || QFileInfo::exists(d.filePath(n)); };
    if (!taken(name)) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!taken(candidate)) return candidate;
    }
}

QString download_notice_text(bool saved, const QString& name, const QString& dir) {
    const QString where = QStringLiteral("\n\nArquivo: %1\nPasta: %2").arg(name, QDir::toNativeSeparators(dir));
    return (saved ? QStringLiteral("Download conclu\u00eddo.") : QStringLiteral("O download falhou: o arquivo n\u00e3o foi salvo.")) +
           where;
}

namespace {

int g_in_progress = 0;  // downloads watched and not ended

void open_notice(MainWindow* window, bool saved, const QString& text) {
    auto* box = new QMessageBox(saved ? QMessageBox::Information : QMessageBox::Warning, default_box_title(),
                                wrappable_box_text(text), QMessageBox::Ok, window);
    // The page goes on while the notice is up.
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

}  // namespace

int downloads_in_progress() { return g_in_progress; }

void watch_download(QWebEngineDownloadRequest* download, MainWindow* window) {
    QPointer<MainWindow> w(window);
    auto told = std::make_shared<bool>(false);
    // Counted until it ends, or until it goes without an end (its profile torn down).
    ++g_in_progress;
    auto counted = std::make_shared<bool>(true);
    auto uncount = [counted] {
        if (!*counted) return;
        *counted = false;
        --g_in_progress;
    };
    QObject::connect(download, &QObject::destroyed, [uncount] { uncount(); });
    QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, download, [download, w, told, uncount] {
        // The end may be signalled more than once; it is told once.
        if (!download->isFinished() || *told) return;
        *told = true;
        uncount();
        // Nobody to read a notice on the way out.
        if (leaving()) return;
        const bool saved = download->state() == QWebEngineDownloadRequest::DownloadCompleted;
        const QString text = download_notice_text(saved, download->downloadFileName(), download->downloadDirectory());
        // While a test is running the notice waits for its end.
        when_no_test_runs(w, [w, saved, text] { open_notice(w, saved, text); });
    });
}

}  // namespace qoa::shell
