/*
 * Keeps a process-wide list of open database paths under a mutex and checks candidate paths
 * against every entry. A path matches first by its link-resolved name, against the database name
 * or that name with "-wal", "-shm" or "-journal". If no name matches and the path exists, it is
 * compared by device and inode through stat. refusalFor runs the check over the list. refuse and
 * refuseOutput turn a match into an error box and a true result.
 */
#include "common/livefile.h"

#include "common/msgbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPrinter>
#include <QStringList>

#include <sys/stat.h>

namespace tl::livefile {

namespace {

// The names SQLite gives a database's write-ahead log, shared-memory index and rollback journal.
const char* const kLiveSides[] = {"-wal", "-shm", "-journal"};

// Function-local statics are created on first use; the list below is touched only while this mutex
// is held.
QMutex& registryLock()
{
    static QMutex m;
    return m;
}

QStringList& registry()
{
    static QStringList paths;
    return paths;
}

// The absolute name `path` reaches once every symbolic link on the way is followed: the links of
// the file itself one by one (a dangling link still names its target), then those of its folder.
QString resolvedName(const QString& path)
{
    QString p = QFileInfo(path).absoluteFilePath();
    // At most 40 hops, so a cycle of links still ends.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(p);
        if (!info.isSymLink())
            break;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        p = target;
    }
    const QFileInfo info(p);
    // Only the folder is canonicalised, because the file itself may not exist. If the folder does
    // not exist either, its cleaned absolute path is used.
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absolutePath());
    return QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

bool statOf(const QString& path, struct stat* st) { return ::stat(QFile::encodeName(path).constData(), st) == 0; }

}  // namespace

void registerDatabase(const QString& dbPath)
{
    // Stored absolute but unresolved; match resolves both sides again on every call. A path
    // already listed is not added twice.
    const QString p = QFileInfo(dbPath).absoluteFilePath();
    QMutexLocker lock(&registryLock());
    if (!registry().contains(p))
        registry().append(p);
}

Match match(const QString& path, const QString& dbPath)
{
    if (path.isEmpty() || dbPath.isEmpty())
        return Match::None;
    const QString name = resolvedName(path);
    const QString db = resolvedName(dbPath);
    if (name == db)
        return Match::Database;
    for (const char* side : kLiveSides)
        if (name == db + QLatin1String(side))
            return Match::SideFile;
    // The name checks need no file. The inode checks run only when `path` exists, so a missing
    // file that failed the name checks is Match::None.
    struct stat target {};
    if (!statOf(path, &target))
        return Match::None;
    struct stat st {};
    if (statOf(dbPath, &st) && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
        return Match::Database;
    for (const char* side : kLiveSides)
        if (statOf(dbPath + QLatin1String(side), &st) && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return Match::SideFile;
    return Match::None;
}

QString refusalText(Match m)
{
    switch (m) {
    case Match::Database:
        return QStringLiteral("所选文件就是正在使用的数据库文件，不能读取或写入它，请选择其他文件");
    case Match::SideFile:
        return QStringLiteral("所选文件是正在使用的数据库的日志文件，不能读取或写入它，请选择其他文件");
    case Match::None:
        break;
    }
    return {};
}

QString refusalFor(const QString& path)
{
    QStringList live;
    {
        QMutexLocker lock(&registryLock());
        // The list is copied and the lock released before matching, because match makes
        // file-system calls.
        live = registry();
    }
    for (const QString& db : live)
        if (const Match m = match(path, db); m != Match::None)
            return refusalText(m);
    return {};
}

bool isLive(const QString& path) { return !refusalFor(path).isEmpty(); }

bool refuse(QWidget* parent, const QString& path)
{
    const QString text = refusalFor(path);
    if (text.isEmpty())
        return false;
    msg::error(parent, text);
    return true;
}

bool refuseOutput(QWidget* parent, const QPrinter& printer)
{
    // An empty output file name means the printer prints to a device, so there is no file to
    // check.
    return !printer.outputFileName().isEmpty() && refuse(parent, printer.outputFileName());
}

}  // namespace tl::livefile
