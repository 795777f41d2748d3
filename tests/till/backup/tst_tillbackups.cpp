// The till's backups: the dated copy by the shop's rule, the rolling copy, and the cloud upload
// against the fake cloud and the fake object store; then the whole till with "云备份" on.
#include "common/cloudtask.h"
#include "store/backup.h"
#include "store/db.h"
#include "tests/support/damage.h"
#include "tests/support/fakecloud.h"
#include "tests/support/fakeobjectstore.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/backup/backups.h"
#include "till/sale/mainform.h"

#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl;
namespace bk = tl::till::backup;

namespace {

// The credential reply the fake cloud serves; its key id, secret and token are the same three
// values as kCred, so the fake object store is told to expect exactly the credentials the cloud
// hands out.
const QByteArray kCredentials = R"({"FederatedUser":{"Arn":"acs:ram::1:federated-user/S1"},)"
                                R"("Credentials":{"AccessKeyId":"STS.k1","AccessKeySecret":"sec-1","SecurityToken":"tok-1"}})";
const cloud::OssCredentials kCred{QStringLiteral("STS.k1"), QStringLiteral("sec-1"), QStringLiteral("tok-1")};
// Both the path the fake cloud answers and the path whose requests each test counts.
const QString kAuthPath = QStringLiteral("/oss/sts/GetFederationToken");

// Opens its own connection for each call and closes it on return, so the till or a copy can open
// the same file afterwards; the key must be the folder's current key.
void exec(const QString& dbPath, const QByteArray& key, const QString& sql)
{
    db::Connection c;
    c.open(dbPath, key);
    c.execScript(sql);
}

// Reads column 0 of the first row as an int. Opening a backup with the live key and getting the
// expected count shows the copy is whole and encrypted with that same key.
int countIn(const QString& path, const QByteArray& key, const QString& sql)
{
    db::Connection c;
    c.open(path, key);
    db::Query q(c, sql);
    q.open();
    return q.value(0).toInt();
}

// Scans only the folder's top level, hidden files included so dot-named temporaries count.
// Anything holding ".tltmp-" or any .db other than dat.db is reported; the 数据库备份 subfolder is not
// looked into, so tests check it separately.
QStringList strayFiles(const QString& folder)
{
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.contains(QLatin1String(".tltmp-")) || (name.endsWith(QLatin1String(".db")) && name != u"dat.db"))
            out << name;
    return out;
}

}  // namespace

class TestTillBackups : public QObject {
    Q_OBJECT

private slots:
    void dailyRule_data()
    {
        QTest::addColumn<int>("every");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("due");
        const QDate monday(2026, 12, 14), tuesday(2026, 12, 15), first(2026, 12, 1);   // the 1st is a Tuesday
        // Expected rule per setting: 0 is due every day, 1 only on Mondays, 2 only on the 1st, 3
        // never. Because the 1st chosen here is a Tuesday, the three days separate the settings:
        // for example every=2 is due on the 1st but not on the Monday.
        for (int every = 0; every <= 3; ++every) {
            QTest::addRow("%d Monday", every) << every << monday << (every == 0 || every == 1);
            QTest::addRow("%d Tuesday", every) << every << tuesday << (every == 0);
            QTest::addRow("%d first", every) << every << first << (every == 0 || every == 2);
        }
    }
    void dailyRule()
    {
        QFETCH(int, every);
        QFETCH(QDate, day);
        QFETCH(bool, due);
        // dailyBackupDue works on the setting and date alone; no files are touched.
        QCOMPARE(bk::dailyBackupDue(every, day), due);
    }

    // The dated copy: named after today, one a day, an error when the folder cannot be made.
    void dailyCopy()
    {
        test::ProgramFolder folder;
        // Source carries the program folder, the live database path and its key, in that order.
        const bk::Source src{folder.path(), folder.dbPath(), folder.currentKey()};
        const QDate today(2026, 12, 14);
        // True means a new copy was written.
        QVERIFY(bk::makeDailyCopy(src, today));
        // The copy lands under 数据库备份, named by the date as yyyy-MM-dd with the .nBAK ending.
        const QString made = folder.file(QStringLiteral("数据库备份/2026-12-14.nBAK"));
        // The copy opens with the live key and still holds the shop row.
        QCOMPARE(countIn(made, src.key, "select count(*) from shop_info"), 1);

        // A second start the same day, or today's file already there: nothing is written.
        QVERIFY(test::writeBytes(made, "today's"));
        // False when the dated file already exists, and the unchanged bytes show it was not
        // overwritten.
        QVERIFY(!bk::makeDailyCopy(src, today));
        QCOMPARE(test::bytesOf(made), QByteArray("today's"));

        // "数据库备份" is a file: the copy fails and nothing is made.
        test::ProgramFolder blocked;
        // A plain file takes the folder's name, so the backup folder cannot be created.
        QVERIFY(test::writeBytes(blocked.file(QStringLiteral("数据库备份")), "x"));
        const bk::Source b{blocked.path(), blocked.dbPath(), blocked.currentKey()};
        // This failure is thrown as db::DbError rather than returned as false, so callers must
        // catch it.
        QVERIFY_THROWS_EXCEPTION(db::DbError, bk::makeDailyCopy(b, today));
    }

    void cloudUpload_data()
    {
        // The value is pasted unquoted into the update, so "null" becomes SQL NULL.
        QTest::addColumn<QString>("fendian");   // "null": the column empty
        QTest::addColumn<QString>("object");
        // The object name is the shop id followed by fendian padded to at least three digits: 7
        // gives S1007, 12 gives S1012, 1234 keeps all four digits as S11234, and NULL counts as 0,
        // giving S1000.
        QTest::newRow("7") << "7" << "S1007.db";
        QTest::newRow("12") << "12" << "S1012.db";
        QTest::newRow("1234") << "1234" << "S11234.db";
        QTest::newRow("empty") << "null" << "S1000.db";
    }

    // One credential request, one PUT of a copy that holds the rows, nothing left in the folder.
    void cloudUpload()
    {
        QFETCH(QString, fendian);
        QFETCH(QString, object);
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        // The goods row gives the uploaded copy content that the test can look for after fetching
        // it back.
        exec(folder.dbPath(), key,
             QStringLiteral("update shop_info set shopid='S1', fendian=%1;"
                            "insert into goods(goods_id,barcode,name,price) values (1,'690001','可乐',3);")
                 .arg(fendian == u"null" ? QStringLiteral("NULL") : fendian));
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on(kAuthPath, kCredentials);
        test::FakeObjectStore store;
        QVERIFY(store.start());
        store.setCredentials(kCred);

        // The second argument says the till is online; the third is the shop id the upload uses
        // and sends.
        QVERIFY(bk::runCloudBackup({folder.path(), folder.dbPath(), key}, true, QStringLiteral("S1")));
        QCOMPARE(cloud.requests(kAuthPath).size(), 1);
        // The credential request carries only the shop id as JSON.
        QCOMPARE(cloud.requests(kAuthPath).value(0).body, QByteArray(R"({"shop_id":"S1"})"));
        QCOMPARE(store.requests().size(), 1);
        QCOMPARE(store.requests().value(0).name, object);
        const QString fetched = folder.file("fetched.db");
        // value_or("") writes an empty file when the object is missing, and the count below then
        // fails.
        QVERIFY(test::writeBytes(fetched, store.object(object).value_or("")));
        // The uploaded object is a full database copy that opens with the live key.
        QCOMPARE(countIn(fetched, key, "select count(*) from goods where name='可乐'"), 1);
        // Removed before the stray check, since fetched.db would otherwise be reported.
        QFile::remove(fetched);
        QCOMPARE(strayFiles(folder.path()), QStringList());
    }

    // The two counts show how far each case gets: a bad shop id or fendian is refused before any
    // credential request, a bad credential reply after one request, a damaged file after
    // credentials but before a PUT, and a refused PUT after one PUT.
    void cloudUploadRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("authRequests");
        QTest::addColumn<int>("puts");
        QTest::newRow("offline") << "offline" << 0 << 0;
        QTest::newRow("no FederatedUser") << "nofed" << 1 << 0;
        QTest::newRow("empty token") << "notoken" << 1 << 0;
        QTest::newRow("refused PUT") << "refused" << 1 << 1;
        QTest::newRow("hostile ShopId") << "hostile" << 0 << 0;
        QTest::newRow("hostile fendian") << "hostilebranch" << 0 << 0;
        QTest::newRow("fendian not a number") << "letters" << 0 << 0;
        QTest::newRow("damaged page") << "damaged" << 1 << 0;
        QTest::newRow("no ShopId") << "noshop" << 0 << 0;
    }

    // Failures are silent and leave no copy behind.
    void cloudUploadRefused()
    {
        QFETCH(QString, kind);
        QFETCH(int, authRequests);
        QFETCH(int, puts);
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        // A valid baseline; the cases below overwrite it.
        exec(folder.dbPath(), key, "update shop_info set shopid='S1', fendian=3");
        if (kind == "hostilebranch")
            exec(folder.dbPath(), key, "update shop_info set fendian='../x'");
        if (kind == "letters")
            exec(folder.dbPath(), key, "update shop_info set fendian='ab'");
        if (kind == "damaged")
            test::damageTablePage(folder.dbPath(), key, QStringLiteral("supplier"));
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        // "nofed" drops FederatedUser from the reply; "notoken" leaves SecurityToken an empty
        // string.
        cloud.on(kAuthPath, kind == "nofed" ? QByteArray(R"({"Credentials":{"AccessKeyId":"a","AccessKeySecret":"b","SecurityToken":"c"}})")
                            : kind == "notoken" ? QByteArray(kCredentials).replace("tok-1", "")
                                                : kCredentials);
        test::FakeObjectStore store;
        QVERIFY(store.start());
        store.setCredentials(kCred);
        if (kind == "refused")
            store.setFault({.status = 403, .errorCode = "AccessDenied"});
        // A path-like shop id and an empty one are both refused without any network request.
        const QString shopId = kind == "hostile" ? QStringLiteral("../S1") : kind == "noshop" ? QString() : QStringLiteral("S1");

        // Only the "offline" case passes false for the online flag.
        QVERIFY(!bk::runCloudBackup({folder.path(), folder.dbPath(), key}, kind != "offline", shopId));
        QCOMPARE(cloud.requests(kAuthPath).size(), authRequests);
        QCOMPARE(store.requests().size(), puts);
        // Every refusal also removes its temporary copy.
        QCOMPARE(strayFiles(folder.path()), QStringList());
    }

    // The whole till: the dated copy at start, the rolling copy after a sale only when its file
    // exists, and with "云备份" on, Timer2's run uploads the copy and says so in status panel 3.
    void tillWithCloudBackup()
    {
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        // backup_every 0 makes a dated copy due at every start, and the services row with isuse -1
        // is what switches 云备份 on for this test.
        exec(folder.dbPath(), key,
             "update shop_info set shopid='S1', fendian=7, shop_name='云上小店';"
             "update setting set backup_every=0;"
             "insert into services(sername,isuse,url) values('云备份',-1,'')");
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        // An answer of "1" on this path lets the till report itself online, which the timer's run
        // waits for.
        cloud.on("/common/shop/check_network", "1");
        cloud.on(kAuthPath, kCredentials);
        test::FakeObjectStore store;
        QVERIFY(store.start());
        store.setCredentials(kCred);
        test::MessageRecorder messages;
        auto app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder.path(), *app), till::StartResult::Started);
        till::TmainForm* form = app->mainForm.get();

        // Built from the real date, since the started till uses the clock rather than a fixed day.
        const QString dated = folder.file("数据库备份/" + QDate::currentDate().toString("yyyy-MM-dd") + ".nBAK");
        // Polled because the start-up copy finishes after startTill returns; panel 1 shows its
        // outcome.
        QTRY_COMPARE(form->statusPanel1->text(), QStringLiteral("数据库备份成功"));
        QCOMPARE(countIn(dated, key, "select count(*) from shop_info where shop_name='云上小店'"), 1);

        // The rolling copy is only refreshed, never created.
        bk::RefreshLatestBackup();
        bk::runnerOf(*form)->wait();
        QVERIFY(!QFileInfo::exists(bk::latestBackupPath(folder.path())));
        QVERIFY(test::writeBytes(bk::latestBackupPath(folder.path()), "stale"));
        // Once a file exists, even a stale one, the refresh replaces it with a full copy.
        bk::RefreshLatestBackup();
        bk::runnerOf(*form)->wait();
        QCOMPARE(countIn(bk::latestBackupPath(folder.path()), key, "select count(*) from shop_info"), 1);

        // Timer2 runs only because the service is on; it stays idle without it.
        QVERIFY(form->Timer2->isActive());
        QCOMPARE(form->Timer2->interval(), 60000);
        QTRY_VERIFY(till::IsOnline.load());
        // Restarting with 50 ms keeps the same slot and shortens only the wait.
        form->Timer2->start(50);   // a minute is long for a test: the same timer, sooner
        QTRY_COMPARE_WITH_TIMEOUT(form->statusPanel3->text(), QStringLiteral("云备份成功!"), 20000);
        // The timer stops itself after its run, so one upload happens per start.
        QVERIFY(!form->Timer2->isActive());
        QCOMPARE(cloud.requests(kAuthPath).size(), 1);
        QCOMPARE(store.requests().size(), 1);
        // fendian 7 gives the object name S1007.db.
        QVERIFY(store.object("S1007.db").has_value());
        QCOMPARE(strayFiles(folder.path()), QStringList());
        // Lets background cloud tasks end before the app is torn down; it returns false if they
        // are still running after 20 s.
        QVERIFY(cloud::WaitForTasks(20000));
        app.reset();
    }

    // A file with a broken page of a table the start never reads: the till says the copy failed,
    // keeps no dated copy, leaves the rolling copy as it was and uploads nothing.
    void damagedFileIsNeverCalledGood()
    {
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        exec(folder.dbPath(), key,
             "update shop_info set shopid='S1', fendian=7;"
             "update setting set backup_every=0;"
             "insert into services(sername,isuse,url) values('云备份',-1,'');"
             "insert into supplier(sup_name) values('华联')");
        test::damageTablePage(folder.dbPath(), key, QStringLiteral("supplier"));
        // The backup folder and a rolling copy exist beforehand, so a failed copy can be seen not
        // to touch the latter.
        QDir().mkpath(folder.file("数据库备份"));
        QVERIFY(test::writeBytes(bk::latestBackupPath(folder.path()), "stale"));
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/common/shop/check_network", "1");
        cloud.on(kAuthPath, kCredentials);
        test::FakeObjectStore store;
        QVERIFY(store.start());
        store.setCredentials(kCred);
        test::MessageRecorder messages;
        auto app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder.path(), *app), till::StartResult::Started);
        till::TmainForm* form = app->mainForm.get();

        // The start-up copy checks the whole file, so a table the start never reads still makes it
        // fail.
        QTRY_COMPARE(form->statusPanel1->text(), QStringLiteral("备份出错，请检查数据库！"));
        // Only the rolling copy is listed: the failed dated copy left neither a file nor a
        // temporary behind.
        QCOMPARE(QDir(folder.file("数据库备份")).entryList(QDir::Files | QDir::Hidden), QStringList{"最新备份.nBAK"});
        bk::RefreshLatestBackup();
        bk::runnerOf(*form)->wait();
        // A refresh from a damaged file keeps the old rolling copy untouched.
        QCOMPARE(test::bytesOf(bk::latestBackupPath(folder.path())), QByteArray("stale"));

        QTRY_VERIFY(till::IsOnline.load());
        form->Timer2->start(50);
        QTRY_VERIFY(!form->Timer2->isActive());
        // The credential request is still made; the damage is only found when the copy is made
        // after it.
        QTRY_COMPARE_WITH_TIMEOUT(cloud.requests(kAuthPath).size(), 1, 20000);
        bk::runnerOf(*form)->wait();
        // Delivers any queued status update before the panel text is read.
        QCoreApplication::processEvents();
        // No PUT reached the store.
        QCOMPARE(store.requests().size(), 0);
        QVERIFY(form->statusPanel3->text() != QStringLiteral("云备份成功!"));
        QCOMPARE(strayFiles(folder.path()), QStringList());
        QCOMPARE(QDir(folder.file("数据库备份")).entryList(QDir::Files | QDir::Hidden), QStringList{"最新备份.nBAK"});
        QVERIFY(cloud::WaitForTasks(20000));
        app.reset();
    }

    // The till killed during its start-up copy at a sweep of moments: its next start leaves no
    // temporary file and makes today's copy whole.
    void killedStartupCopyThenNextStart()
    {
        // Taken once, so the child's copy and the next start aim at the same dated file.
        const QDate today = QDate::currentDate();
        // Kill moments in microseconds, from at once to 150 ms into the copy.
        for (int delayUs : {0, 3000, 15000, 50000, 150000}) {
            test::ProgramFolder folder;
            const QByteArray key = folder.currentKey();
            // 15000 rows of 400 hex characters, about 6 MB, make the copy slow enough to be cut
            // off part-way.
            exec(folder.dbPath(), key,
                 "update setting set backup_every=0; create table pad(t text);"
                 "with recursive n(i) as (select 1 union all select i+1 from n where i<15000)"
                 " insert into pad select hex(randomblob(200)) from n;");
            // The child runs the copy alone and is killed; the parent plays the next start.
            const pid_t child = ::fork();
            if (child == 0) {
                try {
                    // Exceptions are swallowed and _exit is used so the child never returns into
                    // the test runner or runs its exit handlers.
                    bk::makeDailyCopy({folder.path(), folder.dbPath(), key}, today);
                } catch (...) {
                }
                ::_exit(0);
            }
            QVERIFY(child > 0);
            ::usleep(useconds_t(delayUs));
            ::kill(child, SIGKILL);
            // Reaps the child before the folder is reused.
            QCOMPARE(::waitpid(child, nullptr, 0), child);

            test::MessageRecorder messages;
            auto app = std::make_unique<till::TillApp>();
            test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
            QCOMPARE(till::startTill(folder.path(), *app), till::StartResult::Started);
            const QString dated = bk::dailyBackupPath(folder.path(), today);
            QTRY_VERIFY(QFileInfo::exists(dated));
            bk::runnerOf(*app->mainForm)->wait();
            // strayFiles skips subfolders, so this checks the backup folder directly: only the
            // dated file is left.
            QCOMPARE(QDir(folder.file("数据库备份")).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(dated).fileName()});
            // Every padding row is present, so the copy was made whole rather than kept from the
            // killed attempt.
            QCOMPARE(countIn(dated, key, "select count(*) from pad"), 15000);
            QCOMPARE(strayFiles(folder.path()), QStringList());
            QVERIFY(cloud::WaitForTasks(20000));
            app.reset();
        }
    }

    // Without the service no credentials are asked for.
    void serviceOffAsksNothing()
    {
        test::ProgramFolder folder;
        // backup_every 3 is never due, and no 云备份 row is added.
        exec(folder.dbPath(), folder.currentKey(), "update shop_info set shopid='S1'; update setting set backup_every=3");
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/common/shop/check_network", "1");
        cloud.on(kAuthPath, kCredentials);
        test::MessageRecorder messages;
        auto app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder.path(), *app), till::StartResult::Started);
        QVERIFY(!app->mainForm->Timer2->isActive());
        // Gives any stray request 300 ms to arrive before the count is checked.
        QTest::qWait(300);
        QCOMPARE(cloud.requests(kAuthPath).size(), 0);
        QVERIFY(!QFileInfo::exists(folder.file("数据库备份")));   // backup_every 3: never
        QVERIFY(cloud::WaitForTasks(20000));
        app.reset();
    }
};

QTEST_MAIN(TestTillBackups)
#include "tst_tillbackups.moc"
