/*
 * Runs the maintenance work of the settings page as functions without a window, each reporting
 * through a MaintenanceResult. There are four jobs: a snapshot backup, the initialisation of
 * ticked boxes, a restore handed to store::replaceDatabase, and a receipt print test. Backup and
 * initialisation open a connection of their own. Initialisation first takes the till's instance
 * lock, then writes a backup, then runs every ticked box's deletes in one transaction. The print
 * test writes a sample receipt to a text file and passes it to the receipt printer with the paper
 * setting from cash.ini.
 */
#include "backoffice/settings/maintenance.h"

#include "common/inifile.h"
#include "common/posprint.h"
#include "common/textfile.h"
#include "platform/instancelock.h"
#include "platform/printers.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/replace.h"

#include <QDir>
#include <QFile>

namespace tl::bo {

MaintenanceResult backupDatabaseTo(const QString& dbPath, const QByteArray& key, const QString& target)
{
    MaintenanceResult r;
    try {
        db::Connection conn;
        conn.open(dbPath, key);
        // The read transaction holds one snapshot for the whole copy, so writes made by other
        // connections while it runs do not mix into the backup.
        db::ReadTransaction snapshot(conn);
        store::BackupDatabase(conn, target, key);
        r.ok = true;
    } catch (const db::DbError& e) {
        // Only db::DbError is caught; r.ok stays false and the described error becomes the
        // message.
        r.message = db::describe(e);
    }
    return r;
}

const QList<InitBox>& initBoxes()
{
    // Built once, on the first call. An entry's index is what callers pass in `ticked`, and the
    // list order is the order initialiseData runs the boxes. The sales box deletes order_detail
    // before orderlist.
    static const QList<InitBox> boxes = {
        {QStringLiteral("清空销售数据"), {QStringLiteral("delete from order_detail"), QStringLiteral("delete from orderlist")},
         QStringLiteral("所有销售数据已清空")},
        {QStringLiteral("清空商品数据"), {QStringLiteral("delete from goods")}, QStringLiteral("所有商品数据已清空")},
        {QStringLiteral("清空商品类别"), {QStringLiteral("delete from class")}, QStringLiteral("所有商品类别已清空")},
        {QStringLiteral("清空会员数据"), {QStringLiteral("delete from member")}, QStringLiteral("所有会员数据已清空")},
        {QStringLiteral("清空折扣设置"), {QStringLiteral("delete from discount")}, QStringLiteral("折扣设置信息已清空")},
        {QStringLiteral("清空库存异动"), {QStringLiteral("delete from goodschange")}, QStringLiteral("库存异动信息已清空")},
        {QStringLiteral("清空进货信息"), {QStringLiteral("delete from goodsIn")}, QStringLiteral("进货信息已清空")},
        {QStringLiteral("清空供货商"), {QStringLiteral("delete from supplier")}, QStringLiteral("供货商信息已清空")},
        {QStringLiteral("清空销售人员"), {QStringLiteral("delete from sales")}, QStringLiteral("销售人员信息已清空")},
    };
    return boxes;
}

MaintenanceResult initialiseData(const QString& appPath, const QByteArray& key, const QList<int>& ticked,
                                 const std::function<void(const char*)>& reached)
{
    MaintenanceResult r;
    // Walking initBoxes() rather than `ticked` puts the boxes in list order and drops duplicate or
    // out-of-range indexes; for example, ticked {3,0,3,42} gives order {0,3}.
    QList<int> order;
    for (int i = 0; i < initBoxes().size(); ++i)
        if (ticked.contains(i))
            order << i;
    // Nothing ticked: success, without taking the lock or writing a backup.
    if (order.isEmpty()) {
        r.ok = true;
        return r;
    }
    const QString folder = QDir(appPath).absolutePath() + QLatin1Char('/');
    platform::InstanceLock tillLock(folder, QStringLiteral("cash"));
    // Only HeldByOther refuses; any other result of acquire lets initialisation go on.
    if (tillLock.acquire() == platform::InstanceLock::Result::HeldByOther) {
        r.message = QStringLiteral("收银台正在运行，请先关闭收银台");
        return r;
    }
    // A copy left half-written by an earlier run that was stopped is no backup.
    const QDir backups(folder + QString::fromUtf8(store::kBackupFolder));
    for (const QString& part : backups.entryList({QStringLiteral("初始化前-*.part")}, QDir::Files))
        QFile::remove(backups.filePath(part));
    // Each run keeps its own copy: a second run the same day must not overwrite the first's.
    r.backupPath = folder + QString::fromUtf8(store::kBackupFolder) + QStringLiteral("/初始化前-")
                   + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss")) + QStringLiteral(".nBAK");
    // Tells the catch whether the failure came before or after the copy was complete, which
    // decides the message and whether a backup path is reported.
    bool backedUp = false;
    try {
        db::Connection conn;
        conn.open(folder + QStringLiteral("dat.db"), key);
        {
            db::ReadTransaction snapshot(conn);
            store::BackupDatabase(conn, r.backupPath, key);
        }
        backedUp = true;
        // `reached` is optional; an empty std::function is skipped at every call point.
        if (reached)
            reached("init.backup");
        // Every ticked statement runs in this one transaction, committed only after the last one.
        db::Transaction t(conn);
        db::Query q(conn);
        for (int i : order) {
            for (const QString& sql : initBoxes().at(i).statements) {
                db::ExecQuerySQL(q, sql);
                if (reached)
                    reached("init.delete");
            }
        }
        t.commit();
    } catch (const db::DbError& e) {
        if (!backedUp) {
            // A failed backup leaves no copy to point to, so no path is reported.
            r.backupPath.clear();
            r.message = db::failed(QStringLiteral("初始化前备份数据库"), e) + QStringLiteral("\n数据没有改动。");
        } else {
            r.message = db::failed(QStringLiteral("数据初始化"), e) + QStringLiteral("\n数据没有改动。");
        }
        return r;
    }
    // The messages are added in run order, matching `order`.
    for (int i : order)
        r.done << initBoxes().at(i).message;
    r.ok = true;
    return r;
}

MaintenanceResult restoreDatabase(const QString& appPath, const QString& source,
                                  const std::function<void()>& closeConnections,
                                  const std::function<void(const char*)>& reached)
{
    // The replacement's result is copied field by field, with keptPath becoming backupPath.
    const store::ReplaceResult rr = store::replaceDatabase(appPath, source, closeConnections, reached);
    MaintenanceResult r;
    r.ok = rr.ok;
    r.message = rr.message;
    r.backupPath = rr.keptPath;
    return r;
}

QStringList printTestLines(const QString& user, const QDateTime& now)
{
    // A 32-character rule; the four-character title is centred on it with (32 - 4) / 2 = 14
    // leading spaces.
    const QString rule(32, QLatin1Char('-'));
    const QString title = QStringLiteral("购物清单");
    QStringList l;
    l << QString((32 - title.size()) / 2, QLatin1Char(' ')) + title << rule
      << QStringLiteral("收银员:") + user.leftJustified(9, QLatin1Char(' ')) + QStringLiteral("单号:90101093012")
      << QStringLiteral("日期:") + now.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("    时间:")
             + now.toString(QStringLiteral("hh:mm:ss"))
      << rule << QStringLiteral("商品名称     数量   单价    金额") << QStringLiteral("测试打印")
      << QStringLiteral("               1   66.00   66.00") << QStringLiteral("测试打印2")
      << QStringLiteral("               2   10.00   20.00") << rule
      << QStringLiteral("应收:") + QStringLiteral("86.00").leftJustified(12, QLatin1Char(' ')) + QStringLiteral("实收:86.00")
      << QStringLiteral("现金100.00") << QStringLiteral("找零:14.00") << QStringLiteral("销售:");
    for (int i = 0; i < 5; ++i)
        l << QStringLiteral(" ");
    return l;
}

MaintenanceResult printTest(const QString& appPath, const QString& user)
{
    MaintenanceResult r;
    const QString folder = QDir(appPath).absolutePath() + QLatin1Char('/');
    IniFile ini(folder + QStringLiteral("cash.ini"));
    // An empty printer key falls back to the system default; if that is empty too, the test stops
    // with the not-found message.
    QString printer = ini.readString(QStringLiteral("cash"), QStringLiteral("printer"), {});
    // The roll of the till's paper setting: 1 the 80 mm roll, any other value the 58 mm roll.
    const int paper = ini.readInteger(QStringLiteral("cash"), QStringLiteral("paper"), 0);
    if (printer.isEmpty())
        printer = platform::defaultPrinterName();
    if (printer.isEmpty() || !platform::isPrinterInstalled(printer)) {
        r.message = QStringLiteral("未找到打印机：") + printer;
        return r;
    }
    const QString file = folder + QStringLiteral("打印测试.txt");
    // Lines are joined with CRLF, and the last line gets its own terminator.
    if (!textfile::writeAtomic(file, printTestLines(user, QDateTime::currentDateTime()).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) {
        r.message = QStringLiteral("无法写入文件 打印测试.txt");
        return r;
    }
    // NoPrinter and any other result that is not Printed produce different messages below.
    const posprint::PrintResult p = posprint::PosPrintReceipt(printer, file, {}, 2, {}, {}, {}, {}, paper);
    if (p == posprint::PrintResult::NoPrinter) {
        r.message = QStringLiteral("未找到打印机：") + printer;
        return r;
    }
    if (p != posprint::PrintResult::Printed) {
        r.message = QStringLiteral("打印机没有接受打印任务：") + printer;
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace tl::bo
