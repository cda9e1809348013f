// One running program per user: the first start holds a lock in the user's
// runtime folder and listens on a local socket beside it; a later start asks
// that one to bring its window forward and ends.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace qoa::shell {

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // `id` names the program (its identifier); the lock and the socket are per user.
    explicit InstanceGuard(const QString& id, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when this process is the user's only running program (or when the
    // runtime folder cannot be used at all, so nothing can be told apart).
    bool claim();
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
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace qoa::shell
