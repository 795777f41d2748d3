// The page "云服务": the cloud backup switch, the nine other switches' writes, and the restore from
// the cloud backup by clicks against the fake cloud and the fake object store. Every refused
// restore leaves "dat.db" byte for byte and the folder as they were; a good one swaps the file,
// keeps the old one in "dat.dbbak" and shows the restored shop.
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/app/app.h"
#include "backoffice/cloud/addservicessht.h"
#include "backoffice/cloud/cloudrestore.h"
#include "backoffice/cloud/cloudservices.h"
#include "backoffice/settings/wechatsettings.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "platform/instancelock.h"
#include "store/datamodule.h"
#include "store/replace.h"
#include "store/maker.h"
#include "tests/support/backoffice.h"
#include "tests/support/damage.h"
#include "tests/support/fakecloud.h"
#include "tests/support/fakeobjectstore.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl;

namespace {

// The reply the fake cloud gives for the credential request; its three keys carry the same values
// as kCred, which init gives the fake object store.
const QByteArray kCredentials = R"({"FederatedUser":{"Arn":"acs:ram::1:federated-user/S1"},)"
                                R"("Credentials":{"AccessKeyId":"STS.k1","AccessKeySecret":"sec-1","SecurityToken":"tok-1"}})";
const cloud::OssCredentials kCred{QStringLiteral("STS.k1"), QStringLiteral("sec-1"), QStringLiteral("tok-1")};
// The path the fake cloud answers with kCredentials; refused() counts requests to it to tell
// whether a case got as far as asking for credentials.
const QString kAuthPath = QStringLiteral("/oss/sts/GetFederationToken");
// The question shown first on every restore click in refused() and restores(), so it is always at
// index 0 of the recorded texts.
const QString kAsk = QStringLiteral("从云端恢复备份需要关闭前台,断开后台数据,确定要吗?");
// Expected for the till row, and as the first line of the open row's message.
const QString kBusy = QStringLiteral("数据库文件被占用!请检查!");
// One message for every refusal that gets past the question and the busy check, whatever went
// wrong with the download or its check.
const QString kFailed = QStringLiteral("下载云备份失败!");

// Hex SHA-256 of a file's bytes, so a refused restore can be shown to leave dat.db byte for byte
// as it was.
QByteArray sha(const QString& path)
{
    return QCryptographicHash::hash(test::bytesOf(path), QCryptographicHash::Sha256).toHex();
}

// Runs a script on a database file through a connection of its own, apart from the back office's
// ZConnection.
void exec(const QString& path, const QByteArray& key, const QString& sql)
{
    db::Connection c;
    c.open(path, key);
    c.execScript(sql);
}

// A shop's database as the till uploads it.
QByteArray cloudCopy(const QString& dir, const QByteArray& key, const QString& shopSql)
{
    // Removed first so each call builds its copy from nothing rather than on the previous call's
    // file.
    const QString path = dir + "/cloud.db";
    QFile::remove(path);
    store::createFreshDatabase(path, key, test::ProgramFolder::testUsers());
    exec(path, key, shopSql);
    // These bytes are what the fake store serves; the damage cases change cloud.db afterwards and
    // read it again.
    return test::bytesOf(path);
}

// Sorted names, hidden files included, so a leftover temp or lock file shows in a before and after
// comparison.
QStringList folderFiles(const QString& path)
{
    return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

// init gives each test a fresh fake cloud, fake object store, message recorder and logged-in back
// office; cleanup drops them in reverse order.
class TestCloudRestore : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeCloud> cloud;
    std::unique_ptr<test::FakeObjectStore> store;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<test::BackOfficeAfterLogin> back;
    // Holds cloud.db, the database cloudCopy builds before it is put in the store; the same
    // directory serves every test of the run.
    QTemporaryDir scratch;

    // Cloud copies are built with this key, so they open with the same key as dat.db unless a case
    // asks for another.
    QByteArray key() const { return back->folder.currentKey(); }

    // Logged in, online, the shop "S1" branch 7; the page "云服务  " opened by clicks.
    bo::TAddServicesSht* openPage()
    {
        back::TmainForm* form = back->form.get();
        form->show();
        QApplication::setActiveWindow(form);
        // Null when the bar has no such item; the caller's QVERIFY(page) then fails.
        QToolButton* button = form->itemButton(QStringLiteral("增值服务"), QStringLiteral("云服务  "));
        if (!button)
            return nullptr;
        // The button sits in the 增值服务 section of the tool box; that section is made current so the
        // button is shown before it is clicked.
        for (int i = 0; i < form->ButtonsBar->count(); ++i)
            if (form->ButtonsBar->itemText(i) == QStringLiteral("增值服务"))
                form->ButtonsBar->setCurrentIndex(i);
        QTest::qWait(30);
        QTest::mouseClick(button, Qt::LeftButton);
        // The page is found by its name after the click; qobject_cast yields null if it is missing
        // or of another type.
        return qobject_cast<bo::TAddServicesSht*>(form->page(QStringLiteral("AddServicesSht")));
    }

    void restoreByClick(bo::TAddServicesSht* page)
    {
        // The button is enabled only while the 云备份 service is on, which init's service row (isuse
        // -1) provides.
        QVERIFY(page->ReStoreDataBtn->isEnabled());
        QTest::mouseClick(page->ReStoreDataBtn, Qt::LeftButton);
        // The restore runs while the event loop turns; it counts as done once the page no longer
        // reports restoring, within 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isRestoring(), 20000);
        // Background cloud tasks are waited for too, so the request and file counts are read only
        // after they have finished.
        QVERIFY(cloud::WaitForTasks(20000));
    }

private slots:
    void init()
    {
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        // Every test starts with the credential path answered well; the nocred row replaces the
        // answer.
        cloud->on(kAuthPath, kCredentials);
        store = std::make_unique<test::FakeObjectStore>();
        QVERIFY(store->start());
        store->setCredentials(kCred);
        messages = std::make_unique<test::MessageRecorder>();
        back = std::make_unique<test::BackOfficeAfterLogin>();
        // The local shop becomes S1 branch 7 named 本地店, and the cloud backup service is on so the
        // restore button is enabled.
        exec(back->folder.dbPath(), key(),
             "update shop_info set shopid='S1', fendian=7, shop_name='本地店';"
             "insert into services(sername,isuse,url) values('云备份',-1,'')");
        // The shop info, the globals and the banner are brought in line with the rows just
        // written, so the page and the label start from 本地店.
        back->dm->openShopInfo();
        back::ShopId = "S1";
        back::ShopName = "本地店";
        back->form->refreshBanner();
        back::IsOnline = true;
    }
    void cleanup()
    {
        // Tasks still running may use the fakes or the back office, so they are waited for before
        // anything is reset.
        QVERIFY(cloud::WaitForTasks(20000));
        back.reset();
        messages.reset();
        store.reset();
        cloud.reset();
        // Tests change globals such as ShopId and IsOnline; resetting them lets the next init
        // start from its own values.
        back::resetGlobals();
    }

    // Each row names a way the restore is refused, the message expected after kAsk, and the
    // requests that reach the object store: 0 when the refusal comes before any download, 1 once a
    // download is tried.
    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");   // empty: none
        QTest::addColumn<int>("gets");
        QTest::newRow("answered No") << "no" << "" << 0;
        QTest::newRow("till running") << "till" << kBusy << 0;
        QTest::newRow("offline") << "offline" << kFailed << 0;
        QTest::newRow("no credentials") << "nocred" << kFailed << 0;
        QTest::newRow("404") << "missing" << kFailed << 1;
        QTest::newRow("drop halfway") << "drop" << kFailed << 1;
        QTest::newRow("wrong key") << "wrongkey" << kFailed << 1;
        QTest::newRow("truncated") << "truncated" << kFailed << 1;
        QTest::newRow("one damaged page") << "damaged" << kFailed << 1;
        QTest::newRow("broken page of a late table") << "latepage" << kFailed << 1;
        QTest::newRow("another shop") << "othershop" << kFailed << 1;
        QTest::newRow("another branch") << "otherbranch" << kFailed << 1;
        QTest::newRow("an HTML page") << "html" << kFailed << 1;
        // Expected to stop before any request at all, the credential request included, as the
        // count in refused() shows.
        QTest::newRow("hostile ShopId") << "hostile" << kFailed << 0;
        // A window that keeps the file open without any lock is found all the same, and named
        // as far as it can be.
        QTest::newRow("file still open") << "open" << kBusy + "\n" + QStringLiteral("数据库文件 dat.db 正被其他程序或窗口使用，请先关闭它们再试") << 1;
    }

    void refused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, gets);
        // Only the two wrong-owner rows change the uploaded shop row; all others carry S1 branch 7
        // under 云端店, a name unlike the local one, so a restore that went through would show in the
        // banner.
        const QString shopRow = kind == "othershop" ? "update shop_info set shopid='S2', fendian=7, shop_name='别家';"
                              : kind == "otherbranch" ? "update shop_info set shopid='S1', fendian=8, shop_name='分店';"
                                                      : "update shop_info set shopid='S1', fendian=7, shop_name='云端店';";
        // The wrongkey copy is built with another key, so it cannot be opened with the local key.
        QByteArray object = cloudCopy(scratch.path(), kind == "wrongkey" ? QByteArray("another key") : key(), shopRow);
        if (kind == "truncated")
            object.truncate(object.size() / 2);
        if (kind == "damaged") {
            // 300 rows of 800 hex characters each (randomblob(400) in hex) make the file large
            // enough that 64 bytes at 2048 from its end fall in a data page rather than the
            // header.
            exec(scratch.path() + "/cloud.db", key(),
                 "create table filler(pad text);"
                 "with recursive n(i) as (select 1 union all select i+1 from n where i<300)"
                 " insert into filler select hex(randomblob(400)) from n;");
            object = test::bytesOf(scratch.path() + "/cloud.db");
            object.replace(object.size() - 2048, 64, QByteArray(64, '\x11'));
        }
        if (kind == "latepage") {
            // A page of the supplier table is broken, a table the check reaches late rather than
            // at the start.
            test::damageTablePage(scratch.path() + "/cloud.db", key(), "supplier");
            object = test::bytesOf(scratch.path() + "/cloud.db");
        }
        // For missing the store stays empty, so its one GET finds nothing.
        if (kind != "missing")
            store->putObject("S1007.db", object);
        // Credentials without keys: the restore asks once but no GET follows, as gets is 0 for
        // this row.
        if (kind == "nocred")
            cloud->on(kAuthPath, R"({"Credentials":{}})");
        if (kind == "drop")
            store->setFault({.dropHalfway = true});
        if (kind == "html")
            store->setFault({.body = QByteArray("<html><body>登录</body></html>")});
        if (kind == "offline")
            back::IsOnline = false;
        if (kind == "hostile")
            back::ShopId = "S1/../S2";
        if (kind == "no")
            messages->answers = {msg::Answer::No};
        // Declared for every row but opened only for open, where it keeps dat.db open without any
        // lock while the restore runs.
        db::Connection stillOpen;
        if (kind == "open")
            stillOpen.open(back->folder.dbPath(), key());
        std::unique_ptr<platform::InstanceLock> till;
        if (kind == "till") {
            // Holding the cash lock in this folder stands for a running till; tryAcquire must
            // succeed, so nothing else holds it.
            till = std::make_unique<platform::InstanceLock>(back->folder.path(), QStringLiteral("cash"));
            QVERIFY(till->tryAcquire());
        }

        bo::TAddServicesSht* page = openPage();
        QVERIFY(page);
        QVERIFY(page->findChild<bo::TcloudPasswordBox*>());   // the cloud account's password and admin site
        // Taken after the page opens, so nothing the opening does is counted against the restore.
        const QByteArray before = sha(back->folder.dbPath());
        const QStringList files = folderFiles(back->folder.path());
        restoreByClick(page);

        QCOMPARE(messages->texts().value(0), kAsk);
        // value() gives an empty string when no second message was shown, which is what the no row
        // expects.
        QCOMPARE(messages->texts().value(1), message);
        // The credential request is made exactly once, except for the four rows refused before it.
        QCOMPARE(cloud->requests(kAuthPath).size(), kind == "no" || kind == "till" || kind == "offline" || kind == "hostile" ? 0 : 1);
        QCOMPARE(store->requests().size(), gets);
        // The back office checkpointed its journal before the check refused: the same rows, not
        // the same bytes.
        if (kind != "open") {
            QCOMPARE(sha(back->folder.dbPath()), before);
            // No temp, download or lock file is left behind and none is removed.
            QCOMPARE(folderFiles(back->folder.path()), files);
        }
        // The banner still names the local shop.
        QCOMPARE(back->form->shopnameLbl->text(), QStringLiteral("本地店"));
        // The back office still works on its file.
        db::Query q(back->dm->ZConnection, "select shop_name from shop_info");
        q.open();
        QCOMPARE(q.text("shop_name"), QStringLiteral("本地店"));
    }

    // A good copy replaces "dat.db"; the old file, with a killed till's last rows still in its
    // journal, is kept whole in "dat.dbbak"; the banner shows the restored shop.
    void restores()
    {
        // The cloud copy is named 云端店, so the banner, the global and the query below can tell
        // which file is in use.
        store->putObject("S1007.db", cloudCopy(scratch.path(), key(),
                                               "update shop_info set shopid='S1', fendian=7, shop_name='云端店';"));
        // A dat.dbbak already there, so the test shows it gets replaced by the file the restore
        // sets aside.
        QVERIFY(test::writeBytes(back->folder.file("dat.dbbak"), "an older kept file"));
        // A till killed after a sale: its row sits only in "dat.db-wal".
        const pid_t child = ::fork();
        if (child == 0) {
            db::Connection c;
            c.open(back->folder.dbPath(), key());
            // With the autocheckpoint off the insert stays in dat.db-wal instead of being moved
            // into dat.db.
            c.execScript("PRAGMA wal_autocheckpoint=0; insert into goods(goods_id,barcode,name,price) values(9,'9','遗留',1);");
            ::_exit(0);   // no close: the journal stays as a kill leaves it
        }
        int status = 0;
        // Waiting for the child makes sure its write is finished and its process gone before the
        // restore starts.
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The journal must be non-empty, or the test would not show the killed till's row being
        // kept.
        QVERIFY(QFileInfo(back->folder.dbPath() + "-wal").size() > 0);

        bo::TAddServicesSht* page = openPage();
        QVERIFY(page);
        restoreByClick(page);
        // Exactly two messages: the question and the success.
        QCOMPARE(messages->texts(), QStringList({kAsk, QStringLiteral("恢复备份成功!")}));
        QCOMPARE(back->form->shopnameLbl->text(), QStringLiteral("云端店"));
        QCOMPARE(back::ShopName, QStringLiteral("云端店"));
        db::Query q(back->dm->ZConnection, "select shop_name from shop_info");
        q.open();
        QCOMPARE(q.text("shop_name"), QStringLiteral("云端店"));

        db::Connection kept;
        // The kept file opens with the same key, and through it both the local shop row and the
        // row the killed till wrote to its journal can be read.
        kept.open(back->folder.file("dat.dbbak"), key());
        db::Query k(kept, "select (select shop_name from shop_info), (select count(*) from goods where name='遗留')");
        k.open();
        QCOMPARE(k.value(0).toString(), QStringLiteral("本地店"));
        QCOMPARE(k.value(1).toInt(), 1);
        // No temp file with .tltmp- in its name is left after the swap.
        QVERIFY(!folderFiles(back->folder.path()).join(',').contains(".tltmp-"));
        // The downloaded file is not left beside dat.db.
        QVERIFY(!QFileInfo::exists(back->folder.file("dat.db.restore")));
    }

    // A restore killed during its download or its check (at named points and a sweep of moments):
    // the next start of the back office leaves none of its files, the lock file included.
    void killedRestoreThenNextStart()
    {
        // 8000 rows of 600 hex characters, about 4.8 MB, so the download and check last long
        // enough for the timed kills to land during them.
        store->putObject("S1007.db",
                         cloudCopy(scratch.path(), key(),
                                   "update shop_info set shopid='S1', fendian=7, shop_name='云端店'; create table pad(t text);"
                                   "with recursive n(i) as (select 1 union all select i+1 from n where i<8000)"
                                   " insert into pad select hex(randomblob(300)) from n;"));
        struct Moment {
            const char* point;
            int delayUs;
        };
        // Two kills at named points reached through the replacement's hook, then four kills from
        // outside after 3, 15, 50 and 150 ms.
        QList<Moment> moments{{"prepare.copied", 0}, {"prepare.checked", 0}};
        for (int us : {3000, 15000, 50000, 150000})
            moments.append({nullptr, us});
        for (const Moment& m : moments) {
            // Each moment gets its own program folder, so a leftover from one moment cannot be
            // blamed on another.
            test::ProgramFolder folder;
            test::copyBackOfficeResources(folder.path());
            exec(folder.dbPath(), key(), "update shop_info set shopid='S1', fendian=7, shop_name='本地店'");
            const pid_t child = ::fork();
            if (child == 0) {
                // The child runs the replacement alone, without any back office window.
                store::DatabaseReplacement r(folder.path());
                const char* point = m.point;
                // Called at each named point; it kills the process only when the point matches
                // this moment's, and never for timed moments, whose point is null.
                r.reached = [point](const char* at) {
                    if (point && std::strcmp(at, point) == 0)
                        ::raise(SIGKILL);
                };
                // prepare runs only if begin succeeds; either way the child kills itself next.
                if (r.begin())
                    r.prepare(bo::cloudsvc::downloadBackup(true, "S1", "S1007.db", folder.path()));
                ::raise(SIGKILL);   // never swapped: killed before that in every case
            }
            QVERIFY(child > 0);
            // Timed moments are killed from outside after their delay.
            if (!m.point) {
                ::usleep(useconds_t(m.delayUs));
                ::kill(child, SIGKILL);
            }
            // Reaping the child leaves the folder as the kill left it before the next start looks
            // at it.
            QCOMPARE(::waitpid(child, nullptr, 0), child);

            back::BackApp app;
            // A fresh start on the folder, without splash or login, is what must clear the
            // leftovers.
            QCOMPARE(back::startBackOffice(folder.path(), app, {.splash = false, .login = false}), back::StartResult::Started);
            QStringList left;
            // Temp files, any name starting with dat.db. such as dat.db.restore, and cash.lock
            // count as left behind; dat.dbbak has no dot after db and does not match.
            for (const QString& name : folderFiles(folder.path()))
                if (name.contains(".tltmp-") || name.startsWith("dat.db.") || name == "cash.lock")
                    left << name;
            // The failure names the moment, its point or its delay, and the files found.
            QVERIFY2(left.isEmpty(), qPrintable(QString(m.point ? m.point : "") + QString::number(m.delayUs) + ": " + left.join(',')));
            // After the restart the shop is still the local one.
            QCOMPARE(back::ShopName, QStringLiteral("本地店"));
            app.mainForm->autoexit = true;
            app.mainForm.reset();
            app.dm.reset();
        }
    }

    // The box writes at once; the button follows it only when the page is shown again.
    void backupSwitchAndButton()
    {
        // With no service rows the box starts unticked and the button disabled.
        exec(back->folder.dbPath(), key(), "delete from services");
        bo::TAddServicesSht* page = openPage();
        QVERIFY(page);
        QVERIFY(!page->CloudBackUpCbx->isChecked());
        QVERIFY(!page->ReStoreDataBtn->isEnabled());
        // On the box's indicator: the box is as wide as the page.
        QTest::mouseClick(page->CloudBackUpCbx, Qt::LeftButton, {}, QPoint(8, page->CloudBackUpCbx->height() / 2));
        // The click has already written the service as on.
        QVERIFY(bo::cloudsvc::serviceIsOn(back->dm->ZConnection, "云备份"));
        QVERIFY(!page->ReStoreDataBtn->isEnabled());
        // Shown again, the page reads the service and enables the button.
        page->AddServicesShtShow();
        QVERIFY(page->ReStoreDataBtn->isEnabled());
        // No shop id: the restore does nothing at all.
        back::ShopId.clear();
        QTest::mouseClick(page->ReStoreDataBtn, Qt::LeftButton);
        // Not even the question is shown.
        QVERIFY(messages->texts().isEmpty());
    }

    // Each row gives the service, the checked state set before each call, the rows expected, which
    // is 1 in every row since repeated calls keep a single row, and the last isuse written, -1 for
    // on and 0 for off.
    void switches_data()
    {
        QTest::addColumn<QString>("sername");
        QTest::addColumn<QList<bool>>("clicks");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("isuse");
        QTest::newRow("微信会员 ticked twice") << "微信会员" << QList<bool>{true, true} << 1 << "-1";
        QTest::newRow("微信会员 on then off") << "微信会员" << QList<bool>{true, false} << 1 << "0";
        QTest::newRow("微信支付 unticked, no row") << "微信支付" << QList<bool>{false} << 1 << "0";
        QTest::newRow("支付宝转账 on, off, on") << "支付宝转账" << QList<bool>{true, false, true} << 1 << "-1";
        QTest::newRow("云备份 ticked") << "云备份" << QList<bool>{true} << 1 << "-1";
    }

    void switches()
    {
        QFETCH(QString, sername);
        QFETCH(QList<bool>, clicks);
        QFETCH(int, rows);
        QFETCH(QString, isuse);
        // A help site is set so the url column can be compared; every service row here gets the
        // same wx_bind page under it.
        cloud::Settings s = cloud::settings();
        s.helpSite = "http://help.example";
        cloud::setSettings(s);
        exec(back->folder.dbPath(), key(), "delete from services");
        QCheckBox box;
        for (bool on : clicks) {
            box.setChecked(on);
            // Called with a box on no page and a null parent; true means the write succeeded.
            QVERIFY(bo::cloudsvc::switchClicked(nullptr, back->dm->ZConnection, sername, &box));
        }
        // With a single row, max(isuse) and max(url) are that row's values.
        db::Query q(back->dm->ZConnection, "select count(*), max(isuse), max(url) from services where sername=?");
        q.bind(1, sername);
        q.open();
        QCOMPARE(q.value(0).toInt(), rows);
        QCOMPARE(q.value(1).toString(), isuse);
        QCOMPARE(q.value(2).toString(), QStringLiteral("http://help.example/info/wx_bind.html"));
        // The list of switches holds ten entries.
        QCOMPARE(bo::cloudsvc::serviceSwitches().size(), 10);
    }

    // A write that fails is told and the box goes back; the voucher button follows its box.
    void failedSwitchResetsBox()
    {
        // Without the table every write to services fails.
        exec(back->folder.dbPath(), key(), "drop table services");
        QCheckBox box;
        QPushButton vouchers;
        box.setChecked(true);
        // False for the failed write; the box is unticked again and the vouchers button, which
        // follows the box, is hidden.
        QVERIFY(!bo::cloudsvc::WxYouhuiChkClick(nullptr, back->dm->ZConnection, &box, &vouchers));
        QVERIFY(!box.isChecked());
        QVERIFY(vouchers.isHidden());
        // Exactly one message, telling that the switch failed.
        QCOMPARE(messages->shown.size(), 1);
        QVERIFY2(messages->texts().value(0).contains(QStringLiteral("”开关失败：")), qPrintable(messages->texts().value(0)));
    }
};

QTEST_MAIN(TestCloudRestore)
#include "tst_cloudrestore.moc"
