// The till's start-up meeting a faulty file or folder: each fault gives its message or question,
// never an abort, and the file's bytes stay as they were. Then the WAL promise: a long read in
// another program does not hold up the till's writes.
#include "common/msgbox.h"
#include "platform/instancelock.h"
#include "store/db.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>

using namespace tl;
using till::StartResult;

namespace {

const QString kCashierPassword = test::ProgramFolder::testUsers().cashierPassword;

void execAll(const QString& path, const QByteArray& key, const QStringList& statements)
{
    db::Connection c;
    c.open(path, key);
    for (const QString& s : statements)
        c.execScript(s);
}

// Simulated file-system faults (the tests may run as root, who can write anywhere).
QString g_readOnlyFile;
int readOnlyFlags(const QString& path, int flags)
{
    return path == g_readOnlyFile ? (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY
                                  : flags;
}
int lockFileDenied(const char* path, int flags, mode_t mode)
{
    if (QByteArray(path).endsWith("/cash.lock")) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags, mode);
}

// Damages the root page of the table and of each of its indexes in the file.
void damageTable(const QString& path, const QByteArray& key, const QString& table)
{
    QList<qint64> roots;
    qint64 pageSize = 0;
    {
        db::Connection c;
        c.open(path, key);
        db::Query q(c, "select rootpage from sqlite_master where tbl_name=:t and rootpage>0");
        q.bind(":t", table);
        q.open();
        for (q.first(); !q.eof(); q.next())
            roots << q.integer("rootpage");
        db::OpenQuerySQL(q, "PRAGMA page_size");
        pageSize = q.value(0).toLongLong();
    }
    QVERIFY(!roots.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    for (qint64 root : roots) {
        QVERIFY(f.seek((root - 1) * pageSize + pageSize / 2));
        f.write(QByteArray(64, '\x5a'));
    }
}

}  // namespace

class TestStartFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { db::setBusyTimeout(100); }   // a held lock shows within 0.1 s
    void cleanup()
    {
        db::setOpenFlagsHook(nullptr);
        platform::InstanceLock::setOpenFunction(nullptr);
    }

    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");   // the one message shown ("" none); a trailing "…" compares the start
        QTest::addColumn<int>("buttons");

        const int ok = int(msg::Buttons::Ok);
        QTest::newRow("damaged orders table") << "damaged-orders" << int(StartResult::DatabaseError)
                                              << "打开数据表错误，程序将关闭" << ok;
        QTest::newRow("read-only file, points rate 0")
            << "readonly-file" << int(StartResult::Started)
            << "积分比例 0 已按 1 计算，但无法保存到数据库：数据库文件只读，无法写入"
            << ok;
        QTest::newRow("write transaction held, points rate 0")
            << "write-held" << int(StartResult::Started)
            << "积分比例 0 已按 1 计算，但无法保存到数据库：数据库正被其他程序使用，请稍后再试" << ok;
        QTest::newRow("exclusive transaction held (WAL)") << "exclusive-wal" << int(StartResult::Started) << "" << ok;
        QTest::newRow("exclusive lock (older journal), quit")
            << "exclusive-delete" << int(StartResult::DatabaseBusy)
            << "数据库文件 dat.db 正被其他程序使用（锁定），暂时无法打开。\n是否重试？" << int(msg::Buttons::YesNo);
        QTest::newRow("read-only program folder") << "readonly-folder" << int(StartResult::FolderReadOnly)
                                                  << "程序文件夹 …" << ok;
        QTest::newRow("stale lock file of another user") << "foreign-lock" << int(StartResult::Started) << "" << ok;
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(int, buttons);

        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        db::Connection holder;
        if (fault == "damaged-orders") {
            QStringList rows;
            for (int i = 0; i < 300; ++i)
                rows << QString("insert into orderlist(order_id,total_money,order_date) values ('%1',12.5,'2026-12-01 10:00:00')")
                            .arg(10000000000LL + i);
            execAll(folder.dbPath(), key, rows);
            damageTable(folder.dbPath(), key, "orderlist");
        } else if (fault == "readonly-file") {
            execAll(folder.dbPath(), key, {"update setting set add_rate=0"});
            g_readOnlyFile = folder.dbPath();
            db::setOpenFlagsHook(readOnlyFlags);
        } else if (fault == "write-held") {
            execAll(folder.dbPath(), key, {"update setting set add_rate=0"});
            holder.open(folder.dbPath(), key);
            holder.execScript("BEGIN IMMEDIATE");
            holder.execScript("insert into goods(barcode,name) values ('690','在途')");
        } else if (fault == "exclusive-wal") {
            holder.open(folder.dbPath(), key);
            holder.execScript("BEGIN EXCLUSIVE");
        } else if (fault == "exclusive-delete") {
            execAll(folder.dbPath(), key, {"PRAGMA journal_mode=DELETE"});
            holder.open(folder.dbPath(), key);
            holder.execScript("BEGIN EXCLUSIVE");
        } else if (fault == "readonly-folder") {
            platform::InstanceLock::setOpenFunction(lockFileDenied);
        } else if (fault == "foreign-lock") {
            QVERIFY(test::writeBytes(folder.file("cash.lock"), ""));
            platform::InstanceLock::setOpenFunction(lockFileDenied);
        }
        const QByteArray before = folder.readFile("dat.db");

        test::MessageRecorder messages;
        messages.answers = {msg::Answer::No};   // a question: quit
        {
            till::TillApp app;
            if (result == int(StartResult::Started) || fault == "damaged-orders")
                test::loginOnStart(kCashierPassword);
            QCOMPARE(int(till::startTill(folder.path(), app)), result);
            QCOMPARE(bool(app.mainForm), result == int(StartResult::Started));
            if (fault == "readonly-file" || fault == "write-held")
                QCOMPARE(till::PointsRate, 1);   // counted with 1 all the same
        }
        holder.close();

        if (message.isEmpty()) {
            QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(" | ")));
        } else {
            QCOMPARE(messages.shown.size(), 1);
            if (message.endsWith(u'…'))
                QVERIFY2(messages.shown.first().text.startsWith(message.chopped(1)), qPrintable(messages.shown.first().text));
            else
                QCOMPARE(messages.shown.first().text, message);
            QCOMPARE(int(messages.shown.first().buttons), buttons);
        }
        QCOMPARE(folder.readFile("dat.db"), before);
        // Ours or none: no lock file stays behind the till.
        QCOMPARE(QFile::exists(folder.file("cash.lock")), fault == "foreign-lock");
    }

    // The cashier waits for the other program and answers "retry": the till then starts.
    void busyFileRetried()
    {
        test::ProgramFolder folder;
        execAll(folder.dbPath(), folder.currentKey(), {"PRAGMA journal_mode=DELETE"});
        auto holder = std::make_unique<db::Connection>();
        holder->open(folder.dbPath(), folder.currentKey());
        holder->execScript("BEGIN EXCLUSIVE");
        QStringList asked;
        msg::setHandler([&](msg::Request& r) {
            asked << r.text;
            holder.reset();   // the other program lets go while the question is up
            return msg::Answer::Yes;
        });
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        const StartResult started = till::startTill(folder.path(), app);
        msg::setHandler({});
        QCOMPARE(started, StartResult::Started);
        QCOMPARE(asked, QStringList{"数据库文件 dat.db 正被其他程序使用（锁定），暂时无法打开。\n是否重试？"});
        // The older file is switched to WAL at this start.
        QCOMPARE(app.dm->ZConnection.journalMode(), QString("wal"));
    }

    // In WAL mode a report reading a large result does not hold up the till's write: the
    // correction of the points rate is stored at once while the other read is open.
    void longReadDoesNotBlockWrite()
    {
        test::ProgramFolder folder;
        QStringList rows{"BEGIN"};
        for (int i = 0; i < 2000; ++i)
            rows << QString("insert into goods(barcode,name,price,hide) values ('%1','货品%1',1.5,0)").arg(6900000000000LL + i);
        rows << "COMMIT" << "update setting set add_rate=0";
        execAll(folder.dbPath(), folder.currentKey(), rows);

        db::setBusyTimeout(5000);   // the real time-out: a blocked write would wait this long
        db::Connection report;
        report.open(folder.dbPath(), folder.currentKey());
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(report.handle(), "select * from goods", -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);   // the read transaction is open mid-way

        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QElapsedTimer t;
        t.start();
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        const qint64 elapsed = t.elapsed();
        db::setBusyTimeout(100);
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(" | ")));
        QVERIFY2(elapsed < 4000, qPrintable(QString::number(elapsed)));

        int n = 1;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(st);
        QCOMPARE(n, 2000);   // the report saw its snapshot to the end
        db::Query q(report, "select add_rate from setting");
        q.open();
        QCOMPARE(q.integer("add_rate"), 1);
    }
};

QTEST_MAIN(TestStartFaults)
#include "tst_startfaults.moc"
