// Through the real main window: 月汇总 with typed dates, 详细月报表 in the preview exported as a
// PDF; 低库存报表; 业绩分析 → 量化分析 → 销售金额分析 with its bars; printed reports and 开始统计
// again and again while another program stores orders and changes the low-stock threshold.
#include "backoffice/reports/saleanalysesheet.h"
#include "backoffice/reports/statspages.h"
#include "backoffice/reports/statsworker.h"
#include "backoffice/reports/printedreports.h"
#include "common/filedialog.h"
#include "tests/support/backoffice.h"
#include "tests/support/dialogs.h"
#include "tests/support/messages.h"
#include "tests/support/pdftools.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QToolButton>
#include <QtTest>

using namespace tl;

namespace {

void exec(store::TDM& dm, const QString& sql, const db::Params& params = {})
{
    db::Query q(dm.ZConnection);
    db::ExecQuerySQL(q, sql, params);
}

// Arms the next print preview: its "导出PDF" into `file`, then the preview is closed.
void exportFromPreview(const QString& file)
{
    msg::setFileHandler([file](const msg::FileRequest& r) { return r.save ? file : QString(); });
    test::whenModalShown<QPrintPreviewDialog>(
        [](QPrintPreviewDialog& dialog) {
            if (auto* act = dialog.findChild<QAction*>("exportPdfAct"))
                act->trigger();
        },
        {}, 30000);
}

}  // namespace

class TestReportsFlow : public QObject {
    Q_OBJECT

private slots:
    void monthReportFromTheMonthPage()
    {
        test::BackOfficeAfterLogin s;
        store::TDM& dm = *s.dm;
        exec(dm, "insert into orderlist(order_id,total_money,total_cost,order_date,seller,cash) values('M1',20,5,'2026-03-05 10:00:00','Ann',20)");
        exec(dm, "insert into orderlist(order_id,total_money,total_cost,order_date,seller,cash) values('M2',30,10,'2026-03-06 10:00:00','Ann',30)");
        exec(dm, "insert into orderlist(order_id,total_money,total_cost,order_date,seller,cash) values('M3',99,1,'2026-04-06 10:00:00','Ann',99)");
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        s.form->itemButton("统计查询", "月汇总  ")->click();
        auto* page = qobject_cast<reports::TyuetongjiSheet*>(s.form->page("yuetongjiSheet"));
        QVERIFY(page);
        QTRY_VERIFY(!page->isBusy());
        page->activateWindow();
        for (auto [edit, text] : {std::pair{page->yue_from, "2026-03-01"}, std::pair{page->yue_to, "2026-03-31"}}) {
            edit->setFocus();
            edit->setCurrentSection(QDateTimeEdit::YearSection);
            QTest::keyClicks(edit, text);
        }
        QCOMPARE(page->yue_from->date(), QDate(2026, 3, 1));
        QCOMPARE(page->yue_to->date(), QDate(2026, 3, 31));

        QTemporaryDir tmp;
        const QString pdf = tmp.filePath("month.pdf");
        exportFromPreview(pdf);
        QTest::mouseClick(page->monthReportBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pdf), 30000);
        QTRY_VERIFY(page->monthReportBtn->isEnabled());
        msg::setFileHandler({});
        const QString text = test::pdfText(pdf);
        for (const char* t : {"详细月报表", "月份：2026年03月", "M1", "M2", "2026-03-06 小计", "￥50.00", "第1页 共1页"})
            QVERIFY2(text.contains(QString::fromUtf8(t)), t);
        QVERIFY(!text.contains("M3"));
    }

    // As the shop owner sees it: 详细日报表 printed twice, then the till stores an order and the
    // threshold is changed by another program; every later report and 开始统计 show the file as
    // it is now, and the till's write-ahead log can be emptied while the back office stays open.
    void printedReportsFollowTheFile()
    {
        // The statistics worker logs a task that left a read open; here that fails the test.
        QTest::failOnWarning(QRegularExpression("left a read open|COMMIT failed|ROLLBACK failed"));
        test::MessageRecorder messages;
        test::BackOfficeAfterLogin s;
        store::TDM& dm = *s.dm;
        for (int i = 1; i <= 5; ++i)
            exec(dm, "insert into orderlist(order_id,total_money,total_cost,order_date,seller) values(:i,5.12,1,'2026-03-05 10:00:00','Ann')",
                 {{":i", QString("D%1").arg(i)}});
        exec(dm, "insert into goods(barcode,name,hide,amount) values('A','苹果',0,5)");
        exec(dm, "update setting set low_warning=10");
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        s.form->itemButton("统计查询", "日汇总  ")->click();
        auto* day = qobject_cast<reports::TritongjiSheet*>(s.form->page("ritongjisheet"));
        QVERIFY(day);
        QTRY_VERIFY(!day->isBusy());
        day->ritongjidate->setDate(QDate(2026, 3, 5));
        QTemporaryDir tmp;
        int printed = 0;
        // The text of a report printed from the preview into a PDF.
        auto print = [&](QPushButton* button) {
            const QString pdf = tmp.filePath(QString("report%1.pdf").arg(++printed));
            exportFromPreview(pdf);
            QTest::mouseClick(button, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return QFile::exists(pdf) && button->isEnabled(); }, 30000))
                return QString("no report");
            msg::setFileHandler({});
            return test::pdfText(pdf).simplified();
        };
        const auto dayFooter = [&] {
            QTest::mouseClick(day->ritongjBtn, Qt::LeftButton);
            return QTest::qWaitFor([&] { return !day->isBusy(); }, 10000) ? day->ritongjiGrid->footerText(2) : QString("busy");
        };
        for (int i = 0; i < 2; ++i)
            QVERIFY(print(day->dayReportBtn).contains("单数：5 合计：￥25.60"));
        for (int order = 6; order <= 7; ++order) {
            QCOMPARE(s.folder.readByOtherProgram("insert into orderlist(order_id,total_money,total_cost,order_date,seller) "
                                                 "values(?,1,1,'2026-03-05 11:00:00','Ann')",
                                                 {QString("D%1").arg(order)}),
                     QString());
            const QString expected = QString("单数：%1 合计：￥%2").arg(order).arg(25.60 + order - 5, 0, 'f', 2);
            for (int i = 0; i < 2; ++i) {
                const QString text = print(day->dayReportBtn);
                QVERIFY2(text.contains(expected), qPrintable(text));
                QCOMPARE(dayFooter(), QString("￥%1").arg(25.60 + order - 5, 0, 'f', 2));
            }
        }

        s.form->itemButton("统计查询", "库存统计")->click();
        auto* stock = qobject_cast<reports::TkucunSheet*>(s.form->page("kucunSheet"));
        QVERIFY(stock);
        QTRY_VERIFY(!stock->isBusy());
        QVERIFY(print(stock->lowStockBtn).contains("库存不高于：10"));
        QCOMPARE(s.folder.readByOtherProgram("update setting set low_warning=?", {"1"}), QString());
        for (int i = 0; i < 2; ++i) {
            const QString text = print(stock->lowStockBtn);
            QVERIFY2(text.contains("库存不高于：1") && !text.contains("库存不高于：10"), qPrintable(text));
        }

        QCOMPARE(messages.texts(), QStringList());
        // The back office stays open: nothing of it holds the log back.
        QCOMPARE(s.folder.readByOtherProgram("PRAGMA wal_checkpoint(TRUNCATE)"), QString("0"));
        QCOMPARE(QFileInfo(s.folder.file("dat.db-wal")).size(), qint64(0));
    }

    void takingsRankingChart()
    {
        test::BackOfficeAfterLogin s;
        store::TDM& dm = *s.dm;
        const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
        exec(dm, "insert into goods(barcode,name,hide,amount) values('A','苹果',0,5)");
        const qint64 a = dm.ZConnection.lastInsertId();
        exec(dm, "insert into goods(barcode,name,hide,amount) values('B','香蕉',0,5)");
        const qint64 b = dm.ZConnection.lastInsertId();
        exec(dm, "insert into orderlist(order_id,total_money,order_date,seller) values('X',0,:d,'a')", {{":d", now}});
        exec(dm, "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values('X','A',5,10,:g)", {{":g", a}});
        exec(dm, "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values('X','B',1,30,:g)", {{":g", b}});
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        s.form->itemButton("业绩分析", "量化分析  ")->click();
        auto* sheet = qobject_cast<reports::SaleAnalyseSheet*>(s.form->page("SaleAnalyseSheet"));
        QVERIFY(sheet);
        auto bars = [sheet] {
            QStringList out;
            const auto series = sheet->chart(0)->series();
            if (series.isEmpty())
                return out;
            auto* bar = qobject_cast<QBarSeries*>(series.first());
            for (int i = 0; bar && i < bar->barSets().first()->count(); ++i)
                out << QString::number(bar->barSets().first()->at(i));
            return out;
        };
        QTRY_COMPARE(bars(), (QStringList{"5", "1", "0"}));
        QCOMPARE(sheet->chart(0)->title(), QString("销售量分析"));
        QTest::mouseClick(sheet->moneyRbtn, Qt::LeftButton);
        QTRY_COMPARE(bars(), (QStringList{"30", "10", "0"}));
        QCOMPARE(sheet->chart(0)->title(), QString("销售金额分析"));

        // An unknown barcode on the day comparison: the message, the edit emptied, an empty chart.
        test::MessageRecorder msgs;
        s.form->itemButton("业绩分析", "日环比分析")->click();
        QTRY_VERIFY(!sheet->chart(3)->series().isEmpty());
        sheet->dayBarcodeEdit->setText("nope");
        QTest::mouseClick(sheet->day30Rbtn, Qt::LeftButton);
        QTRY_COMPARE(msgs.texts(), QStringList{"未找到该商品,请重新输入!"});
        QVERIFY(sheet->dayBarcodeEdit->text().isEmpty());
        QVERIFY(sheet->chart(3)->series().isEmpty());
        QCOMPARE(sheet->chart(3)->title(), QString("30天环比分析"));
    }
    // The preview's 导出PDF opens the real file dialog on the program folder and is cancelled: the
    // dialog must not drop the process's locks on the live file (its listing once read dat.db and
    // its side files), or the next program to close the file deletes the write-ahead log under
    // the back office, whose reports then keep the figures of that moment.
    void pdfDialogKeepsTheFileLive()
    {
        test::BackOfficeAfterLogin s;
        store::TDM& dm = *s.dm;
        exec(dm, "update setting set low_warning=10");
        msg::setFileHandler({});
        // The export dialog starts in the working folder: the program folder, as when started there.
        const QString before = QDir::currentPath();
        QDir::setCurrent(s.folder.path());
        const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        s.form->itemButton("统计查询", "库存统计")->click();
        auto* stock = qobject_cast<reports::TkucunSheet*>(s.form->page("kucunSheet"));
        QVERIFY(stock);
        QTRY_VERIFY(!stock->isBusy());
        auto* worker = s.form->findChild<reports::StatsWorker*>();
        QVERIFY(worker);
        const auto threshold = [&] {
            double t = -1;
            bool done = false;
            worker->request<double>(
                stock, 77, [](db::Connection& c) { return reports::LowStockReport().run(c).threshold; },
                [&](const double& v) {
                    t = v;
                    done = true;
                },
                [&](const QString&) { done = true; });
            QTest::qWaitFor([&] { return done; }, 10000);
            return t;
        };
        QCOMPARE(threshold(), 10.0);
        bool sawDialog = false;
        test::whenModalShown<QPrintPreviewDialog>(
            [&](QPrintPreviewDialog& dialog) {
                // Long enough for the dialog to list the folder, then cancelled.
                test::whenModalShown<QFileDialog>([&](QFileDialog&) {
                    sawDialog = true;
                    QTest::qWait(1500);
                }, {}, 10000);
                if (auto* act = dialog.findChild<QAction*>("exportPdfAct"))
                    act->trigger();
            },
            {}, 30000);
        QTest::mouseClick(stock->lowStockBtn, Qt::LeftButton);
        QTRY_VERIFY(stock->lowStockBtn->isEnabled());
        QVERIFY(sawDialog);
        // Another program writes and closes the file; the back office must see each write.
        QCOMPARE(s.folder.readByOtherProgram("update setting set low_warning=?", {"1"}), QString());
        QVERIFY(QFile::exists(s.folder.file("dat.db-wal")));
        QCOMPARE(threshold(), 1.0);
        QCOMPARE(s.folder.readByOtherProgram("update setting set low_warning=?", {"3"}), QString());
        QCOMPARE(threshold(), 3.0);
    }
};

QTEST_MAIN(TestReportsFlow)
#include "tst_reportsflow.moc"
