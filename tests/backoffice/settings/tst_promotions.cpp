// Promotion rules and special prices without a window: a save that would let the till price a
// sale below zero is refused, "应用" changes only special prices of goods with a price, and every
// special-price write is all or nothing.
#include "backoffice/goods/tejiaprices.h"
#include "backoffice/settings/promotions.h"
#include "store/db.h"
#include "tests/support/programfolder.h"

#include <QtTest>

using namespace tl;

namespace {

// Opens the folder's database with its key on construction. rows returns each result row as its
// cells joined with '|', with NULL written as "NULL", so a row (1, 9.9) becomes "1|9.9".
struct Db {
    test::ProgramFolder folder;
    db::Connection conn;
    Db() { conn.open(folder.dbPath(), folder.currentKey()); }
    QStringList rows(const QString& sql)
    {
        QStringList out;
        db::Query q(conn, sql);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

// A rule set that passes every check: spend 100 save 10, 100 points, a holiday range in order, and
// coupon on.
bo::PromotionRules valid()
{
    bo::PromotionRules r;
    r.manjian = true;
    r.man = "100";
    r.jian = "10";
    r.jf2recharge = true;
    r.jf = "100";
    r.holidayDouble = true;
    r.holidayFrom = QDate(2026, 10, 1);
    r.holidayTo = QDate(2026, 10, 7);
    r.coupon = true;
    return r;
}

}  // namespace

class TestPromotions : public QObject {
    Q_OBJECT

private slots:
    // Each change is a list of edits separated by ", " and applied to valid() before saving.
    void save_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("ok");
        QTest::newRow("valid") << "" << true;
        QTest::newRow("spend X below 1") << "man=0" << false;
        QTest::newRow("save Y above X") << "jian=101" << false;
        // A saving equal to the spend is allowed; only a larger one is refused.
        QTest::newRow("save Y equal X") << "jian=100" << true;
        QTest::newRow("X not whole") << "man=99.5" << false;
        // A switched-off rule's fields are not checked, so an empty or zero value there still
        // saves.
        QTest::newRow("spend-save off, X empty") << "manjian off, man=" << true;
        QTest::newRow("points per yuan 0") << "jf=0" << false;
        QTest::newRow("conversion off, points 0") << "jf2recharge off, jf=0" << true;
        QTest::newRow("holiday date missing") << "holidayTo=" << false;
        QTest::newRow("holiday from after to") << "holidayFrom=2026-10-08" << false;
        QTest::newRow("holiday off, dates reversed") << "holiday off, holidayFrom=2026-10-08" << true;
    }

    // Starts from known setting values so that a refused save can be shown to have changed
    // nothing.
    void save()
    {
        QFETCH(QString, change);
        QFETCH(bool, ok);
        Db d;
        d.conn.execScript("update setting set manjian=0,man=50,jian=5,jf=200,coupon=0,holidaydouble=0");
        bo::PromotionRules r = valid();
        for (const QString& part : change.split(", ", Qt::SkipEmptyParts)) {
            if (part == "manjian off") r.manjian = false;
            else if (part == "jf2recharge off") r.jf2recharge = false;
            else if (part == "holiday off") r.holidayDouble = false;
            else if (part.startsWith("man=")) r.man = part.mid(4);
            else if (part.startsWith("jian=")) r.jian = part.mid(5);
            else if (part.startsWith("jf=")) r.jf = part.mid(3);
            else if (part.startsWith("holidayTo=")) r.holidayTo = QDate::fromString(part.mid(10), "yyyy-MM-dd");
            else if (part.startsWith("holidayFrom=")) r.holidayFrom = QDate::fromString(part.mid(12), "yyyy-MM-dd");
        }
        // An empty string means saved; otherwise it holds the refusal text.
        const QString refused = bo::savePromotionRules(d.conn, r);
        if (!ok) {
            QVERIFY(!refused.isEmpty());
            // After a refusal the setting row still holds exactly the values written at the start.
            QCOMPARE(d.rows("select manjian,man,jian,jf,coupon,holidaydouble from setting"), QStringList{"0|50|5|200|0|0"});
            return;
        }
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        const bo::PromotionRules back = bo::loadPromotionRules(d.conn);
        QCOMPARE(back.manjian, r.manjian);
        // coupon was 0 before the save and is true in valid(), so reading true back shows the save
        // wrote it.
        QCOMPARE(back.coupon, true);
        QCOMPARE(back.holidayFrom, r.holidayFrom);
        // man, jian and jf must be stored as SQLite integers, not text.
        QCOMPARE(d.rows("select typeof(man),typeof(jian),typeof(jf),holidayfrom from setting").first().section('|', 0, 2),
                 QStringLiteral("integer|integer|integer"));
        // The holiday start is stored as text in yyyy-MM-dd form.
        QCOMPARE(d.rows("select holidayfrom from setting"), QStringList{r.holidayFrom.toString("yyyy-MM-dd")});
    }

    // At 80: goods 1 (12.35 gives 9.88) is expected as 9.9, and goods 3 (3) becomes 2.4. Goods 2
    // has a null price and keeps 5, and tejia row 9 has no goods row and keeps 7, so the count is
    // 2.
    void uniformDiscount()
    {
        Db d;
        d.conn.execScript("insert into goods(goods_id,barcode,name,price) values(1,'1','笔',12.35),(2,'2','本',null),(3,'3','尺',3);"
                          "insert into tejia values(1,11),(2,5),(3,2.5),(9,7)");
        QCOMPARE(bo::applyUniformDiscount(d.conn, 80), 2);
        QCOMPARE(d.rows("select goods_id,tprice from tejia order by goods_id"),
                 QStringList({"1|9.9", "2|5", "3|2.4", "9|7"}));
    }

    // Accepted: up to two decimals and zero. Refused: three decimals, negatives, letters and empty
    // text.
    void typedPrice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");   // empty: refused
        QTest::newRow("two decimals") << "8.25" << "8.25";
        QTest::newRow("whole") << "8" << "8";
        QTest::newRow("zero") << "0" << "0";
        QTest::newRow("three decimals") << "8.255" << "";
        QTest::newRow("negative") << "-1" << "";
        QTest::newRow("letters") << "abc" << "";
        QTest::newRow("empty") << "" << "";
    }

    // A refused text must leave the earlier special price of 9.
    void typedPrice()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        Db d;
        d.conn.execScript("insert into goods(goods_id,price) values(1,10); insert into tejia values(1,9)");
        const QString refused = bo::setSpecialPrice(d.conn, 1, text);
        QCOMPARE(refused.isEmpty(), !stored.isEmpty());
        QCOMPARE(d.rows("select tprice from tejia"), QStringList{stored.isEmpty() ? "9" : stored});
    }

    // The trigger aborts the delete of goods 2, so deleting {1, 2} throws and row 1 must still
    // exist. Deleting {3, 1} then succeeds whatever the order, leaving only row 2.
    void deleteAllOrNothing()
    {
        Db d;
        d.conn.execScript("insert into tejia values(1,1),(2,2),(3,3);"
                          "create trigger keep2 before delete on tejia when old.goods_id=2 begin "
                          "select raise(abort,'kept'); end");
        QVERIFY_THROWS_EXCEPTION(db::DbError, bo::deleteSpecialPrices(d.conn, {1, 2}));
        QCOMPARE(d.rows("select goods_id from tejia order by goods_id"), QStringList({"1", "2", "3"}));
        bo::deleteSpecialPrices(d.conn, {3, 1});
        QCOMPARE(d.rows("select goods_id from tejia"), QStringList({"2"}));
    }

    // setSpecialPrices copies each goods price into tejia. When the insert for goods 2 is aborted,
    // goods 1 keeps its old 5 instead of 10. Once the trigger is dropped, row 1 is updated to 10
    // and row 2 is inserted with 20.
    void setFromGoodsAllOrNothing()
    {
        Db d;
        d.conn.execScript("insert into goods(goods_id,price) values(1,10),(2,20);insert into tejia values(1,5);"
                          "create trigger no2 before insert on tejia when new.goods_id=2 begin select raise(abort,'no'); end");
        QVERIFY_THROWS_EXCEPTION(db::DbError, bo::setSpecialPrices(d.conn, {1, 2}));
        QCOMPARE(d.rows("select goods_id,tprice from tejia"), QStringList({"1|5"}));
        d.conn.execScript("drop trigger no2");
        bo::setSpecialPrices(d.conn, {1, 2});
        QCOMPARE(d.rows("select goods_id,tprice from tejia order by goods_id"), QStringList({"1|10", "2|20"}));
    }
};

QTEST_GUILESS_MAIN(TestPromotions)
#include "tst_promotions.moc"
