// Start-up of the till in a temporary program folder: the sale screen, the drop-in copy, missing
// and wrongly keyed files, the single instance, and the till's upgrade of an older file.
#include "common/cloudsettings.h"
#include "common/inifile.h"
#include "platform/instancelock.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/sale/mainform.h"
#include "till/core/shopstate.h"
#include "till/core/tdm.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using till::StartResult;

namespace {

// Answers the login that startTill asks for; the cashier's name from the same test users appears
// in the status bar.
const QString kCashierPassword = test::ProgramFolder::testUsers().cashierPassword;

// Runs the statements in order on one connection, which closes when the function returns, so the
// till opens the file on its own. Pass create only when building a file from nothing, as the
// upgrade tests do.
void execAll(const QString& path, const QByteArray& key, const QStringList& statements, bool create = false)
{
    db::Connection c;
    c.open(path, key, create);
    for (const QString& s : statements)
        c.execScript(s);
}

// Reads the first column of the first row on a separate connection. Used to check what the till
// actually stored in the file.
QVariant scalar(const QString& path, const QByteArray& key, const QString& sql)
{
    db::Connection c;
    c.open(path, key);
    db::Query q(c, sql);
    q.open();
    return q.value(0);
}

// A file as an older version left it: no upgrade columns, no marker, a pay-mode column and
// a member table without the WeChat columns.
QStringList oldShape()
{
    // The last two statements are the orderlist rows that the pay-mode check relies on: order 1
    // has paymode 2 and yinlian 10, order 2 has paymode 1 and yinlian 5. Index 1 is the orderlist
    // table. The failed-addition test replaces both of these. The add_rate of 0 and the empty
    // currency drive the shop-state checks. The sellers have empty passwords, so these tests log
    // in with "".
    return {
        "CREATE TABLE goods(goods_id integer PRIMARY KEY,barcode varchar(20),name varchar(50),price double,"
        "amount double,sold double,hide smallint DEFAULT 0)",
        "CREATE TABLE orderlist(order_id text,card_id text,total_cost double,total_money double,seller text,"
        "order_date timestamp,Sales_id integer,paymode integer,yinlian double DEFAULT 0)",
        "CREATE TABLE order_detail(detail_id integer PRIMARY KEY,order_id text,barcode text,amount double,"
        "subtotal double)",
        "CREATE TABLE shop_info(shop_name text,tel text,addr text,print_title text,welcome_str text,"
        "discount integer,shopid text,needpsw smallint,viewpsw text)",
        "CREATE TABLE setting(backup_every integer,autorun smallint,discount_policy smallint,low_warning integer,"
        "setupdate text,add_rate integer,zeromsg smallint,scurrency text)",
        "CREATE TABLE member(aid integer PRIMARY KEY,card_id varchar(20),name varchar(18))",
        "CREATE TABLE seller(seller text,pass text,admin integer)",
        "CREATE TABLE discount(jifen integer,discount_rate integer)",
        "insert into shop_info(shop_name,tel) values ('老店','13800000000')",
        "insert into setting(backup_every,add_rate,scurrency) values (0,0,'')",
        "insert into seller values ('admin','',2)",
        "insert into seller values ('老王','',0)",
        "insert into orderlist(order_id,total_money,paymode,yinlian) values ('1',10,2,10)",
        "insert into orderlist(order_id,total_money,paymode,yinlian) values ('2',5,1,5)",
    };
}

}  // namespace

class TestTillStart : public QObject {
    Q_OBJECT

private slots:
    // Each test builds a new program folder and records every message, so an unexpected box shows
    // up in messages.shown. The login answer is queued after the TillApp is made and before
    // startTill runs.
    void saleScreenAppears()
    {
        test::ProgramFolder folder;
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QVERIFY(messages.shown.isEmpty());
        auto* form = app.mainForm.get();
        QVERIFY(form->isVisible());
        QCOMPARE(form->windowTitle(), QString("Tillora"));
        QCOMPARE(form->statusPanel1->text(), QString("提示：请使用键盘操作"));
        QCOMPARE(form->statusPanel2->text(), "收银员：" + test::ProgramFolder::testUsers().cashierName);
        QCOMPARE(form->totalLabel->text(), QString("应收:￥0.00"));
        QCOMPARE(form->ListView->headerItem()->text(2), QString("单价￥"));
        QCOMPARE(form->ListView->headerItem()->text(3), QString("特价￥"));
        QCOMPARE(form->ListView->headerItem()->text(6), QString("金额￥"));
        QCOMPARE(form->barcodeinputEdit->placeholderText(), QString("请输入商品编号/条码"));
        QCOMPARE(till::OrderNo, QString("00000000000"));
        QCOMPARE(till::InputState, 1);
        QCOMPARE(till::PrintTitle, QString("Tillora"));
        QCOMPARE(till::WelcomeText, QString("欢迎惠顾"));
        QVERIFY(!till::IsOnline);
        QVERIFY(QFileInfo(folder.file("qrcode")).isDir());
        QVERIFY(QFileInfo(folder.file("advert")).isDir());
        // The folder's file is made with the current key, so the legacy path must not be taken.
        QVERIFY(!app.dm->openedWithLegacyKey());
        // The back office sees the running till.
        QVERIFY(platform::IsTillRunning(folder.path()));
        // The flag the back office reads is tied to the instance lock. It clears once app.lock is
        // released.
        app.mainForm.reset();
        app.lock.reset();
        QVERIFY(!platform::IsTillRunning(folder.path()));
    }

    void closingWritesWindowPlacement()
    {
        test::ProgramFolder folder;
        test::MessageRecorder messages;
        // Written before the start so the test can show that the close keeps keys it does not
        // write itself.
        IniFile(folder.file("cash.ini")).writeString("cash", "printer", "POS58");
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        app.mainForm->setGeometry(40, 50, 900, 600);
        // The placement is read straight after close(), with no event loop in between. The close
        // has already written it by then.
        app.mainForm->close();
        IniFile ini(folder.file("cash.ini"));
        QCOMPARE(ini.readInteger("cash", "Width", 0), 900);
        QCOMPARE(ini.readInteger("cash", "Height", 0), 600);
        QCOMPARE(ini.readInteger("cash", "Left1", 0), 40);
        QCOMPARE(ini.readInteger("cash", "Top1", 0), 50);
        QCOMPARE(ini.readString("cash", "printer", ""), QString("POS58"));   // other keys kept
    }

    // The first till still holds the instance lock. The second gets no login answer because it
    // ends before asking, and the first one's window stays up.
    void secondInstanceEnds()
    {
        test::ProgramFolder folder;
        test::MessageRecorder messages;
        till::TillApp first;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), first), StartResult::Started);
        till::TillApp second;
        QCOMPARE(till::startTill(folder.path(), second), StartResult::SecondInstance);
        QCOMPARE(messages.texts(), QStringList{"已有前台在运行!"});
        QCOMPARE(messages.shown.first().caption, QString("提示"));
        QVERIFY(first.mainForm->isVisible());
    }

    void missingDatabaseEnds()
    {
        // No login is queued: the start ends before any login when dat.db is absent.
        test::ProgramFolder folder(/*withDatabase=*/false);
        test::MessageRecorder messages;
        till::TillApp app;
        QCOMPARE(till::startTill(folder.path(), app), StartResult::DatabaseMissing);
        QCOMPARE(messages.texts(), QStringList{"数据库文件不存在"});
        QVERIFY(!app.mainForm);
    }

    // A db.dat in the folder replaces dat.db at start. The shop name "新店" tells the new file apart
    // from the folder's default "Tillora".
    void dropInReplacesDatabase()
    {
        test::ProgramFolder folder;
        folder.makeDatabase("db.dat", folder.currentKey());
        execAll(folder.file("db.dat"), folder.currentKey(), {"update shop_info set shop_name='新店'"});
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QCOMPARE(app.mainForm->windowTitle(), QString("新店"));
        QVERIFY(!QFile::exists(folder.file("db.dat")));
        // The file it replaced is kept.
        QCOMPARE(scalar(folder.file("dat.db.old"), folder.currentKey(), "select shop_name from shop_info").toString(),
                 QString("Tillora"));
    }

    // A db.dat that cannot be opened as a database is neither used nor deleted, and the start goes
    // on with the existing dat.db.
    void unreadableDropInIsLeftAlone()
    {
        test::ProgramFolder folder;
        QFile junk(folder.file("db.dat"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database");
        junk.close();
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QCOMPARE(app.mainForm->windowTitle(), QString("Tillora"));
        QVERIFY(QFile::exists(folder.file("db.dat")));
    }

    // With no dat.db present, the drop-in becomes dat.db.
    void dropInWithoutDatabase()
    {
        test::ProgramFolder folder(false);
        folder.makeDatabase("db.dat", folder.currentKey());
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QVERIFY(QFile::exists(folder.dbPath()));
        QVERIFY(!QFile::exists(folder.file("db.dat")));
    }

    // After the till closes, the file still opens with the legacy key, which shows it was not
    // rekeyed.
    void legacyKeyedFileOpensAndStaysLegacy()
    {
        test::ProgramFolder folder(false);
        folder.makeDatabase("dat.db", folder.legacyKey());
        test::MessageRecorder messages;
        {
            till::TillApp app;
            test::loginOnStart(kCashierPassword);
            QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
            QVERIFY(app.dm->openedWithLegacyKey());
        }
        db::Connection c;
        c.open(folder.dbPath(), folder.legacyKey());
        QVERIFY(c.probe("select tel from shop_info;"));
    }

    // app.dm is reset before the bytes are compared, so the till's connection is closed. A failed
    // key must leave the file byte for byte as it was.
    void wrongKeyEndsAndLeavesFileUnchanged()
    {
        test::ProgramFolder folder(false);
        folder.makeDatabase("dat.db", "SomeOtherKey");
        const QByteArray before = folder.readFile("dat.db");
        test::MessageRecorder messages;
        till::TillApp app;
        QCOMPARE(till::startTill(folder.path(), app), StartResult::DatabaseError);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.first().text.contains("dat.db"));
        QVERIFY(!app.mainForm);
        app.dm.reset();
        QCOMPARE(folder.readFile("dat.db"), before);
    }

    // Without keys.ini the start ends with an error whose first message names that file.
    void missingKeySettingsEnd()
    {
        test::ProgramFolder folder;
        QFile::remove(folder.file("keys.ini"));
        test::MessageRecorder messages;
        till::TillApp app;
        QCOMPARE(till::startTill(folder.path(), app), StartResult::DatabaseError);
        QVERIFY(messages.shown.first().text.contains("keys.ini"));
    }

    // Builds the file from oldShape with create set, then checks each step of the upgrade. Logging
    // in with "" matches the sellers there, and the current user comes out as 老王.
    void upgradeOfOlderFile()
    {
        test::ProgramFolder folder(false);
        execAll(folder.dbPath(), folder.currentKey(), oldShape(), /*create=*/true);
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart("");
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QVERIFY(messages.shown.isEmpty());
        db::Connection& c = app.dm->ZConnection;
        // Every column the upgrade adds; the loop names the failing column in its message.
        const std::pair<const char*, const char*> added[] = {
            {"goods", "shortname"}, {"orderlist", "send"}, {"orderlist", "cash"}, {"orderlist", "weixin"},
            {"orderlist", "zhifb"}, {"orderlist", "wxtransfer"}, {"orderlist", "alitransfer"},
            {"shop_info", "fendian"}, {"shop_info", "checkdate"}, {"setting", "newsms"}, {"member", "wxcardid"},
            {"member", "wxnickname"}, {"member", "wxheadpic"}, {"member", "openid"}};
        for (const auto& [table, column] : added)
            QVERIFY2(db::columnExists(c, table, column), column);
        for (const char* table : {"services", "extrapay", "regmoney", "employee", "workbook"})
            QVERIFY2(db::objectExists(c, table), table);
        // Only the back office creates this index, so the till's upgrade must not.
        QVERIFY(!db::objectExists(c, "idx_sername"));   // only the back office creates it
        db::Query q(c, "select checkdate from shop_info");
        q.open();
        // The marker checkdate is set only after a complete upgrade; the marked-file test shows
        // that this value makes the upgrade skip.
        QCOMPARE(q.text("checkdate"), QString("20160711"));
        // Pay-mode fix: WeChat payments of old files move from "other" to weixin.
        db::OpenQuerySQL(q, "select paymode,weixin,yinlian from orderlist order by order_id");
        QCOMPARE(q.integer("paymode"), 0);
        QCOMPARE(q.number("weixin"), 10.0);
        QCOMPARE(q.number("yinlian"), 0.0);
        q.next();
        QCOMPARE(q.integer("paymode"), 1);
        QCOMPARE(q.number("yinlian"), 5.0);
        // Shop state: a points rate of 0 becomes 1 in memory and in the table, "￥" for no sign.
        QCOMPARE(till::PointsRate, 1);
        QCOMPARE(till::CurrencySign, QString("￥"));
        db::OpenQuerySQL(q, "select add_rate from setting");
        QCOMPARE(q.integer("add_rate"), 1);
        QCOMPARE(till::CurrentUser, QString("老王"));
    }

    // With orderlist as a view, the steps before the orderlist addition succeed, that addition
    // fails, and neither the later steps nor the marker are applied. The view is inserted after
    // orders_old, and the two orderlist inserts are removed because they would target the view.
    void failedColumnAdditionLeavesMarkerUnset()
    {
        test::ProgramFolder folder(false);
        QStringList statements = oldShape();
        // orderlist as a view: its columns can be listed but not added to.
        statements.replace(1, "CREATE TABLE orders_old(order_id text,total_money double,paymode integer,yinlian double)");
        statements.insert(2, "CREATE VIEW orderlist AS select * from orders_old");
        statements.removeLast();
        statements.removeLast();
        execAll(folder.dbPath(), folder.currentKey(), statements, true);
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart("");
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QCOMPARE(messages.shown.size(), 1);   // the failed addition is reported, in Chinese, by its step
        QVERIFY2(messages.shown.first().text.startsWith("数据库升级失败：ALTER TABLE orderlist add send smallint\n"),
                 qPrintable(messages.shown.first().text));
        db::Connection& c = app.dm->ZConnection;
        QVERIFY(db::columnExists(c, "goods", "shortname"));   // the additions before it stand
        db::Query q(c, "select checkdate from shop_info");
        q.open();
        QVERIFY(q.text("checkdate").isEmpty());
        QVERIFY(!db::objectExists(c, "services"));
    }

    // Only the marker and the weixin column are added by hand. The rest of the upgrade is skipped,
    // but the member columns are still added and the pay-mode fix still moves order 1's yinlian of
    // 10 to 0.
    void markedFileSkipsUpgradeButGetsProbesAndFix()
    {
        test::ProgramFolder folder(false);
        QStringList statements = oldShape();
        statements << "alter table shop_info add checkdate varchar(10)"
                   << "alter table orderlist add weixin double DEFAULT 0"
                   << "update shop_info set checkdate='20160711'";
        execAll(folder.dbPath(), folder.currentKey(), statements, true);
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart("");
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        db::Connection& c = app.dm->ZConnection;
        QVERIFY(!db::columnExists(c, "goods", "shortname"));   // upgrade skipped
        QVERIFY(db::columnExists(c, "member", "wxcardid"));
        QVERIFY(db::columnExists(c, "member", "openid"));
        db::Query q(c, "select yinlian from orderlist where order_id='1'");
        q.open();
        QCOMPARE(q.number("yinlian"), 0.0);
    }

    // A service is on only when isuse is -1. A stored shopid of 'utf8' is read as no shop id. jian
    // 'abc' reads as 0. The currency ' $ ' is trimmed to "$" and shows in the total label. disdis,
    // not set here, takes its column default of -1 and so reads as true.
    void serviceSwitchesAndShopValues()
    {
        test::ProgramFolder folder;
        execAll(folder.dbPath(), folder.currentKey(),
                {"insert into services(sername,isuse) values ('微信优惠券',-1)",
                 "insert into services(sername,isuse) values ('云备份',-1)",
                 "insert into services(sername,isuse) values ('微信支付',1)",
                 "update shop_info set print_title='小票抬头',welcome_str='谢谢',discount=80,needpsw=-1,shopid='utf8'",
                 "update setting set scurrency=' $ ',manjian=-1,man=100,jian='abc',allzhekou=8.5,"
                 "holidayfrom='2026-10-01',alldiscountex=0"});
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QCOMPARE(till::Services.size(), 10);
        QVERIFY(till::serviceOn("微信优惠券"));
        QVERIFY(till::serviceOn("云备份"));
        QVERIFY(!till::serviceOn("微信支付"));   // only -1 switches a service on
        QVERIFY(!till::serviceOn("支付宝支付"));
        QVERIFY(app.mainForm->yhqEdt->isEnabled());
        QCOMPARE(till::PrintTitle, QString("小票抬头"));
        QCOMPARE(till::WelcomeText, QString("谢谢"));
        QCOMPARE(till::LowestDiscount, 80);
        QVERIFY(till::Shop.needpsw);
        QVERIFY(till::ShopId.isEmpty());
        QCOMPARE(till::CurrencySign, QString("$"));
        QCOMPARE(app.mainForm->totalLabel->text(), QString("应收:$0.00"));
        QVERIFY(till::Setting.manjian);
        QCOMPARE(till::Setting.man, 100);
        QCOMPARE(till::Setting.jian, 0);
        QCOMPARE(till::Setting.allzhekou, 8.5);
        QCOMPARE(till::Setting.holidayfrom, QDate(2026, 10, 1));
        QVERIFY(!till::Setting.alldiscountex);
        QVERIFY(till::Setting.disdis);   // default -1 of the column
    }

    // The fake cloud answers the shop-id request; the request body carries the edition. The id and
    // the start date from "from" are written into the file. The online check then goes over TLS
    // and sets IsOnline.
    void shopIdAndOnlineCheckAtStart()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud::Settings s = cloud::settings();
        s.shopIdPath = "/common/shop/new_shop";
        s.edition = "std";
        cloud::setSettings(s);
        cloud.on("/common/shop/new_shop", R"({"success":true,"id":"S1024","from":"2026-12-01","end":"2027-12-01"})");
        cloud.on("/common/shop/check_network", "1");

        test::ProgramFolder folder;
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QCOMPARE(till::ShopId, QString("S1024"));
        QCOMPARE(cloud.requests("/common/shop/new_shop").value(0).body, QByteArray(R"({"ver":"std"})"));
        QCOMPARE(scalar(folder.dbPath(), folder.currentKey(), "select shopid from shop_info").toString(), QString("S1024"));
        QCOMPARE(scalar(folder.dbPath(), folder.currentKey(), "select setupdate from setting").toString(),
                 QString("2026-12-01"));
        QSignalSpy online(app.mainForm.get(), &till::TmainForm::wentOnline);
        // wentOnline may fire before the spy exists, so a count of one also passes.
        QVERIFY(online.wait(5000) || online.count() == 1);
        QVERIFY(till::IsOnline);
        QVERIFY(cloud.requests("/common/shop/check_network").value(0).tls);
    }

    // A stored shop id means no shop-id request. The network check has no scripted answer, so the
    // fake cloud gives 404, and the short wait lets that answer be handled before IsOnline is
    // checked.
    void storedShopIdAsksNothing()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud::Settings s = cloud::settings();
        s.shopIdPath = "/common/shop/new_shop";
        cloud::setSettings(s);
        test::ProgramFolder folder;
        execAll(folder.dbPath(), folder.currentKey(), {"update shop_info set shopid='S7'"});
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QCOMPARE(till::ShopId, QString("S7"));
        QVERIFY(cloud.requests("/common/shop/new_shop").isEmpty());
        QTRY_VERIFY(!cloud.requests("/common/shop/check_network").isEmpty());
        QTest::qWait(100);
        QVERIFY(!till::IsOnline);   // unscripted: 404, offline
    }

    // Rows sit on each side of the steps: up to 3 orders give "0", 4 gives "1xin", 40 "2xin", 41
    // "3xin", 251 "1zuan", 1001 "3zuan", 10001 "1guan", 1000000 "5guan", and one more gives no
    // badge.
    void badgeSteps_data()
    {
        QTest::addColumn<qint64>("orders");
        QTest::addColumn<QString>("badge");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("3") << qint64(3) << "0";
        QTest::newRow("4") << qint64(4) << "1xin";
        QTest::newRow("40") << qint64(40) << "2xin";
        QTest::newRow("41") << qint64(41) << "3xin";
        QTest::newRow("251") << qint64(251) << "1zuan";
        QTest::newRow("1001") << qint64(1001) << "3zuan";
        QTest::newRow("10001") << qint64(10001) << "1guan";
        QTest::newRow("1000000") << qint64(1000000) << "5guan";
        QTest::newRow("1000001") << qint64(1000001) << "";
    }
    void badgeSteps()
    {
        QFETCH(qint64, orders);
        QFETCH(QString, badge);
        QCOMPARE(till::badgeName(orders), badge);
    }

    // Four positive orders and one negative one count as 4, giving "1xin". img/1xin.png is created
    // so the badge image has a picture to show and is not hidden.
    void badgeCountsPositiveOrders()
    {
        test::ProgramFolder folder;
        QStringList rows;
        for (int i = 0; i < 4; ++i)
            rows << QString("insert into orderlist(order_id,total_money) values ('%1',9.5)").arg(i);
        rows << "insert into orderlist(order_id,total_money) values ('r',-9.5)";
        execAll(folder.dbPath(), folder.currentKey(), rows);
        QDir(folder.path()).mkpath("img");
        QImage(16, 16, QImage::Format_RGB32).save(folder.file("img/1xin.png"));
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        QCOMPARE(app.mainForm->xinyudu, QString("1xin"));
        QCOMPARE(app.mainForm->xinyuduImg->toolTip(), QString("累计销售量:4"));
        QVERIFY(!app.mainForm->xinyuduImg->isHidden());
    }

    // Focus only lands in an active window, so the test activates it and waits. QTRY allows the
    // focus to be set after the window becomes active.
    void focusGoesToGoodsInput()
    {
        test::ProgramFolder folder;
        test::MessageRecorder messages;
        till::TillApp app;
        test::loginOnStart(kCashierPassword);
        QCOMPARE(till::startTill(folder.path(), app), StartResult::Started);
        app.mainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.mainForm.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.mainForm->barcodeinputEdit));
    }
};

QTEST_MAIN(TestTillStart)
#include "tst_tillstart.moc"
