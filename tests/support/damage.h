// A database file with one broken page that the cipher still accepts: what a page overwritten on
// disk looks like to a program that only opens the file and reads a few rows.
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

}  // namespace tl::test
