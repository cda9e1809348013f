#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "shell/instance_lock.h"

namespace qoa::shell {

namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";

#ifndef Q_OS_WIN
// A folder that only the user may enter (or write).
bool is_private_folder(const QByteArray& path, mode_t allowed_others) {
    struct stat st {};
    return path.startsWith('/') && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077 & ~allowed_others) == 0;
}
#endif

// Where the lock and the socket live; empty when no folder is the user's own.
QString instance_folder() {
#ifdef Q_OS_WIN
    // Per-user on Windows; the pipe name is kept apart by it below.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#else
    // Not Qt's fallback for a missing XDG_RUNTIME_DIR (/tmp/runtime-<user>): another
    // user may own that, and then nothing would keep two starts apart.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (is_private_folder(runtime, 0)) return QFile::decodeName(runtime);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty()) return {};
    const QByteArray path = QFile::encodeName(data);
    if (QDir().mkpath(QFileInfo(data).path())) ::mkdir(path.constData(), 0700);
    // The data folder may be readable by others, never writable: they could take the lock.
    return is_private_folder(path, 055) ? data : QString();
#endif
}

}  // namespace

InstanceGuard::InstanceGuard(const QString& id, QObject* parent) : QObject(parent) {
    const QString dir = instance_folder();
#ifdef Q_OS_WIN
    // Pipe names are global to the machine: the user's own folder keeps them apart.
    const QByteArray user = QCryptographicHash::hash(dir.toUtf8(), QCryptographicHash::Sha256).toHex();
    socket_name_ = id + QStringLiteral("-") + QString::fromLatin1(user.left(16));
#else
    // A path in the user's own folder: one socket per user (and per test home,
    // which sets its own runtime folder).
    socket_name_ = dir.isEmpty() ? QString() : QDir(dir).filePath(id + QStringLiteral(".sock"));
#endif
    if (dir.isEmpty())
        problem_ = QStringLiteral("no folder of the user's own for %1.lock").arg(id);
    else if (QDir().mkpath(dir))
        lock_ = std::make_unique<InstanceLock>(QDir(dir).filePath(id + QStringLiteral(".lock")));
    else
        problem_ = QStringLiteral("%1: cannot be created").arg(dir);
}

InstanceGuard::~InstanceGuard() {
    if (server_) server_->close();
}

InstanceGuard::Claim InstanceGuard::claim() {
    if (!lock_) return Claim::unguarded;
    switch (lock_->take()) {
        case InstanceLock::State::held_elsewhere:
            return Claim::running;
        case InstanceLock::State::unusable:
            problem_ = lock_->problem();
            return Claim::unguarded;
        case InstanceLock::State::ours:
            break;
    }
    // Holding the lock, any socket left there is a crashed run's.
    QLocalServer::removeServer(socket_name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::answer_pending);
    server_->listen(socket_name_);  // without it the window is only not brought forward
    return Claim::first;
}

void InstanceGuard::answer_pending() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            if (!s->canReadLine()) {
                if (s->bytesAvailable() > 64) s->abort();
                return;
            }
            const QByteArray line = s->readLine(64);
            if (line == kRequest) {
                emit come_forward();
                s->write(kAnswer);
                s->flush();
            }
            s->disconnectFromServer();
        });
    }
}

bool InstanceGuard::ask_running_to_come_forward(int timeout_ms) const {
    if (socket_name_.isEmpty()) return false;
    QDeadlineTimer deadline(timeout_ms);
    // The running program may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket s;
        s.connectToServer(socket_name_);
        if (s.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime())))) {
            s.write(kRequest);
            if (!s.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
            while (!s.canReadLine() && s.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            }
            return s.readLine(64) == kAnswer;
        }
        QThread::msleep(100);
    }
    return false;
}

}  // namespace qoa::shell
