// The database work of "功能选项": manual backup, restore, data initialisation and the receipt
// print test, as plain functions without a window. Backup and initialisation open their own
// connection, so the page runs them on a worker while its own connection stays idle.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tl::bo {

struct MaintenanceResult {
    bool ok = false;
    QString message;      // not ok: what to tell the user
    QStringList done;     // initialisation: the message of each emptied box, in order
    QString backupPath;   // initialisation: the checked copy taken first
};

// A checked copy of `dbPath` (opened with `key` on a connection of its own, read in one snapshot,
// so a till may go on selling) written over `target` only once it checks out.
MaintenanceResult backupDatabaseTo(const QString& dbPath, const QByteArray& key, const QString& target);

// The boxes of "数据初始化" in the order they run: caption, statements, message when done.
struct InitBox {
    QString caption;
    QStringList statements;
    QString message;
};
const QList<InitBox>& initBoxes();

// Empties the ticked boxes (indexes into initBoxes()). Refused while the till runs (its lock is
// held throughout); first a checked copy "数据库备份/初始化前-yyyy-MM-dd-hhmmss.nBAK", then every
// ticked statement in one transaction: all boxes emptied or none. Nothing ticked: ok, nothing done.
// `reached` is called at "init.backup" and after each statement ("init.delete").
MaintenanceResult initialiseData(const QString& appPath, const QByteArray& key, const QList<int>& ticked,
                                 const std::function<void(const char*)>& reached = {});

// Restores `source` over "dat.db" through the one replacement of store/replace.h; the old file is
// kept as "数据库备份/恢复前-yyyy-MM-dd-hhmmss.nBAK". `closeConnections` closes the caller's.
MaintenanceResult restoreDatabase(const QString& appPath, const QString& source,
                                  const std::function<void()>& closeConnections,
                                  const std::function<void(const char*)>& reached = {});

// The lines of the print test's receipt.
QStringList printTestLines(const QString& user, const QDateTime& now);

// Writes "打印测试.txt" in the program folder and prints it on `printer` of "cash.ini" (empty: the
// default printer). Not ok: "未找到打印机：" + name, or the file could not be written.
MaintenanceResult printTest(const QString& appPath, const QString& user);

}  // namespace tl::bo
