// Single instance of the till per program folder, the back office's "is the till running" test, and
// which processes have a file open.
// The running till holds an exclusive lock on "cash.lock" in the program folder; the lock goes away
// with the process, however it ends, and the holder removes the file when it lets go, so no lock
// file stays beside "cash.ini". When the lock file cannot be created or opened (a read-only folder,
// a stale file of another user) a scan of /proc for a process named "cash" started from the same
// folder decides instead.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace tl::platform {

class InstanceLock {
public:
    enum class Result {
        Acquired,         // this object holds the lock now
        HeldByOther,      // a running holder has it (by the lock, or found by the process scan)
        NoLockFile,       // the lock file cannot be used and no holder runs: go on without a lock
        FolderReadOnly,   // as NoLockFile, and the folder is not writable (nothing can be saved)
    };

    // Name of the lock ("cash" gives "cash.lock" in `folder`; the process scan looks for "cash").
    InstanceLock(const QString& folder, const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire();
    // True when this object now holds the lock.
    bool tryAcquire() { return acquire() == Result::Acquired; }
    // Lets go of the lock and removes the lock file.
    void release();
    bool held() const { return m_fd >= 0; }

    // The open(2) the lock uses; tests running as root install one that fails like a read-only
    // folder or another user's file would. Null restores open(2).
    using OpenFunction = int (*)(const char* path, int flags, mode_t mode);
    static void setOpenFunction(OpenFunction open);

private:
    QString m_folder;
    QString m_name;
    QString m_path;
    int m_fd = -1;
};

// True while a till started from `folder` is running (it holds the "cash" lock there, or, without
// a usable lock file, a process "cash" of that folder runs).
bool IsTillRunning(const QString& folder);

// True when a process whose executable file name is `exeName` (compared case-insensitively, path
// removed) is running; `folder`, when given, must be the folder of that executable. This process
// counts only when `includeSelf`.
bool IsProcessRunning(const QString& exeName, const QString& folder = {}, bool includeSelf = true);

// A process that has some of the files asked about open.
struct FileHolder {
    qint64 pid = 0;
    QString name;       // its program's file name (path removed), else its command name
    QList<int> files;   // the indices of the paths it has open
};

// The processes that have any of `paths` open, by whatever name they opened it (the same device
// and inode), as fuser finds them: through the descriptors listed in /proc/<pid>/fd. Only processes
// whose descriptors this user may read are seen (another user's only when run as root). This
// process counts only when `includeSelf`. Paths that do not exist are skipped. Each descriptor is
// looked at with stat(2) and never opened, so no lock of this process on the files is disturbed.
QList<FileHolder> FindFileHolders(const QStringList& paths, bool includeSelf);

}  // namespace tl::platform
