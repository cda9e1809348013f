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
#include <QTimer>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "shell/instance_lock.h"
#include "shell/orderly_exit.h"

namespace qoa::shell {

namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";
// From a program on its way out: its window goes with it, the later start runs on its own.
constexpr char kLeaving[] = "leaving\n";

// The window is brought forward at once, and the answer waits this long: an end
// already on its way as the request came (a signal, a quit) is heard then, and the
// later start waits for it instead of ending with a window that is about to go.
constexpr int kAnswerAfterMs = 300;
// How long a later start asks a program that does not answer.
constexpr int kAnswerLimitMs = 10'000;
// Beyond its commands' limit, what a program on its way out may take to end.
constexpr int kEndMarginMs = 10'000;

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

#ifndef Q_OS_WIN
// With room to spare: Qt binds a socket of restricted access under a temporary,
// longer name first, and renames it into place.
bool fits_a_socket_address(const QString& path) {
    constexpr qsizetype kQtSpare = 8;
    return QFile::encodeName(path).size() + kQtSpare < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}
#endif

}  // namespace

InstanceGuard::InstanceGuard(const QString& id, QObject* parent) : QObject(parent) {
    const QString dir = instance_folder();
    if (dir.isEmpty())
        problem_ = QStringLiteral("no folder of the user's own for %1.lock").arg(id);
    else if (!QDir().mkpath(dir))
        problem_ = QStringLiteral("%1: cannot be created").arg(dir);
    if (!problem_.isEmpty()) {
        socket_problem_ = problem_;
        return;
    }
    lock_ = std::make_unique<InstanceLock>(QDir(dir).filePath(id + QStringLiteral(".lock")));
#ifdef Q_OS_WIN
    // Pipe names are global to the machine: the user's own folder keeps them apart.
    const QByteArray user = QCryptographicHash::hash(dir.toUtf8(), QCryptographicHash::Sha256).toHex();
    socket_name_ = id + QStringLiteral("-") + QString::fromLatin1(user.left(16));
#else
    // A path in the user's own folder: one socket per user (and per test home,
    // which sets its own runtime folder).
    const QString socket = QDir(dir).filePath(id + QStringLiteral(".sock"));
    if (fits_a_socket_address(socket)) {
        socket_name_ = socket;
        return;
    }
    // A deep home makes the path longer than a socket address holds: the same file,
    // named through this process's own handle on the folder.
    folder_fd_ = ::open(QFile::encodeName(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const QString via_handle = QStringLiteral("/proc/self/fd/%1").arg(folder_fd_);
    const QString short_socket = via_handle + QStringLiteral("/%1.sock").arg(id);
    if (folder_fd_ >= 0 && QFileInfo(via_handle).isDir() && fits_a_socket_address(short_socket))
        socket_name_ = short_socket;
    else
        socket_problem_ = QStringLiteral("%1: too long for a socket").arg(socket);
#endif
}

InstanceGuard::~InstanceGuard() {
    if (server_) server_->close();  // removes the socket, through the folder's handle when it is named so
#ifndef Q_OS_WIN
    if (folder_fd_ >= 0) ::close(folder_fd_);
#endif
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
    if (socket_name_.isEmpty()) return Claim::first;  // the window is only never brought forward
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
            if (line != kRequest) return s->disconnectFromServer();
            // A window on its way out is not brought back: nothing may begin in it.
            if (leaving()) return answer(s);
            emit come_forward();
            QTimer::singleShot(kAnswerAfterMs, s, [this, s] { answer(s); });
        });
    }
}

void InstanceGuard::answer(QLocalSocket* s) {
    s->write(leaving() ? kLeaving : kAnswer);
    s->flush();
    s->disconnectFromServer();
}

InstanceGuard::Answer InstanceGuard::ask_to_come_forward(const QDeadlineTimer& deadline) const {
    QLocalSocket s;
    s.connectToServer(socket_name_);
    if (!s.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime())))) return Answer::none;
    s.write(kRequest);
    if (!s.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return Answer::none;
    // Ends early when the program ends meanwhile: its lock is free then.
    while (!s.canReadLine() && s.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    }
    const QByteArray line = s.readLine(64);
    if (line == kAnswer) return Answer::forward;
    if (line == kLeaving) return Answer::leaving;
    return Answer::none;
}

InstanceGuard::Claim InstanceGuard::hand_over() {
    if (socket_name_.isEmpty()) {
        problem_ = socket_problem_;
        return Claim::not_handed_over;
    }
    QDeadlineTimer deadline(kAnswerLimitMs);
    bool running_leaves = false;
    for (;;) {
        // Asked again while it leaves: another start may take the lock first once
        // it has ended, and that one brings its window forward for this one.
        switch (ask_to_come_forward(deadline)) {
            case Answer::forward:
                return Claim::handed_over;
            case Answer::leaving:
                if (!running_leaves) deadline.setRemainingTime(kCommandsSettleLimitMs + kEndMarginMs);
                running_leaves = true;
                break;
            case Answer::none:  // not listening yet, or gone meanwhile
                break;
        }
        // The running program may have ended meanwhile, whether it said so or not.
        const Claim now = claim();
        if (now != Claim::running) return now;
        if (deadline.hasExpired()) {
            problem_ = running_leaves ? QStringLiteral("the program that is closing did not end in time")
                                      : QStringLiteral("the running program does not answer");
            return Claim::not_handed_over;
        }
        QThread::msleep(100);
    }
}

}  // namespace qoa::shell
