// Opening "dat.db", one code for both programs: the copy dropped in as "db.dat", the presence of
// the file, the key attempts, a busy file told apart from a wrong key, and the switch to WAL.
//
// Keys: the current key is tried first, then the legacy key. A file opens with the same key
// either way; trying the key that most files carry first saves one key derivation per start.
// Only SQLITE_NOTADB (the page does not decrypt) sends the attempt on to the next key: a file
// locked by another program past the busy time-out is reported as busy, never as a wrong key.
#pragma once

#include "store/db.h"

#include <QString>
#include <QStringList>

namespace tl::store {

enum class OpenStatus {
    Ok,
    Missing,    // no "dat.db" in the program folder
    NoKeys,     // "keys.ini" missing or incomplete
    WrongKey,   // no key decrypts the file (another key, or no database at all)
    Busy,       // another program holds the file locked past the busy time-out: retry later
    Failed,     // the file cannot be opened or read for another reason (`message` says why)
};

struct OpenResult {
    OpenStatus status = OpenStatus::Failed;
    bool legacyKey = false;   // Ok: the file still carries the legacy key
    QString message;          // not Ok: what to tell the user, in Chinese
    QString notice;           // any status: a "db.dat" that was not used, and why
    bool ok() const { return status == OpenStatus::Ok; }
};

// File names in the program folder.
QString databasePath(const QString& appPath);   // "dat.db"
QString dropInPath(const QString& appPath);     // "db.dat"

// The whole opening: replaceFromDropIn, then "数据库文件不存在" when there is no "dat.db", the key
// settings of "keys.ini" (made the process-wide ones), then openWithKeys. `conn` is open on Ok
// and closed otherwise. The journal mode is left alone (see switchToWal), so that a caller that
// re-keys can do so first. The till probes with "select tel from shop_info;", the back office
// with "select shop_name from shop_info".
OpenResult openDatabase(db::Connection& conn, const QString& appPath, const QString& probeSql);

// Opens `path` on `conn`, first with the current key, then with the legacy key, each time running
// `probeSql` and reading its rows. Busy on SQLITE_BUSY / SQLITE_LOCKED; WrongKey when no key
// decrypts the file; Failed when a key decrypts it but the probe fails (a missing table, a
// damaged page): `message` then carries the database's reason. Needs the key settings set.
OpenResult openWithKeys(db::Connection& conn, const QString& path, const QString& probeSql);

enum class DropIn {
    None,       // no "db.dat"
    Replaced,   // "db.dat" is now "dat.db"; the file it replaced is kept as "dat.db.old"
    Rejected,   // no key reads "db.dat" with the probe: both files stay as they are
    Failed,     // another program has "dat.db" open, or the files could not be renamed: "dat.db" stays as it was
};

// When "db.dat" exists, it is opened with either key and probed; only then does it replace
// "dat.db" by one rename. The live file is kept as "dat.db.old" (a hard link, so "dat.db" always
// exists); its "-wal" side file goes with it as "dat.db.old-wal" and its "-shm" is removed, so no
// journal of the old file is ever applied to the new one. While another program has "dat.db"
// open (proveSoleUse) nothing changes and the result is Failed. `message` gets the notice for
// Rejected and Failed.
DropIn replaceFromDropIn(const QString& appPath, const QString& probeSql, QString* message = nullptr);

// Proves that no other program has "dat.db" in `appPath` open, before a step that replaces,
// re-keys or restores the file: no till runs in the folder (its lock, unless `tillLockHeld` says
// the caller holds it); no process, this one included, has the file or its "-wal", "-shm" or
// "-journal" open (a scan of /proc/<pid>/fd: an idle connection or a tool that only opened the file
// holds no lock, yet later opens the new file's journal by name and deletes it); and a connection
// of its own gets an exclusive SQLite lock on it (any connection in WAL mode and any reader inside a
// transaction of a rollback-journal file refuses it, so do processes of other users, which the scan
// cannot see). The check's connection then closes as the last one: the journal is folded into the
// file and "-wal" and "-shm" are gone. Not ok: nothing changed, and `message` tells the user in
// Chinese which program to close (收银台, 后台管理系统, or the other program's name where known).
struct SoleUse {
    bool ok = false;
    QString message;
};
SoleUse proveSoleUse(const QString& appPath, bool tillLockHeld);

// The other programs that have "dat.db" in `appPath` (or a side file) open, named for the user as
// proveSoleUse names them: "收银台", "后台管理系统", "程序“name”", the till first. Empty when the
// scan sees none (a holder of another user, or only this process).
QStringList programsUsingDatabase(const QString& appPath);

// Which program other than this one holds "dat.db" in `appPath`, as a message for the user: the
// programs that have the file open (收银台, 后台管理系统, or another program's name), else the till or
// a back office of the folder found by name, else "another program or window". `tillLockHeld`:
// the caller holds the till's lock (a lock file alone then names no till).
QString holderMessage(const QString& appPath, bool tillLockHeld = false);

// True when `conn` could take the file's write lock at once: no other connection is writing, and
// in a rollback-journal mode no other connection is inside a read either (a write would wait for
// it). Takes the lock for a moment only, waiting for nobody.
bool writableNow(db::Connection& conn) noexcept;

// Switches the open file to WAL journal mode, waiting at most `waitMs` for other connections (the
// connection's busy time-out is restored afterwards). True when the file is in WAL mode now.
// When it cannot (another program is inside a transaction, a read-only file or folder), the file
// stays in its mode and a later start switches it.
bool switchToWal(db::Connection& conn, int waitMs = 200) noexcept;

}  // namespace tl::store
