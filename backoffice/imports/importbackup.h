// The backup both Excel imports make before their first test of a day:
// "数据库备份/批量导入前备份-yyMMdd.nbak", a checked copy through SQLite, at most one a day.
#pragma once

#include "store/db.h"

#include <QDate>
#include <QString>

namespace tl::bo::imports {

struct ImportBackup {
    bool ok = true;     // false: the copy failed (`error` says why); the import must not run
    QString path;       // the backup file
    bool made = false;  // written now (false: today's backup existed already)
    QString error;
};

ImportBackup backupBeforeImport(db::Connection& conn, const QDate& today = QDate::currentDate());

}  // namespace tl::bo::imports
