// The one-time import of the Windows versions' Access file "db.mdb" into "dat.db": fourteen tables
// copied in one transaction, which also records the import (the file's size and modification
// time in `mdbimport`), so a file whose import was committed is never imported twice, even when
// the program ended before it could remove "db.mdb".
#pragma once

#include "store/db.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace tl::store::legacy {

// One row of an Access table: values by lower-case column name (text, numbers, or null).
using AccessRow = QHash<QString, QVariant>;

// What the import reads: whole tables by name. A missing table or a damaged file is an error.
class AccessSource {
public:
    virtual ~AccessSource() = default;
    virtual bool readTable(const QString& table, QList<AccessRow>* rows, QString* error) = 0;
};

// The Access file through libmdb (mdbtools). Jet files open without their database password:
// libmdb does not check it. Null when the file cannot be opened (`error` says why).
std::unique_ptr<AccessSource> openMdbFile(const QString& path, QString* error);

struct AccessHooks {
    std::function<void(int copied)> progress;          // rows copied so far
    std::function<void(const char* point)> reached;    // named points (tests stop the process there)
};

struct AccessResult {
    bool ok = false;
    int rows = 0;
    QString error;   // in Chinese when not ok; the file is then unchanged
};

// The file's identity as the import records it.
struct MdbStamp {
    qint64 size = -1;
    QString modified;   // "yyyy-MM-dd hh:mm:ss.zzz" UTC
    static MdbStamp of(const QString& path);
};

// True when `conn` records a committed import of a file with this stamp.
bool importRecorded(db::Connection& conn, const MdbStamp& stamp);

// Copies the tables of `source` into `conn` in one transaction (never throws).
AccessResult importAccess(db::Connection& conn, AccessSource& source, const MdbStamp& stamp, const AccessHooks& hooks = {});

// Opens "db.mdb" of the program folder and "dat.db" on a connection of its own and imports.
AccessResult runAccessImport(const QString& appPath, const AccessHooks& hooks = {});

// True when the program folder's "db.mdb" was imported already (its removal is all that is left).
bool importRecordedFor(const QString& appPath);

// The whole start-up step for the program folder: nothing without "db.mdb"; a recorded file is
// removed; otherwise the file is imported on a connection of its own (in the import window when
// the process has windows) and removed after the commit. Returns the message for the user when
// the import failed (the file stays for the next start), else empty.
QString importLegacyFile(const QString& appPath, const std::function<void(const char*)>& reached = {});

}  // namespace tl::store::legacy
