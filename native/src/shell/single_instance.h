// One running program per user: the first start holds a lock in the user's
// runtime folder and listens on a local socket beside it; a later start asks
// that one to bring its window forward and ends.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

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
        first,      // this process is the user's only running program
        running,    // another running program holds the lock
        unguarded,  // the lock cannot be taken at all (see problem()): run anyway
    };
    Claim claim();
    // Why the claim is unguarded, for the console.
    QString problem() const { return problem_; }
    // From a later start: asks the running program to come forward. True when
    // it confirmed within `timeout_ms`.
    bool ask_running_to_come_forward(int timeout_ms) const;

    QString socket_name() const { return socket_name_; }

signals:
    // A later start asked for the window.
    void come_forward();

private:
    void answer_pending();
    QString socket_name_;
    QString problem_;
    std::unique_ptr<InstanceLock> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace qoa::shell
