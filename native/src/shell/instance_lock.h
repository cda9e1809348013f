// The lock that marks the user's running program: a file that the system unlocks
// when its holder ends, however it ends. Whatever a file left at that path holds,
// it is stale unless a running program holds the lock on it.
#pragma once

#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qoa::shell {

class InstanceLock {
public:
    enum class State { ours, held_elsewhere, unusable };

    explicit InstanceLock(QString path);
    ~InstanceLock();  // the lock goes with the handle; the file stays for the next start
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Never waits. A leftover that cannot be a lock file (a folder, a link, a file of
    // another user that cannot be opened, a pipe) is removed and the lock tried again once.
    State take();
    // Why the lock is unusable, for the console.
    QString problem() const { return problem_; }

private:
    QString path_;
    QString problem_;
#ifdef Q_OS_WIN
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

}  // namespace qoa::shell
