#include "platform/instancelock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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

// The program file name of process `pid` (path removed), else its command name when the program
// is not ours to read; `target` gets the program's path when known.
QString processName(const QString& pid, QString* target = nullptr)
{
    const QDir proc(QStringLiteral("/proc"));
    QString exe = QFileInfo(proc.filePath(pid + QStringLiteral("/exe"))).symLinkTarget();
    if (exe.endsWith(QStringLiteral(" (deleted)")))
        exe.chop(10);
    if (target)
        *target = exe;
    QString name = QFileInfo(exe).fileName();
    if (name.isEmpty()) {
        QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return name;
}

// The numeric entries of /proc, this process's one left out unless `includeSelf`.
QStringList processIds(bool includeSelf)
{
    QStringList ids;
    const QString self = QString::number(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return ids;
    while (const dirent* e = ::readdir(proc)) {
        const QString id = QString::fromLatin1(e->d_name);
        bool isPid = false;
        id.toLongLong(&isPid);
        if (isPid && (includeSelf || id != self))
            ids << id;
    }
    ::closedir(proc);
    return ids;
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
    for (const QString& pid : processIds(includeSelf)) {
        QString target;
        if (processName(pid, &target).toUpper() != wanted)
            continue;
        if (!wantedDir.isEmpty() && QFileInfo(QFileInfo(target).path()).canonicalFilePath() != wantedDir)
            continue;
        return true;
    }
    return false;
}

QList<FileHolder> FindFileHolders(const QStringList& paths, bool includeSelf)
{
    struct Wanted {
        dev_t dev;
        ino_t ino;
        int index;
    };
    std::vector<Wanted> wanted;
    for (int i = 0; i < paths.size(); ++i) {
        struct stat st {};
        if (::stat(QFile::encodeName(paths.at(i)).constData(), &st) == 0)
            wanted.push_back({st.st_dev, st.st_ino, i});
    }
    QList<FileHolder> holders;
    if (wanted.empty())
        return holders;
    for (const QString& pid : processIds(includeSelf)) {
        const QByteArray fdDir = "/proc/" + pid.toLatin1() + "/fd";
        DIR* dir = ::opendir(fdDir.constData());
        if (!dir)   // ended meanwhile, or another user's
            continue;
        QList<int> files;
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            // stat(2) follows the descriptor's link to the open file without opening it.
            struct stat st {};
            if (::stat((fdDir + '/' + e->d_name).constData(), &st) != 0)
                continue;
            for (const Wanted& w : wanted)
                if (w.dev == st.st_dev && w.ino == st.st_ino && !files.contains(w.index))
                    files << w.index;
        }
        ::closedir(dir);
        if (!files.isEmpty()) {
            std::sort(files.begin(), files.end());
            holders.append({pid.toLongLong(), processName(pid), files});
        }
    }
    return holders;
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
