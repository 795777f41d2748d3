// Moving a file from the legacy key to the current key without ever leaving a file that no key
// opens: a backup copy in "数据库备份" first, then a re-keyed copy beside "dat.db" that is checked
// against the live file (same objects, same row counts) and only then renamed over it.
#pragma once

#include "store/db.h"

#include <QString>
#include <functional>

namespace tl::store {

struct RekeyResult {
    bool ok = false;
    QString message;      // not ok: what to tell the user
    bool inUse = false;   // not ok because another program has the file open: the file keeps the
                          // legacy key and `conn` stays open on it; a later start re-keys it
    QString backupPath;   // the copy taken before the re-key
};

// The database of `conn` (open on "dat.db" in `appPath` with the legacy key) is re-keyed; on
// success `conn` is open on the re-keyed file with the current key. On failure the legacy file
// stays as it was and `conn` stays open on it. The caller holds the till's lock; the swap waits
// until no other program has the file open (proveSoleUse) and is otherwise left for a later
// start (`inUse`). `reached` is called at the named points (tests stop there).
RekeyResult rekeyDatabase(db::Connection& conn, const QString& appPath,
                          const std::function<void(const char*)>& reached = {});

// Writes a copy of the open database to `path` (which must not exist) keyed with `key`, through
// SQLite under one read transaction. Throws db::DbError.
void exportCopy(db::Connection& conn, const QString& path, const QByteArray& key);

// Every table, index, view and trigger (type, name, text) and the row count of every table;
// equal descriptions mean the files hold the same. Throws db::DbError.
QStringList describeContents(db::Connection& conn);

}  // namespace tl::store
