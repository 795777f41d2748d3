// The locks SQLite holds on a database file, as the kernel lists them in /proc/locks (no
// descriptor of the file is opened, so the caller's own locks stay as they are).
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tl::test {

inline bool canListLocks() { return QFile::exists(QStringLiteral("/proc/locks")); }

namespace dblocks_detail {

// The /proc/locks lines of process `pid` on the file at `path` that are held (not waited for),
// each split into its fields; `path` is matched by device and inode.
inline QList<QStringList> heldLocks(qint64 pid, const QString& path)
{
    QList<QStringList> held;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return held;
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(quint64(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return held;
    for (const QByteArray& raw : locks.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(raw).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 8 || f.at(1) == QLatin1String("->"))   // a waiting request, no lock
            continue;
        if (f.at(1) == QLatin1String("POSIX") && f.at(4).toLongLong() == pid && f.at(5).compare(file, Qt::CaseInsensitive) == 0)
            held << f;
    }
    return held;
}

}  // namespace dblocks_detail

// True when process `pid` holds a read lock over the first byte of SQLite's shared-lock range
// (PENDING_BYTE + 2) of the file at `path`: the lock every connection in WAL mode keeps while open.
inline bool holdsSharedLock(qint64 pid, const QString& path)
{
    constexpr qint64 kSharedFirst = 0x40000002;
    for (const QStringList& f : dblocks_detail::heldLocks(pid, path))
        if (f.at(3) == QLatin1String("READ") && f.at(6).toLongLong() <= kSharedFirst
            && (f.at(7) == QLatin1String("EOF") || f.at(7).toLongLong() >= kSharedFirst))
            return true;
    return false;
}

// True when process `pid` holds any POSIX lock on the file at `path` (a connection in WAL mode
// keeps a read lock on "dat.db-shm" while open).
inline bool holdsAnyLock(qint64 pid, const QString& path) { return !dblocks_detail::heldLocks(pid, path).isEmpty(); }

}  // namespace tl::test
