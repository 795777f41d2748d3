// Checkout without the window: tender arithmetic in cents, order numbers, storing an order in
// one transaction (lines, stock through the trigger, split packs, member, salesperson, rollback)
// and the upload of the stored order.
#include "common/cloudsettings.h"
#include "common/getandpost.h"
#include "common/numbers.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/files.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/checkout/orderno.h"
#include "till/checkout/saveorder.h"
#include "till/checkout/tender.h"

#include <QtTest>

using namespace tl;
using till::TenderCheck;

// Each test gets a fresh program folder and connection from init, with goods 1, 2 and the pack
// items 10, 11, 12 already stocked.
class TestCheckoutData : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // The connection every SaveOrder in these tests writes through.
    std::unique_ptr<db::Connection> conn;

    void exec(const QString& sql, const db::Params& p = {})
    {
        db::Query q(*conn);
        db::ExecQuerySQL(q, sql, p);
    }
    QVariant scalar(const QString& sql, const db::Params& p = {})
    {
        db::Query q(*conn);
        db::OpenQuerySQL(q, sql, p);
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    // goods.amount holds the stock level the save trigger lowers.
    double stock(int id) { return scalar("select amount from goods where goods_id=:id", {{":id", id}}).toDouble(); }

    // Cash is never set here: the stored cash is the payable minus the other and card amounts, for
    // example 6 − 4 gives the cash 2 checked in payModeColumns.
    till::OrderData order(const QString& no, std::vector<till::OrderLine> lines, double payable)
    {
        till::OrderData o;
        o.orderId = no;
        o.seller = "小王";
        o.orderDate = "2026-12-13 10:00:00";
        o.totalMoney = payable;
        o.payableText = num::Format2f(payable);
        o.lines = std::move(lines);
        return o;
    }

private slots:
    void init()
    {
        // Globals are shared by all tests, so they are reset before each one.
        till::resetGlobals();
        folder = std::make_unique<test::ProgramFolder>();
        conn = std::make_unique<db::Connection>();
        conn->open(folder->dbPath(), folder->currentKey());
        // Item 10 starts with no stock so that selling it triggers opening a pack of 11 or 12.
        conn->execScript("insert into goods(goods_id,barcode,name,price,costprice,amount) values"
                         " (1,'690001','可乐',3,2,50),(2,'690002','饼干',5,3,20),"
                         " (10,'UNIT','单支',1,0.5,0),(11,'BOX','整盒',10,5,5),(12,'BOX2','大箱',50,25,5)");
    }
    void cleanup()
    {
        // The connection is closed before the folder that holds the file is removed.
        conn.reset();
        folder.reset();
    }

    void tender_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("payable");
        QTest::addColumn<bool>("listEmpty");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("change");
        // Short change is "0"; covered change has two decimals; an empty cash field or an empty
        // list gives "".
        QTest::newRow("short") << "50" << "0" << "0" << "54.02" << false << int(TenderCheck::Short) << "0";
        QTest::newRow("exact") << "54.02" << "0" << "0" << "54.02" << false << int(TenderCheck::Covered) << "0.00";
        QTest::newRow("over") << "100" << "0" << "0" << "54.02" << false << int(TenderCheck::Covered) << "45.98";
        // 50 + 4.02 falls short of 54.02 in doubles; in cents it is exact.
        QTest::newRow("cash and other") << "50" << "4.02" << "0" << "54.02" << false << int(TenderCheck::Covered) << "0.00";
        QTest::newRow("card") << "0" << "0" << "54.02" << "54.02" << false << int(TenderCheck::Covered) << "0.00";
        QTest::newRow("empty cash") << "" << "60" << "0" << "54.02" << false << int(TenderCheck::Empty) << "";
        QTest::newRow("empty list") << "60" << "0" << "0" << "54.02" << true << int(TenderCheck::Empty) << "";
        QTest::newRow("free sale") << "0" << "0" << "0" << "0.00" << false << int(TenderCheck::Covered) << "0.00";
        // A return's negative payable gives the refund as positive change.
        QTest::newRow("return") << "0" << "0" << "0" << "-12.50" << false << int(TenderCheck::Covered) << "12.50";
    }
    void tender()
    {
        QFETCH(QString, cash);
        QFETCH(QString, other);
        QFETCH(QString, card);
        QFETCH(QString, payable);
        QFETCH(bool, listEmpty);
        QFETCH(int, kind);
        QFETCH(QString, change);
        // The fields go in as typed: cash, other, card, payable.
        const TenderCheck r = till::checkTender({cash, other, card, payable}, listEmpty);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.change, change);
    }

    void tenderFills()
    {
        // Enter on a cash field of 0 with a member: the balance pays what it can.
        QCOMPARE(till::cardPrefill("80", 100), QString("80.00"));
        QCOMPARE(till::cardPrefill("80", 50.5), QString("50.50"));
        QCOMPARE(till::cardPrefill("80", 0), QString("0.00"));
        // The other amount offered stays between 0 and the payable (negative for a return).
        QCOMPARE(till::otherPrefill("54.02", "50", "0"), QString("4.02"));
        // The offered other amount is the payable minus the cash, kept between 0 and the payable:
        // 54.02 − 50 gives 4.02, and 30 − 40 gives 0.00.
        QCOMPARE(till::otherPrefill("30", "40", "0"), QString("0.00"));
        QCOMPARE(till::otherPrefill("30", "0", "0"), QString("30.00"));
        QCOMPARE(till::otherPrefill("-20", "0", "0"), QString("-20.00"));
        QCOMPARE(till::otherPrefill("-20", "5", "0"), QString("-20.00"));   // a return's stays the payable at most
        // The card never pays above the balance, nor above the payable of a sale.
        const till::CardLimit above = till::limitCard("80", 50, "100");
        QCOMPARE(above.card, QString("50.00"));
        QVERIFY(above.aboveBalance);
        const till::CardLimit overPayable = till::limitCard("80", 100, "60");
        QCOMPARE(overPayable.card, QString("60.00"));
        QVERIFY(!overPayable.aboveBalance);
        // Equal amounts in cents pass unchanged, with no rounding loss.
        QCOMPARE(till::limitCard("50.01", 50.01, "60").card, QString("50.01"));
        QVERIFY(till::cashCoversPayable("20", "20.00"));
        QVERIFY(!till::cashCoversPayable("19.99", "20"));
        // Cash against a zero payable does not count as covering it.
        QVERIFY(!till::cashCoversPayable("5", "0"));
        // The drawer's share is the payable less the other and card amounts: 54.02 − 4.02 − 0
        // gives 50.
        QCOMPARE(till::drawerCash(54.02, 4.02, 0), 50.0);
    }

    void payModeColumns_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("column");
        // Each pay mode stores the other amount in its own orderlist column; an empty mode fills
        // none.
        QTest::newRow("bank") << "银联支付" << "yinlian";
        QTest::newRow("wechat") << "微信支付" << "weixin";
        QTest::newRow("alipay") << "支付宝支付" << "zhifb";
        QTest::newRow("wechat transfer") << "微信转账" << "wxtransfer";
        QTest::newRow("alipay transfer") << "支付宝转账" << "alitransfer";
        QTest::newRow("none") << "" << "";
    }
    void payModeColumns()
    {
        QFETCH(QString, mode);
        QFETCH(QString, column);
        // Each line gives barcode, quantity, subtotal and goods id, in that order.
        till::OrderData o = order("61213100000", {{"690001", 2, 6, "1"}}, 6);
        o.payMode = mode;
        o.other = 4;
        QVERIFY(till::SaveOrder(*conn, o).ok());
        db::Query q(*conn);
        db::OpenQuerySQL(q, "select * from orderlist");
        QCOMPARE(q.number("cash"), 2.0);
        // Only the mode's own column holds the other amount of 4; the rest stay 0.
        for (const char* c : {"yinlian", "weixin", "zhifb", "wxtransfer", "alitransfer"})
            QCOMPARE(q.number(c), c == column ? 4.0 : 0.0);
        // The cloud gets the whole other amount as "yinlian" whatever the mode.
        QVERIFY(till::orderBody(o, "S1").toString().contains("\"yinlian\":\"4\""));
    }

    void saveRowsAndStock()
    {
        // The salesperson's amount starts NULL and is counted as 0 when the sale is added to it.
        exec("insert into sales(sales_id,sales_No,sales_name,amount) values(7,'07','小李',NULL)");
        // Two lines with the same barcode are kept as separate detail rows.
        till::OrderData o = order("61213100000", {{"690002", 1, 5, "2"}, {"690001", 2.5, 7.5, "1"}, {"690001", 1, 3, "1"}}, 15.5);
        o.salesId = 7;
        o.totalCost = 9.5;
        o.cardId = "";
        o.other = 0.5;
        o.payMode = "银联支付";
        const till::SaveResult r = till::SaveOrder(*conn, o);
        QVERIFY2(r.ok(), qPrintable(r.error));
        // The quantity is the sum over all lines: 1 + 2.5 + 1 = 4.5.
        QCOMPARE(r.quantity, 4.5);
        db::Query q(*conn);
        db::OpenQuerySQL(q, "select order_id,seller,sales_id,order_date,total_money,total_cost,send,cash from orderlist");
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.text("order_id"), QString("61213100000"));
        QCOMPARE(q.text("order_date"), QString("2026-12-13 10:00:00"));
        QCOMPARE(q.integer("sales_id"), 7);
        // send 0 marks the order as not yet uploaded.
        QCOMPARE(q.integer("send"), 0);
        // Cash is 15.5 − 0.5 = 15.
        QCOMPARE(q.number("cash"), 15.0);
        db::OpenQuerySQL(q, "select barcode,amount,subtotal,goods_id from order_detail order by detail_id");
        QCOMPARE(q.rowCount(), 3);
        QStringList seen;
        for (q.first(); !q.eof(); q.next())
            seen << q.text("barcode") + "|" + num::FloatToStr(q.number("amount")) + "|" + q.text("goods_id");
        QCOMPARE(seen, (QStringList{"690002|1|2", "690001|2.5|1", "690001|1|1"}));
        // Stock and sold move through the trigger only, once per line.
        QCOMPARE(stock(1), 46.5);
        QCOMPARE(scalar("select sold from goods where goods_id=1").toDouble(), 3.5);
        QCOMPARE(stock(2), 19.0);
        // The salesperson's NULL amount became the order total.
        QCOMPARE(scalar("select amount from sales where sales_id=7").toDouble(), 15.5);
    }

    void splitPacks_data()
    {
        // Each row ties a pack (goods_id1) to item 10 with a multiple of units per pack.
        QTest::addColumn<QString>("splits");   // "big:multiple" rows in insertion order
        QTest::addColumn<double>("sold");
        QTest::addColumn<double>("unitAfter");
        QTest::addColumn<double>("boxAfter");
        QTest::addColumn<double>("box2After");
        // Selling 3 from 0 opens one box of 10, leaving 7 units and 4 boxes; selling 10 opens two
        // boxes, leaving 10 and 3. A zero or NULL multiple opens nothing and the stock goes
        // negative; with two rows, the one inserted last (pack 12, 50 units) is opened.
        QTest::newRow("-3 by 10") << "11:10" << 3.0 << 7.0 << 4.0 << 5.0;
        QTest::newRow("-10 by 10") << "11:10" << 10.0 << 10.0 << 3.0 << 5.0;
        QTest::newRow("stock left") << "11:10" << 0.0 << 0.0 << 5.0 << 5.0;
        QTest::newRow("multiple 0") << "11:0" << 3.0 << -3.0 << 5.0 << 5.0;
        QTest::newRow("multiple null") << "11:null" << 3.0 << -3.0 << 5.0 << 5.0;
        QTest::newRow("newest row") << "11:10,12:50" << 3.0 << 47.0 << 5.0 << 4.0;
    }
    void splitPacks()
    {
        QFETCH(QString, splits);
        QFETCH(double, sold);
        QFETCH(double, unitAfter);
        QFETCH(double, boxAfter);
        QFETCH(double, box2After);
        for (const QString& s : splits.split(',')) {
            const QStringList p = s.split(':');
            exec("insert into goodsSplit(goods_id1,goods_id2,multiple) values(:big,10,:m)",
                 {{":big", p[0].toInt()}, {":m", p[1] == "null" ? QVariant() : QVariant(p[1].toInt())}});
        }
        // The cola line keeps the order non-empty even when nothing of item 10 is sold.
        std::vector<till::OrderLine> lines{{"690001", 1, 3, "1"}};
        if (sold > 0)
            lines.push_back({"UNIT", sold, sold, "10"});
        // Item 10 costs 1, so the payable is 3 plus the units sold.
        QVERIFY(till::SaveOrder(*conn, order("61213100000", lines, 3 + sold)).ok());
        QCOMPARE(stock(10), unitAfter);
        QCOMPARE(stock(11), boxAfter);
        QCOMPARE(stock(12), box2After);
    }

    void member_data()
    {
        QTest::addColumn<QVariant>("balance");
        QTest::addColumn<double>("card");
        QTest::addColumn<bool>("rowGone");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<double>("balanceAfter");
        QTest::newRow("card within balance") << QVariant(100.0) << 30.0 << false << true << 70.0;
        QTest::newRow("whole balance") << QVariant(29.99) << 29.99 << false << true << 0.0;
        // The order records a balance of 30 when the member is attached, but the stored balance is
        // only 20, and the card amount is checked against the stored figure.
        QTest::newRow("balance lowered after attaching") << QVariant(20.0) << 30.0 << false << false << 20.0;
        QTest::newRow("null balance, no card") << QVariant() << 0.0 << false << true << 0.0;
        QTest::newRow("null balance, card") << QVariant() << 5.0 << false << false << 0.0;
        QTest::newRow("row gone, card") << QVariant(100.0) << 5.0 << true << false << 0.0;
        QTest::newRow("row gone, no card") << QVariant(100.0) << 0.0 << true << true << 0.0;
    }
    void member()
    {
        QFETCH(QVariant, balance);
        QFETCH(double, card);
        QFETCH(bool, rowGone);
        QFETCH(bool, saved);
        QFETCH(double, balanceAfter);
        // addup and buy_times start NULL, to show a NULL counts as 0 when they are raised.
        exec("insert into member(card_id,balance,addup,buy_times,discount) values('M01',:b,NULL,NULL,100)", {{":b", balance}});
        till::OrderData o = order("61213100000", {{"690001", 10, 30, "1"}}, 30);
        o.cardId = "M01";
        o.card = card;
        // The member's discount written back comes from this record ("95"), replacing the stored
        // 100.
        o.member = till::OrderMember{"M01", 30, "95", card};
        // The member row is deleted after the order was built, like a member removed elsewhere.
        if (rowGone)
            exec("delete from member");
        const till::SaveResult r = till::SaveOrder(*conn, o);
        QCOMPARE(r.ok(), saved);
        QCOMPARE(scalar("select count(*) from orderlist").toInt(), saved ? 1 : 0);
        // A refused save leaves the stock at 50; a stored one removes the 10 sold.
        QCOMPARE(stock(1), saved ? 40.0 : 50.0);
        if (!saved) {
            QCOMPARE(int(r.kind), int(till::SaveResult::CardAboveBalance));
            QCOMPARE(r.error, QString("卡付不能大于卡余额"));
            // storedBalance reports what the table held, and 0 when the row is gone or the balance
            // is NULL.
            QCOMPARE(r.storedBalance, rowGone ? 0.0 : balance.toDouble());
            return;
        }
        if (rowGone)
            return;
        db::Query q(*conn);
        db::OpenQuerySQL(q, "select addup,buy_times,discount,balance from member");
        QCOMPARE(q.number("addup"), 30.0);
        QCOMPARE(q.integer("buy_times"), 1);
        QCOMPARE(q.text("discount"), QString("95"));
        // Compared in cents so that 29.99 − 29.99 is not thrown off by double rounding.
        QCOMPARE(num::ToCents(q.number("balance")), num::ToCents(balanceAfter));
    }

    void failedSaveRollsBack()
    {
        // The trigger refuses only the second line, after the first line and its stock change were
        // already written.
        exec("create trigger refuse before insert on order_detail when new.barcode='BAD' begin select raise(abort,'拒绝'); end");
        const till::SaveResult r = till::SaveOrder(*conn, order("61213100000", {{"690001", 1, 3, "1"}, {"BAD", 1, 5, "2"}}, 8));
        QCOMPARE(int(r.kind), int(till::SaveResult::Failed));
        QVERIFY(r.error.contains("拒绝"));
        QCOMPARE(scalar("select count(*) from orderlist").toInt(), 0);
        QCOMPARE(scalar("select count(*) from order_detail").toInt(), 0);
        QCOMPARE(stock(1), 50.0);
        // The connection is usable again at once: no transaction was left open.
        QVERIFY(till::SaveOrder(*conn, order("61213100000", {{"690001", 1, 3, "1"}}, 3)).ok());
    }

    // Another connection holds the write lock past the busy time-out: the save fails as busy and
    // the retry tries the same order again, each try waiting for the lock only briefly and giving
    // the connection its own time-out back. It ends stored when the holder commits, refused when
    // the limit passes, and at once on a failure that is not the lock's.
    void saveRetry_data()
    {
        QTest::addColumn<QString>("holder");   // what the holder does at the third try
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("tries");        // -1: as many as the limit allows
        QTest::newRow("holder commits") << "commit" << 60000 << true << 3;
        QTest::newRow("holder keeps the lock past the limit") << "keep" << 600 << false << -1;
        QTest::newRow("holder adds a refusing trigger") << "trigger" << 60000 << false << 3;
        QTest::newRow("no wait allowed") << "keep" << 0 << false << 0;
    }
    void saveRetry()
    {
        QFETCH(QString, holder);
        QFETCH(int, limitMs);
        QFETCH(bool, stored);
        QFETCH(int, tries);
        db::Connection other;
        other.open(folder->dbPath(), folder->currentKey());
        // BEGIN IMMEDIATE takes the write lock and keeps it until this connection commits or rolls
        // back.
        other.execScript("BEGIN IMMEDIATE; update goods set price=price where goods_id=2");
        const till::OrderData o = order("61213100000", {{"690001", 2, 6, "1"}}, 6);
        conn->setBusyTimeout(5000);   // the till's own time-out; no try may wait that long
        // The checkout's first try keeps the screen about a second, then the window takes over.
        QElapsedTimer firstClock;
        firstClock.start();
        // The first try is bounded by kFirstSaveTryMs rather than by the 5000 ms time-out.
        const till::SaveResult first = till::SaveOrderWithin(*conn, o, till::kFirstSaveTryMs);
        QVERIFY2(firstClock.elapsed() < 3000, qPrintable(QString::number(firstClock.elapsed())));
        // The connection's own busy time-out is restored after the try.
        QCOMPARE(conn->connectionBusyTimeout(), 5000);
        QCOMPARE(int(first.kind), int(till::SaveResult::Failed));
        QVERIFY(first.busy);
        // A busy failure gets its own message, and busy is set.
        QCOMPARE(first.error, QString("数据库正被其他程序使用，请稍后再试"));

        till::SaveRetry retry(*conn, o, first, limitMs, 100);
        qint64 longestTry = 0;
        while (retry.due()) {
            // Two tries have been made, so this runs just before the third.
            if (retry.tries() == 2 && holder == "commit")
                other.execScript("COMMIT");
            if (retry.tries() == 2 && holder == "trigger")
                other.execScript("create trigger refuse before insert on order_detail begin select raise(abort,'拒绝'); end;"
                                 " COMMIT");
            QElapsedTimer clock;
            clock.start();
            retry.tryAgain();
            longestTry = std::max(longestTry, clock.elapsed());
            QCOMPARE(conn->connectionBusyTimeout(), 5000);
        }
        // Releases the lock so cleanup can close and remove the database.
        if (holder == "keep")
            other.execScript("ROLLBACK");
        QVERIFY2(longestTry < 2000, qPrintable(QString::number(longestTry)));
        if (tries >= 0)
            QCOMPARE(retry.tries(), tries);
        else
            QVERIFY(retry.waitedMs() >= limitMs && retry.tries() >= 2);
        QCOMPARE(retry.result().ok(), stored);
        // busy is set only while the lock is the cause; the trigger's refusal is a plain failure.
        QCOMPARE(retry.result().busy, holder == "keep");
        if (holder == "trigger")
            QVERIFY(retry.result().error.contains("拒绝"));
        // All or nothing, once: the same number and date, one line, the stock lowered once.
        QCOMPARE(scalar("select count(*) from orderlist").toInt(), stored ? 1 : 0);
        QCOMPARE(scalar("select count(*) from order_detail").toInt(), stored ? 1 : 0);
        QCOMPARE(stock(1), stored ? 48.0 : 50.0);
        if (stored) {
            // The stored order keeps the number and date of the first try.
            QCOMPARE(scalar("select order_id||' '||order_date from orderlist").toString(), QString("61213100000 2026-12-13 10:00:00"));
            QCOMPARE(retry.result().quantity, 2.0);
        }
    }

    // The other and card amounts never exceed the payable: the drawer's part of a sale is never
    // below 0 and of a return never above 0. A refused order writes nothing.
    void tenderAbovePayable_data()
    {
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("other");
        QTest::addColumn<double>("card");
        QTest::addColumn<bool>("stored");
        QTest::newRow("scan payment of the payable") << 2.5 << 2.5 << 0.0 << true;
        QTest::newRow("scan and card of the payable") << 2.5 << 1.0 << 1.5 << true;
        // The payable of 1 is below the scan payment of 2.5, so the save is refused.
        QTest::newRow("payable typed below the scan payment") << 1.0 << 2.5 << 0.0 << false;
        QTest::newRow("card above the payable") << 2.5 << 0.0 << 2.51 << false;
        QTest::newRow("negative other amount on a sale") << 2.5 << -1.0 << 0.0 << false;
        QTest::newRow("return refunded by scan") << -7.0 << -7.0 << 0.0 << true;
        QTest::newRow("return settled in cash") << -7.0 << 0.0 << 0.0 << true;
        // A return may refund up to its payable; refunding 8 on −7 is refused.
        QTest::newRow("return refunding more by scan") << -7.0 << -8.0 << 0.0 << false;
    }
    void tenderAbovePayable()
    {
        QFETCH(double, payable);
        QFETCH(double, other);
        QFETCH(double, card);
        QFETCH(bool, stored);
        // A return line sells −1, so the payable and the subtotal are negative.
        till::OrderData o = order("61213100000", {{"690001", payable < 0 ? -1.0 : 1.0, payable, "1"}}, payable);
        o.payMode = "微信支付";
        o.other = other;
        o.card = card;
        const till::SaveResult r = till::SaveOrder(*conn, o);
        QCOMPARE(r.ok(), stored);
        QCOMPARE(scalar("select count(*) from orderlist").toInt(), stored ? 1 : 0);
        if (!stored) {
            QCOMPARE(int(r.kind), int(till::SaveResult::TenderAbovePayable));
            QCOMPARE(r.error, till::kTenderAbovePayable);
            // A refusal writes no order row and no detail row.
            QCOMPARE(scalar("select count(*) from order_detail").toInt(), 0);
        }
    }

    void orderNumbers()
    {
        const QDateTime t(QDate(2016, 11, 30), QTime(14, 5, 9));
        // The number is the year's last digit followed by month, day, hour, minute and second, two
        // digits each, eleven digits in all.
        QCOMPARE(till::orderNumberAt(t), QString("61130140509"));
        // With nothing stored or suspended, the time's own number is free.
        QCOMPARE(till::NewOrderNo(*conn, folder->path(), t), QString("61130140509"));
        // Taken in orderlist (a second sale in the same second), then in the suspended sales.
        QVERIFY(till::SaveOrder(*conn, order("61130140509", {{"690001", 1, 3, "1"}}, 3)).ok());
        QVERIFY(test::writeBytes(folder->file("hlist.xml"),
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hlist><item no=\"61130140510\" card_id=\"\"/>"
                                 "<item no=\"61130140512\"/></hlist>"));
        // 09 is stored and 10 is suspended, so the count steps past both to 11; 12 is not reached.
        QCOMPARE(till::NewOrderNo(*conn, folder->path(), t), QString("61130140511"));
        // A suspended number counts as taken, even one past the answer returned.
        QVERIFY(till::orderNumberTaken(*conn, folder->path(), "61130140512"));
        // Ten years later the same digits come round again.
        QCOMPARE(till::NewOrderNo(*conn, folder->path(), t.addYears(10)), QString("61130140511"));
        // A broken index file hides nothing that is stored.
        QVERIFY(test::writeBytes(folder->file("hlist.xml"), "<hlist><item no="));
        // An unreadable hlist.xml is ignored; only the stored 09 is taken, giving 10.
        QCOMPARE(till::NewOrderNo(*conn, folder->path(), t), QString("61130140510"));
    }

    void upload_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("sent");
        QTest::newRow("accepted") << "true" << true;
        QTest::newRow("no true") << "false" << false;
        QTest::newRow("status 500") << "500" << false;
        QTest::newRow("time-out") << "slow" << false;
        QTest::newRow("dropped") << "drop" << false;
        QTest::newRow("cloud down") << "down" << false;
        QTest::newRow("offline") << "offline" << false;
        QTest::newRow("no shop id") << "noshop" << false;
    }
    void upload()
    {
        QFETCH(QString, how);
        QFETCH(bool, sent);
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        // A 1 s receive time-out makes the 20 s slow answer fail quickly; the guard puts the old
        // options back however the test ends.
        const http::Options saved = http::options();
        http::Options fast = saved;
        fast.receiveTimeoutMs = 1000;
        http::setOptions(fast);
        const auto restore = qScopeGuard([&] { http::setOptions(saved); });
        const QString path = "/common/order/add";
        if (how == "true" || how == "false")
            cloud.on(path, how.toUtf8());
        else if (how == "noshop")
            cloud.on(path, "true");
        else if (how == "500")
            cloud.on(path, {.body = "true", .status = 500});
        else if (how == "slow")
            cloud.on(path, {.body = "true", .delayMs = 20000});
        else if (how == "drop")
            cloud.on(path, {.body = "true", .drop = true});
        if (how == "down") {
            cloud::Settings s = cloud::settings();
            // Port 1 on the local host refuses the connection.
            s.apiHost = "127.0.0.1:1";
            cloud::setSettings(s);
        }
        till::OrderData o = order("61213100000", {{"690001", 2, 6, "1"}, {"690002", 1, 5, "2"}}, 10.5);
        // The leading space is dropped: the body sends "10.50".
        o.payableText = " 10.50";
        o.cardId = "M01";
        // The body prints it as "7.33333333333333", 15 significant digits.
        o.totalCost = 7.333333333333333;
        o.salesId = -1;
        o.payMode = "微信转账";
        o.other = 4.02;
        o.card = 1.25;
        // The order is stored whatever happens to the upload; sent is true only when the cloud
        // answers "true" with a good status.
        const till::StoreResult r = till::storeOrder(*conn, o, how != "offline", how == "noshop" ? QString() : "S1");
        QVERIFY(r.save.ok());
        QCOMPARE(r.sent, sent);
        QCOMPARE(scalar("select count(*) from orderlist").toInt(), 1);
        // send becomes −1 after a successful upload and stays 0 otherwise.
        QCOMPARE(scalar("select send from orderlist").toInt(), sent ? -1 : 0);
        if (how == "true") {
            QCOMPARE(cloud.requests(path).size(), 1);
            // Cash is 10.5 − 4.02 − 1.25 = 5.23; the whole other amount goes as yinlian and, for
            // this mode, as wx_transfer; fendian is "0" because none is set here.
            QCOMPARE(cloud.requests(path).value(0).body,
                     QByteArray(R"({"order_id":"61213100000","card_id":"M01","total_cost":"7.33333333333333",)"
                                R"("total_money":"10.50","seller":"小王","sales_id":"-1","order_date":"2026-12-13 10:00:00",)"
                                R"("yinlian":"4.02","cash":"5.23","fendian":"0","shopid":"S1","wx":"0","ali":"0",)"
                                R"("wx_transfer":"4.02","ali_transfer":"0"})"));
        }
        // Offline, or with no shop id, no request is made at all.
        if (how == "offline" || how == "noshop")
            QCOMPARE(cloud.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCheckoutData)
#include "tst_checkoutdata.moc"
