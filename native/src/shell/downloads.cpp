#include "shell/downloads.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qoa::shell {

QString downloads_dir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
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

}  // namespace qoa::shell
