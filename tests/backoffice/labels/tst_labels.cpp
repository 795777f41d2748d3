// The label queue's writers, the printed sheets and label-printer pages read back from PDF (text,
// page sizes, the codes a scanner reads), and the two label dialogs driven by keys and clicks.
#include "backoffice/labels/labelforms.h"
#include "backoffice/labels/labellayout.h"
#include "backoffice/labels/labelqueue.h"
#include "common/bandreport.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "platform/printers.h"
#include "store/rowsmodel.h"
#include "tests/support/dialogs.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/messages.h"
#include "tests/support/pdftools.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

namespace {

// The queue as (code, name, price) texts in aid order.
QStringList queueRows(test::GoodsDb& d)
{
    QStringList rows;
    // Empty binding list; the price goes through QString::number, so 3.5 reads "3.5" and 2 reads
    // "2", with no trailing zeros.
    db::forEachRow(d.conn, "select goods_No,goods_Name,price from barcode order by aid", {},
                   [&rows](const std::vector<QVariant>& r) {
                       rows << r[0].toString() + "|" + r[1].toString() + "|" + QString::number(r[2].toDouble());
                   });
    return rows;
}

// Labels with aids from 1, codes prefix+10000+i such as "6901234510000", names 商品1, 商品2, … and
// prices 1234.5+i, so the first two print ￥1,234.50 and ￥1,235.50.
QList<labels::QueuedLabel> sample(int n, const QString& prefix = "69012345")
{
    QList<labels::QueuedLabel> out;
    for (int i = 0; i < n; ++i) {
        labels::QueuedLabel l;
        l.aid = i + 1;
        l.code = prefix + QString::number(10000 + i);
        l.name = QString("商品%1").arg(i + 1);
        l.price = 1234.5 + i;
        out << l;
    }
    return out;
}

// With TILLORA_KEEP_PDF set to a folder, the printed files and pictures of the dialogs are kept
// there to be looked at.
void keep(const QString& file)
{
    // Copies nothing unless the variable is set; QFile::copy leaves an existing file of that name
    // in place.
    if (qEnvironmentVariableIsSet("TILLORA_KEEP_PDF"))
        QFile::copy(file, qEnvironmentVariable("TILLORA_KEEP_PDF") + "/" + QFileInfo(file).fileName());
}
void keep(QWidget& w, const QString& name)
{
    if (qEnvironmentVariableIsSet("TILLORA_KEEP_PDF"))
        w.grab().save(qEnvironmentVariable("TILLORA_KEEP_PDF") + "/" + name + ".png");
}

}  // namespace

// tmp lives for the whole run and holds every PDF, picture folder and the recorded print jobs.
class TestLabels : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void initTestCase()
    {
        QDir().mkpath(tmp.filePath("jobs"));
        // Two printers with 标签机 the default, jobs recorded under tmp/jobs; the wizard test reads
        // both.
        platform::setPrinterCatalogue({"标签机", "办公室"}, "标签机", tmp.filePath("jobs"));
    }

    // Halves go to the even count (2.5 → 2, 3.5 → 4), other fractions to the nearest whole, and a
    // negative amount queues no label.
    void countsRoundTiesToEven_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("count");
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("3.5") << 3.5 << 4;
        QTest::newRow("-1") << -1.0 << 0;
        QTest::newRow("0.4") << 0.4 << 0;
        QTest::newRow("7") << 7.0 << 7;
    }
    void countsRoundTiesToEven()
    {
        QFETCH(double, amount);
        QFETCH(int, count);
        QCOMPARE(labels::LabelCount(amount), count);
    }

    // Three selected rows of the browse page: no question, the rounded stock each.
    void browseRowsQueueTheirRoundedStock()
    {
        test::GoodsDb d;
        // As the queued rows show, the third argument of addGoods is the stock the count comes
        // from and the last the price on the label: 2.5 gives 2 labels, 3.5 gives 4, −1 gives
        // none, 6 in all.
        const qint64 a = d.addGoods("A1", "苹果", 2.5, {}, 0, 3.5);
        const qint64 b = d.addGoods("B2", "香蕉", 3.5, {}, 0, 2);
        const qint64 c = d.addGoods("C3", "橙子", -1);
        test::MessageRecorder msgs;
        // false asks no count and true shows the closing message; the call returns the number of
        // labels queued.
        QCOMPARE(labels::QueueGoodsLabelsAction(nullptr, d.conn, {a, b, c}, false, true), 6);
        QCOMPARE(queueRows(d), (QStringList{"A1|苹果|3.5", "A1|苹果|3.5", "B2|香蕉|2", "B2|香蕉|2", "B2|香蕉|2", "B2|香蕉|2"}));
        QCOMPARE(msgs.texts(), QStringList{labels::kQueuedMessage});
    }

    void oneRowAsksTheCount_data()
    {
        QTest::addColumn<int>("answer");   // msg::Answer
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("endMessage");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QStringList>("shown");
        // Compared exactly, trailing spaces included.
        const QString ask = "请输入打印条数：            ";
        // The goods' stock 2.6 is offered as 3. Cancel still queues those 3 and, with endMessage
        // off, shows only the question; text that is no number queues nothing and shows the error
        // in place of the closing message, while 0 queues nothing yet closes normally.
        QTest::newRow("ok keeps default") << int(msg::Answer::Ok) << QString() << true << 3 << QStringList{ask, labels::kQueuedMessage};
        QTest::newRow("typed count") << int(msg::Answer::Ok) << "5" << true << 5 << QStringList{ask, labels::kQueuedMessage};
        QTest::newRow("cancel keeps default") << int(msg::Answer::Cancel) << "9" << false << 3 << QStringList{ask};
        QTest::newRow("not a number") << int(msg::Answer::Ok) << "abc" << true << 0 << QStringList{ask, "数量输入不正确，请返回"};
        QTest::newRow("zero") << int(msg::Answer::Ok) << "0" << true << 0 << QStringList{ask, labels::kQueuedMessage};
    }
    void oneRowAsksTheCount()
    {
        QFETCH(int, answer);
        QFETCH(QString, typed);
        QFETCH(bool, endMessage);
        QFETCH(int, queued);
        QFETCH(QStringList, shown);
        test::GoodsDb d;
        const qint64 id = d.addGoods("A1", "苹果", 2.6);
        test::MessageRecorder msgs;
        msgs.answers << msg::Answer(answer);
        // With nothing typed no input is scripted, so the offered value stands.
        if (!typed.isEmpty())
            msgs.inputs << typed;
        labels::QueueGoodsLabelsAction(nullptr, d.conn, {id}, true, endMessage);
        QCOMPARE(d.count("barcode"), queued);
        QCOMPARE(msgs.texts(), shown);
        QCOMPARE(msgs.shown.first().caption, QString("加入到待打印条码中 "));
        QCOMPARE(msgs.shown.first().value, QString("3"));   // the rounded stock offered
    }

    // An insert failing midway rolls back that row's labels, tells the error and stops.
    void failingInsertRollsBackTheRow()
    {
        test::GoodsDb d;
        const qint64 a = d.addGoods("A1", "苹果", 2);
        const qint64 bad = d.addGoods("BAD", "坏", 4);
        const qint64 c = d.addGoods("C3", "橙子", 2);
        // The trigger lets two BAD labels in and aborts the third.
        d.exec("create trigger nomore before insert on barcode when new.goods_No='BAD' and "
               "(select count(*) from barcode where goods_No='BAD')>=2 begin select raise(abort,'queue full'); end");
        test::MessageRecorder msgs;
        // A1's stock 2 gives 2 labels; BAD's two inserted labels are undone with its failing
        // third, and C3 is never queued, so 2 stay.
        QCOMPARE(labels::QueueGoodsLabelsAction(nullptr, d.conn, {a, bad, c}, false, true), 2);
        QCOMPARE(queueRows(d), (QStringList{"A1|苹果|5", "A1|苹果|5"}));
        // Only the error is shown, carrying the database's message; no closing message follows.
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown.first().icon, msg::Icon::Error);
        QVERIFY(msgs.shown.first().text.contains("queue full"));
    }

    void purchaseLinesQueueTheirAmount()
    {
        test::GoodsDb d;
        // Price 8.8 and stock 0: the purchase lines, not the stock, give the count.
        const qint64 g = d.addGoods("A1", "苹果", 0, {}, 0, 8.8);
        d.exec("insert into goodsIn(in_no,barcode,costprice,amount,in_date,pifa_id,goods_id) values('P1','A1-BOX',2,2.5,'2026-01-01',0,:g)",
               {{":g", g}});
        // Read before the next insert replaces it.
        const qint64 first = d.conn.lastInsertId();
        d.exec("insert into goodsIn(in_no,barcode,costprice,amount,in_date,pifa_id,goods_id) values('P1','A1',2,-3,'2026-01-01',0,:g)",
               {{":g", g}});
        test::MessageRecorder msgs;
        // Amount 2.5 rounds to 2 labels carrying the line's own barcode A1-BOX with the goods'
        // name and price; the amount −3 queues none.
        QCOMPARE(labels::QueuePurchaseLabelsAction(nullptr, d.conn, {first, d.conn.lastInsertId()}), 2);
        QCOMPARE(queueRows(d), (QStringList{"A1-BOX|苹果|8.8", "A1-BOX|苹果|8.8"}));
        QCOMPARE(msgs.texts(), QStringList{labels::kQueuedMessage});
    }

    void priceText_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << 1234.5 << "￥1,234.50";
        QTest::newRow("small") << 0.5 << "￥0.50";
        // The minus sign goes before the symbol; thousands are grouped and two decimals kept.
        QTest::newRow("negative") << -3.0 << "-￥3.00";
    }
    void priceText()
    {
        QFETCH(double, price);
        QFETCH(QString, text);
        QCOMPARE(labels::LabelPrice("￥", price), text);
    }

    // Every sheet layout: labels centred, queue order left to right then down, one sheet per
    // columns × rows labels, every code read by a scanner, names and prices printed.
    void sheetsPrintEveryLabel_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        // Layout 1 holds 4×11 = 44 labels a sheet, so 45 need 2 sheets; 16 fit one 5×15 sheet and
        // 13 one 6×19 sheet.
        QTest::newRow("4x11, 45 labels") << 1 << 45 << 2;
        QTest::newRow("5x15") << 2 << 16 << 1;
        QTest::newRow("6x19") << 3 << 13 << 1;
    }
    void sheetsPrintEveryLabel()
    {
        QFETCH(int, layout);
        QFETCH(int, count);
        QFETCH(int, pages);
        const QString pdf = tmp.filePath(QString("sheet%1.pdf").arg(layout));
        const auto queue = sample(count);
        QVERIFY(report::exportPdf(labels::SheetReport(queue, layout, "￥"), pdf));
        keep(pdf);
        QCOMPARE(test::pdfPages(pdf), pages);
        const QSizeF mm = test::pdfPageMm(pdf);
        // Every layout prints on A4, 210 × 297 mm, within half a millimetre.
        QVERIFY(qAbs(mm.width() - 210) < 0.5 && qAbs(mm.height() - 297) < 0.5);
        const QString text = test::pdfText(pdf);
        for (const auto& l : queue) {
            QVERIFY2(text.contains(l.name), qPrintable(l.name));
            QVERIFY2(text.contains(labels::LabelPrice("￥", l.price)), qPrintable(l.name));
        }
        // The first row in queue order, left to right.
        const QString firstLine = text.section('\n', 0, 3);
        QVERIFY(firstLine.indexOf("商品1 ") < firstLine.indexOf("商品2 "));
        QStringList scanned;
        // Each page is rendered at 600 and scanned; the scan order is not the queue order, so both
        // lists are sorted before comparing.
        for (const QString& png : test::pdfToPngs(pdf, tmp.filePath(QString("png%1").arg(layout)), 600))
            scanned += test::scannedCodes(png);
        QStringList expected;
        for (const auto& l : queue)
            expected << l.code;
        scanned.sort();
        expected.sort();
        QCOMPARE(scanned, expected);
    }

    void sheetIsCentred()
    {
        // 4 × 48 mm on 210 mm: 9 mm each side; 11 × 24 mm on 297 mm: 16.5 mm above and below.
        const auto pages = report::layoutPages(labels::SheetReport(sample(44), 1, "￥"));
        QCOMPARE(int(pages.size()), 1);
        // Start values that the first real rect replaces.
        double left = 1e9, right = 0, top = 1e9;
        for (const auto& item : pages[0]) {
            left = qMin(left, item.rect.left());
            right = qMax(right, item.rect.right());
            top = qMin(top, item.rect.top());
        }
        QVERIFY(left >= 9 && right <= 201);
        QVERIFY(qAbs((left - 9) - (201 - right)) < 0.5);
        // The top edge may sit a little below 16.5 mm, inset inside the first label row.
        QVERIFY(top >= 16.5 && top < 19);
    }

    // One label a page of the typed size; a code Code 128 cannot carry prints as text.
    void labelPrinterPages()
    {
        auto queue = sample(2);
        // A code with Chinese text, which Code 128 cannot carry, and a name too long for one line.
        queue[1].code = "条码一";
        queue[1].name = "一个很长很长很长很长很长很长很长的商品名称";
        const QString pdf = tmp.filePath("printer.pdf");
        QVERIFY(report::exportPdf(labels::LabelPrinterReport(queue, 50.5, 30, "￥"), pdf));
        keep(pdf);
        QCOMPARE(test::pdfPages(pdf), 2);
        const QSizeF mm = test::pdfPageMm(pdf);
        // The page size follows the typed 50.5 × 30 mm within 0.3 mm.
        QVERIFY2(qAbs(mm.width() - 50.5) < 0.3 && qAbs(mm.height() - 30) < 0.3, qPrintable(QString::number(mm.width())));
        const QString text = test::pdfText(pdf);
        QVERIFY(text.contains("商品1") && text.contains("￥1,234.50") && text.contains("￥1,235.50"));
        QVERIFY(text.contains("条码一"));
        QVERIFY(text.contains("…"));   // the long name cut to one line
        const QStringList pngs = test::pdfToPngs(pdf, tmp.filePath("printerpng"), 600);
        QCOMPARE(pngs.size(), 2);
        QCOMPARE(test::scannedCodes(pngs[0]), QStringList{queue[0].code});
        // The second page's code is printed as text, so the scanner finds nothing on it.
        QCOMPARE(test::scannedCodes(pngs[1]), QStringList());
    }

    void labelSizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("size");
        QTest::newRow("decimal") << "50.5" << 50.5;
        // Empty, zero or a lone point fall back to the given 40.
        QTest::newRow("empty") << "" << 40.0;
        QTest::newRow("zero") << "0" << 40.0;
        QTest::newRow("point") << "." << 40.0;
    }
    void labelSizes()
    {
        QFETCH(QString, text);
        QFETCH(double, size);
        QCOMPARE(labels::LabelSize(text, 40), size);
    }

    // 条码打印: typed labels join the queue; the preview exports a PDF and deletes nothing.
    void sheetFormAddsAndPreviews()
    {
        test::GoodsDb d;
        labels::TbarcodeForm form(d.conn, "￥");
        form.show();
        form.activateWindow();   // no window manager under xcb on Xvfb
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.layout1Rbtn->isChecked(), true);
        form.codeEdit->setFocus();
        QTest::keyClicks(form.codeEdit, "6901234567892");
        QTest::keyClick(form.codeEdit, Qt::Key_Return);
        QVERIFY(form.nameEdit->hasFocus());
        form.nameEdit->insert("矿泉水");   // typed through an input method
        QTest::keyClick(form.nameEdit, Qt::Key_Return);
        QTest::keyClicks(form.priceEdit, "1a2.5.0");   // letters and a second point refused
        QCOMPARE(form.priceEdit->text(), QString("12.50"));
        QTest::keyClick(form.priceEdit, Qt::Key_Return);
        // Letters are refused in the count field too.
        QTest::keyClicks(form.countEdit, "3x");
        QCOMPARE(form.countEdit->text(), QString("3"));
        // Add queues 3 labels, shown in the grid with the price formatted as on the label, and
        // clears the code and count fields.
        QTest::mouseClick(form.addBtn, Qt::LeftButton);
        QCOMPARE(form.barcodeModel->rowCount(), 3);
        QCOMPARE(form.barcodeGrid->cellText(0, 2), QString("￥12.50"));
        keep(form, "barcodeForm");
        QVERIFY(form.codeEdit->text().isEmpty() && form.countEdit->text().isEmpty());

        const QString pdf = tmp.filePath("preview.pdf");
        // Any file request is answered with the pdf path; reset after the preview so later dialogs
        // get no scripted answer.
        msg::setFileHandler([&](const msg::FileRequest&) { return pdf; });
        bool exported = false;
        // Registered before the click, since the preview dialog runs modal and the click returns
        // only after it closes; the handler triggers the dialog's export action.
        test::whenModalShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
            auto* act = dialog.findChild<QAction*>("exportPdfAct");
            QVERIFY(act);
            act->trigger();
            exported = true;
        });
        // The preview prints layout 2, the 5×15 sheet.
        form.layout2Rbtn->click();
        QTest::mouseClick(form.previewBtn, Qt::LeftButton);
        msg::setFileHandler({});
        QVERIFY(exported);
        // The preview leaves the queue as it was.
        QCOMPARE(d.count("barcode"), 3);
        QVERIFY(test::pdfText(pdf).contains("矿泉水"));
        QStringList scanned = test::scannedCodes(test::pdfToPngs(pdf, tmp.filePath("previewpng"), 600).value(0));
        scanned.removeDuplicates();   // a scanner reports a repeated symbol once
        QCOMPARE(scanned, QStringList{"6901234567892"});

        // Deleting the selected row removes one queued label; clearing removes the rest from both
        // the table and the grid.
        form.barcodeGrid->selectRow(1);
        QTest::mouseClick(form.delBtn, Qt::LeftButton);
        QCOMPARE(d.count("barcode"), 2);
        QTest::mouseClick(form.clearBtn, Qt::LeftButton);
        QCOMPARE(d.count("barcode"), 0);
        QCOMPARE(form.barcodeModel->rowCount(), 0);
    }

    // 标签打印: the size typed, the preview frame 3 pixels a millimetre, labels added, printed on
    // the chosen printer, and the printed rows gone.
    void labelPrinterWizardPrints()
    {
        test::GoodsDb d;
        d.exec("insert into barcode(goods_No,goods_Name,price) values('111','甲',1)");
        labels::TFrmBarcodePrt wizard(d.conn, "￥");
        wizard.show();
        wizard.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&wizard));
        QCOMPARE(wizard.printerCbx->currentText(), QString("标签机"));
        // 3 pixels a millimetre: the default 40 × 30 mm shows as 120 × 90.
        QCOMPARE(wizard.previewFrame->size(), QSize(120, 90));
        // Selected first so the typed text replaces the default width.
        wizard.widthEdit->selectAll();
        wizard.widthEdit->setFocus();
        QTest::keyClicks(wizard.widthEdit, "50.5");
        QTest::keyClick(wizard.widthEdit, Qt::Key_Return);   // leaves the field
        // 50.5 mm gives 151.5 pixels, shown as 151.
        QCOMPARE(wizard.previewFrame->size(), QSize(151, 90));
        keep(wizard, "wizardStep1");
        QTest::mouseClick(wizard.nextBtn, Qt::LeftButton);
        QCOMPARE(wizard.steps->currentIndex(), 1);
        // Step 2 lists the label inserted before the wizard opened, with the count preset to 1.
        QCOMPARE(wizard.barcodeModel->rowCount(), 1);
        QCOMPARE(wizard.countEdit->text(), QString("1"));

        // No barcode: nothing added.
        QTest::mouseClick(wizard.addBtn, Qt::LeftButton);
        QCOMPARE(d.count("barcode"), 1);
        QTest::keyClicks(wizard.codeEdit, "6901234567892");
        QTest::keyClicks(wizard.priceEdit, "3");
        wizard.nameEdit->insert("矿泉水");
        wizard.countEdit->clear();
        // Count 2 adds 2 labels, 3 queued in all, after which the count goes back to 1.
        QTest::keyClicks(wizard.countEdit, "2");
        QTest::mouseClick(wizard.addBtn, Qt::LeftButton);
        QCOMPARE(d.count("barcode"), 3);
        QCOMPARE(wizard.countEdit->text(), QString("1"));
        keep(wizard, "wizardStep2");

        // A printer that is not installed: the queue stays.
        test::MessageRecorder msgs;
        // Made editable so a name not in the list can be set.
        wizard.printerCbx->setEditable(true);
        wizard.printerCbx->setCurrentText("不存在");
        QTest::mouseClick(wizard.printBtn, Qt::LeftButton);
        QCOMPARE(msgs.texts(), QStringList{"未找到打印机：不存在"});
        QCOMPARE(d.count("barcode"), 3);

        // Emptied so only this print's job is counted.
        platform::clearRecordedJobs();
        wizard.printerCbx->setCurrentIndex(0);
        QTest::mouseClick(wizard.printBtn, Qt::LeftButton);
        const auto jobs = platform::recordedJobs();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].queue, QString("标签机"));
        // One page for each of the 3 queued labels, 50.5 mm wide; afterwards the queue and the
        // grid are empty.
        QCOMPARE(test::pdfPages(jobs[0].pdfFile), 3);
        QVERIFY(qAbs(test::pdfPageMm(jobs[0].pdfFile).width() - 50.5) < 0.3);
        QCOMPARE(d.count("barcode"), 0);
        QCOMPARE(wizard.barcodeModel->rowCount(), 0);
    }

    // A queue table that is gone: the dialogs tell it and keep running.
    void missingQueueIsTold()
    {
        test::GoodsDb d;
        d.exec("drop table barcode");
        test::MessageRecorder msgs;
        labels::TbarcodeForm form(d.conn, "￥");
        form.show();
        QTest::mouseClick(form.previewBtn, Qt::LeftButton);
        // Two messages, the first telling that the queue could not be read.
        QCOMPARE(msgs.shown.size(), 2);
        QVERIFY(msgs.shown[0].text.startsWith("读取待打印条码失败"));
        // Queueing a goods' labels then returns 0 and ends with an error message.
        QCOMPARE(labels::QueueGoodsLabelsAction(nullptr, d.conn, {d.addGoods("A", "a", 2)}, false, true), 0);
        QCOMPARE(msgs.shown.last().icon, msg::Icon::Error);
    }
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
