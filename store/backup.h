// Copies of the open database made through SQLite (the backup API), never as a file copy: pages
// that still sit in the write-ahead log are included and a writer at the till is never torn.
#pragma once

#include <QByteArray>
#include <QString>

namespace tl::db { class Connection; }

namespace tl::store {

// Name of the backup folder in the program folder.
inline constexpr const char* kBackupFolder = "数据库备份";

// Copies the database of `source` to `destPath`, keyed with `key` (the key that opens the source;
// empty for a plain file). The copy is written next to the target under a temporary name, opened
// again and checked (quick_check), and only then renamed over `destPath`. Throws tl::db::DbError
// with the database's or the file system's message; a failed copy leaves no file behind.
void BackupDatabase(db::Connection& source, const QString& destPath, const QByteArray& key);

} // namespace tl::store
