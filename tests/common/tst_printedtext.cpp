// Printed documents saved as PDF give back their text as it was typed: a report, a label sheet
// and a receipt, read with pdftotext exactly as it answers (no look-alike radicals such as
// "⽇", "⾦", "⻚" in place of 日, 金, 页).
#include "backoffice/labels/labellayout.h"
#include "backoffice/reports/printedreports.h"
#include "backoffice/reports/reportlayouts.h"
#include "common/bandreport.h"
#include "common/posprint.h"
#include "platform/printers.h"
#include "tests/support/files.h"
#include "tests/support/pdftools.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

class TestPrintedText : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The PDF of one document kind.
    QString pdfOf(const QString& kind)
    {
        const QString pdf = dir.filePath(kind + ".pdf");
        if (kind == "report") {
            reports::DayReportData day;
            day.riqi = "2026-03-05";
            return report::exportPdf(reports::DayReportLayout(day, "￥"), pdf) ? pdf : QString();
        }
        if (kind == "labels") {
            labels::QueuedLabel label;
            label.code = "6901234567892";
            label.name = "详细日报表金额第1页";
            label.price = 3.5;
            return report::exportPdf(labels::SheetReport({label}, 1, "￥"), pdf) ? pdf : QString();
        }
        // A receipt through the receipt printer's queue, recorded as a PDF.
        const QString text = dir.filePath("output.txt");
        if (!test::writeBytes(text, QStringLiteral("详细日报表\r\n商品名称     数量   单价    金额\r\n第1页\r\n").toUtf8()))
            return {};
        platform::setPrinterCatalogue({"POS58"}, "POS58", dir.path());
        platform::clearRecordedJobs();
        posprint::PosPrintReceipt("POS58", text, {}, 0, {}, {}, {}, {}, 0);
        const QList<platform::RecordedJob> jobs = platform::recordedJobs();
        platform::clearPrinterCatalogue();
        return jobs.isEmpty() ? QString() : jobs.first().pdfFile;
    }

private slots:
    void wordsComeBackAsTyped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("printed report") << "report";
        QTest::newRow("label sheet") << "labels";
        QTest::newRow("receipt") << "receipt";
    }
    void wordsComeBackAsTyped()
    {
        QFETCH(QString, kind);
        const QString pdf = pdfOf(kind);
        QVERIFY(!pdf.isEmpty());
        const QString text = test::runTool("pdftotext", {pdf, "-"});
        for (const QString& word : {QString("详细日报表"), QString("金额"), QString("第1页")})
            QVERIFY2(text.contains(word), qPrintable(word + " not in: " + text));
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(text));
    }
};

QTEST_MAIN(TestPrintedText)
#include "tst_printedtext.moc"
