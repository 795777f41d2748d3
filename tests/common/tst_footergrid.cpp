// The shared grid: cell formats, the footer under its columns, sorting by title click, row check
// boxes, .xlsx export read back and printing checked through pdftotext.
#include "common/footergrid.h"
#include "tests/support/xlsxread.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;
using namespace tl::ui;

// Runs the grid widget against a six-column item model, checking text formats, footer placement,
// sorting, row ticks, .xlsx export and printed output.
class TestFooterGrid : public QObject {
    Q_OBJECT

    // code (text with leading zeros), name, stock, price, discount flag, hidden note
    static QStandardItemModel* makeModel(QObject* parent, int rows)
    {
        // Row r holds code "00" followed by 12345+r, stock 2.25+r, a price of 3.005*(r+1) except
        // an empty one in row 0, flag -1 in odd rows and 0 in even ones, and "x" in the hidden
        // column.
        auto* m = new QStandardItemModel(0, 6, parent);
        m->setHorizontalHeaderLabels({"条码", "名称", "库存", "零售价", "打折", "内部"});
        for (int r = 0; r < rows; ++r) {
            QList<QStandardItem*> items;
            auto item = [](const QVariant& v) {
                auto* i = new QStandardItem;
                i->setData(v, Qt::EditRole);
                return i;
            };
            items << item(QString("00%1").arg(12345 + r)) << item(QString("商品%1").arg(r)) << item(2.25 + r)
                  << item(r == 0 ? QVariant() : QVariant(3.005 * (r + 1))) << item(r % 2 ? -1 : 0) << item("x");
            m->appendRow(items);
        }
        return m;
    }

    static void setupFormats(FooterGrid& g)
    {
        // Columns 0 and 1 keep the default format, so the code column stays text with its leading
        // zeros.
        g.setColumnFormat(2, {ColumnKind::Number, 1, {}});
        g.setColumnFormat(3, {ColumnKind::Money, 2, "¥"});
        g.setColumnFormat(4, {ColumnKind::Check, 0, {}});
        // Column 5 is hidden, and the export and print checks expect its title to be left out.
        g.setColumnHidden(5, true);
    }

private slots:
    void cellFormats_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("nullAsZero");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("text keeps zeros") << QVariant("0012345") << int(ColumnKind::Text) << 0 << "0012345" << false << false;
        // 12.25 at one decimal rounds half up to 12.3.
        QTest::newRow("stock one decimal") << QVariant(12.25) << int(ColumnKind::Number) << 1 << "12.3" << false << false;
        // Number drops trailing zeros (12, not 12.0), while Money keeps them (¥0.00).
        QTest::newRow("stock whole") << QVariant(12.0) << int(ColumnKind::Number) << 1 << "12" << false << false;
        QTest::newRow("stock negative") << QVariant(-3.0) << int(ColumnKind::Number) << 1 << "-3" << false << false;
        QTest::newRow("stock big no separators") << QVariant(1234567.0) << int(ColumnKind::Number) << 1 << "1234567" << false << false;
        QTest::newRow("stock null") << QVariant() << int(ColumnKind::Number) << 1 << "" << false << false;
        // 2.675 as a double lies slightly below 2.675, so rounding the binary value would give
        // 2.67; ¥2.68 requires rounding on the decimal value.
        QTest::newRow("money half up") << QVariant(2.675) << int(ColumnKind::Money) << 2 << "¥2.68" << false << false;
        QTest::newRow("money zero") << QVariant(0.0) << int(ColumnKind::Money) << 2 << "¥0.00" << false << false;
        QTest::newRow("money text number") << QVariant("5") << int(ColumnKind::Money) << 2 << "¥5.00" << false << false;
        QTest::newRow("money negative: minus before the sign") << QVariant(-3.0) << int(ColumnKind::Money) << 2 << "-¥3.00" << false << false;
        // -0.004 rounds to zero, and the result must not keep a minus sign.
        QTest::newRow("money rounding to zero has no minus") << QVariant(-0.004) << int(ColumnKind::Money) << 2 << "¥0.00" << false << false;
        // As a double, 4.1 - 2.4 is slightly below 1.7, and it must still show as ¥1.70.
        QTest::newRow("money difference exact") << QVariant(4.1 - 2.4) << int(ColumnKind::Money) << 2 << "¥1.70" << false << false;
        QTest::newRow("money null empty") << QVariant() << int(ColumnKind::Money) << 2 << "" << false << false;
        QTest::newRow("money null as zero") << QVariant() << int(ColumnKind::Money) << 2 << "¥0.00" << true << false;
        QTest::newRow("money grouped") << QVariant(-1234567.5) << int(ColumnKind::Money) << 2 << "-¥1,234,567.50" << false << true;
        QTest::newRow("one decimal half up 6.85") << QVariant(6.85) << int(ColumnKind::Money) << 1 << "¥6.9" << false << false;
        QTest::newRow("one decimal half up 1.25") << QVariant(1.25) << int(ColumnKind::Money) << 1 << "¥1.3" << false << false;
        // Decimals -1 gives the general form with 15 significant digits.
        QTest::newRow("number general") << QVariant(2.0 / 3) << int(ColumnKind::Number) << -1 << "0.666666666666667" << false << false;
        QTest::newRow("number null as zero") << QVariant() << int(ColumnKind::Number) << -1 << "0" << true << false;
        QTest::newRow("percent") << QVariant(42.857) << int(ColumnKind::Percent) << 2 << "42.86%" << false << false;
        QTest::newRow("percent null as zero") << QVariant() << int(ColumnKind::Percent) << 2 << "0.00%" << true << false;
        QTest::newRow("percent grouped") << QVariant(1234.5) << int(ColumnKind::Percent) << 2 << "1,234.50%" << true << true;
        QTest::newRow("check -1") << QVariant(-1) << int(ColumnKind::Check) << 0 << "是" << false << false;
        QTest::newRow("check 0") << QVariant(0) << int(ColumnKind::Check) << 0 << "否" << false << false;
        QTest::newRow("check null") << QVariant() << int(ColumnKind::Check) << 0 << "否" << false << false;
    }
    void cellFormats()
    {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QFETCH(bool, nullAsZero);
        QFETCH(bool, grouped);
        // The format is built as kind, decimals, the "¥" symbol, the null-as-zero flag and
        // grouping, in that order.
        QCOMPARE(formatCell(value, {ColumnKind(kind), decimals, "¥", nullAsZero, grouped}), expected);
    }

    void lookAndFooter()
    {
        FooterGrid g;
        // Forty rows, more than a 300-pixel-high view can show.
        auto* m = makeModel(&g, 40);
        g.setModel(m);
        setupFormats(g);
        g.setFooterVisible(true);
        g.setFooterText(2, "合计");
        g.setFooterText(3, "¥99.00");
        g.resize(500, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));

        // Selected rows: RGB(247,162,126) with black text; row numbers from 1.
        QCOMPARE(g.view()->palette().color(QPalette::Active, QPalette::Highlight), QColor(247, 162, 126));
        QCOMPARE(g.view()->palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::black));
        // Row numbers come from the model's vertical header, starting at 1 for row 0.
        QCOMPARE(m->headerData(0, Qt::Vertical).toString(), QString("1"));

        // The footer cell stays under its column, also after a horizontal scroll and a resize.
        auto columnX = [&](int c) { return g.view()->viewport()->mapTo(&g, QPoint(g.view()->columnViewportPosition(c), 0)).x(); };
        QCOMPARE(g.footerCellRect(3).x(), columnX(3));
        // Widening column 1 makes the columns wider than the 500-pixel grid, so the scroll bar has
        // a maximum to move to.
        g.view()->setColumnWidth(1, 300);
        g.view()->horizontalScrollBar()->setValue(g.view()->horizontalScrollBar()->maximum());
        QCOMPARE(g.footerCellRect(3).x(), columnX(3));
        QCOMPARE(g.footerCellRect(3).width(), g.view()->columnWidth(3));
        QVERIFY(g.footerCellRect(3).top() >= g.view()->geometry().bottom());

        // Empty model: "无数据" is shown instead of rows.
        QCOMPARE(g.emptyText(), QString("无数据"));
        const QImage full = g.view()->viewport()->grab().toImage();
        m->removeRows(0, m->rowCount());
        const QImage empty = g.view()->viewport()->grab().toImage();
        // With no rows left, the viewport must paint something other than the filled grid, the
        // empty text.
        QVERIFY(full != empty);
    }

    void sortByTitleClick()
    {
        FooterGrid g;
        auto* m = makeModel(&g, 5);
        g.setModel(m);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QHeaderView* h = g.view()->horizontalHeader();
        // Five pixels into the title of column 2, inside the header both across and down.
        const QPoint title(h->sectionViewportPosition(2) + 5, 5);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, title);
        // The first click sorts ascending, and the smallest stock, 2.25, comes first.
        QCOMPARE(m->data(m->index(0, 2)).toDouble(), 2.25);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, title);
        // This is read from the source model, so sorting reorders the model's rows, not only the
        // view.
        QCOMPARE(m->data(m->index(0, 2)).toDouble(), 6.25);
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void rowCheckBoxesAndEditMode()
    {
        FooterGrid g;
        auto* m = makeModel(&g, 5);
        g.setModel(m);
        setupFormats(g);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.setRowCheckBoxes(true);
        QHeaderView* v = g.view()->verticalHeader();
        auto clickRow = [&](int r) {
            // Clicks 5 pixels in from the left of the row header, 3 pixels below the top of row r.
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(5, v->sectionViewportPosition(r) + 3));
        };
        clickRow(3);
        clickRow(1);
        // selectedRows gives ticked rows in ascending order, selectedRowsInTickOrder in the order
        // they were ticked.
        QCOMPARE(g.selectedRows(), (QList<int>{1, 3}));
        QCOMPARE(g.selectedRowsInTickOrder(), (QList<int>{3, 1}));
        clickRow(3);   // unticked and ticked again: now after 1
        clickRow(3);
        QCOMPARE(g.selectedRowsInTickOrder(), (QList<int>{1, 3}));
        clickRow(1);
        QCOMPARE(g.selectedRows(), (QList<int>{3}));
        QCOMPARE(g.selectedRowsInTickOrder(), (QList<int>{3}));

        // Edit mode: a click on a check cell flips -1/0; read-only mode leaves it alone.
        const QModelIndex flag = m->index(0, 4);
        const QRect cell = g.view()->visualRect(flag);
        // Row 0 has flag 0, and a click outside edit mode must leave it so.
        QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(m->data(flag).toInt(), 0);
        g.setEditMode(true);
        // Edit mode switches the view to selecting single cells; leaving it restores whole-row
        // selection.
        QCOMPARE(g.view()->selectionBehavior(), QAbstractItemView::SelectItems);
        QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(m->data(flag).toInt(), -1);
        QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(m->data(flag).toInt(), 0);
        g.setEditMode(false);
        QCOMPARE(g.view()->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void exportReadBack()
    {
        QTemporaryDir dir;
        FooterGrid g;
        auto* m = makeModel(&g, 3);
        g.setModel(m);
        setupFormats(g);
        const QString path = dir.filePath("goods.xlsx");
        QString error;
        QVERIFY2(g.exportXlsx(path, &error), qPrintable(error));
        const auto rows = test::readXlsx(path);
        // One title row followed by the three data rows.
        QCOMPARE(rows.size(), 4);
        QStringList titles;
        for (const auto& c : rows[0])
            titles << c.text;
        QCOMPARE(titles, (QStringList{"条码", "名称", "库存", "零售价", "打折"}));   // hidden column left out
        QCOMPARE(rows[1][0].text, QString("0012345"));
        // The code is written as a text cell, so the leading zeros survive.
        QVERIFY(!rows[1][0].number);
        QVERIFY(rows[1][2].number);
        QCOMPARE(rows[1][2].text.toDouble(), 2.25);
        // Row 0 has no price: the reader may end the row early or give a blank cell.
        QVERIFY(rows[1].size() < 4 || rows[1][3].text.isEmpty());   // no price: a blank cell
        QVERIFY(rows[2][3].number);
        // 3.005 * 2 for model row 1, written as a number.
        QCOMPARE(rows[2][3].text.toDouble(), 6.01);
        // Check cells are exported as the same text the grid shows, 否 for 0 and 是 for -1.
        QCOMPARE(rows[1][4].text, QString("否"));
        QCOMPARE(rows[2][4].text, QString("是"));

        // The footer row follows the rows when it is shown: figures as numbers, labels as text.
        g.setFooterVisible(true);
        g.setFooterText(1, "合计");
        // Money with one decimal, no symbol and nulls as zero: the footer shows 12345.3, but the
        // export keeps the unrounded 12345.25.
        g.setFooterValue(2, 12345.25, {ColumnKind::Money, 1, {}, true});
        g.setFooterValue(3, -3.0, {ColumnKind::Money, 2, "¥", true});
        QCOMPARE(g.footerText(2), QString("12345.3"));
        QCOMPARE(g.footerText(3), QString("-¥3.00"));
        QVERIFY2(g.exportXlsx(path, &error), qPrintable(error));
        const auto withFooter = test::readXlsx(path);
        // The footer adds a fifth row after the title and the three data rows.
        QCOMPARE(withFooter.size(), 5);
        QCOMPARE(withFooter[4][1].text, QString("合计"));
        QVERIFY(!withFooter[4][1].number);
        QVERIFY(withFooter[4][2].number);
        QCOMPARE(withFooter[4][2].text.toDouble(), 12345.25);
        QVERIFY(withFooter[4][3].number);
        QCOMPARE(withFooter[4][3].text.toDouble(), -3.0);

        // A folder that does not exist: failure reported, nothing claimed.
        QVERIFY(!g.exportXlsx(dir.filePath("missing/x.xlsx"), &error));
        QVERIFY(!error.isEmpty());
    }

    // A full disk (a path to the device that refuses every write with "no space left"): the user
    // reads the cause in Chinese, the library's own text goes to the log only, and the device stays.
    void exportToAFullDisk()
    {
        QTemporaryDir dir;
        FooterGrid g;
        g.setModel(makeModel(&g, 3));
        setupFormats(g);
        const QString path = dir.filePath("full.xlsx");
        // A link to /dev/full, the Linux device on which each write fails with "No space left on
        // device".
        QVERIFY(QFile::link("/dev/full", path));
        // The library's own error text must show up as exactly this warning, the one the test
        // expects in the log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ZIP_ERRNO.*No space left on device"));
        QString error;
        QVERIFY(!g.exportXlsx(path, &error));
        QCOMPARE(error, QString("磁盘已满"));
        // Removing the failed file must remove only the link, leaving the device in place.
        QVERIFY(QFileInfo("/dev/full").exists());
    }

    void printToPdf()
    {
        QTemporaryDir dir;
        FooterGrid g;
        // 120 rows, more than one landscape page holds.
        auto* m = makeModel(&g, 120);
        g.setModel(m);
        setupFormats(g);
        g.setFooterVisible(true);
        g.setFooterText(1, "合计");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath("grid.pdf");
        printer.setOutputFileName(pdf);
        g.print(&printer);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        QProcess p;
        // -layout keeps columns on their lines, and "-" sends the text to standard output.
        p.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(p.waitForFinished(20000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(text.contains("零售价"));
        QVERIFY(text.contains("0012345"));
        QVERIFY(text.contains("¥6.01"));
        // The last model row has to be printed too.
        QVERIFY(text.contains("商品119"));
        QVERIFY(text.contains("合计"));
        QVERIFY(!text.contains("内部"));
        // pdftotext ends each page with a form feed, so two of them mean at least two pages.
        QVERIFY(text.count(QChar('\f')) >= 2);   // more than one page, titles repeated
        QVERIFY(text.count("零售价") >= 2);
    }
};

QTEST_MAIN(TestFooterGrid)
#include "tst_footergrid.moc"
