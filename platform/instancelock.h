// Single instance of the till per program folder, and the back office's "is the till running" test.
// The running till holds an exclusive lock on "cash.lock" in the program folder; the lock goes away
// with the process, however it ends. A scan of /proc for a process named "cash" started from the
// same folder is the fallback when the lock file cannot be opened (read-only folder).
#pragma once

#include <QString>

namespace tl::platform {

class InstanceLock {
public:
    // Name of the lock ("cash" gives "cash.lock" in `folder`).
    InstanceLock(const QString& folder, const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock; false when another holder has it.
    bool tryAcquire();
    void release();
    bool held() const { return m_fd >= 0; }

private:
    QString m_path;
    int m_fd = -1;
};

// True while a till started from `folder` is running (it holds the "cash" lock there).
bool IsTillRunning(const QString& folder);

// True when a process whose executable file name is `exeName` (compared case-insensitively, path
// removed) is running; `folder`, when given, must be the folder of that executable.
bool IsProcessRunning(const QString& exeName, const QString& folder = {});

}  // namespace tl::platform
