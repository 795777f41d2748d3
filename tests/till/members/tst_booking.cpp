// Booking a finished sale on the member row: points, purchase count, discount and the card
// balance, the balance checked in cents, NULL columns, inside the caller's transaction.
#include "store/db.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/members/booking.h"
#include "till/sale/pricing.h"

#include <QtTest>

using namespace tl;
using B = till::MemberBooking;

// Every test function runs against one database opened once in initTestCase, and init empties the
// member table before each function and each data row, so no row carries over between cases.
class TestBooking : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Reset before folder in cleanupTestCase, so the data module is closed before the folder it
    // was opened in goes away.
    std::unique_ptr<till::TDM> dm;

    void exec(const QString& sql, const db::Params& params = {}) { db::ExecQuerySQL(dm->ExecQuery, sql, params); }
    // Reads addup, buy_times, discount and balance, in that order, for an exact card_id; with no
    // matching row it returns an empty list, which the size check in books reports instead of
    // reading past the end.
    QVariantList row(const QString& card)
    {
        db::OpenQuerySQL(dm->tempQuery,
                         "select addup,buy_times,discount,balance from member where card_id=:c", {{":c", card}});
        if (dm->tempQuery.isEmpty())
            return {};
        return {dm->tempQuery.value(0), dm->tempQuery.value(1), dm->tempQuery.value(2), dm->tempQuery.value(3)};
    }

private slots:
    void initTestCase()
    {
        folder = std::make_unique<test::ProgramFolder>();
        dm = std::make_unique<till::TDM>(folder->path());
        QCOMPARE(dm->DataModuleCreate(), till::TDM::OpenResult::Ok);
    }
    void cleanupTestCase()
    {
        dm.reset();
        folder.reset();
    }
    void init() { exec("delete from member"); }

    // Worked rows: debit adds 12.345 points to 10.5 for 22.845, counts buy_times 3 to 4, sets
    // discount from 100 to 90 and takes 30.5 off 100 for 69.5. A cent short asks 50.01 of 50.00
    // and changes nothing, discount included. With NULL columns the points alone become addup,
    // buy_times becomes 1 and balance 0; the same NULL balance against 0.01 is short, and addup,
    // buy_times and balance stay NULL.
    void books_data()
    {
        QTest::addColumn<QVariant>("addup");
        QTest::addColumn<QVariant>("buyTimes");
        QTest::addColumn<QVariant>("balance");
        QTest::addColumn<double>("points");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<double>("card");
        QTest::addColumn<int>("result");
        QTest::addColumn<QVariantList>("after");   // addup, buy_times, discount, balance
        const QVariant null;
        QTest::newRow("debit") << QVariant(10.5) << QVariant(3) << QVariant(100.0) << 12.345 << "90" << 30.5
                               << int(B::Booked) << QVariantList{22.845, 4, 90, 69.5};
        QTest::newRow("whole balance") << QVariant(0.0) << QVariant(0) << QVariant(50.0) << 1.0 << "85" << 50.0
                                       << int(B::Booked) << QVariantList{1.0, 1, 85, 0.0};
        QTest::newRow("a cent short") << QVariant(7.0) << QVariant(2) << QVariant(50.0) << 5.0 << "90" << 50.01
                                      << int(B::BalanceShort) << QVariantList{7.0, 2, 100, 50.0};
        // 0.1 + 0.2 and 0.3 differ as doubles but are both 30 cents, so the booking goes through
        // and leaves the tiny double remainder on the row.
        QTest::newRow("float noise is not short") << QVariant(0.0) << QVariant(0) << QVariant(0.1 + 0.2) << 0.0
                                                  << "100" << 0.3 << int(B::Booked)
                                                  << QVariantList{0.0, 1, 100, 0.1 + 0.2 - 0.3};
        QTest::newRow("NULL columns") << null << null << null << 3.3 << "95" << 0.0 << int(B::Booked)
                                      << QVariantList{3.3, 1, 95, 0.0};
        QTest::newRow("NULL balance, card amount") << null << null << null << 3.3 << "95" << 0.01
                                                   << int(B::BalanceShort) << QVariantList{null, null, 100, null};
        // An empty discount text leaves the column at the 100 that books inserts.
        QTest::newRow("no discount text keeps the column") << QVariant(1.0) << QVariant(1) << QVariant(5.0) << 0.0
                                                           << "" << 0.0 << int(B::Booked)
                                                           << QVariantList{1.0, 2, 100, 5.0};
    }
    void books()
    {
        QFETCH(QVariant, addup);
        QFETCH(QVariant, buyTimes);
        QFETCH(QVariant, balance);
        QFETCH(double, points);
        QFETCH(QString, discount);
        QFETCH(double, card);
        QFETCH(int, result);
        QFETCH(QVariantList, after);
        exec("insert into member(card_id,addup,buy_times,balance,discount) values('A100',:a,:b,:c,100)",
             {{":a", addup}, {":b", buyTimes}, {":c", balance}});
        // Inserted with the values that the final check of books expects to find unchanged.
        exec("insert into member(card_id,addup,buy_times,balance) values('a100',0,0,1000)");

        // The booking runs inside a transaction on the same connection; the commit makes the
        // writes final before row reads them back.
        db::Transaction tx(dm->ZConnection);
        QCOMPARE(int(till::bookMemberSale(dm->ZConnection, "A100", points, discount, card)), result);
        tx.commit();

        const QVariantList got = row("A100");
        QCOMPARE(got.size(), 4);
        // Doubles are compared within 1e-9; an expected NULL must come back NULL rather than as 0.
        for (int i = 0; i < 4; ++i) {
            if (after[i].isNull())
                QVERIFY2(got[i].isNull(), qPrintable(QString::number(i)));
            else
                QVERIFY2(qAbs(got[i].toDouble() - after[i].toDouble()) < 1e-9,
                         qPrintable(QStringLiteral("%1: %2").arg(i).arg(got[i].toString())));
        }
        // The card in another case is another member: untouched.
        QCOMPARE(row("a100"), (QVariantList{0.0, 0, 100, 1000.0}));
    }

    void unknownCardWritesNothing()
    {
        exec("insert into member(card_id,balance) values('A1',10)");
        // An unknown card returns NoMember, and the only row keeps its balance of 10.
        QCOMPARE(till::bookMemberSale(dm->ZConnection, "A2", 5, "90", 1), B::NoMember);
        QCOMPARE(row("A1").value(3).toDouble(), 10.0);
    }

    // A sale built here: the points the pricing computes go on the row unrounded, and a rollback of
    // the checkout's transaction takes the booking back.
    void saleOnTheRowAndRollback()
    {
        exec("insert into member(card_id,addup,buy_times,balance) values('M7',0,0,80)");
        till::SaleList sale;
        till::SaleLine l;
        l[till::SaleLine::Amount] = "33.33";
        l[till::SaleLine::IfAddup] = "-1";
        l[till::SaleLine::MoneyPerPoint] = "10";
        sale.append(l);
        till::SaleState state;
        state.ismember = true;
        // An amount of 33.33 at MoneyPerPoint 10 gives 3.333 points, which are passed on
        // unrounded.
        const double points = till::pricing::CalcPoints(sale, state, till::PricingOptions{}, QDate(2026, 1, 5));
        QCOMPARE(points, 3.333);
        {
            // This transaction leaves scope without a commit, and the checks below show that the
            // booking is rolled back with it.
            db::Transaction tx(dm->ZConnection);
            QCOMPARE(till::bookMemberSale(dm->ZConnection, "M7", points, "90", 33.33), B::Booked);
            // no commit: the checkout failed later
        }
        QCOMPARE(row("M7").value(0).toDouble(), 0.0);
        QCOMPARE(row("M7").value(1).toInt(), 0);
        QCOMPARE(row("M7").value(3).toDouble(), 80.0);
        {
            db::Transaction tx(dm->ZConnection);
            // The same booking, this time committed: addup 0 + 3.333, buy_times 1, balance 80 -
            // 33.33.
            QCOMPARE(till::bookMemberSale(dm->ZConnection, "M7", points, "90", 33.33), B::Booked);
            tx.commit();
        }
        QCOMPARE(row("M7").value(0).toDouble(), 3.333);
        QCOMPARE(row("M7").value(1).toInt(), 1);
        QCOMPARE(row("M7").value(3).toDouble(), 80 - 33.33);
    }
};

QTEST_GUILESS_MAIN(TestBooking)
#include "tst_booking.moc"
