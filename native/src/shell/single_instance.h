// One running program per user: the first start holds a lock in the user's
// runtime folder and listens on a local socket beside it; a later start asks
// that one to bring its window forward and ends. A program on its way out
// refuses, and the later start waits for it to end and runs on its own.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace qoa::shell {

class InstanceLock;

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // `id` names the program (its identifier); the lock and the socket are per user,
    // in $XDG_RUNTIME_DIR when it is an absolute path to a folder of the user's own
    // with mode 0700, otherwise in the application's data folder (made 0700 when
    // missing).
    explicit InstanceGuard(const QString& id, QObject* parent = nullptr);
    ~InstanceGuard() override;

    enum class Claim {
        first,            // this process is the user's only running program
        running,          // another running program holds the lock
        unguarded,        // the lock cannot be taken at all (see problem()): run anyway
        handed_over,      // the running program brought its window forward
        not_handed_over,  // the running program could not be asked (see problem())
    };
    // Never waits.
    Claim claim();
    // From a later start, once claim() said running: asks the running program to
    // bring its window forward (handed_over). One on its way out refuses; this
    // start then waits for it to end, at most as long as its commands may take and
    // a margin, and claims the lock itself (first, or unguarded).
    Claim hand_over();
    // Why the claim is unguarded or the hand-over failed, for the console.
    QString problem() const { return problem_; }

    QString socket_name() const { return socket_name_; }

signals:
    // A later start asked for the window.
    void come_forward();

private:
    enum class Answer { forward, leaving, none };
    Answer ask_to_come_forward(const QDeadlineTimer& deadline) const;
    void answer_pending();
    void answer(QLocalSocket* s);
    QString socket_name_;
    QString socket_problem_;  // why no socket can be reached; empty when one can
    QString problem_;
    std::unique_ptr<InstanceLock> lock_;
    QLocalServer* server_ = nullptr;
#ifndef Q_OS_WIN
    int folder_fd_ = -1;  // the folder, for a socket path too long to name directly
#endif
};

}  // namespace qoa::shell
