// The first worksheet of .xlsx files written by libxlsxwriter (shared and inline strings) and of
// .xls files written by python3-xlwt, read as cell texts.
#include "common/sheets/sheetreader.h"

#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>
#include <xlsxwriter.h>

using namespace tl;

namespace {

// The cells both writers put into the first sheet (a second sheet must not be read).
//   row 0: 名称 | 12.5 | 1280 | TRUE | 2026-12-14 | (empty) | -3
//   row 1: (empty row)
//   row 2: 合并 merged over B3:C4, then "x" in D3
//   rows 3..: row i: "商品i" | i
const QStringList kRow0{"名称", "12.5", "1280", "TRUE", "2026-12-14", "", "-3"};

// Writes the sheet described above with libxlsxwriter and returns its path, or an empty string
// when the workbook cannot be closed; cell F1 is never written, which gives the empty cell in row
// 0.
QString writeXlsx(const QString& dir, bool inlineStrings, int bigRows)
{
    const QString path = dir + (inlineStrings ? "/inline.xlsx" : "/shared.xlsx");
    lxw_workbook_options options = {};
    // libxlsxwriter's constant memory mode stores strings inline instead of in a shared string
    // table, which is how one writer produces both kinds of .xlsx.
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "货品");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(ws, 0, 0, "名称", nullptr);
    worksheet_write_number(ws, 0, 1, 12.5, nullptr);
    worksheet_write_number(ws, 0, 2, 1280, nullptr);
    worksheet_write_boolean(ws, 0, 3, 1, nullptr);
    // The date cell holds a serial number; only the yyyy-mm-dd format makes it read back as
    // "2026-12-14" instead of a plain number.
    lxw_datetime dt = {2026, 12, 14, 0, 0, 0};
    worksheet_write_datetime(ws, 0, 4, &dt, date);
    worksheet_write_number(ws, 0, 6, -3, nullptr);
    if (!inlineStrings) {   // constant memory mode writes rows in order only and cannot merge
        worksheet_merge_range(ws, 2, 1, 3, 2, "合并", nullptr);
        worksheet_write_string(ws, 2, 3, "x", nullptr);
    }
    // Generated rows begin at row 4, so rows 1 and 3 stay empty, or are covered by the merge in
    // shared mode, and the sheet has 4 + bigRows rows.
    for (int i = 0; i < bigRows; ++i) {
        worksheet_write_string(ws, 4 + i, 0, QStringLiteral("商品%1").arg(i).toUtf8().constData(), nullptr);
        worksheet_write_number(ws, 4 + i, 1, i, nullptr);
    }
    // The second sheet holds text that must not show up, proving only the first sheet is read.
    lxw_worksheet* other = workbook_add_worksheet(wb, "其他");
    worksheet_write_string(other, 0, 0, "不读", nullptr);
    // workbook_close writes the file; on failure the empty path makes cells() stop at its first
    // QVERIFY.
    if (workbook_close(wb) != LXW_NO_ERROR)
        return {};
    return path;
}

// Produces the same sheet as .xls by running a python3 script with xlwt, passing the path and row
// count as argv[1] and argv[2].
QString writeXls(const QString& dir, int bigRows)
{
    const QString path = dir + "/goods.xls";
    const QString script = QStringLiteral(R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('货品')
ws.write(0, 0, '名称')
ws.write(0, 1, 12.5)
ws.write(0, 2, 1280)
ws.write(0, 3, True)
ws.write(0, 4, datetime.date(2026, 12, 14), xlwt.easyxf(num_format_str='YYYY-MM-DD'))
ws.write(0, 6, -3)
ws.write_merge(2, 3, 1, 2, '合并')
ws.write(2, 3, 'x')
n = int(sys.argv[2])
for i in range(n):
    ws.write(4 + i, 0, '商品%d' % i)
    ws.write(4 + i, 1, i)
wb.add_sheet('其他').write(0, 0, '不读')
wb.save(sys.argv[1])
)");
    QProcess p;
    // Debian's python3 carries python3-xlwt; another python3 first on the path may not.
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c", script, path, QString::number(bigRows)});
    // A process that cannot start, runs past 60 s or exits non-zero leaves an empty path, and its
    // stderr is logged to help with a missing xlwt module.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return path;
}

}  // namespace

class TestSheetReader : public QObject {
    Q_OBJECT

private slots:
    void cells_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("xlsx, shared strings") << "shared";
        QTest::newRow("xlsx, inline strings") << "inline";
        QTest::newRow("xls") << "xls";
    }

    void cells()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // Ten thousand extra rows also time the reader; the elapsed time is only logged, never
        // asserted.
        const int big = 10000;
        const QString path = kind == "xls" ? writeXls(dir.path(), big) : writeXlsx(dir.path(), kind == "inline", big);
        QVERIFY(!path.isEmpty());
        QElapsedTimer t;
        t.start();
        const sheets::Sheet s = sheets::readFirstSheet(path);
        qInfo() << kind << big << "rows read in" << t.elapsed() << "ms";
        QVERIFY2(s.ok, qPrintable(s.error));
        QCOMPARE(s.rows.size(), 4 + big);
        // Seven columns, A to G, come from row 0, the widest row.
        QCOMPARE(s.columnCount(), 7);
        QStringList row0 = kRow0;
        if (kind == "xls")
            row0[3] = "1";   // libfreexl reports a boolean cell of .xls as the number 1
        QCOMPARE(s.rows[0], row0);
        // An empty row comes back as seven empty strings, so every row is padded to the sheet's
        // column count.
        QCOMPARE(s.rows[1], QStringList(7));
        // The inline file cannot hold the merge, so rows 2 and 3 are checked only for the other
        // two kinds.
        if (kind != "inline") {
            // Merged text appears only in the range's top-left cell B3; the other cells of B3:C4
            // read as empty.
            QCOMPARE(s.rows[2], QStringList({"", "合并", "", "x", "", "", ""}));
            QCOMPARE(s.rows[3], QStringList(7));
        }
        QCOMPARE(s.rows[4].mid(0, 3), QStringList({"商品0", "0", ""}));
        // The last row is number big - 1, that is "商品9999" with 9999, so no row is lost or
        // reordered.
        QCOMPARE(s.rows.last().mid(0, 2), QStringList({QStringLiteral("商品%1").arg(big - 1), QString::number(big - 1)}));
    }

    void unreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text named xlsx") << "a.xlsx" << QByteArray("名称,价格\n");
        QTest::newRow("text named xls") << "a.xls" << QByteArray("名称,价格\n");
        QTest::newRow("empty xlsx") << "b.xlsx" << QByteArray();
    }

    void unreadable()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const sheets::Sheet s = sheets::readFirstSheet(f.fileName());
        QVERIFY(!s.ok);
        // Text files named .xls or .xlsx and an empty file all fail with an error starting
        // "无法读取文件"; a missing file must also fail.
        QVERIFY(s.error.startsWith("无法读取文件"));
        QVERIFY(!sheets::readFirstSheet(dir.filePath("missing.xlsx")).ok);
    }

    void serialDates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("text");
        // Spreadsheet serial 46005 is 2025-12-14; a fraction adds the time of day, so .5 gives
        // 12:00:00.
        QTest::newRow("day") << 46005.0 << "2025-12-14";
        QTest::newRow("with time") << 46005.5 << "2025-12-14 12:00:00";
        // 0.9999999 of a day is 86399.991 s, which rounds to 86400 s and carries into 2025-12-15
        // at midnight; a midnight time prints as a date alone.
        QTest::newRow("a second before midnight rounds up") << 46005.9999999 << "2025-12-15";
        // The spreadsheet 1900 date system counts a 29 February 1900 at serial 60, so 61 must land
        // on 1 March.
        QTest::newRow("1900-03-01") << 61.0 << "1900-03-01";
    }

    void serialDates()
    {
        QFETCH(double, serial);
        QFETCH(QString, text);
        QCOMPARE(sheets::serialDateText(serial), text);
    }
};

QTEST_GUILESS_MAIN(TestSheetReader)
#include "tst_sheetreader.moc"
