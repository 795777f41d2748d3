// Database files with one broken page, as a program that only opens the file and reads a few rows
// meets them: a page that still decrypts but holds no b-tree, or a page that no longer decrypts.
#pragma once

#include <QByteArray>
#include <QString>

namespace tl::test {

// Breaks the root page of `table` in the database at `path` (keyed with `key`; no connection of
// the test may be open on it). The page is replaced by the same page of a twin of the file in which
// the table was dropped with secure_delete, so it decrypts and authenticates but is no b-tree page
// any more: other tables read as before, `quick_check` and any read of `table` fail. Returns the
// page number. Throws db::DbError.
int damageTablePage(const QString& path, const QByteArray& key, const QString& table);

// Overwrites bytes in the middle of the root page of `table` on disk, as a bad sector or a torn
// write leaves an encrypted file: the page no longer decrypts (its authentication fails), so any
// read of it fails while the file still opens with its key. Returns the page number. Throws
// db::DbError.
int garblePage(const QString& path, const QByteArray& key, const QString& table);

}  // namespace tl::test
