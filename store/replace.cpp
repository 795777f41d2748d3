/*
 * Swaps the program folder's live database for a checked private copy of a chosen file, keeping
 * the old file under a second hard link so one rename can bring it back. DatabaseReplacement's
 * steps must run in order: begin() takes the instance lock and clears leftovers, prepare() copies,
 * opens, checks, re-keys and upgrades the copy under workPath(), and swap() links the live file
 * aside, drops its side files and renames the copy over it. m_prepared ties prepare() to swap()
 * and end(), and m_keptPath ties swap() to swapBack(). Each failing step stores its text through
 * fail() and returns false.
 */
#include "store/replace.h"

#include "common/dbkeys.h"
#include "common/livefile.h"
#include "common/msgbox.h"
#include "platform/instancelock.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/opening.h"
#include "store/rekey.h"
#include "store/upgrade.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::store {

namespace {

// Suffixes of the files SQLite keeps beside a database; every removal of a database file here
// takes these along with it.
const char* const kSides[] = {"-wal", "-shm", "-journal"};

// Converts a path to the byte encoding Qt uses for file names, for the POSIX calls below.
QByteArray nameOf(const QString& path) { return QFile::encodeName(path); }

void removeWithSides(const QString& path)
{
    QFile::remove(path);
    for (const char* s : kSides)
        QFile::remove(path + QLatin1String(s));
}

bool syncFile(const QString& path)
{
    // Opened read-only just to fsync it; a file that cannot be opened or flushed returns false, so
    // prepare() refuses a copy that may not be on disk.
    const int fd = ::open(nameOf(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}


// A byte copy into a new file owned and writable by us, flushed to disk.
bool copyPrivately(const QString& from, const QString& to, QString* why)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = out.errorString();
        return false;
    }
    // Reads in chunks of 1 << 20 = 1048576 bytes. An empty read ends the loop both at end of file
    // and on a read error, so the error check after the loop tells the two apart.
    QByteArray buf;
    while (!(buf = in.read(1 << 20)).isEmpty()) {
        // A short write counts as a failure.
        if (out.write(buf) != buf.size()) {
            *why = out.errorString();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        *why = in.errorString();
        return false;
    }
    // Mode rw for owner and group and r for others, whatever the source's mode was, so the copy
    // can be written when SQLite opens it.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::WriteGroup | QFileDevice::ReadOther);
    // flush() empties Qt's buffer into the descriptor first; only then does fsync cover every byte
    // written.
    out.flush();
    if (::fsync(out.handle()) != 0) {
        *why = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

// Query handed to openWithKeys for each open; it reads shop_info, a table every candidate must
// have.
const QString kProbe = QStringLiteral("select shop_name from shop_info");

}  // namespace

// m_folder ends with a slash so file names are appended directly: /opt/app gives /opt/app/ and
// workPath() /opt/app/dat.db.restore.
DatabaseReplacement::DatabaseReplacement(const QString& appPath)
    : m_folder(QDir(appPath).absolutePath() + QLatin1Char('/'))
{
}

// Ends the run even when the caller does not: a copy not yet swapped is deleted and the lock
// released.
DatabaseReplacement::~DatabaseReplacement() { end(); }

QString DatabaseReplacement::workPath() const { return m_folder + QStringLiteral("dat.db.restore"); }

// Stores the text for message() and returns false, so callers can write return fail(...).
bool DatabaseReplacement::fail(const QString& message)
{
    m_message = message;
    return false;
}

void DatabaseReplacement::reach(const char* point) const
{
    // The hook is optional; an empty std::function is skipped.
    if (reached)
        reached(point);
}

bool DatabaseReplacement::begin()
{
    m_message.clear();
    // The lock stays in m_lock until end(); on refusal it is reset, so a later swap() finds no
    // lock and refuses too.
    m_lock = std::make_unique<platform::InstanceLock>(m_folder, QStringLiteral("cash"));
    const platform::InstanceLock::Result r = m_lock->acquire();
    if (r == platform::InstanceLock::Result::HeldByOther) {
        m_lock.reset();
        return fail(QStringLiteral("收银台正在运行，请先关闭收银台"));
    }
    if (r == platform::InstanceLock::Result::FolderReadOnly) {
        m_lock.reset();
        return fail(QStringLiteral("程序文件夹不可写入"));
    }
    // Leftovers of a run that was stopped half-way.
    removeWithSides(workPath());
    // The name with "2" is the re-keyed copy prepare() writes for a legacy-key file; both names
    // are cleared before any new copy is made.
    removeWithSides(workPath() + QStringLiteral("2"));
    return true;
}

bool DatabaseReplacement::prepare(const QString& source)
{
    // Cleared first, so a failed second prepare() cannot leave swap() using the copy of an earlier
    // one.
    m_prepared = false;
    const QString live = databasePath(m_folder);
    const QString work = workPath();
    // Only a regular file passes; a folder or a missing path fails here.
    if (!QFileInfo(source).isFile())
        return fail(QStringLiteral("所选文件不存在"));
    // The live file and its side files are read only by SQLite: closing a descriptor of "-shm"
    // would drop this program's locks on it.
    if (const livefile::Match m = livefile::match(source, live); m != livefile::Match::None)
        return fail(livefile::refusalText(m));

    // Any older copy and its side files go first, so a stale -wal of an earlier copy never joins
    // this one.
    removeWithSides(work);
    QString why;
    if (!copyPrivately(source, work, &why)) {
        removeWithSides(work);
        return fail(QStringLiteral("无法复制所选文件：") + msg::chineseReason(why));
    }
    // The candidate's newest pages may sit in its own journal: it comes along under the copy's name.
    if (QFileInfo::exists(source + QStringLiteral("-wal"))
        && !copyPrivately(source + QStringLiteral("-wal"), work + QStringLiteral("-wal"), &why)) {
        removeWithSides(work);
        return fail(QStringLiteral("无法复制所选文件的日志文件：") + msg::chineseReason(why));
    }
    reach("prepare.copied");

    // Stays empty if the open throws, in which case damageOr receives no key.
    QByteArray workKey;   // the key that opened the copy
    try {
        db::Connection conn;
        const OpenResult opened = openWithKeys(conn, work, kProbe);
        if (!opened.ok()) {
            removeWithSides(work);
            // Three failing outcomes: wrong key, no keys at all (reported with the open's own
            // message), and anything else, reported as a file lacking shop information.
            if (opened.status == OpenStatus::WrongKey)
                return fail(QStringLiteral("所选文件不是本系统的数据库，或密钥不符"));
            if (opened.status == OpenStatus::NoKeys)
                return fail(opened.message);
            return fail(QStringLiteral("所选文件无法读取，缺少店铺信息"));
        }
        // Records which key opened the copy, for damageOr in the handler below.
        workKey = opened.legacyKey ? legacyKey() : currentKey();
        {
            db::Query q(conn, QStringLiteral("PRAGMA integrity_check"));
            q.open();
            // integrity_check yields the single row "ok" for a sound file, otherwise rows
            // describing problems; only the first row is read and logged.
            const QString result = q.value(0).toString();
            if (result != QLatin1String("ok")) {
                // Closed before the removal so no handle of ours stays on the deleted files.
                conn.close();
                removeWithSides(work);
                // The engine's report on the broken pages is for whoever repairs the file.
                qWarning("restore candidate failed integrity_check: %s", qPrintable(result));
                return fail(QStringLiteral("所选文件已损坏"));
            }
        }
        if (checkCandidate) {
            const QString why = checkCandidate(conn);
            if (!why.isEmpty()) {
                conn.close();
                removeWithSides(work);
                return fail(why);
            }
        }
        // Required tables are checked after checkCandidate; the first one missing is named in the
        // message.
        for (const char* table : {"shop_info", "setting", "seller"}) {
            if (!db::objectExists(conn, QString::fromLatin1(table))) {
                conn.close();
                removeWithSides(work);
                return fail(QStringLiteral("所选文件缺少数据表 %1").arg(QString::fromLatin1(table)));
            }
        }
        if (opened.legacyKey) {
            // The copy gets the current key, as the opening procedure gives a legacy file.
            const QString rekeyed = work + QStringLiteral("2");
            // exportCopy writes the data under the current key into the "2" file; the connection
            // closes and the legacy copy is deleted before rename moves the re-keyed file onto the
            // work name.
            removeWithSides(rekeyed);
            exportCopy(conn, rekeyed, currentKey());
            conn.close();
            removeWithSides(work);
            if (::rename(nameOf(rekeyed).constData(), nameOf(work).constData()) != 0) {
                // On a failed rename the work file is already gone, so only the re-keyed one is
                // left to remove.
                removeWithSides(rekeyed);
                return fail(QStringLiteral("无法更换所选文件的密钥"));
            }
            // Reopened under the current key so the upgrade and swap() see only that key.
            conn.open(work, currentKey());
        }
        const UpgradeResult up = updateDatabase(conn);
        if (!up.ok) {
            conn.close();
            removeWithSides(work);
            return fail(QStringLiteral("所选文件无法升级：") + up.error);
        }
        memberProbes(conn);
        // WAL mode is set on the copy, then the TRUNCATE checkpoint writes every journal page into
        // the main file and cuts -wal to zero bytes before the close.
        switchToWal(conn);
        db::Query cp(conn, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        cp.open();
        conn.close();
    } catch (const db::DbError& e) {
        // A page of the candidate that does not decrypt ends a read with the engine's bare error.
        const db::DbError why = damageOr(e, work, workKey);
        removeWithSides(work);
        if (why.primaryCode() == SQLITE_CORRUPT) {
            qWarning("restore candidate is damaged: %s", qPrintable(why.message()));
            return fail(QStringLiteral("所选文件已损坏"));
        }
        return fail(db::describe(why));
    }
    // The last connection's close folded the journal into the copy.
    if (QFileInfo(work + QStringLiteral("-wal")).size() > 0) {
        removeWithSides(work);
        return fail(QStringLiteral("所选文件的日志无法合并"));
    }
    QFile::remove(work + QStringLiteral("-wal"));
    QFile::remove(work + QStringLiteral("-shm"));
    // The copy must be on disk before m_prepared allows swap() to rename it into place.
    if (!syncFile(work)) {
        removeWithSides(work);
        return fail(QStringLiteral("无法写入复制的文件"));
    }
    reach("prepare.checked");
    m_prepared = true;
    return true;
}

bool DatabaseReplacement::swap(const std::function<void()>& closeConnections)
{
    // m_prepared is cleared after each successful rename, so a second swap() without a new
    // prepare() fails here.
    if (!m_prepared)
        return fail(QStringLiteral("没有可用的数据库文件"));
    // Without the lock from begin(), a till could open the file during the swap, so it is refused
    // with the till-running message.
    if (!m_lock)
        return fail(QStringLiteral("收银台正在运行，请先关闭收银台"));
    // The caller's connections close before the checks below inspect dat.db and its side files.
    if (closeConnections)
        closeConnections();
    // Any other program that has the file open keeps it: nothing is renamed or removed.
    const SoleUse alone = proveSoleUse(m_folder, /*tillLockHeld=*/true);
    if (!alone.ok)
        return fail(alone.message);

    const QString live = databasePath(m_folder);
    const QString wal = live + QStringLiteral("-wal");
    if (refuseSideFiles) {
        // A till killed earlier may have left its journal: one more connection of ours folds it
        // in and removes it as it closes; a journal that stays belongs to a program still running.
        if (QFileInfo::exists(wal) || QFileInfo::exists(live + QStringLiteral("-shm"))) {
            db::Connection last;
            const OpenResult opened = openWithKeys(last, live, kProbe);
            // Errors of this extra connection are swallowed: whether it helped is judged only by
            // whether the side files are gone afterwards.
            if (opened.ok()) {
                try {
                    last.execScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
                } catch (const db::DbError&) {
                }
            }
            last.close();
        }
        if (QFileInfo::exists(wal) || QFileInfo::exists(live + QStringLiteral("-shm")))
            return fail(QStringLiteral("数据库文件被占用!请检查!"));
    }
    // Checked even without refuseSideFiles: a non-empty -wal holds pages not yet in dat.db, and
    // the removal of side files below would lose them.
    if (QFileInfo(wal).size() > 0)
        return fail(QStringLiteral("数据库仍在被使用（dat.db-wal 未合并），请关闭其他窗口后重试"));

    QString keptFolder;
    if (!keptFile.isEmpty()) {
        keptFolder = QFileInfo(keptFile).absolutePath();
        m_keptPath = keptFile;
        // Linked under a private name first: an older kept file goes only with the rename.
        const QString link = keptFile + QLatin1String(kTempInfix) + QStringLiteral("kept00");
        QFile::remove(link);
        // With no dat.db present the link is skipped and this step succeeds.
        if (QFileInfo::exists(live)
            && (::link(nameOf(live).constData(), nameOf(link).constData()) != 0
                || ::rename(nameOf(link).constData(), nameOf(keptFile).constData()) != 0)) {
            // errno is read before QFile::remove can overwrite it.
            const QString why = QString::fromLocal8Bit(strerror(errno));
            QFile::remove(link);
            // Cleared so swapBack() never renames a file that this call did not keep.
            m_keptPath.clear();
            return fail(QStringLiteral("无法保留原数据库文件：") + msg::chineseReason(why));
        }
    } else {
        const QString backupFolder = m_folder + QString::fromUtf8(kBackupFolder);
        keptFolder = backupFolder;
        if (!QDir().mkpath(backupFolder))
            return fail(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(backupFolder)));
        // The default name carries the local time to the second; a name that already exists is
        // removed just below.
        const QString name = keptName.isEmpty()
            ? QStringLiteral("恢复前-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss"))
                  + QStringLiteral(".nBAK")
            : keptName;
        m_keptPath = backupFolder + QLatin1Char('/') + name;
        QFile::remove(m_keptPath);
        // link() fails when the target exists, which is why the name was removed first.
        if (QFileInfo::exists(live) && ::link(nameOf(live).constData(), nameOf(m_keptPath).constData()) != 0) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            m_keptPath.clear();
            return fail(QStringLiteral("无法保留原数据库文件：") + msg::chineseReason(why));
        }
    }
    // Runs on the kept file's folder before any side file of dat.db is touched.
    syncPath(keptFolder);
    reach("swap.kept");

    // No journal of the old file may ever be applied to the new one.
    QFile::remove(wal);
    QFile::remove(live + QStringLiteral("-shm"));
    QFile::remove(live + QStringLiteral("-journal"));
    // rename() replaces dat.db in one step; the kept hard link still reaches the old contents.
    if (::rename(nameOf(workPath()).constData(), nameOf(live).constData()) != 0)
        return fail(QStringLiteral("无法替换 dat.db：") + QString::fromLocal8Bit(strerror(errno)));
    syncPath(m_folder);
    // The copy is now dat.db, so end() has nothing to delete and another swap() is refused.
    m_prepared = false;
    reach("swap.renamed");
    return true;
}

bool DatabaseReplacement::swapBack()
{
    // Needs the kept file from a successful swap(); it also fails when that file was moved or
    // deleted since.
    if (m_keptPath.isEmpty() || !QFileInfo::exists(m_keptPath))
        return fail(QStringLiteral("原数据库文件已不在"));
    // tillLockHeld reports whether this object still holds the lock, which end() releases.
    const SoleUse alone = proveSoleUse(m_folder, /*tillLockHeld=*/m_lock != nullptr);
    if (!alone.ok)
        return fail(alone.message);
    const QString live = databasePath(m_folder);
    // The new file's side files go before the old file returns, for the same reason as in swap().
    QFile::remove(live + QStringLiteral("-wal"));
    QFile::remove(live + QStringLiteral("-shm"));
    QFile::remove(live + QStringLiteral("-journal"));
    // The kept file is renamed, not linked, so it leaves the backup place; m_keptPath is cleared
    // after.
    if (::rename(nameOf(m_keptPath).constData(), nameOf(live).constData()) != 0)
        return fail(QStringLiteral("无法恢复原数据库文件：") + QString::fromLocal8Bit(strerror(errno)));
    syncPath(m_folder);
    m_keptPath.clear();
    return true;
}

void DatabaseReplacement::end()
{
    // Only a copy not yet swapped is deleted.
    if (m_prepared) {
        removeWithSides(workPath());
        m_prepared = false;
    }
    m_lock.reset();
}

ReplaceResult replaceDatabase(const QString& appPath, const QString& source,
                              const std::function<void()>& closeConnections,
                              const std::function<void(const char*)>& reached)
{
    DatabaseReplacement r(appPath);
    r.reached = reached;
    ReplaceResult out;
    // && stops at the first false, so message() holds the first failure's text; r's destructor
    // then calls end().
    out.ok = r.begin() && r.prepare(source) && r.swap(closeConnections);
    out.message = r.message();
    out.keptPath = r.keptPath();
    return out;
}

}  // namespace tl::store
