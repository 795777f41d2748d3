// Copies of the open database made through SQLite (the backup API), never as a file copy: pages
// that still sit in the write-ahead log are included and a writer at the till is never torn.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

namespace tl::db { class Connection; class DbError; }

namespace tl::store {

// Name of the backup folder in the program folder.
inline constexpr const char* kBackupFolder = "数据库备份";

// Marks the private temporary files of copies, downloads and restores: "<target>" + this + the
// creating process's id + "-" + six random characters. removeLeftovers() removes exactly those.
inline constexpr const char* kTempInfix = ".tltmp-";

// Copies the database of `source` to `destPath`, keyed with `key` (the key that opens the source;
// empty for a plain file). The pages are read in one read transaction of `source` (a snapshot:
// writers of other connections go on in WAL mode) into a private file (mode 0600) beside the
// target, which is then opened again and checked (checkDatabaseFile), flushed to disk and only then renamed over `destPath`. Throws tl::db::DbError with the
// database's or the file system's message; a failed or cancelled copy leaves no file behind and
// `destPath` as it was. `cancel` (optional), set from another thread, stops the copy between steps.
void BackupDatabase(db::Connection& source, const QString& destPath, const QByteArray& key,
                    const std::atomic<bool>* cancel = nullptr);

// The same from a connection of its own on `sourcePath` (for worker threads).
void BackupDatabaseFile(const QString& sourcePath, const QString& destPath, const QByteArray& key,
                        const std::atomic<bool>* cancel = nullptr);

// Opens `path` with `key` and checks it: PRAGMA quick_check over every page and a shop_info row.
// Throws tl::db::DbError (SQLITE_CORRUPT for a damaged file) with the reason in Chinese.
void checkDatabaseFile(const QString& path, const QByteArray& key);

// An error met while reading the file at `path` (opened with `key`), told apart from damage: a
// page that no longer decrypts reaches the reader only as the engine's bare SQLITE_ERROR, so on
// that code a connection of its own runs quick_check over the file. When that finds damage, the
// result carries SQLITE_CORRUPT and the engine's report (describe() says "数据库文件已损坏" and logs
// the report); otherwise it is `error` as it was.
db::DbError damageOr(const db::DbError& error, const QString& path, const QByteArray& key);

// A new private file beside `target` named target + kTempInfix + pid + "-" + six characters;
// empty on failure.
QString makePrivateTempFile(const QString& target);

// Removes what interrupted copies, downloads and restores of either program left in the program
// folder, its backup folder and the folders in that, and nothing else: our temporary names (kTempInfix, with their
// "-wal", "-shm" and "-journal") whose creating process has ended (names without a process id:
// once ten minutes old), and the replacement's work files "dat.db.restore" and "dat.db.restore2"
// with their side files when nobody else holds the till's lock (`tillLockHeld`: the caller holds
// it; else it is taken for the moment, which also removes a lock file a killed holder left).
// Returns how many files went.
int removeLeftovers(const QString& appPath, bool tillLockHeld = false);

// fsync of a file, and of a folder (so a rename in it is on disk).
bool syncPath(const QString& path);

} // namespace tl::store
