// Both programs keep their SQLite locks on "dat.db" whatever connection they open, so another
// program's close never deletes the journal under them: a child process sells as the till does
// while other processes open and close the file and the back office opens its worker connections;
// every sale is read back by a fresh process after each of them, is still there after the till is
// killed, and /proc/locks shows each program's shared lock after each path. A step that replaces,
// re-keys, restores or remakes the file refuses while another program has it open, and changes
// nothing.
#include "backoffice/cloud/goodsupload.h"
#include "backoffice/imports/importbackup.h"
#include "backoffice/reports/statsworker.h"
#include "backoffice/settings/maintenance.h"
#include "common/dbkeys.h"
#include "platform/instancelock.h"
#include "store/backup.h"
#include "store/datamodule.h"
#include "store/db.h"
#include "store/opening.h"
#include "store/rekey.h"
#include "store/replace.h"
#include "tests/support/dblocks.h"
#include "tests/support/testpaths.h"
#include "tests/support/programfolder.h"
#include "till/core/shopstate.h"
#include "till/core/tdm.h"
#include "till/backup/backups.h"
#include "till/checkout/orderno.h"
#include "till/checkout/saveorder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <iostream>
#include <string>
#include <sys/stat.h>

using namespace tl;

namespace {

bool storeSale(db::Connection& conn, const QString& folder)
{
    till::OrderData o;
    o.orderId = till::NewOrderNo(conn, folder, QDateTime::currentDateTime());
    o.seller = QStringLiteral("小王");
    o.orderDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    o.totalMoney = 3;
    o.payableText = QStringLiteral("3.00");
    o.lines.push_back({QStringLiteral("6901"), 1, 3, QStringLiteral("1")});
    return till::storeOrder(conn, o, false, QString()).save.ok();
}

// A program holding "dat.db" open: "till" opens it as the till starts (its lock, the data module,
// the start-up count on a connection of its own), "client" is any other program with one
// connection. Answers each line of standard input with "ok" or "failed":
//   sale    stores an order as the checkout does
//   count   the till's start-up count again (a second connection opens and closes)
//   backup  the till's daily copy (a connection of its own on the live file)
int runHolder(const QStringList& args)
{
    const QString folder = args.value(0);
    const bool asTill = args.value(1) == QLatin1String("till");
    setKeySettings(test::ProgramFolder::testKeys());
    platform::InstanceLock lock(folder, QStringLiteral("cash"));
    std::unique_ptr<till::TDM> dm;
    db::Connection client;
    db::Connection* conn = &client;
    if (asTill) {
        if (!lock.tryAcquire())
            return 2;
        dm = std::make_unique<till::TDM>(folder);
        if (dm->DataModuleCreate() != till::TDM::OpenResult::Ok)
            return 3;
        till::startPositiveOrderCount(*dm);
        dm->pendingOrderCount.get();
        conn = &dm->ZConnection;
    } else if (!store::openWithKeys(client, store::databasePath(folder), QStringLiteral("select 1 from shop_info")).ok()) {
        return 3;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        bool ok = false;
        try {
            if (line == "sale") {
                ok = storeSale(*conn, folder);
            } else if (line == "count" && dm) {
                till::startPositiveOrderCount(*dm);
                dm->pendingOrderCount.get();
                ok = true;
            } else if (line == "backup") {
                const till::backup::Source source{folder, store::databasePath(folder), currentKey()};
                ok = till::backup::makeDailyCopy(source, QDate(2026, 1, 1));
            }
        } catch (const std::exception&) {
            ok = false;
        }
        std::cout << (ok ? "ok" : "failed") << std::endl;
    }
    return 0;
}

}  // namespace

class TestSharedLocks : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::ProgramFolder> folder;
    std::vector<std::unique_ptr<QProcess>> holders;

    QProcess* startHolder(const QString& kind)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->setReadChannel(QProcess::StandardOutput);
        p->start(QCoreApplication::applicationFilePath(), {"--holder", folder->path(), kind});
        if (!p->waitForStarted() || !p->waitForReadyRead(60000) || p->readLine().trimmed() != "ready")
            return nullptr;
        holders.push_back(std::move(p));
        return holders.back().get();
    }

    // Sends one command to a holder; true when it answered "ok".
    static bool tell(QProcess* holder, const QByteArray& command)
    {
        holder->write(command + '\n');
        if (!holder->waitForReadyRead(60000))
            return false;
        return holder->readLine().trimmed() == "ok";
    }

    // One value read by a fresh process that opens the file and closes it again.
    QString readBack(const QString& sql) const { return folder->readByOtherProgram(sql); }

    QString orderCount() const { return readBack(QStringLiteral("select count(*) from orderlist")); }

private slots:
    void init()
    {
        if (!test::canListLocks())
            QSKIP("no /proc/locks");
        setKeySettings(test::ProgramFolder::testKeys());
        folder = std::make_unique<test::ProgramFolder>();
    }
    void cleanup()
    {
        for (auto& p : holders) {
            p->kill();
            p->waitForFinished();
        }
        holders.clear();
        folder.reset();
    }

    void salesSurviveEveryOtherConnection();
    void replacingWaitsForOtherPrograms_data();
    void replacingWaitsForOtherPrograms();
};

void TestSharedLocks::salesSurviveEveryOtherConnection()
{
    QProcess* tillProcess = startHolder(QStringLiteral("till"));
    QVERIFY(tillProcess);
    const qint64 tillPid = tillProcess->processId();
    const QString live = folder->dbPath();
    QVERIFY2(test::holdsSharedLock(tillPid, live), "the till lost its lock during its start");

    // The back office of this process, opened by one of the steps.
    std::unique_ptr<store::TDM> back;
    std::unique_ptr<reports::StatsWorker> worker;
    QObject receiver;
    int backRows = 0;

    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"another program opens and closes the file", [] {}},
        {"the till counts its orders again", [&] { QVERIFY(tell(tillProcess, "count")); }},
        {"the till makes its daily copy", [&] { QVERIFY(tell(tillProcess, "backup")); }},
        {"the back office starts",
         [&] {
             back = std::make_unique<store::TDM>(folder->path());
             QCOMPARE(back->DataModuleCreate(), store::TDM::OpenResult::Ok);
             back->ZConnection.execScript(QStringLiteral("create table if not exists written(n integer)"));
         }},
        {"the statistics worker opens its connection",
         [&] {
             worker = std::make_unique<reports::StatsWorker>(live, currentKey(), 1000);
             QString failed;
             worker->request<int>(&receiver, 0, [](db::Connection& c) {
                 db::Query q(c, QStringLiteral("select count(*) from orderlist"));
                 q.open();
                 return q.value(0).toInt();
             }, [](const int&) {}, [&failed](const QString& m) { failed = m; });
             worker->drain();
             QCoreApplication::processEvents();
             QVERIFY2(failed.isEmpty(), qPrintable(failed));
         }},
        {"the goods page sends the stock to the cloud",
         [&] {
             const bo::goodsupload::Result r = bo::goodsupload::upload({live, currentKey(), QStringLiteral("1"), QDate::currentDate()});
             QVERIFY2(r.dbError.isEmpty(), qPrintable(r.dbError));
         }},
        {"the stocktake's backup",
         [&] {
             QDir().mkpath(folder->file(QStringLiteral("数据库备份")));
             store::BackupDatabase(back->ZConnection, folder->file(QStringLiteral("数据库备份/盘点前.nBAK")), currentKey());
         }},
        {"the import's backup", [&] { QVERIFY(bo::imports::backupBeforeImport(back->ZConnection).ok); }},
        {"the manual backup",
         [&] {
             const bo::MaintenanceResult r = bo::backupDatabaseTo(live, currentKey(), folder->file(QStringLiteral("手工.nBAK")));
             QVERIFY2(r.ok, qPrintable(r.message));
         }},
        {"a database tool reads and closes", [] {}},
    };

    int sales = 0;
    for (const auto& [name, step] : steps) {
        step();
        if (QTest::currentTestFailed())
            QFAIL(name);
        QVERIFY2(test::holdsSharedLock(tillPid, live), name);
        if (back) {
            QVERIFY2(test::holdsSharedLock(QCoreApplication::applicationPid(), live), name);
            db::Query w(back->ZConnection, QStringLiteral("insert into written(n) values(:n)"));
            w.bind(QStringLiteral(":n"), ++backRows);
            w.exec();
        }
        // A third program reads and closes: the last closer would remove the journal if it
        // found nobody else's lock. Then each program writes again and a fresh one reads it.
        QCOMPARE(orderCount(), QString::number(sales));
        QVERIFY2(tell(tillProcess, "sale"), name);
        ++sales;
        QVERIFY2(orderCount() == QString::number(sales), name);
        if (back) {
            db::Query w(back->ZConnection, QStringLiteral("insert into written(n) values(:n)"));
            w.bind(QStringLiteral(":n"), ++backRows);
            w.exec();
            QVERIFY2(readBack(QStringLiteral("select count(*) from written")) == QString::number(backRows), name);
        }
    }

    // A power cut at the counter: every committed sale is in the file the next program opens.
    ::kill(pid_t(tillPid), SIGKILL);
    QVERIFY(tillProcess->waitForFinished());
    worker.reset();
    back.reset();
    QCOMPARE(orderCount(), QString::number(sales));
    QCOMPARE(readBack(QStringLiteral("select count(*) from written")), QString::number(backRows));
}

void TestSharedLocks::replacingWaitsForOtherPrograms_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("expected");
    const QString anyProgram = QStringLiteral("请先关闭");
    for (const char* step : {"restore", "drop-in", "rekey", "makedb"}) {
        // A running till is told by its lock file before anything is read (the restore, the
        // maker); the other steps hold the till's lock themselves and find it by the file's lock.
        const QString tillMessage = qstrcmp(step, "restore") == 0 ? QStringLiteral("收银台正在运行，请先关闭收银台")
                                    : qstrcmp(step, "makedb") == 0 ? QStringLiteral("请先关闭收银台")
                                                                   : anyProgram;
        QTest::addRow("till open, %s", step) << "till" << step << tillMessage;
        QTest::addRow("database tool open, %s", step) << "client" << step << anyProgram;
    }
}

void TestSharedLocks::replacingWaitsForOtherPrograms()
{
    QFETCH(QString, holder);
    QFETCH(QString, step);
    QFETCH(QString, expected);
    const QString live = folder->dbPath();
    const QString source = folder->file(QStringLiteral("candidate.nBAK"));
    folder->makeDatabase(QStringLiteral("candidate.nBAK"), folder->currentKey());
    if (step == QLatin1String("rekey")) {
        // A file that still carries the legacy key.
        QFile::remove(live);
        folder->makeDatabase(QStringLiteral("dat.db"), folder->legacyKey());
    }
    QProcess* other = startHolder(holder);
    QVERIFY(other);
    if (step == QLatin1String("drop-in"))   // after the till's start, which would take it in
        QVERIFY(QFile::copy(source, store::dropInPath(folder->path())));
    QVERIFY(tell(other, "sale"));
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(live).constData(), &before), 0);

    QString message;
    if (step == QLatin1String("restore")) {
        const store::ReplaceResult r = store::replaceDatabase(folder->path(), source, [] {});
        QVERIFY(!r.ok);
        message = r.message;
    } else if (step == QLatin1String("drop-in")) {
        QCOMPARE(store::replaceFromDropIn(folder->path(), QStringLiteral("select shop_name from shop_info"), &message),
                 store::DropIn::Failed);
        QVERIFY(QFile::exists(store::dropInPath(folder->path())));
    } else if (step == QLatin1String("makedb")) {
        QProcess maker;
        maker.start(test::buildPath(QStringLiteral("makedb")), {folder->path(), "--force"});
        QVERIFY(maker.waitForFinished(60000));
        QCOMPARE(maker.exitCode(), 1);
        message = QString::fromUtf8(maker.readAllStandardError());
    } else {
        db::Connection conn;
        conn.open(live, folder->legacyKey());
        const store::RekeyResult r = store::rekeyDatabase(conn, folder->path());
        QVERIFY(!r.ok);
        QVERIFY(r.inUse);
        message = r.message;
        QVERIFY(conn.probe(QStringLiteral("select shop_name from shop_info")));   // still open on the old file
    }
    QVERIFY2(message.contains(expected), qPrintable(message));

    // Nothing changed: the same file, and the other program's next write reaches it.
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(live).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QVERIFY(tell(other, "sale"));
    QCOMPARE(orderCount(), QStringLiteral("2"));

    // Once the other program has closed, the same step goes through.
    other->closeWriteChannel();
    QVERIFY(other->waitForFinished());
    if (step == QLatin1String("restore")) {
        const store::ReplaceResult r = store::replaceDatabase(folder->path(), source, [] {});
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(orderCount(), QStringLiteral("0"));
    } else if (step == QLatin1String("drop-in")) {
        QCOMPARE(store::replaceFromDropIn(folder->path(), QStringLiteral("select shop_name from shop_info"), &message),
                 store::DropIn::Replaced);
        QCOMPARE(orderCount(), QStringLiteral("0"));
    } else if (step == QLatin1String("makedb")) {
        QCOMPARE(QProcess::execute(test::buildPath(QStringLiteral("makedb")), {folder->path(), "--force"}), 0);
        QCOMPARE(orderCount(), QStringLiteral("0"));
    } else {
        db::Connection conn;
        conn.open(live, folder->legacyKey());
        const store::RekeyResult r = store::rekeyDatabase(conn, folder->path());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(orderCount(), QStringLiteral("2"));
    }
}

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--holder") {
        QCoreApplication app(argc, argv);
        return runHolder(app.arguments().mid(2));
    }
    QApplication app(argc, argv);
    TestSharedLocks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedlocks.moc"
