#include "platform/instancelock.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tl::platform {

InstanceLock::InstanceLock(const QString& folder, const QString& name)
    : m_path(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
}

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // flock locks belong to the open file description, so a second lock from the same process
    // conflicts too, as a second program would.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

bool IsProcessRunning(const QString& exeName, const QString& folder)
{
    const QString wanted = exeName.toUpper();
    const QString wantedDir = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    const QDir proc(QStringLiteral("/proc"));
    const auto entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool isPid = false;
        pid.toLongLong(&isPid);
        if (!isPid)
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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)   // no lock file or not readable: ask the process table instead
        return IsProcessRunning(QStringLiteral("cash"), folder);
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (free)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return !free;
}

}  // namespace tl::platform
