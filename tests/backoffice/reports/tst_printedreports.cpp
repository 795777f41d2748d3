// The printed reports' figures on a small fixture (a return, a missing cost, a line whose goods
// row is gone, two goods rows sharing a barcode, a cashier with a quote, an empty day, odd year
// texts, 105 ranked goods) and their layouts read back from PDF.
#include "backoffice/reports/printedreports.h"
#include "backoffice/reports/reportlayouts.h"
#include "common/bandreport.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/paperqueue.h"
#include "tests/support/pdftools.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;
using namespace tl::reports;

namespace {

// Currency sign passed to every layout. The PDF checks expect it before two decimals, as in
// ￥10.00, and after a leading minus for a return, as in -￥5.00.
const QString kSign = QStringLiteral("￥");

// Fixture for most slots: three goods rows, one salesperson, five orders over March and April 2026
// and two card recharges. Each slot builds its own Shop, so nothing carries over between tests.
struct Shop {
    test::GoodsDb d;
    // Row ids kept for later use, as salesRecord does with sales.
    qint64 g1 = 0, g2 = 0, g3 = 0, sales = 0;

    Shop()
    {
        // g1 and g2 share barcode A1, so a report has to tell goods apart by row. g2's cost price
        // is made NULL on the next line.
        g1 = d.addGoods("A1", "苹果", 10, "水果", 0, 5, 2);
        g2 = d.addGoods("A1", "苹果二", 2, "水果", 0, 6, 0);
        d.exec("update goods set costprice=null where goods_id=:g", {{":g", g2}});
        g3 = d.addGoods("B2", "香蕉", 1, "水果", 0, 4, 1);
        // 小王 is the only salesperson. O1 and O5 point to it, and the other orders leave Sales_id
        // NULL.
        d.exec("insert into sales(sales_No,sales_name) values('S1','小王')");
        sales = d.conn.lastInsertId();
        // O1 on 5 March has money 16 and cost 4, card C1 and a cashier name with an apostrophe. It
        // has two g1 for 10 and two g3 for 6.
        order("O1", "2026-03-05 08:00:00", 16, 4, "O'Neil", sales, 16, "C1");
        line("O1", g1, "A1", 2, 10);
        line("O1", g3, "B2", 2, 6);
        // On 5 March, O1 16, O2 −5 and O3 3 make three orders totalling 14.
        order("O2", "2026-03-05 09:30:00", -5, -2, "Ann", {}, -5);   // a return
        line("O2", g1, "A1", -1, -5);
        order("O3", "2026-03-05 10:00:00", 3, {}, "Ann", {}, 3);      // no cost; goods row gone
        line("O3", 999, "ZZ", 1, 3);
        // O4 is the only order on 6 March. It is paid 12 by yinlian with cash 0 and has cost 5.
        order("O4", "2026-03-06 11:00:00", 12, 5, "Ann", {}, 0, {}, 12);
        line("O4", g2, "A1", 2, 12);
        // O5 is the only April order. It falls outside every March range but counts for Ann and
        // for the year.
        order("O5", "2026-04-01 12:00:00", 7, 1, "Ann", sales, 7);
        line("O5", g3, "B2", 1, 7);
        // One recharge per month on C1. The month tests expect 100 for March and 150 for March to
        // April, so the gifts of 10 are not added.
        d.exec("insert into recharge_his(card_id,recharge,recharge_date,gifts) values('C1',100,'2026-03-10 10:00:00',10)");
        d.exec("insert into recharge_his(card_id,recharge,recharge_date,gifts) values('C1',50,'2026-04-10 10:00:00',0)");
    }
    // Stores one order with send=1. cost, salesId and card are variants, so passing {} binds SQL
    // NULL; yinlian defaults to 0.
    void order(const char* id, const char* date, double money, const QVariant& cost, const char* seller, const QVariant& salesId,
               double cash, const QVariant& card = {}, double yinlian = 0)
    {
        d.exec("insert into orderlist(order_id,card_id,total_cost,total_money,seller,order_date,Sales_id,send,cash,yinlian) "
               "values(:id,:card,:cost,:money,:seller,:date,:sales,1,:cash,:yl)",
               {{":id", id}, {":card", card}, {":cost", cost}, {":money", money}, {":seller", QString::fromUtf8(seller)},
                {":date", date}, {":sales", salesId}, {":cash", cash}, {":yl", yinlian}});
    }
    // goods is a variant, so a line can point at an id with no goods row, as O3's 999 does.
    void line(const char* order, const QVariant& goods, const char* barcode, double amount, double subtotal)
    {
        d.exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(:o,:b,:a,:s,:g)",
               {{":o", order}, {":b", barcode}, {":a", amount}, {":s", subtotal}, {":g", goods}});
    }
};

// Returns the exported PDF's text, or an empty string when export fails, which makes the next
// containsAll fail. If TILLORA_KEEP_PDF names a folder, a copy under the same file name is written
// there first.
QString pdfOf(const report::Report& r, const QString& file)
{
    if (qEnvironmentVariableIsSet("TILLORA_KEEP_PDF"))
        report::exportPdf(r, qEnvironmentVariable("TILLORA_KEEP_PDF") + "/" + QFileInfo(file).fileName());
    if (!report::exportPdf(r, file))
        return {};
    return test::pdfText(file);
}

// Every text in `text`; the whole text in the failure message.
bool containsAll(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (!text.contains(QString::fromUtf8(p))) {
            qWarning("missing \"%s\" in:\n%s", p, qPrintable(text));
            return false;
        }
    return true;
}

}  // namespace

// PDFs go to tmp, a temporary folder removed together with the test object.
class TestPrintedReports : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void dayReport()
    {
        Shop s;
        // "所有收银员" takes every cashier. On 5 March this gives O1, O2 and O3: count 3, total 16 − 5
        // + 3 = 14. O4 of 6 March is left out.
        DayReportData all = DayReport(QDate(2026, 3, 5), "所有收银员").run(s.d.conn);
        QCOMPARE(all.riqi, QString("2026-03-05"));
        QCOMPARE(int(all.orders.size()), 3);
        QCOMPARE(all.count, 3);
        QCOMPARE(all.total, 14.0);
        const ReportOrder& o1 = all.orders[0];
        QCOMPARE(o1.orderId, QString("O1"));
        QCOMPARE(o1.salesName, QString("小王"));
        QCOMPARE(int(o1.lines.size()), 2);
        QCOMPARE(o1.lines[0].goodsName, QString("苹果"));
        QCOMPARE(o1.lines[0].guige, QString("500ml"));
        // Discount is the subtotal as a percent of amount times price. The first line gives 10 /
        // (2 × 5) = 100, and g3's line gives 6 / (2 × 4) = 75.
        QCOMPARE(o1.lines[0].discount.toDouble(), 100.0);
        QCOMPARE(o1.lines[1].discount.toDouble(), 75.0);
        QCOMPARE(all.orders[1].lines[0].discount.toDouble(), 100.0);   // a return: -5 / (-1 × 5)
        const ReportLine& orphan = all.orders[2].lines[0];
        // Goods 999 has no row, so the name is empty and price and discount stay null rather than
        // zero.
        QVERIFY(orphan.goodsName.isEmpty() && orphan.price.isNull() && orphan.discount.isNull());
        QVERIFY(all.orders[1].salesName.isEmpty());

        // A cashier name containing a quote must still match exactly: only O1, total 16.
        DayReportData quoted = DayReport(QDate(2026, 3, 5), "O'Neil").run(s.d.conn);
        QCOMPARE(int(quoted.orders.size()), 1);
        QCOMPARE(quoted.total, 16.0);
        // 7 March has no orders, so count and total come back as zero.
        DayReportData empty = DayReport(QDate(2026, 3, 7), "所有收银员").run(s.d.conn);
        QCOMPARE(empty.count, 0);
        QCOMPARE(empty.total, 0.0);

        const QString text = pdfOf(DayReportLayout(all, kSign), tmp.filePath("day.pdf"));
        QVERIFY(containsAll(text, {"详细日报表", "日期：2026-03-05", "O'Neil", "小王", "苹果", "500ml", "￥10.00", "75", "-￥5.00",
                              "单数：3", "合计：￥14.00", "第1页 共1页", "折扣%"}));
    }

    void monthText_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("text");
        // Dates within one month give a single month. A range across months gives both months
        // joined by a dash.
        QTest::newRow("one month") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << "2026年03月";
        QTest::newRow("two months") << QDate(2026, 3, 20) << QDate(2026, 4, 2) << "2026年03月-2026年04月";
    }
    void monthText()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, text);
        QCOMPARE(MonthText(from, to), text);
    }

    void monthReport()
    {
        Shop s;
        // March has two days with orders. On 5 March money is 14, cost is 4 − 2 + NULL = 2 and
        // profit is 12. For the month, money is 14 + 12 = 26 and profit is 12 + (12 − 5) = 19.
        MonthReportData m = MonthReport(QDate(2026, 3, 1), QDate(2026, 3, 31), "所有收银员").run(s.d.conn);
        QCOMPARE(int(m.days.size()), 2);
        QCOMPARE(m.days[0].day, QString("2026-03-05"));
        QCOMPARE(int(m.days[0].orders.size()), 3);
        QCOMPARE(m.days[0].money, 14.0);
        QCOMPARE(m.days[0].cost, 2.0);
        QCOMPARE(m.days[0].profit, 12.0);
        QCOMPARE(m.days[1].yinlian, 12.0);
        QCOMPARE(m.money, 26.0);
        QCOMPARE(m.profit, 19.0);
        // Quantity adds the March line amounts, 2 + 2 − 1 + 1 + 2 = 6, with the return counting
        // negative.
        QCOMPARE(m.totalAmount, 6.0);
        QCOMPARE(m.chongzhi, 100.0);
        // Ann from March to April has O2 to O5. Money is −5 + 3 + 12 + 7 = 17 and quantity is −1 +
        // 1 + 2 + 1 = 3. Recharges are not filtered by cashier: 100 + 50 = 150.
        MonthReportData ann = MonthReport(QDate(2026, 3, 1), QDate(2026, 4, 30), "Ann").run(s.d.conn);
        QCOMPARE(ann.money, 17.0);
        QCOMPARE(ann.totalAmount, 3.0);
        QCOMPARE(ann.chongzhi, 150.0);
        QCOMPARE(ann.yue, QString("2026年03月-2026年04月"));

        const QString text = pdfOf(MonthReportLayout(m, kSign), tmp.filePath("month.pdf"));
        QVERIFY(containsAll(text, {"详细月报表", "月份：2026年03月", "2026-03-05 小计", "￥14.00", "合计", "￥26.00", "销售数量：6",
                              "会员充值：￥100.00"}));
    }

    // Printed on a queue that has only its own upright paper (a custom 297 x 210 mm page is
    // refused): the wide month report comes out on that paper turned, scaled down where it is
    // narrower than A4 in landscape, with every column to the last; the upright day report on
    // Letter is scaled to the paper's height and keeps its page footer.
    void reportsOnAQueueWithOnePaper_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("paper");
        QTest::addColumn<QSizeF>("pageMm");
        QTest::addColumn<QStringList>("texts");
        // The texts cover the rightmost columns of the wide layout and the page footer, so a
        // cut-off column fails.
        const QStringList month{"销售人员", "收银员", "毛利", "成本", "小王", "O'Neil", "￥12.00", "第1页 共1页"};
        // pageMm is the expected page size in mm. A4 and Letter are turned for the month report;
        // Letter stays upright for the day report.
        QTest::newRow("详细月报表, A4") << "month" << int(QPageSize::A4) << QSizeF(297, 210) << month;
        QTest::newRow("详细月报表, Letter") << "month" << int(QPageSize::Letter) << QSizeF(279.4, 215.9) << month;
        QTest::newRow("详细日报表, Letter") << "day" << int(QPageSize::Letter) << QSizeF(215.9, 279.4)
                                       << QStringList{"折扣%", "小王", "合计：￥14.00", "第1页 共1页"};
    }
    void reportsOnAQueueWithOnePaper()
    {
        QFETCH(QString, report);
        QFETCH(int, paper);
        QFETCH(QSizeF, pageMm);
        QFETCH(QStringList, texts);
        Shop s;
        const report::Report r =
            report == "month"
                ? MonthReportLayout(MonthReport(QDate(2026, 3, 1), QDate(2026, 3, 31), "所有收银员").run(s.d.conn), kSign)
                : DayReportLayout(DayReport(QDate(2026, 3, 5), "所有收银员").run(s.d.conn), kSign);
        // One file per report and paper, so data rows do not overwrite each other's PDF.
        const QString pdf = tmp.filePath(QString("queue-%1-%2.pdf").arg(report).arg(paper));
        {
            // The braces end the queue's life before the file is read back.
            test::PaperQueue queue(QPageSize::PageSizeId(paper), pdf);
            QVERIFY(report::printReport(r, queue));
        }
        if (qEnvironmentVariableIsSet("TILLORA_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("TILLORA_KEEP_PDF") + "/" + QFileInfo(pdf).fileName());
        const QSizeF page = test::pdfPageMm(pdf);
        // Allows half a millimetre either way and prints the measured size on failure.
        QVERIFY2(qAbs(page.width() - pageMm.width()) < 0.5 && qAbs(page.height() - pageMm.height()) < 0.5,
                 qPrintable(QString("%1 x %2 mm").arg(page.width()).arg(page.height())));
        const QString text = test::pdfText(pdf);
        for (const QString& t : texts)
            QVERIFY2(text.contains(t), qPrintable(t + " missing in:\n" + text));
    }

    // Goods are told apart by row and barcode: two rows sharing "A1" keep their own names.
    void rankReport()
    {
        Shop s;
        // In March, g2 has 12 from O4 and g3 has 6 from O1 only, since O5 is April. g1 has 10 − 5
        // = 5 and the orphan ZZ has 3. With only four rows, sum1 and sum2 are both 26.
        RankReportData r = RankReport(QDate(2026, 3, 1), QDate(2026, 3, 31), true).run(s.d.conn);
        QCOMPARE(int(r.rows.size()), 4);
        QStringList names;
        for (const RankRow& row : r.rows)
            names << row.name + "/" + row.barcode + "/" + QString::number(row.money);
        QCOMPARE(names, (QStringList{"苹果二/A1/12", "香蕉/B2/6", "苹果/A1/5", "/ZZ/3"}));
        QCOMPARE(r.rows[0].rank, 1);
        // The top row's price is g2's price, 6.
        QCOMPARE(r.rows[0].price.toDouble(), 6.0);
        QCOMPARE(r.sum1, 26.0);
        QCOMPARE(r.sum2, 26.0);
    }

    void rankReportOf105Goods()
    {
        test::GoodsDb d;
        // One order on 2 May holds all 105 lines. Goods i sells one unit for i under a zero-padded
        // barcode, C001 to C105.
        d.exec("insert into orderlist(order_id,total_money,order_date,seller) values('R','0','2026-05-02 10:00:00','a')");
        for (int i = 1; i <= 105; ++i) {
            const qint64 g = d.addGoods(QString("C%1").arg(i, 3, 10, QChar('0')), QString("商品%1").arg(i));
            d.exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values('R',:b,1,:s,:g)",
                   {{":b", QString("C%1").arg(i, 3, 10, QChar('0'))}, {":s", i}, {":g", g}});
        }
        // true keeps the top 100 rows and false keeps all 105. sum1 in both covers goods 6 to 105:
        // (6 + 105) × 100 / 2 = 5550. sum2 covers every line: 105 × 106 / 2 = 5565.
        RankReportData top = RankReport(QDate(2026, 5, 1), QDate(2026, 5, 31), true).run(d.conn);
        RankReportData all = RankReport(QDate(2026, 5, 1), QDate(2026, 5, 31), false).run(d.conn);
        QCOMPARE(int(top.rows.size()), 100);
        QCOMPARE(int(all.rows.size()), 105);
        const double sum100 = (6 + 105) * 100 / 2.0;
        QCOMPARE(top.sum1, sum100);
        QCOMPARE(all.sum1, sum100);
        QCOMPARE(all.sum2, 105 * 106 / 2.0);
        QCOMPARE(all.rows.back().name, QString("商品1"));

        // Over several pages: the column titles and the page count on each.
        const QString pdf = tmp.filePath("rank.pdf");
        const QString text = pdfOf(RankReportLayout(all, kSign), pdf);
        const int pages = test::pdfPages(pdf);
        QVERIFY(pages >= 2);
        // The 名次 column title is counted once per page.
        QCOMPARE(int(text.count("名次")), pages);
        QVERIFY(text.contains(QString("第%1页 共%1页").arg(pages)));
        // Accepts the 5565 total with or without a thousands separator.
        QVERIFY(text.contains("总销售额：￥5,565.00") || text.contains("总销售额：￥5565.00"));
    }

    void yearReport_data()
    {
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("months");
        QTest::addColumn<double>("money");
        // 2026 has March and April: 26 + 7 = 33. 2025 has no orders. "202" and "abc" give no
        // months, yet nian is still the given text plus 年.
        QTest::newRow("2026") << "2026" << 2 << 33.0;
        QTest::newRow("2025") << "2025" << 0 << 0.0;
        QTest::newRow("202") << "202" << 0 << 0.0;
        QTest::newRow("abc") << "abc" << 0 << 0.0;
    }
    void yearReport()
    {
        QFETCH(QString, year);
        QFETCH(int, months);
        QFETCH(double, money);
        Shop s;
        YearReportData y = YearReport(year).run(s.d.conn);
        QCOMPARE(int(y.months.size()), months);
        QCOMPARE(y.money, money);
        QCOMPARE(y.nian, year + "年");
        if (months == 2) {
            QCOMPARE(y.months[0].month, QString("03"));
            // March cost is 4 − 2 + 5 = 7, with O3's NULL adding nothing. April profit is 7 − 1 =
            // 6. Quantity is March's 6 plus April's 1.
            QCOMPARE(y.months[0].cost, 7.0);
            QCOMPARE(y.months[1].profit, 6.0);
            QCOMPARE(y.totalAmount, 7.0);
            const QString text = pdfOf(YearReportLayout(y, kSign), tmp.filePath("year.pdf"));
            QVERIFY(containsAll(text, {"2026年销售报表", "月份", "03", "04", "￥33.00", "销售数量：7"}));
        }
    }

    // Each visible row at or below the threshold once, with its newest purchase line's supplier.
    void lowStockReport_data()
    {
        QTest::addColumn<QVariant>("lowWarning");
        QTest::addColumn<QStringList>("rows");
        // With low_warning NULL the threshold is 3, so A (1) and B (3) qualify; with 5, C (5)
        // joins them. The hidden row H and N with NULL stock appear in neither case.
        QTest::newRow("empty means 3") << QVariant() << QStringList{"乙/B/老李/3", "甲/A/老张/1"};
        QTest::newRow("5") << QVariant(5) << QStringList{"乙/B/老李/3", "丙/C//5", "甲/A/老张/1"};
    }
    void lowStockReport()
    {
        QFETCH(QVariant, lowWarning);
        QFETCH(QStringList, rows);
        test::GoodsDb d;
        d.exec("update setting set low_warning=:w", {{":w", lowWarning}});
        const qint64 zhang = d.addSupplier("老张"), li = d.addSupplier("老李");
        const qint64 a = d.addGoods("A", "甲", 1);
        const qint64 b = d.addGoods("B", "乙", 3);
        d.addGoods("C", "丙", 5);
        d.addGoods("H", "隐藏", 0, {}, -1);
        d.addGoods("N", "空", QVariant());
        // A was bought from 老李 in January and from 老张 in February. The newer purchase line sets
        // A's supplier, 老张. C has no purchase line and an empty supplier.
        d.exec("insert into goodsIn(barcode,amount,in_date,pifa_id,goods_id) values('A',1,'2026-01-01',:s,:g)", {{":s", li}, {":g", a}});
        d.exec("insert into goodsIn(barcode,amount,in_date,pifa_id,goods_id) values('A',1,'2026-02-01',:s,:g)", {{":s", zhang}, {":g", a}});
        d.exec("insert into goodsIn(barcode,amount,in_date,pifa_id,goods_id) values('B',1,'2026-02-01',:s,:g)", {{":s", li}, {":g", b}});
        LowStockData data = LowStockReport().run(d.conn);
        QStringList got;
        for (const LowStockRow& r : data.rows)
            got << r.name + "/" + r.barcode + "/" + r.supplier + "/" + QString::number(r.stock);
        // By supplier name as SQLite orders text (no supplier first), then stock.
        QStringList expected = rows;
        // Orders by the supplier's UTF-8 bytes, so the empty supplier comes first, then by stock
        // as a number.
        std::sort(expected.begin(), expected.end(), [](const QString& x, const QString& y) {
            const QString sx = x.section('/', 2, 2), sy = y.section('/', 2, 2);
            return sx.toUtf8() != sy.toUtf8() ? sx.toUtf8() < sy.toUtf8() : x.section('/', 3).toDouble() < y.section('/', 3).toDouble();
        });
        QCOMPARE(got, expected);
        const QString text = pdfOf(LowStockReportLayout(data, kSign), tmp.filePath("low.pdf"));
        // 商品数 must equal the row count: 2 or 3.
        QVERIFY(text.contains("低库存报表") && text.contains("老张") && text.contains(QString("商品数：%1").arg(rows.size())));
    }

    void salesRecord()
    {
        Shop s;
        // s.sales is 小王. In March only O1 carries it, with two lines of 2 units each, so sumAmount
        // is 4.
        SalesRecordData r = SalesRecordReport(s.sales, QDate(2026, 3, 1), QDate(2026, 3, 31)).run(s.d.conn);
        QCOMPARE(r.yue, QString("小王,2026年03月"));
        QCOMPARE(int(r.orders.size()), 1);
        QCOMPARE(int(r.orders[0].lines.size()), 2);
        QCOMPARE(r.sumAmount, 4.0);
        // February has no orders: an empty list and a zero sum.
        SalesRecordData none = SalesRecordReport(s.sales, QDate(2026, 2, 1), QDate(2026, 2, 28)).run(s.d.conn);
        QVERIFY(none.orders.empty());
        QCOMPARE(none.sumAmount, 0.0);
        const QString text = pdfOf(SalesRecordLayout(r, kSign), tmp.filePath("sales.pdf"));
        QVERIFY(containsAll(text, {"销售记录", "小王,2026年03月", "O1", "香蕉", "销售数量：4"}));
    }
};

QTEST_MAIN(TestPrintedReports)
#include "tst_printedreports.moc"
