#include "platform/instancelock.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::platform {

namespace {

std::atomic<InstanceLock::OpenFunction> g_open{nullptr};

int openFile(const char* path, int flags, mode_t mode)
{
    if (const InstanceLock::OpenFunction f = g_open)
        return f(path, flags, mode);
    return ::open(path, flags, mode);
}

// The descriptor still names the file at `path` (not one a former holder removed meanwhile).
bool sameFile(int fd, const QByteArray& path)
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void InstanceLock::setOpenFunction(OpenFunction open) { g_open = open; }

InstanceLock::InstanceLock(const QString& folder, const QString& name)
    : m_folder(folder), m_name(name), m_path(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
}

InstanceLock::~InstanceLock() { release(); }

InstanceLock::Result InstanceLock::acquire()
{
    if (m_fd >= 0)
        return Result::Acquired;
    const QByteArray path = QFile::encodeName(m_path);
    // A holder that ends removes the file; whoever opened the old one meanwhile tries again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = openFile(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const int createError = fd < 0 ? errno : 0;
        if (fd < 0 && (createError == EACCES || createError == EPERM || createError == EROFS))
            fd = openFile(path.constData(), O_RDONLY | O_CLOEXEC, 0);   // another user's file: a lock still works
        if (fd < 0) {
            if (IsProcessRunning(m_name, m_folder, /*includeSelf=*/false))
                return Result::HeldByOther;
            const bool folderReadOnly = (createError == EACCES || createError == EPERM || createError == EROFS) &&
                                        !QFileInfo::exists(m_path);
            return folderReadOnly ? Result::FolderReadOnly : Result::NoLockFile;
        }
        // flock locks belong to the open file description, so a second lock from the same process
        // conflicts too, as a second program would.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return Result::HeldByOther;
        }
        if (sameFile(fd, path)) {
            m_fd = fd;
            return Result::Acquired;
        }
        ::close(fd);
    }
    return Result::HeldByOther;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        // Removed while still locked, so nobody takes over a file that is about to go.
        const QByteArray path = QFile::encodeName(m_path);
        if (sameFile(m_fd, path))
            ::unlink(path.constData());
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

bool IsProcessRunning(const QString& exeName, const QString& folder, bool includeSelf)
{
    const QString wanted = exeName.toUpper();
    const QString wantedDir = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    const QString self = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    const auto entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool isPid = false;
        pid.toLongLong(&isPid);
        if (!isPid || (!includeSelf && pid == self))
            continue;
        const QFileInfo exe(proc.filePath(pid + QStringLiteral("/exe")));
        QString target = exe.symLinkTarget();
        if (target.endsWith(QStringLiteral(" (deleted)")))
            target.chop(10);
        QString name = QFileInfo(target).fileName();
        if (name.isEmpty()) {   // not ours to read: fall back to the command name
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        if (name.toUpper() != wanted)
            continue;
        if (!wantedDir.isEmpty() && QFileInfo(QFileInfo(target).path()).canonicalFilePath() != wantedDir)
            continue;
        return true;
    }
    return false;
}

bool IsTillRunning(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("cash.lock"));
    const int fd = openFile(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)   // no lock file or not readable: ask the process table instead
        return IsProcessRunning(QStringLiteral("cash"), folder);
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (free)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return !free;
}

}  // namespace tl::platform
