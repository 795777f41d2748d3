// The statistics pages through their widgets: figures arrive from the worker, the window stays
// responsive while the database is locked and only the newest request is shown, failures leave
// the grids empty, the year page's labels and clearing, the stock grid's export. Every task of the
// worker (pages, printed reports, charts) ends its read: it sees what another program stored
// meanwhile, and the write-ahead log can be checkpointed while the worker's connection is open.
// The goods charts keep a bar for every goods line, whatever its name; no two labels of a chart's
// value axis read the same.
#include "backoffice/reports/chartfigures.h"
#include "backoffice/reports/printedreports.h"
#include "backoffice/reports/saleanalysesheet.h"
#include "backoffice/reports/statistics.h"
#include "backoffice/reports/statspages.h"
#include "backoffice/reports/statsworker.h"
#include "common/footergrid.h"
#include "platform/instancelock.h"
#include "store/db.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QValueAxis>
#include <QTimer>
#include <QLineEdit>
#include <QtTest>

using namespace tl;
using namespace tl::reports;

class TestStatsPages : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // The statistics worker under test, opened on the same database file as conn; each page built
    // through context() sends its requests to it.
    std::unique_ptr<StatsWorker> worker;
    // The test's own connection: it builds the fixture, holds locks against the worker and gives
    // the fresh reads that the worker's results are compared with.
    db::Connection conn;
    // Read through the lambda in context() each time it is called, so the value a test sets before
    // building a page is the one the page sees (clearing's "with shop id" row).
    QString shopId;

    // Runs one statement on conn with named parameters; used for fixture rows and for BEGIN
    // EXCLUSIVE and COMMIT in the lock test.
    void exec(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::ExecQuerySQL(q, sql, p);
    }
    // Returns the first column of the query's current row as a number, for single-value queries
    // such as select count(*).
    qint64 count(const QString& sql)
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql);
        return q.value(0).toLongLong();
    }
    // Every page built here shares the one worker and sees 2025-03-10 as today. That makes D1 and
    // D2 today's orders, P1 yesterday's, and Y1 and Y2 last year's.
    StatsContext context()
    {
        StatsContext c;
        c.worker = worker.get();
        c.appPath = folder->path();
        c.shopId = [this] { return shopId; };
        c.today = [] { return QDate(2025, 3, 10); };
        return c;
    }
    // Waits up to ten seconds for the page's pending request to finish; false means the page was
    // still busy, and every caller turns that into a failure.
    static bool settle(StatsPage& page) { return QTest::qWaitFor([&] { return !page.isBusy(); }, 10000); }
    // The rows and the footer of a grid as shown.
    static QList<QStringList> rows(const ui::FooterGrid* g)
    {
        // Cell texts as the grid shows them, row by row, so a whole grid compares as one nested
        // list.
        QList<QStringList> out;
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < g->model()->columnCount(); ++c)
                row << g->cellText(r, c);
            out << row;
        }
        return out;
    }
    // Footer text of every column, in column order, so a whole footer compares as one list.
    static QStringList footer(const ui::FooterGrid* g)
    {
        QStringList out;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            out << g->footerText(c);
        return out;
    }
    static int rowCount(const ui::FooterGrid* g) { return g->model()->rowCount(); }

private slots:
    void init();
    void cleanup();
    void dayPageShowsTodayForEveryCashier();
    void lockedDatabaseKeepsTheWindowResponsiveAndShowsTheNewestRequest();
    void failedRunShowsTheErrorAndEmptyGrids();
    void monthPage();
    void yearPage();
    void yearIsTakenAsTyped();
    void clearing_data();
    void clearing();
    void stockExport();
    void everyTaskSeesTheFileAsItIsNow();
    void goodsChartsKeepEveryLine_data();
    void goodsChartsKeepEveryLine();
    void valueAxisLabelsDiffer_data();
    void valueAxisLabelsDiffer();
};

// Each test starts in a new program folder, so nothing one test writes or drops reaches the next.
void TestStatsPages::init()
{
    folder = std::make_unique<test::ProgramFolder>();
    conn.open(folder->dbPath(), folder->currentKey());
    // The worker gets its own connection to the same file, with the same key as conn.
    worker = std::make_unique<StatsWorker>(folder->dbPath(), folder->currentKey(), 2000);
    shopId.clear();
    // The doubled quote stores the name with a single apostrophe; the day page must later filter
    // by exactly that name.
    exec("insert into seller(seller,admin) values('O''Neil',0)");
    exec("insert into sales(sales_id,sales_name) values(1,'小王')");
    const db::Params none;
    // Five orders: with today fixed at 2025-03-10, two fall on today, one on the day before and
    // two in 2024. Only Y2 has send 0, which the clearing test keeps when a shop id is set.
    struct O { const char* id; const char* date; double money, cost; const char* seller; int send; };
    const O orders[] = {{"D1", "2025-03-10 08:00:00", 10, 6, "O'Neil", 1},
                        {"D2", "2025-03-10 09:30:00", 5.5, 3, "admin", 1},
                        {"P1", "2025-03-09 10:00:00", 7, 4, "admin", 1},
                        {"Y1", "2024-05-01 10:00:00", 20, 15, "admin", 1},
                        {"Y2", "2024-06-01 10:00:00", 30, 10, "admin", 0}};
    for (const O& o : orders)
        exec("insert into orderlist(order_id,order_date,total_money,total_cost,seller,Sales_id,send) "
             "values(:i,:d,:m,:c,:s,1,:send)",
             {{"i", o.id}, {"d", o.date}, {"m", o.money}, {"c", o.cost}, {"s", o.seller}, {"send", o.send}});
    // Detail lines exist only for D1, D2 and Y1; goods 1 and 2 carry the two categories that the
    // month and stock grids show.
    exec("insert into order_detail(order_id,goods_id,amount,subtotal) values('D1',1,2,10),('D2',2,1,5.5),('Y1',1,1,20)");
    // Goods 3 has hide -1 and stays out of the stock grid: its 9 units are missing from that
    // grid's footer total of 14.
    exec("insert into goods(goods_id,name,class_name,amount,costprice,price,hide) values"
         "(1,'水','饮料',10,1.5,2,0),(2,'糖','零食',4,2,3.5,0),(3,'藏','零食',9,1,2,-1)");
}

void TestStatsPages::cleanup()
{
    // Torn down in reverse of init, so both connections are closed before the folder object is
    // destroyed.
    worker.reset();
    conn.close();
    folder.reset();
}

void TestStatsPages::dayPageShowsTodayForEveryCashier()
{
    // The profit column is money minus cost: D1 gives 10 - 6 = ￥4.00 and D2 gives 5.5 - 3 = ￥2.50,
    // summed to ￥6.50 in the footer beside ￥15.50.
    TritongjiSheet page(context());
    page.show();
    QVERIFY(settle(page));
    QCOMPARE(page.ritongjidate->date(), QDate(2025, 3, 10));
    QStringList items;
    for (int i = 0; i < page.sellerCbx->count(); ++i)
        items << page.sellerCbx->itemText(i);
    // The box starts with the all-cashiers entry, and the first run lists both of today's orders
    // from two different sellers.
    QCOMPARE(items.first(), QStringLiteral("所有收银员"));
    QVERIFY(items.contains("O'Neil"));
    QCOMPARE(rows(page.ritongjiGrid), (QList<QStringList>{{"D1", "", "￥10.00", "￥4.00", "O'Neil", "小王"},
                                                           {"D2", "", "￥5.50", "￥2.50", "admin", "小王"}}));
    QCOMPARE(footer(page.ritongjiGrid), QStringList({"合计:", "", "￥15.50", "￥6.50", "", ""}));

    // The cashier with a quote in the name, chosen in the box.
    page.sellerCbx->setCurrentText("O'Neil");
    // Filtering by the seller whose name contains a quote must still match: only D1 remains, with
    // its ￥10.00 as the footer sum.
    QTest::mouseClick(page.ritongjBtn, Qt::LeftButton);
    QVERIFY(settle(page));
    QCOMPARE(rowCount(page.ritongjiGrid), 1);
    QCOMPARE(footer(page.ritongjiGrid).value(2), QStringLiteral("￥10.00"));
}

void TestStatsPages::lockedDatabaseKeepsTheWindowResponsiveAndShowsTheNewestRequest()
{
    // In WAL mode a writer never blocks a reader; in the older rollback journal an exclusive
    // lock does, which is the case where the page must stay responsive.
    exec("PRAGMA journal_mode=DELETE");
    // Confirms the switch took effect before the test relies on the rollback journal's locking.
    QCOMPARE(conn.journalMode(), QStringLiteral("delete"));
    TritongjiSheet page(context());
    page.show();
    QVERIFY(settle(page));

    // conn now holds an exclusive lock, so the worker's read on its own connection waits until
    // COMMIT.
    exec("BEGIN EXCLUSIVE");
    QTest::mouseClick(page.ritongjBtn, Qt::LeftButton); // 2025-03-10, blocked by the lock
    // A 10 ms timer that ticks at least 5 times in 150 ms shows the event loop keeps running while
    // the worker is blocked.
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QTest::qWait(150);
    QVERIFY(ticks >= 5);
    QVERIFY(page.isBusy());
    QVERIFY(page.busyLbl->isVisible());
    // A second request, for 2025-03-09, is made while the first still waits on the lock.
    page.ritongjidate->setDate(QDate(2025, 3, 9));
    QTest::mouseClick(page.ritongjBtn, Qt::LeftButton);
    exec("COMMIT");
    // Once COMMIT lets the reads through, only the newest request reaches the grid: P1 of
    // 2025-03-09, not today's D1 and D2.
    QVERIFY(settle(page));
    QVERIFY(!page.busyLbl->isVisible());
    QCOMPARE(rows(page.ritongjiGrid), (QList<QStringList>{{"P1", "", "￥7.00", "￥3.00", "admin", "小王"}}));
}

void TestStatsPages::failedRunShowsTheErrorAndEmptyGrids()
{
    test::MessageRecorder messages;
    TyuetongjiSheet page(context());
    page.show();
    QVERIFY(settle(page));
    // The month grid first has two days, so the zero rows later show that the failed run cleared
    // the grid, not that it was never filled.
    QCOMPARE(rowCount(page.yuetongjigrid), 2);
    // Dropping a table the month page reads makes its next run fail on the worker.
    exec("drop table order_detail");
    QTest::mouseClick(page.yuetongjiBtn, Qt::LeftButton);
    QVERIFY(settle(page));
    QCOMPARE(rowCount(page.yuetongjigrid), 0);
    QCOMPARE(rowCount(page.leibiegrid), 0);
    // Exactly one message is shown, and it carries the database's error naming the missing table.
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].text.contains("数据表 order_detail 不存在"), qPrintable(messages.shown[0].text));
}

void TestStatsPages::monthPage()
{
    TyuetongjiSheet page(context());
    page.resize(1000, 600);
    page.show();
    QVERIFY(settle(page));
    // The range defaults to the whole month of today's date.
    QCOMPARE(page.yue_from->date(), QDate(2025, 3, 1));
    QCOMPARE(page.yue_to->date(), QDate(2025, 3, 31));
    // With the page 1000 pixels wide, the date panel takes half of that less 12, which is 488.
    QCOMPARE(page.datePanel->width(), 1000 / 2 - 12);
    // Per-day totals: 03-09 has P1 (7, profit 3), and 03-10 has D1 and D2 (15.5, profit 4 + 2.5).
    // The footer shows 22.5 and 9.5.
    QCOMPARE(rows(page.yuetongjigrid), (QList<QStringList>{{"2025-03-09", "￥7.00", "￥3.00"},
                                                            {"2025-03-10", "￥15.50", "￥6.50"}}));
    QCOMPARE(footer(page.yuetongjigrid), QStringList({"合计:", "￥22.50", "￥9.50"}));
    // Category figures come from order_detail: goods 1 (饮料) has 2 units for 10 and goods 2 (零食)
    // has 1 unit for 5.5. The amount footer shows 3.0, with one decimal.
    QCOMPARE(rows(page.leibiegrid), (QList<QStringList>{{"饮料", "2", "￥10.00"}, {"零食", "1", "￥5.50"}}));
    QCOMPARE(footer(page.leibiegrid), QStringList({"合计:", "3.0", "￥15.50"}));
    // Dates typed into the edits, then 开始统计.
    page.yue_from->setFocus();
    // Typing 2024 over the year section changes only the year, giving 2024-03-01.
    page.yue_from->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(page.yue_from, "2024");
    QTest::mouseClick(page.yuetongjiBtn, Qt::LeftButton);
    QVERIFY(settle(page));
    QCOMPARE(page.yue_from->date(), QDate(2024, 3, 1));
    // From 2024-03-01 to 2025-03-31, four days have orders: 05-01, 06-01, 03-09 and 03-10. Y2's
    // send 0 does not exclude it here.
    QCOMPARE(rowCount(page.yuetongjigrid), 4);
}

void TestStatsPages::yearPage()
{
    test::MessageRecorder messages;
    TniantongjiSheet page(context());
    // The clear button stays hidden until the page has been shown and has loaded.
    QVERIFY(page.clearorderBtn->isHidden());
    // Item 1 is 2006, and the last item is today's year; item 0 is not checked here.
    QCOMPARE(page.yearCbx->itemText(1), QStringLiteral("2006"));
    QCOMPARE(page.yearCbx->itemText(page.yearCbx->count() - 1), QStringLiteral("2025"));
    page.show();
    QVERIFY(settle(page));
    QVERIFY(!page.clearorderBtn->isHidden());
    QCOMPARE(page.ytotal->text(), QStringLiteral("年销售额:￥22.50"));
    // For 2025 the sales are 22.5 and the cost is 6 + 3 + 4 = 13, so the profit of 9.5 over 22.5
    // gives 42.22%.
    QCOMPARE(page.lirunlvLbl->text(), QStringLiteral("年利润率: 42.22%"));
    page.yearCbx->setCurrentText("2024");
    QTest::mouseClick(page.niantongjiBtn, Qt::LeftButton);
    QVERIFY(settle(page));
    QCOMPARE(page.saletimesLbl->text(), QStringLiteral("销售单数: 2"));
    // 2024 counts Y1 and Y2, Y2 included despite send 0: sales 50, cost 25, profit 25, so 50.00%.
    QCOMPARE(page.lirunlvLbl->text(), QStringLiteral("年利润率: 50.00%"));
    page.yearCbx->setCurrentText("2019");
    QTest::mouseClick(page.niantongjiBtn, Qt::LeftButton);
    QVERIFY(settle(page));
    // A year without any sales shows 0.00%.
    QCOMPARE(page.lirunlvLbl->text(), QStringLiteral("年利润率: 0.00%"));
    page.yearCbx->setCurrentText("abc");
    QTest::mouseClick(page.niantongjiBtn, Qt::LeftButton);
    // Checked right after the click, without settle: the typed year is rejected before any request
    // is made, and the order-count label goes back to 0.
    QCOMPARE(messages.texts(), QStringList{"年份必须为4位数字"});
    QCOMPARE(page.saletimesLbl->text(), QStringLiteral("销售单数: 0"));
}

// A year typed into the box is not completed from the list: "202" stays 202, it does not
// become 2020.
void TestStatsPages::yearIsTakenAsTyped()
{
    test::MessageRecorder messages;
    TniantongjiSheet page(context());
    page.show();
    page.activateWindow();
    // The window must be active for the typed keys to reach the combo box's line edit the way a
    // user's would.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QVERIFY(settle(page));
    QLineEdit* typed = page.yearCbx->lineEdit();
    typed->setFocus();
    typed->selectAll();
    QTest::keyClicks(typed, "202");
    // Checked both right after typing and after the run, so neither the edit's completion nor the
    // page's handling may replace "202"; no message may appear either.
    QCOMPARE(page.yearCbx->currentText(), QStringLiteral("202"));
    QTest::mouseClick(page.niantongjiBtn, Qt::LeftButton);
    QVERIFY(settle(page));
    QCOMPARE(page.yearCbx->currentText(), QStringLiteral("202"));
    QVERIFY(messages.texts().isEmpty());
}

void TestStatsPages::clearing_data()
{
    // situation picks what is set up before clearing, yes is the answer to the confirmation,
    // lastMessage must begin the last message shown, and ordersLeft counts orderlist rows
    // afterwards, out of init's 5.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("lastMessage");
    QTest::addColumn<qint64>("ordersLeft");
    QTest::newRow("No") << "" << "" << false << "" << qint64(5);
    QTest::newRow("till running") << "till" << "" << true << "收银程序正在运行，请先退出收银程序再清除历史销售数据。" << qint64(5);
    QTest::newRow("till started during the question") << "till later" << "" << true
                                                        << "收银程序正在运行，请先退出收银程序再清除历史销售数据。" << qint64(5);
    QTest::newRow("backup impossible") << "nobackup" << "" << true << "备份数据库失败" << qint64(5);
    // Without a shop id, Y1 and Y2 (both before 2025) are removed, leaving 3. With a shop id, Y2
    // with send 0 is kept, leaving 4.
    QTest::newRow("without shop id") << "" << "" << true << "本年度之前的历史销售数据已经清除。" << qint64(3);
    QTest::newRow("with shop id") << "" << "S1" << true << "本年度之前的历史销售数据已经清除。\n1张尚未上传的销售单保留。"
                                  << qint64(4);
    // A second clear finds nothing before 2025 left to remove.
    QTest::newRow("second press") << "twice" << "" << true << "没有可以清除的2025年以前的历史销售数据。" << qint64(3);
}

void TestStatsPages::clearing()
{
    QFETCH(QString, situation);
    QFETCH(QString, shop);
    QFETCH(bool, yes);
    QFETCH(QString, lastMessage);
    QFETCH(qint64, ordersLeft);
    shopId = shop;
    // The lock the till program holds in the program folder; acquiring it here makes the page see
    // the till as running.
    platform::InstanceLock till(folder->path(), "cash");
    if (situation == "till")
        QVERIFY(till.tryAcquire());
    if (situation == "nobackup") {
        // A plain file takes the name of the backup folder, so the backup fails and no order is
        // removed.
        QFile blocker(folder->file("数据库备份"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    test::MessageRecorder messages;
    if (situation == "till later")
        messages.whileShown = [&](const msg::Request& r) {
            if (r.buttons == msg::Buttons::YesNo)
                QVERIFY(till.tryAcquire());
        };
    TniantongjiSheet page(context());
    page.show();
    QVERIFY(settle(page));
    const int presses = situation == "twice" ? 2 : 1;
    for (int i = 0; i < presses; ++i) {
        // Every press gets the same answer from the row's yes column.
        messages.answers = {yes ? msg::Answer::Yes : msg::Answer::No};
        QTest::mouseClick(page.clearorderBtn, Qt::LeftButton);
        QVERIFY(settle(page));
    }
    if (!lastMessage.isEmpty())
        QVERIFY2(messages.shown.last().text.startsWith(lastMessage), qPrintable(messages.shown.last().text));
    QCOMPARE(count("select count(*) from orderlist"), ordersLeft);
    if (situation.isEmpty() && yes) {
        // On success, the first message is the Yes/No confirmation, exactly one backup file is
        // written, and the order-count label shows the three orders of 2025.
        QVERIFY(messages.shown[0].text.startsWith("清除2025年以前的历史销售数据？"));
        QCOMPARE(messages.shown[0].buttons, msg::Buttons::YesNo);
        QCOMPARE(QDir(folder->file("数据库备份")).entryList(QDir::Files).size(), 1);
        QCOMPARE(page.saletimesLbl->text(), QStringLiteral("销售单数: 3"));
    }
}

void TestStatsPages::stockExport()
{
    TkucunSheet page(context());
    page.show();
    QVERIFY(settle(page));
    // Margin is profit over sale value: 饮料 has 10 units costing 15 and selling for 20, profit 5,
    // so 25%. The footer's 11 / 34 gives 32.35%.
    QCOMPARE(rows(page.kucunGrid), (QList<QStringList>{{"饮料", "10", "￥15.00", "￥20.00", "￥5.00", "25.00%"},
                                                        {"零食", "4", "￥8.00", "￥14.00", "￥6.00", "42.86%"}}));
    QCOMPARE(footer(page.kucunGrid), QStringList({"合计:", "14.0", "￥23.00", "￥34.00", "￥11.00", "32.35%"}));
    const QString path = folder->file("库存.xlsx");
    // Replacing the file choice lets the export run without a dialog.
    page.chooseExportFile = [&] { return path; };
    page.exportAct->trigger();
    QProcess unzip;
    // An xlsx file is a zip archive; unzip -p prints the worksheet and the shared strings, where
    // cell texts are kept, one after the other.
    unzip.start("unzip", {"-p", path, "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"});
    QVERIFY(unzip.waitForFinished(10000));
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const char* text : {"商品类别", "平均毛利率", "饮料", "零食", "合计:"})
        QVERIFY2(xml.contains(QString::fromUtf8(text)), text);
    // Numbers are numeric cells: 10 and 14 (footer) stay numbers, not texts.
    QVERIFY(xml.contains("<v>10</v>"));
    QVERIFY(xml.contains("<v>14</v>"));
    // Row 4 must exist: the header, two category rows and the footer.
    QVERIFY(xml.contains("<row r=\"4\""));
}

namespace {

// The figures of one worker task as text: the numbers a stale read would get wrong.
QString figuresOf(const QString& task, db::Connection& c)
{
    // The same fixed dates as context(), so each result here matches what the worker computes for
    // the pages.
    const QDate today(2025, 3, 10), first(2025, 3, 1);
    const QString all = QString::fromUtf8(kAllCashiers);
    const auto n = [](double v) { return QString::number(v); };
    // Flattens a chart into its labels and values: labels a and b with one series 1, 2 give
    // "a|b=1,2".
    const auto chart = [&n](const ChartFigures& f) {
        QStringList out;
        for (const auto& s : f.series)
            for (double v : s)
                out << n(v);
        return f.labels.join(u'|') + u'=' + out.join(u',');
    };
    if (task == "day page") {
        const DayFigures f = DayStatistics(today, all).run(c);
        return n(double(f.grid.rows.size())) + u'/' + n(f.moneySum);
    }
    if (task == "month page") {
        const RangeFigures f = RangeStatistics(first, today, all).run(c);
        return n(f.moneySum) + u'/' + n(f.amountSum);
    }
    if (task == "year page") {
        const YearFigures f = YearStatistics("2025-01-01", "2026-01-01").run(c);
        return n(double(f.orders)) + u'/' + n(f.yearSum);
    }
    if (task == "stock page")
        return n(StockStatistics().run(c).amountSum);
    if (task == "day report") {
        const DayReportData d = DayReport(today, all).run(c);
        return n(double(d.count)) + u'/' + n(d.total);
    }
    if (task == "month report") {
        const MonthReportData d = MonthReport(first, today, all).run(c);
        return n(d.money) + u'/' + n(d.totalAmount);
    }
    if (task == "rank report") {
        const RankReportData d = RankReport(first, today, true).run(c);
        // An empty ranking yields 0 rather than reading a row that does not exist.
        return n(d.sum2) + u'/' + n(d.rows.empty() ? 0 : d.rows[0].amount);
    }
    if (task == "year report")
        return n(YearReport("2025").run(c).money);
    if (task == "low stock report") {
        const LowStockData d = LowStockReport().run(c);
        return n(d.threshold) + u'/' + n(double(d.rows.size()));
    }
    if (task == "sales record")
        return n(SalesRecordReport(1, first, today).run(c).sumAmount);
    if (task == "ranking chart")
        return chart(GoodsRanking(first, today, false).run(c));
    if (task == "hourly chart")
        return chart(HourlyTurnover(today).run(c));
    if (task == "year-on-year chart")
        return chart(YearOnYear(today, "").run(c));
    if (task == "day ring")
        return chart(DayRing(today, 7, "").run(c));
    if (task == "week ring")
        return chart(WeekRing(today, 4, "").run(c));
    if (task == "month ring")
        return chart(MonthRing(today, 3, "").run(c));
    if (task == "profit chart")
        return chart(ProfitTop10(first, today).run(c));
    if (task == "slow sellers") {
        const SlowSellerFigures f = SlowSellers(first, today).run(c);
        return n(f.soldSum) + u'/' + n(f.stockSum);
    }
    // An unknown task name yields fixed text, which then fails the comparison with a readable
    // value.
    return QStringLiteral("unknown task");
}

} // namespace

// The printed reports, the pages' figures and the charts, each run twice on the worker after
// another program (the till) stored an order and the owner changed the low-stock threshold, two
// rounds over: after every task the worker's connection is back in autocommit with no statement
// active, every run shows what a fresh read of the file shows, and at the end the other program
// empties the write-ahead log while the worker's connection stays open.
void TestStatsPages::everyTaskSeesTheFileAsItIsNow()
{
    // The worker logs a read that a task left open; here that fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("left a read open|COMMIT failed|ROLLBACK failed")));
    // The log checks at the end need WAL mode, which is the fixture's mode.
    QCOMPARE(conn.journalMode(), QStringLiteral("wal"));
    struct Run {
        QString figures;
        QStringList leftOpen;
    };
    // Runs one task on the worker's connection and waits up to 20 s. If no reply comes, figures
    // stays "timed out" and the comparison fails showing that text.
    auto runOnWorker = [&](const QString& task) {
        Run out{QStringLiteral("timed out"), {}};
        bool done = false;
        worker->request<Run>(
            this, 0,
            [task](db::Connection& c) {
                Run r;
                r.figures = figuresOf(task, c);
                // Taken on the worker's side right after the task, while the connection is still
                // in the state the task left it.
                r.leftOpen = c.leftOpen();
                return r;
            },
            [&](const Run& r) {
                out = r;
                done = true;
            },
            [&](const QString& error) {
                out.figures = error;
                done = true;
            });
        QTest::qWaitFor([&] { return done; }, 20000);
        return out;
    };
    const QStringList tasks{"day page",     "month page",  "year page",    "stock page",         "day report",
                            "month report", "rank report", "year report",  "low stock report",   "sales record",
                            "ranking chart", "hourly chart", "year-on-year chart", "day ring", "week ring",
                            "month ring",   "profit chart", "slow sellers"};
    QMap<QString, QString> before;
    for (int round = 1; round <= 2; ++round) {
        // Round 1 inserts T1 at 11:00 with money 1 and amount 1; round 2 inserts T2 at 12:00 with
        // 2 and 2.
        const QString id = QStringLiteral("T%1").arg(round), n = QString::number(round);
        QCOMPARE(folder->readByOtherProgram("insert into orderlist(order_id,order_date,total_money,total_cost,seller,Sales_id,send) "
                                            "values(?,'2025-03-10 1'||?||':00:00',?,1,'admin',1,1)",
                                            {id, n, n}),
                 QString());
        QCOMPARE(folder->readByOtherProgram("insert into order_detail(order_id,goods_id,barcode,amount,subtotal) values(?,1,'',?,?)",
                                            {id, n, n}),
                 QString());
        // The threshold becomes 8 and then 4, so the low-stock report also changes every round.
        QCOMPARE(folder->readByOtherProgram("update setting set low_warning=?", {QString::number(12 - 4 * round)}), QString());
        for (const QString& task : tasks) {
            const QString now = figuresOf(task, conn);   // a fresh read on this process's other connection
            // Each round's fresh figures must differ from the last round's; otherwise a stale read
            // on the worker would still match and prove nothing.
            QVERIFY2(now != before.value(task), qPrintable(task + ": " + now + " in round " + n));
            // Two runs per task: the second shows that the first left no read behind that pins an
            // older view of the file.
            for (int again = 0; again < 2; ++again) {
                const Run r = runOnWorker(task);
                QVERIFY2(r.figures == now, qPrintable(task + ": " + r.figures + " instead of " + now));
                QVERIFY2(r.leftOpen.isEmpty(), qPrintable(task + " left open: " + r.leftOpen.join(u'\n')));
            }
            before[task] = now;
        }
    }
    // With the worker's connection still open, the other program moves the whole log into the
    // file and empties it: no read of ours holds it back.
    QVERIFY(QFileInfo(folder->file(QStringLiteral("dat.db-wal"))).size() > 0);
    QCOMPARE(folder->readByOtherProgram(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")), QStringLiteral("0"));
    QCOMPARE(QFileInfo(folder->file(QStringLiteral("dat.db-wal"))).size(), qint64(0));
}

// Goods lines with an empty name, no goods row, a name two goods rows share and the name "其他"
// of the others bar: each keeps its own bar with its own value, in the order of the figures, and
// the axis shows the goods' names.
void TestStatsPages::goodsChartsKeepEveryLine_data()
{
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("bars");
    // Quantity bars run from the largest amount down: goods 999 (no row, empty name) 6, goods 13
    // 5, goods 12 4, goods 11 3, then 水 2 and 糖 1. 其他=1 is goods 14 and 其他=0 is the others bar.
    QTest::newRow("销售量分析") << int(SaleAnalyseSheet::Quantity) << ""
                           << QStringList{"=6", "同名=5", "同名=4", "=3", "水=2", "糖=1", "其他=1", "其他=0"};
    // Profit is subtotal less amount times cost price: goods 11 gives 12 - 3×1 = 9 and goods 14
    // gives 2 - 1×10 = -8. Goods 999 has no cost, so it keeps 7.5.
    QTest::newRow("利润分析 本周") << int(SaleAnalyseSheet::ProfitPage) << "本周"
                             << QStringList{"=9", "同名=8", "=7.5", "水=7", "同名=4", "糖=3.5", "其他=-8"};
    // This year also counts G2 of January: goods 12 gains 20 - 10×0, rising from 4 to 24 and
    // moving to the front.
    QTest::newRow("利润分析 本年") << int(SaleAnalyseSheet::ProfitPage) << "本年"
                             << QStringList{"同名=24", "=9", "同名=8", "=7.5", "水=7", "糖=3.5", "其他=-8"};
}

void TestStatsPages::goodsChartsKeepEveryLine()
{
    QFETCH(int, sub);
    QFETCH(QString, button);
    QFETCH(QStringList, bars);
    exec("insert into goods(goods_id,name,amount,costprice,price,hide) values"
         "(11,'',20,1,5,0),(12,'同名',20,0,1,0),(13,'同名',20,0,2,0),(14,'其他',20,10,2,0)");
    exec("insert into orderlist(order_id,order_date,total_money,total_cost,seller) values"
         "('G1','2025-03-10 12:00:00',0,0,'admin'),('G2','2025-01-15 12:00:00',0,0,'admin')");
    // goods 999 has no row
    exec("insert into order_detail(order_id,goods_id,amount,subtotal) values"
         "('G1',11,3,12),('G1',12,4,4),('G1',13,5,8),('G1',999,6,7.5),('G1',14,1,2),('G2',12,10,20)");
    SaleAnalyseSheet sheet(context());
    sheet.show();
    sheet.showSubPage(sub);
    // Picks the period by the radio button's text; an empty text matches no button, so the sub
    // page's own period stays.
    for (QRadioButton* b : sheet.findChildren<QRadioButton*>())
        if (b->text() == button)
            QTest::mouseClick(b, Qt::LeftButton);
    worker->drain();   // the newest request has run; its chart is drawn by the next events
    QChart* chart = sheet.chart(sub);
    // QTRY keeps processing events until the drawn chart has its series.
    QTRY_COMPARE(chart->series().size(), 1);
    auto* series = qobject_cast<QBarSeries*>(chart->series().first());
    QVERIFY(series && series->count() == 1);
    const auto axes = chart->axes(Qt::Horizontal);
    QCOMPARE(axes.size(), 1);
    auto* axis = qobject_cast<QBarCategoryAxis*>(axes.first());
    QVERIFY(axis);
    const QBarSet* set = series->barSets().first();
    // One category per bar, so no bar lost its label.
    QCOMPARE(axis->count(), set->count());
    QStringList shown;
    for (int i = 0; i < set->count(); ++i)
        shown << axis->at(i).remove(QChar(0x200B)) + u'=' + QString::number(set->at(i));
    QCOMPARE(shown, bars);
}

// A chart of a period without sales is all 0, and a few sold items make a range of a few units:
// the value axis still labels each tick with a number of its own ("0, 1", not "0, 0, 0, 1, 1, 1").
void TestStatsPages::valueAxisLabelsDiffer_data()
{
    QTest::addColumn<int>("sub");
    QTest::addColumn<QString>("removed");   // the sales taken out of the fixture first
    QTest::addColumn<QStringList>("labels");
    // Both tables emptied, leaving no sale at all.
    const QString all = "delete from order_detail; delete from orderlist;";
    QTest::newRow("量化分析, no sales") << int(SaleAnalyseSheet::Quantity) << all << QStringList{"0", "1"};
    // Removing D1's detail leaves only D2's single unit sold.
    QTest::newRow("量化分析, one sold") << int(SaleAnalyseSheet::Quantity) << "delete from order_detail where order_id='D1';"
                                    << QStringList{"0", "1", "2"};
    QTest::newRow("量化分析, 2 and 1 sold") << int(SaleAnalyseSheet::Quantity) << "" << QStringList{"0", "1", "2", "3"};
    QTest::newRow("时间段分析, no sales") << int(SaleAnalyseSheet::Hourly) << all << QStringList{"0", "1"};
    QTest::newRow("日环比分析, no sales") << int(SaleAnalyseSheet::DayRingPage) << all << QStringList{"0", "1"};
    QTest::newRow("利润分析, no sales") << int(SaleAnalyseSheet::ProfitPage) << all << QStringList{"0", "1"};
}

void TestStatsPages::valueAxisLabelsDiffer()
{
    QFETCH(int, sub);
    QFETCH(QString, removed);
    QFETCH(QStringList, labels);
    // execScript runs several statements at once, as the removal texts hold two.
    if (!removed.isEmpty())
        conn.execScript(removed);
    SaleAnalyseSheet sheet(context());
    sheet.show();
    sheet.showSubPage(sub);
    worker->drain();
    QChart* chart = sheet.chart(sub);
    QTRY_COMPARE(chart->series().size(), 1);
    const auto axes = chart->axes(Qt::Vertical);
    QCOMPARE(axes.size(), 1);
    auto* y = qobject_cast<QValueAxis*>(axes.first());
    QVERIFY(y && y->tickCount() >= 2);
    QStringList shown;
    const QByteArray format = y->labelFormat().toUtf8();
    // Rebuilds each tick label from the axis format: with min 0, max 3 and 4 ticks, the step is (3
    // - 0) / 3, giving 0, 1, 2, 3.
    for (int i = 0; i < y->tickCount(); ++i)
        shown << QString::asprintf(format.constData(), y->min() + i * (y->max() - y->min()) / (y->tickCount() - 1));
    QCOMPARE(shown, labels);
}

QTEST_MAIN(TestStatsPages)
#include "tst_statspages.moc"
