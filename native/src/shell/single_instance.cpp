#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace qoa::shell {

namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";

QString runtime_dir() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

}  // namespace

InstanceGuard::InstanceGuard(const QString& id, QObject* parent) : QObject(parent) {
#ifdef Q_OS_WIN
    // Pipe names are global to the machine: the user's own folder keeps them apart.
    const QByteArray user = QCryptographicHash::hash(runtime_dir().toUtf8(), QCryptographicHash::Sha256).toHex();
    socket_name_ = id + QStringLiteral("-") + QString::fromLatin1(user.left(16));
#else
    // A path in the user's own runtime folder: one socket per user (and per
    // test home, which sets its own runtime folder).
    const QString dir = runtime_dir();
    socket_name_ = dir.isEmpty() ? QString() : QDir(dir).filePath(id + QStringLiteral(".sock"));
#endif
    const QString dir_for_lock = runtime_dir();
    if (!dir_for_lock.isEmpty() && QDir().mkpath(dir_for_lock))
        lock_ = std::make_unique<QLockFile>(QDir(dir_for_lock).filePath(id + QStringLiteral(".lock")));
}

InstanceGuard::~InstanceGuard() {
    if (server_) server_->close();
}

bool InstanceGuard::claim() {
    if (!lock_ || socket_name_.isEmpty()) return true;
    // Held for the whole run, however long: only a dead holder frees it.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        // A folder we cannot write tells nothing about another start: run.
        return lock_->error() != QLockFile::LockFailedError;
    }
    // Holding the lock, any socket left there is a crashed run's.
    QLocalServer::removeServer(socket_name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::answer_pending);
    server_->listen(socket_name_);  // without it the window is only not brought forward
    return true;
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
