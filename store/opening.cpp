#include "store/opening.h"

#include "common/dbkeys.h"
#include "common/livefile.h"
#include "platform/instancelock.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <optional>
#include <unistd.h>

namespace tl::store {

namespace {

const QString kFile = QStringLiteral("dat.db");

QString folderOf(const QString& appPath) { return QDir(appPath).absolutePath() + QLatin1Char('/'); }

// One key attempt: open, then run the probe and read its rows. Returns the error of the probe.
std::optional<db::DbError> tryKey(db::Connection& conn, const QString& path, const QByteArray& key,
                                  const QString& probeSql)
{
    try {
        conn.open(path, key);
        db::Query q(conn, probeSql);
        q.open();
        return std::nullopt;
    } catch (const db::DbError& e) {
        conn.close();
        return e;
    }
}

bool keysReady(QString* message)
{
    if (keySettings().valid && !currentKey().isEmpty() && !legacyKey().isEmpty())
        return true;
    if (message)
        *message = QStringLiteral("密钥设置文件 keys.ini 缺失或不完整，无法打开数据库");
    return false;
}

}  // namespace

QString databasePath(const QString& appPath) { return folderOf(appPath) + kFile; }
QString dropInPath(const QString& appPath) { return folderOf(appPath) + QStringLiteral("db.dat"); }

OpenResult openWithKeys(db::Connection& conn, const QString& path, const QString& probeSql)
{
    OpenResult r;
    conn.close();
    if (!keysReady(&r.message)) {
        r.status = OpenStatus::NoKeys;
        return r;
    }
    std::optional<db::DbError> readButFailed;
    for (const bool legacy : {false, true}) {
        const std::optional<db::DbError> err = tryKey(conn, path, legacy ? legacyKey() : currentKey(), probeSql);
        if (!err) {
            r.status = OpenStatus::Ok;
            r.legacyKey = legacy;
            return r;
        }
        if (err->isBusy()) {
            r.status = OpenStatus::Busy;
            r.message = QStringLiteral("数据库文件 dat.db 正被其他程序使用（锁定），暂时无法打开。\n是否重试？");
            return r;
        }
        if (err->primaryCode() != SQLITE_NOTADB && !readButFailed)
            readButFailed = err;
    }
    if (readButFailed) {
        r.status = OpenStatus::Failed;
        r.message = QStringLiteral("无法读取数据库文件 dat.db：") + db::describe(*readButFailed) +
                    QStringLiteral("。程序将关闭");
    } else {
        r.status = OpenStatus::WrongKey;
        r.message = QStringLiteral("无法打开数据库文件 dat.db：密钥不符或文件已损坏。程序将关闭");
    }
    return r;
}

DropIn replaceFromDropIn(const QString& appPath, const QString& probeSql, QString* message)
{
    const QString dropIn = dropInPath(appPath);
    if (!QFileInfo::exists(dropIn))
        return DropIn::None;

    bool readable = false;
    if (keysReady(nullptr)) {
        db::Connection probe;
        readable = openWithKeys(probe, dropIn, probeSql).ok();
        // Closing folds a journal the copy may have brought along into the copy itself.
    }
    if (!readable) {
        if (message)
            *message = QStringLiteral("db.dat 不是可用的数据库文件，未替换 dat.db");
        return DropIn::Rejected;
    }

    // Callers hold the till's lock or found no till running; any program that has the file open
    // keeps it as it is.
    const SoleUse alone = proveSoleUse(appPath, /*tillLockHeld=*/true);
    if (!alone.ok) {
        if (message)
            *message = QStringLiteral("db.dat 未替换 dat.db：") + alone.message;
        return DropIn::Failed;
    }

    const QString live = databasePath(appPath);
    const QString kept = live + QStringLiteral(".old");
    const auto name = [](const QString& p) { return QFile::encodeName(p); };
    bool moved = false;
    // A moved old file goes back when the replacement fails.
    const auto putBack = [&] {
        if (moved)
            ::rename(name(kept).constData(), name(live).constData());
    };
    if (QFileInfo::exists(live)) {
        QFile::remove(kept);
        QFile::remove(kept + QStringLiteral("-wal"));
        QFile::remove(kept + QStringLiteral("-shm"));
        // Without hard links (a FAT stick) the file is moved instead, never copied as a file: for
        // a moment there is no "dat.db", and a start killed then finds "db.dat" again.
        const bool linked = ::link(name(live).constData(), name(kept).constData()) == 0;
        moved = !linked && ::rename(name(live).constData(), name(kept).constData()) == 0;
        if (!linked && !moved) {
            if (message)
                *message = QStringLiteral("无法保留原数据库文件 dat.db，未用 db.dat 替换");
            return DropIn::Failed;
        }
        // The old file's newest pages may sit in its journal: it goes with the kept file.
        const QString wal = live + QStringLiteral("-wal");
        if (QFileInfo::exists(wal) && ::rename(name(wal).constData(), name(kept + QStringLiteral("-wal")).constData()) != 0) {
            putBack();
            if (message)
                *message = QStringLiteral("无法移开原数据库的日志文件 dat.db-wal，未用 db.dat 替换");
            return DropIn::Failed;
        }
        QFile::remove(live + QStringLiteral("-shm"));
    }
    if (::rename(name(dropIn).constData(), name(live).constData()) != 0) {
        const int error = errno;
        putBack();
        errno = error;
        if (message)
            *message = QStringLiteral("无法用 db.dat 替换 dat.db：") + QString::fromLocal8Bit(strerror(errno));
        return DropIn::Failed;
    }
    return DropIn::Replaced;
}

OpenResult openDatabase(db::Connection& conn, const QString& appPath, const QString& probeSql)
{
    conn.close();
    const QString folder = folderOf(appPath);
    const KeySettings keys = KeySettings::load(folder + QString::fromLatin1(kKeySettingsFile));
    QString notice;
    if (keys.valid) {
        setKeySettings(keys);
        replaceFromDropIn(folder, probeSql, &notice);
    }

    OpenResult r;
    if (!QFileInfo::exists(databasePath(folder))) {
        r.status = OpenStatus::Missing;
        r.message = QStringLiteral("数据库文件不存在");
    } else if (!keys.valid) {
        r.status = OpenStatus::NoKeys;
        r.message = QStringLiteral("密钥设置文件 keys.ini 缺失或不完整，无法打开数据库");
    } else {
        // From here on no dialog or setting of this process may name the file.
        livefile::registerDatabase(databasePath(folder));
        r = openWithKeys(conn, databasePath(folder), probeSql);
    }
    r.notice = notice;
    return r;
}

namespace {

const char* const kSideSuffixes[] = {"-wal", "-shm", "-journal"};

// A holder that has no name for the user: a window of this program, or another user's program.
const QString kOtherUse = QStringLiteral("数据库文件 dat.db 正被其他程序或窗口使用，请先关闭它们再试");

// The other users of "dat.db" in `folder` that a process scan finds: the programs that have the
// file or a side file open, named for the user, and whether this process has it open too.
struct Holders {
    QStringList programs;   // "收银台", "后台管理系统", or another program's name in quotes
    bool self = false;
    bool any() const { return self || !programs.isEmpty(); }
};

Holders findHolders(const QString& folder, bool includeSelf)
{
    const QString live = databasePath(folder);
    QStringList paths{live};
    for (const char* side : kSideSuffixes)
        paths << live + QLatin1String(side);
    // A process with the till's lock file open is the till, whatever its program is called.
    const int tillLock = int(paths.size());
    paths << folder + QStringLiteral("cash.lock");
    Holders h;
    const qint64 self = QCoreApplication::applicationPid();
    for (const platform::FileHolder& f : platform::FindFileHolders(paths, includeSelf)) {
        if (f.files == QList<int>{tillLock})
            continue;   // only the lock file
        if (f.pid == self) {
            h.self = true;
            continue;
        }
        QString program;
        if (f.name.compare(QLatin1String("mercanto"), Qt::CaseInsensitive) == 0)
            program = QStringLiteral("后台管理系统");
        else if (f.files.contains(tillLock) || f.name.compare(QLatin1String("cash"), Qt::CaseInsensitive) == 0)
            program = QStringLiteral("收银台");
        else
            program = QStringLiteral("程序“%1”").arg(f.name.isEmpty() ? QString::number(f.pid) : f.name);
        if (!h.programs.contains(program))
            h.programs << program;
    }
    // The till first, then the back office, then the rest as found.
    std::stable_sort(h.programs.begin(), h.programs.end(), [](const QString& a, const QString& b) {
        const auto rank = [](const QString& p) {
            return p == QLatin1String("收银台") ? 0 : p == QLatin1String("后台管理系统") ? 1 : 2;
        };
        return rank(a) < rank(b);
    });
    return h;
}

QString inUseBy(const QStringList& programs)
{
    const QString who = programs.join(QStringLiteral("、"));
    return QStringLiteral("%1正在使用数据库文件 dat.db，请先关闭%2")
        .arg(who, programs.size() == 1 ? who : QStringLiteral("这些程序"));
}

}  // namespace

// The process scan first; else the till or a back office of this folder by their names; else
// another program (of another user, whose descriptors are not ours to see) or a window of this one.
QString holderMessage(const QString& appPath, bool tillLockHeld)
{
    const QString folder = folderOf(appPath);
    const Holders h = findHolders(folder, /*includeSelf=*/false);
    if (!h.programs.isEmpty())
        return inUseBy(h.programs);
    if ((!tillLockHeld && platform::IsTillRunning(folder))
        || platform::IsProcessRunning(QStringLiteral("cash"), folder, /*includeSelf=*/false))
        return inUseBy({QStringLiteral("收银台")});
    if (platform::IsProcessRunning(QStringLiteral("mercanto"), folder, /*includeSelf=*/false))
        return inUseBy({QStringLiteral("后台管理系统")});
    return kOtherUse;
}

namespace {

// An exclusive lock on the file of `conn`, kept until it closes (locking mode EXCLUSIVE). Throws
// DbError (busy while anyone else has the file open).
void lockExclusively(db::Connection& conn)
{
    conn.setBusyTimeout(std::min(db::busyTimeout(), 1000));
    conn.execScript(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    conn.execScript(QStringLiteral("BEGIN EXCLUSIVE"));
    conn.execScript(QStringLiteral("COMMIT"));
}

}  // namespace

QStringList programsUsingDatabase(const QString& appPath)
{
    return findHolders(folderOf(appPath), /*includeSelf=*/false).programs;
}

SoleUse proveSoleUse(const QString& appPath, bool tillLockHeld)
{
    SoleUse r;
    const QString folder = folderOf(appPath);
    if (!tillLockHeld && platform::IsTillRunning(folder)) {
        r.message = holderMessage(folder, tillLockHeld);
        return r;
    }
    const QString live = databasePath(folder);
    if (!QFileInfo::exists(live)) {
        r.ok = true;
        return r;
    }
    // Every process that has the file open, even one that holds no lock yet (a database tool that
    // opened it, an idle connection of a rollback-journal file), would later open the new file's
    // journal by its name and delete it. This process counts too: its connections must be closed
    // by now, and its check connection is not open yet.
    const Holders holders = findHolders(folder, /*includeSelf=*/true);
    if (holders.any()) {
        r.message = holders.programs.isEmpty() ? kOtherUse : inUseBy(holders.programs);
        return r;
    }
    // The exclusive lock is asked for always, also without side files: a reader inside a read
    // transaction of a rollback-journal file leaves none, and processes of another user are not
    // seen by the scan. The check's connection then closes as the last one: a journal is folded
    // into the file and "-wal" and "-shm" are gone.
    db::Connection conn;
    const OpenResult opened = openWithKeys(conn, live, QStringLiteral("select count(*) from sqlite_master"));
    if (opened.status == OpenStatus::Busy) {
        r.message = holderMessage(folder, tillLockHeld);
        return r;
    }
    try {
        if (opened.ok()) {
            lockExclusively(conn);
        } else {
            // No key reads the file (a damaged or foreign file): the lock is still asked for, and
            // only a busy answer counts.
            conn.open(live, {});
            try {
                lockExclusively(conn);
            } catch (const db::DbError& e) {
                if (e.isBusy())
                    throw;
            }
        }
    } catch (const db::DbError& e) {
        conn.close();
        r.message = e.isBusy() ? holderMessage(folder, tillLockHeld)
                               : QStringLiteral("无法检查数据库文件 dat.db 是否正被使用：") + db::describe(e);
        return r;
    }
    conn.close();
    r.ok = true;
    return r;
}

bool writableNow(db::Connection& conn) noexcept
{
    if (!conn.isOpen())
        return false;
    conn.setBusyTimeout(0);
    bool free = false;
    try {
        conn.execScript(QStringLiteral("BEGIN EXCLUSIVE"));
        free = true;
        conn.execScript(QStringLiteral("ROLLBACK"));
    } catch (const db::DbError&) {
        if (!sqlite3_get_autocommit(conn.handle()))
            sqlite3_exec(conn.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    conn.setBusyTimeout(db::busyTimeout());
    return free;
}

bool switchToWal(db::Connection& conn, int waitMs) noexcept
{
    if (!conn.isOpen())
        return false;
    try {
        if (conn.journalMode() == QLatin1String("wal"))
            return true;
    } catch (const db::DbError&) {
        return false;
    }
    conn.setBusyTimeout(waitMs);
    bool wal = false;
    try {
        db::Query q(conn, QStringLiteral("PRAGMA journal_mode=WAL"));
        q.open();
        wal = q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    } catch (const db::DbError&) {
    }
    conn.setBusyTimeout(db::busyTimeout());
    return wal;
}

}  // namespace tl::store
