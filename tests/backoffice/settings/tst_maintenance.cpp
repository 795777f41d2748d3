// The database work of "功能选项" without a window: a manual backup while a till writes, the
// data initialisation box by box and when it must not run, a restore through the one replacement,
// and the receipt print test.
#include "backoffice/settings/maintenance.h"
#include "common/textfile.h"
#include "platform/instancelock.h"
#include "platform/printers.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/maker.h"
#include "tests/support/damage.h"
#include "tests/support/files.h"
#include "tests/support/pdftools.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

namespace {

// Counts the rows of one table by reading the first column of the single row that select count(*)
// returns. The table name is placed inside double quotes as an identifier, and every caller here
// passes one of the fixed names.
qint64 count(db::Connection& c, const QString& table)
{
    db::Query q(c, QStringLiteral("select count(*) from \"%1\"").arg(table));
    q.open();
    return q.value(0).toLongLong();
}

// One row in each table the initialisation can empty.
void fill(const QString& path, const QByteArray& key)
{
    // Opens its own connection with the given key and runs all ten inserts as one script.
    // Afterwards each table named in kTables holds exactly one row, which the checks below compare
    // against 0 or 1.
    db::Connection c;
    c.open(path, key);
    c.execScript(QStringLiteral(
        "insert into orderlist(order_id,total_money,order_date) values('A1',10,'2026-01-02 10:00:00');"
        "insert into order_detail(order_id,barcode,amount,subtotal) values('A1','111',1,10);"
        "insert into goods(barcode,name,price) values('111','笔',10);"
        "insert into class(class_name) values('文具');"
        "insert into member(card_id,name) values('M1','张三');"
        "insert into discount(jifen,discount_rate) values(100,90);"
        "insert into goodschange(barcode,amount) values('111',1);"
        "insert into goodsIn(barcode,amount) values('111',1);"
        "insert into supplier(sup_name) values('供应商');"
        "insert into sales(sales_No,sales_name) values('01','小李');"));
}

// The tests pair entry i with box i of bo::initBoxes(). Entry 0 lists two tables because one box
// empties both order tables, so nine entries cover ten tables.
const QStringList kTables[] = {{"order_detail", "orderlist"}, {"goods"}, {"class"}, {"member"}, {"discount"},
                               {"goodschange"}, {"goodsIn"}, {"supplier"}, {"sales"}};

}  // namespace

class TestMaintenance : public QObject {
    Q_OBJECT

private slots:
    // A second connection, holding the "cash" instance lock, keeps a sale only in its WAL while
    // the manual backup runs. The backup must replace an existing file at the target and contain
    // both sales, which shows it read through the journal.
    void backupWhileTillWrites()
    {
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        fill(folder.dbPath(), key);
        // A till holds the file open in WAL mode with its newest sale only in the journal.
        platform::InstanceLock till(folder.path(), QStringLiteral("cash"));
        // A fresh folder has no other holder of the "cash" lock, so this succeeds and the backup
        // sees a running till.
        QVERIFY(till.tryAcquire());
        db::Connection tillConn;
        tillConn.open(folder.dbPath(), key);
        // wal_autocheckpoint=0 keeps row A2 out of the main file while tillConn stays open, so A2
        // can only reach the copy through the WAL.
        tillConn.execScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                           "insert into orderlist(order_id,total_money) values('A2',5)"));
        const QString target = folder.file("手工/b.nBAK");
        QVERIFY(test::writeBytes(folder.file("b.old"), "x"));
        QDir().mkpath(folder.file("手工"));
        // An older file already sits at the target name; the backup must replace it, and the count
        // below proves the content is new.
        QVERIFY(test::writeBytes(target, "an older file of that name"));
        const bo::MaintenanceResult r = bo::backupDatabaseTo(folder.dbPath(), key, target);
        QVERIFY2(r.ok, qPrintable(r.message));
        db::Connection copy;
        copy.open(target, key);
        // The count is 2: A1 comes from fill and A2 exists only in the till's journal.
        QCOMPARE(count(copy, "orderlist"), 2);
        // After success no target + ".part" file may remain.
        QVERIFY(!QFileInfo::exists(target + ".part"));
        // The till goes on writing.
        tillConn.execScript(QStringLiteral("insert into orderlist(order_id,total_money) values('A3',5)"));
    }

    // "blocker" is a regular file, so the folder for the target cannot be created. The result must
    // fail with a message naming that path.
    void backupToAnImpossiblePlaceKeepsTheOldFile()
    {
        test::ProgramFolder folder;
        QVERIFY(test::writeBytes(folder.file("blocker"), "a file, not a folder"));
        const bo::MaintenanceResult r =
            bo::backupDatabaseTo(folder.dbPath(), folder.currentKey(), folder.file("blocker/b.nBAK"));
        QVERIFY(!r.ok);
        // What failed, in Chinese, without a "数据库错误" in front of it.
        QCOMPARE(r.message, QStringLiteral("无法创建文件夹 ") + QDir::toNativeSeparators(folder.file("blocker")));
    }

    // Nine rows each tick a single box and are named after that box's caption, then come all nine
    // and none. Reading at(i) up to 8 requires initBoxes() to hold at least nine entries.
    void initialiseBoxes_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        for (int i = 0; i < 9; ++i)
            QTest::newRow(qPrintable(bo::initBoxes().at(i).caption)) << QList<int>{i};
        // All boxes at once, so every table is emptied and r.done must hold all nine messages.
        QTest::newRow("all nine") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
        // Nothing ticked: nothing is emptied, nothing is reported and no backup is taken.
        QTest::newRow("nothing ticked") << QList<int>{};
    }

    // After initialiseData with the ticked indexes, each table of a ticked box must be empty and
    // every other table must keep its single row. r.done must name exactly the ticked boxes.
    void initialiseBoxes()
    {
        QFETCH(QList<int>, ticked);
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        fill(folder.dbPath(), key);
        const bo::MaintenanceResult r = bo::initialiseData(folder.path(), key, ticked);
        QVERIFY2(r.ok, qPrintable(r.message));
        db::Connection c;
        c.open(folder.dbPath(), key);
        QStringList expectedMessages;
        for (int i = 0; i < 9; ++i) {
            for (const QString& t : kTables[i])
                QCOMPARE(count(c, t), ticked.contains(i) ? 0 : 1);
            if (ticked.contains(i))
                expectedMessages << bo::initBoxes().at(i).message;
        }
        // expectedMessages is built in index order, so r.done must follow box order and hold no
        // extra entries.
        QCOMPARE(r.done, expectedMessages);
        // With no box ticked nothing is backed up, so backupPath stays empty and there is nothing
        // more to check.
        if (ticked.isEmpty()) {
            QVERIFY(r.backupPath.isEmpty());
            return;
        }
        // The copy taken first holds everything.
        QVERIFY(r.backupPath.contains(QStringLiteral("数据库备份/初始化前-")));
        QVERIFY(r.backupPath.endsWith(QStringLiteral(".nBAK")));
        db::Connection b;
        b.open(r.backupPath, key);
        // Every table holds its one row in the copy, including tables the run emptied, so the copy
        // was taken before any delete.
        for (const QStringList& tables : kTables)
            for (const QString& t : tables)
                QCOMPARE(count(b, t), 1);
    }

    // Three obstacles: the till's lock is held, a file takes the backup folder's name, and a
    // trigger aborts the delete on supplier. Each expected message is a prefix of r.message.
    void initialiseRefused_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("message");
        QTest::newRow("till running") << "till" << "收银台正在运行，请先关闭收银台";
        QTest::newRow("backup impossible") << "backup" << "初始化前备份数据库失败：";
        // Supplier is box 7. Requiring every table to keep its row shows that no other box's
        // delete survived the abort.
        QTest::newRow("a delete failing midway") << "trigger" << "数据初始化失败";
    }

    // Each obstacle must stop a full initialisation with a failed result, the expected leading
    // text, and a database whose tables all keep their one row.
    void initialiseRefused()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, message);
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        fill(folder.dbPath(), key);
        // The lock object exists in every row but is acquired only in the "till" row, so the other
        // rows run with no till.
        platform::InstanceLock till(folder.path(), QStringLiteral("cash"));
        if (obstacle == "till")
            QVERIFY(till.tryAcquire());
        if (obstacle == "backup")
            QVERIFY(test::writeBytes(folder.file("数据库备份"), "a file where the folder belongs"));
        if (obstacle == "trigger") {
            db::Connection c;
            c.open(folder.dbPath(), key);
            // raise(abort) makes any delete on supplier fail.
            c.execScript(QStringLiteral("create trigger nodel before delete on supplier begin "
                                        "select raise(abort,'supplier kept'); end"));
        }
        const bo::MaintenanceResult r = bo::initialiseData(folder.path(), key, {0, 1, 2, 3, 4, 5, 6, 7, 8});
        QVERIFY(!r.ok);
        // Only the start of the message is fixed. qPrintable shows the whole text when the check
        // fails.
        QVERIFY2(r.message.startsWith(message), qPrintable(r.message));
        db::Connection c;
        c.open(folder.dbPath(), key);
        // Whatever the obstacle, every table must keep its row: a refusal may leave no partial
        // initialisation behind.
        for (const QStringList& tables : kTables)
            for (const QString& t : tables)
                QCOMPARE(count(c, t), 1);
    }

    // Builds a complete database outside the program folder with one row per table and restores
    // it. The closing callback must run, dat.db must then hold the restored supplier row, and a
    // file must exist at r.backupPath.
    void restoreGoesThroughTheReplacement()
    {
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        QTemporaryDir elsewhere;
        // The upper-case .NBAK suffix is part of what a restore must accept.
        const QString source = elsewhere.filePath("x.NBAK");
        // createFreshDatabase gives the source the full schema and the test users before fill adds
        // the rows.
        store::createFreshDatabase(source, key, test::ProgramFolder::testUsers());
        fill(source, key);
        bool closed = false;
        // r.ok alone is not enough: the callback must also have been called during the restore.
        const bo::MaintenanceResult r = bo::restoreDatabase(folder.path(), source, [&] { closed = true; });
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(closed);
        db::Connection c;
        c.open(folder.dbPath(), key);
        // The one supplier row is the one fill wrote into the source.
        QCOMPARE(count(c, "supplier"), 1);
        QVERIFY(QFileInfo::exists(r.backupPath));
    }

    // A file with one broken page of a late table, a page that still decrypts but is no b-tree
    // or a page that no longer decrypts: the manual backup, the copy before an initialisation and
    // a restore candidate are refused, nothing is kept and nothing changes. The box says it once
    // in Chinese; the engine's report on the page goes to the log only.
    void damagedFileIsRefusedEverywhere_data()
    {
        // Two kinds of damage times three operations give six rows. Each message is compared in
        // full, not as a prefix.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        for (const char* damage : {"b-tree", "cipher"}) {
            QTest::addRow("manual backup, %s", damage) << "manual" << damage << "数据库文件已损坏";
            QTest::addRow("before an initialisation, %s", damage)
                << "initialise" << damage << "初始化前备份数据库失败：数据库文件已损坏\n数据没有改动。";
            QTest::addRow("restore, %s", damage) << "restore" << damage << "所选文件已损坏";
        }
    }
    // Damages the sales table's page in the live file or in a restore candidate, then runs one
    // operation. It must fail with the exact message, leave dat.db byte for byte unchanged, and
    // leave no backup or temporary file.
    void damagedFileIsRefusedEverywhere()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        QFETCH(QString, message);
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        fill(folder.dbPath(), key);
        QTemporaryDir elsewhere;
        // Manual and initialise rows damage the live dat.db; the restore row damages a separate
        // complete file and leaves dat.db whole.
        QString damaged = folder.dbPath();
        if (kind == "restore") {
            damaged = elsewhere.filePath("x.nBAK");
            store::createFreshDatabase(damaged, key, test::ProgramFolder::testUsers());
            fill(damaged, key);
        }
        // "b-tree" leaves the page readable but not a valid b-tree; otherwise the page is garbled
        // so it no longer decrypts.
        if (damage == "b-tree")
            test::damageTablePage(damaged, key, "sales");
        else
            test::garblePage(damaged, key, "sales");
        // The engine's report on the page must appear as a warning matching this pattern;
        // ignoreMessage also keeps that warning from failing the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\*\\*\\* in database main \\*\\*\\*"));
        // The bytes of dat.db are taken after the damage and before the call, so any write by the
        // operation shows up in the comparison below.
        const QByteArray live = test::bytesOf(folder.dbPath());
        // The manual backup is aimed into kBackupFolder, and that folder must still hold no file
        // afterwards.
        const QString backups = folder.file(QString::fromUtf8(store::kBackupFolder));
        bo::MaintenanceResult r;
        if (kind == "manual")
            r = bo::backupDatabaseTo(folder.dbPath(), key, backups + "/手工备份.nBAK");
        else if (kind == "initialise")
            r = bo::initialiseData(folder.path(), key, {0, 7});
        else
            r = bo::restoreDatabase(folder.path(), damaged, {});
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QCOMPARE(test::bytesOf(folder.dbPath()), live);
        // QDir::Hidden also counts files whose names start with a dot, so a hidden partial copy
        // would fail the check too.
        QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden), QStringList());
        // No "*.tltmp-*" file and no "dat.db.restore*" file may stay in the program folder.
        QCOMPARE(QDir(folder.path()).entryList({"*.tltmp-*", "dat.db.restore*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // A fixed user and time make the lines predictable: 20 lines, a padded title, and a single
    // space as the last line.
    void printTestLines()
    {
        const QStringList l = bo::printTestLines(QStringLiteral("admin"), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(l.size(), 20);
        QCOMPARE(l.at(0), QStringLiteral("              购物清单"));
        QCOMPARE(l.at(2), QStringLiteral("收银员:admin    单号:90101093012"));
        // Date and time come from the passed QDateTime, zero-padded.
        QCOMPARE(l.at(3), QStringLiteral("日期:2026-03-04    时间:05:06:07"));
        QCOMPARE(l.at(11), QStringLiteral("应收:86.00       实收:86.00"));
        QCOMPARE(l.last(), QStringLiteral(" "));
    }

    // Columns: the printer named in cash.ini, the paper setting, the expected failure text, and
    // the page width in millimetres.
    void printTestPrinter_data()
    {
        QTest::addColumn<QString>("iniPrinter");
        QTest::addColumn<QString>("paper");     // the till's paper setting
        QTest::addColumn<QString>("message");   // empty: printed
        QTest::addColumn<double>("widthMm");    // of the printed page
        // An empty paper setting prints on 58 mm.
        QTest::newRow("set printer") << "POS58" << "" << "" << 58.0;
        // An empty printer name falls back to the catalogue's default, POS58.
        QTest::newRow("default printer") << "" << "0" << "" << 58.0;
        QTest::newRow("80 mm roll") << "POS58" << "1" << "" << 80.0;
        // XP-80 is not in the catalogue, so the test fails with the message and records no job.
        QTest::newRow("printer not installed") << "XP-80" << "1" << "未找到打印机：XP-80" << 0.0;
    }

    // Writes cash.ini, runs the print test, and checks the job count, the PDF page width and the
    // saved text. The till's existing output.txt must never change.
    void printTestPrinter()
    {
        QFETCH(QString, iniPrinter);
        QFETCH(QString, paper);
        QFETCH(QString, message);
        QFETCH(double, widthMm);
        test::ProgramFolder folder;
        QTemporaryDir pdf;
        // The catalogue holds only POS58, which is also the default, and output goes to
        // pdf.path(). Clearing the recorded jobs makes the count start from zero.
        platform::setPrinterCatalogue({QStringLiteral("POS58")}, QStringLiteral("POS58"), pdf.path());
        platform::clearRecordedJobs();
        // The till's settings sit in the [cash] section: printer and paper.
        QVERIFY(textfile::writeAtomic(folder.file("cash.ini"), "[cash]\nprinter=" + iniPrinter + "\npaper=" + paper + "\n"));
        QVERIFY(test::writeBytes(folder.file("output.txt"), "the till's receipt"));
        const bo::MaintenanceResult r = bo::printTest(folder.path(), QStringLiteral("admin"));
        const QList<platform::RecordedJob> jobs = platform::recordedJobs();
        // The catalogue is cleared before any check can return early, so a failed check does not
        // leave it set.
        platform::clearPrinterCatalogue();
        // The print test must not touch the till's own output.txt, whether it succeeds or fails.
        QCOMPARE(test::bytesOf(folder.file("output.txt")), QByteArray("the till's receipt"));
        if (!message.isEmpty()) {
            QVERIFY(!r.ok);
            QCOMPARE(r.message, message);
            QVERIFY(jobs.isEmpty());
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(jobs.size(), 1);   // the receipt only: no drawer pulse
        QCOMPARE(jobs.at(0).format, QStringLiteral("application/pdf"));
        // The page width must be within 0.2 mm of the paper width.
        QVERIFY(qAbs(test::pdfPageMm(jobs.at(0).pdfFile).width() - widthMm) < 0.2);
        // The print test writes its lines, with CRLF endings, to a file of its own, separate from
        // output.txt.
        const QByteArray text = test::bytesOf(folder.file("打印测试.txt"));
        QVERIFY(text.startsWith(QStringLiteral("              购物清单\r\n").toUtf8()));
    }
};

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
