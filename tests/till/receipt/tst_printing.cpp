// Printing at the sale screen as the cashier meets it: the print step of a sale (pulse first,
// receipt, advert), printing switched off, a queue that is not installed, the A4 receipt and its
// reprint, the reprint of the last receipt (with printing off on A4), goods lines whole on both
// rolls, Insert and End, and the template editor reached
// through the settings dialog. Jobs go to the test catalogue: raw jobs are recorded, receipts
// become PDF files read back with pdftotext.
#include "common/qrbitmap.h"
#include "platform/printers.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/testpaths.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/receipt/mubanform.h"
#include "till/receipt/receipt.h"
#include "till/sale/mainform.h"
#include "till/settings/settingform.h"
#include "till/settings/tillsettings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QComboBox>
#include <QToolButton>
#include <QtTest>

using namespace tl;

namespace {

const QString kQueue = QStringLiteral("POS58");

QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(20000);
    // The CJK faces share some glyphs with the Kangxi radicals, which the extracted text then
    // shows (U+2F32 for 干); compatibility normalisation brings back the ideographs.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The words appear in this order (blanks between them do not matter).
bool inOrder(const QString& text, const QStringList& words)
{
    QString flat = text;
    flat.remove(QRegularExpression(QStringLiteral("\\s+")));
    qsizetype at = 0;
    for (const QString& w : words) {
        QString word = w.normalized(QString::NormalizationForm_KC);
        word.remove(QRegularExpression(QStringLiteral("\\s+")));
        const qsizetype found = flat.indexOf(word, at);
        if (found < 0) {
            qWarning("missing or out of order: %s\nin: %s", qPrintable(w), qPrintable(flat));
            return false;
        }
        at = found + word.size();
    }
    return true;
}

}  // namespace

class TestPrinting : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;
    QString jobsDir;

    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    QList<platform::RecordedJob> jobs() const { return platform::recordedJobs(); }
    // A sale of three lines with its tender, as checkout leaves it before the receipt.
    void sellThreeLines()
    {
        scan("690001");
        scan("690001");
        scan("690002");
        QCOMPARE(form->Sale.count(), 2);
        form->receivemoneyEdit->setText(QStringLiteral("50"));
        form->changeMoneyEdit->setText(QStringLiteral("10.02"));
        till::OrderNo = QStringLiteral("26121310001");
    }
    void storeOrder()
    {
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into orderlist(order_id,total_money,seller,order_date) values "
                     "('26121310001',39.98,'店员','2026-12-13 10:00:00');"
                     "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values "
                     "('26121310001','690001',2,19.98,1),('26121310001','690002',1,20,2);"
                     "update goods set price=11.5 where goods_id=1");
        c.close();
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,price2,costprice,amount,ifdis,ifaddup,unit)"
                     " values (1,'690001','A1','可乐',9.99,0,6,50,-1,-1,'瓶'),"
                     " (2,'690002','A2','饼干',20,0,12,50,-1,-1,'包')");
        c.close();
        jobsDir = folder->file(QStringLiteral("jobs"));
        QDir().mkpath(jobsDir);
        platform::setPrinterCatalogue({kQueue}, kQueue, jobsDir);
        QVERIFY(till::writeIniString(folder->path(), QStringLiteral("printer"), kQueue));
        QVERIFY(QFile::copy(test::sourcePath(QStringLiteral("resources/A4.fr3")), folder->file(QStringLiteral("A4.fr3"))));
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(till::PrinterName, kQueue);
        QVERIFY(!till::PrintOff);
        // The shop QR under every receipt.
        QVERIFY(MakeQrImage(QStringLiteral("https://shop.example/")).save(folder->file(QStringLiteral("shopqr.png"))));
        till::QrCodeFile = folder->file(QStringLiteral("shopqr.png"));
    }
    void cleanup()
    {
        app.reset();
        messages.reset();
        folder.reset();
        platform::setPrinterCatalogue({}, {});
    }

    void saleReceiptPulseFirst()
    {
        sellThreeLines();
        QVERIFY(till::BuildReceipt(*form));
        const till::PrintStepResult r = till::PrintSale(*form);
        QCOMPARE(r.result, posprint::PrintResult::Printed);
        QVERIFY(r.advertId.isEmpty());
        QCOMPARE(jobs().size(), 2);
        QCOMPARE(jobs()[0].bytes, posprint::DrawerPulse());
        const QString text = pdfText(jobs()[1].pdfFile);
        QVERIFY(inOrder(text, {till::PrintTitle, QStringLiteral("收银员:"), QStringLiteral("26121310001"),
                               QStringLiteral("可乐"), QStringLiteral("2 9.99 19.98"), QStringLiteral("饼干"),
                               QStringLiteral("应收:39.98"), QStringLiteral("现金:50.00"), QStringLiteral("找零:10.02"),
                               QStringLiteral("欢迎惠顾"), QStringLiteral("扫一扫")}));
        QVERIFY(messages->shown.isEmpty());
    }

    void offAndMissingQueue()
    {
        sellThreeLines();
        QVERIFY(till::BuildReceipt(*form));
        till::PrintOff = true;
        QVERIFY(till::PrintSale(*form).switchedOff);
        QVERIFY(jobs().isEmpty());

        till::PrintOff = false;
        till::PrinterName = QStringLiteral("Gone");
        QCOMPARE(till::PrintSale(*form).result, posprint::PrintResult::NoPrinter);
        QVERIFY(jobs().isEmpty());   // no receipt, no pulse
        QCOMPARE(till::printerWarning(*form)->text(), QStringLiteral("未找到打印机：Gone"));
        QVERIFY(messages->shown.isEmpty());
    }

    // A sale checked out by keys while the queue is gone: the checkout's own status texts and the
    // status clock leave the warning standing; the next sale that prints takes it away.
    void missingPrinterWarningStaysUntilTheNextSale()
    {
        till::PrinterName = QStringLiteral("Gone");
        auto checkout = [this] {
            scan("690001");
            form->barcodeinputEdit->setFocus();
            QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
            if (QApplication::focusWidget() == form->cardNoEdit)
                QTest::keyClick(form->cardNoEdit, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), form->receivemoneyEdit);
            QTest::keyClicks(form->receivemoneyEdit, QStringLiteral("20"));
            QTest::keyClick(form->receivemoneyEdit, Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        };
        checkout();
        QVERIFY(form->Sale.isEmpty());   // stored and reset
        QLabel* warning = till::printerWarning(*form);
        QCOMPARE(form->statusPanel1->text(), QStringLiteral("处理完毕，等待下一位顾客"));
        QCOMPARE(warning->text(), QStringLiteral("未找到打印机：Gone"));
        QVERIFY(warning->isVisible());
        form->Timer1Timer();
        QTest::qWait(50);
        QCOMPARE(warning->text(), QStringLiteral("未找到打印机：Gone"));

        till::PrinterName = kQueue;   // the printer is back
        checkout();
        QCOMPARE(jobs().size(), 2);   // pulse and receipt
        QCOMPARE(warning->text(), QString());
    }

    // The sale's receipt comes out on the roll of the paper setting.
    void receiptOnTheRollOfThePaperSetting_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("widthMm");
        QTest::newRow("58MM宽度") << 0 << 58.0;
        QTest::newRow("75MM宽度") << 1 << 80.0;
    }
    void receiptOnTheRollOfThePaperSetting()
    {
        QFETCH(int, paper);
        QFETCH(double, widthMm);
        form->settings.paper = paper;
        sellThreeLines();
        QVERIFY(till::BuildReceipt(*form));
        QCOMPARE(till::PrintSale(*form).result, posprint::PrintResult::Printed);
        QCOMPARE(jobs().size(), 2);
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {jobs()[1].pdfFile});
        p.waitForFinished(20000);
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                                              .match(QString::fromUtf8(p.readAllStandardOutput()));
        QVERIFY(m.hasMatch());
        QVERIFY(qAbs(m.captured(1).toDouble() * 25.4 / 72 - widthMm) < 0.2);
        QVERIFY(m.captured(2).toDouble() * 25.4 / 72 < 250);   // the receipt's length, not a sheet
    }

    // The default template's goods lines (quantity, price and amount: 34 columns) stay whole on
    // both rolls: the text font is fitted to the template, so no amount wraps onto a line of its own.
    void goodsLinesFitTheRoll_data()
    {
        QTest::addColumn<int>("paper");
        QTest::newRow("58MM宽度") << 0;
        QTest::newRow("75MM宽度") << 1;
    }
    void goodsLinesFitTheRoll()
    {
        QFETCH(int, paper);
        form->settings.paper = paper;
        sellThreeLines();
        QVERIFY(till::BuildReceipt(*form));
        QCOMPARE(till::PrintSale(*form).result, posprint::PrintResult::Printed);
        QCOMPARE(jobs().size(), 2);
        const QStringList lines = pdfText(jobs()[1].pdfFile).split(QLatin1Char('\n'));
        const QRegularExpression whole(QStringLiteral("^\\s*2\\s+9\\.99\\s+19\\.98\\s*$"));
        QVERIFY2(!lines.filter(whole).isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^\\s*20\\.00\\s*$"))).isEmpty());
        // The cashier's line with the order number is whole too.
        QVERIFY2(!lines.filter(QRegularExpression(QStringLiteral("收银员:\\S+\\s+单号:26121310001"))).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void advertThenReprint()
    {
        form->AdNum = 1;
        form->AdList = {QStringLiteral("7|新品上市全场八折|https://shop.example/ad/7"),
                        QStringLiteral("8|不该出现|https://shop.example/ad/8")};
        sellThreeLines();
        QVERIFY(till::BuildReceipt(*form));
        const till::PrintStepResult r = till::PrintSale(*form);
        QCOMPARE(r.advertId, QStringLiteral("7"));   // only the first AdNum entries count
        QVERIFY(QFile::exists(folder->file(QStringLiteral("advert/advert.bmp"))));
        QVERIFY(inOrder(pdfText(jobs()[1].pdfFile),
                        {QStringLiteral("扫一扫"), QStringLiteral("********"), QStringLiteral("新品上市全场八折")}));

        platform::clearRecordedJobs();
        form->reprintBtn->click();
        QCOMPARE(jobs().size(), 1);   // no pulse for a reprint
        const QString again = pdfText(jobs()[0].pdfFile);
        QVERIFY(inOrder(again, {QStringLiteral("可乐"), QStringLiteral("店铺标志二维码：")}));
        QVERIFY(!again.contains(QStringLiteral("新品上市")));
        QVERIFY(!again.contains(QStringLiteral("扫一扫")));
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("已打印上一单小票")});
    }

    void reprintWithoutReceiptAndKeys()
    {
        QFile::remove(folder->file(QStringLiteral("output.txt")));
        form->reprintBtn->click();
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("没有上一单小票")});
        QVERIFY(jobs().isEmpty());

        // End switches printing off and on; Insert opens the drawer either way.
        form->barcodeinputEdit->setFocus();
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_End);
        QVERIFY(till::PrintOff);
        QCOMPARE(form->printSwitchBtn->toolTip(), QStringLiteral("暂时不打印"));
        QVERIFY(!form->printSwitchBtn->isChecked());
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Insert);
        QCOMPARE(jobs().size(), 1);
        QCOMPARE(jobs()[0].format, QStringLiteral("application/vnd.cups-raw"));
        QCOMPARE(jobs()[0].bytes, posprint::DrawerPulse());
        form->printSwitchBtn->click();
        QVERIFY(!till::PrintOff);
        QCOMPARE(form->printSwitchBtn->toolTip(), QStringLiteral("启用打印机"));
        QVERIFY(form->printSwitchBtn->isChecked());
    }

    // 打印上一单 on the A4 paper while printing is switched off: the printing-off warning comes
    // first, whether or not a last receipt exists, and nothing prints.
    void reprintWhilePrintingIsOff()
    {
        form->settings.paper = 2;
        QVERIFY(!QFile::exists(folder->file(QStringLiteral("prev_a4.json"))));
        till::PrintOff = true;
        form->reprintBtn->click();
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("当前设置为“暂时不启用打印机”，如需更改设置请点击“设置”按钮")});
        QVERIFY(jobs().isEmpty());
        till::PrintOff = false;
        messages->shown.clear();
        form->reprintBtn->click();
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("没有上一单小票")});
    }

    void a4ReceiptAndReprint()
    {
        form->settings.paper = 2;
        sellThreeLines();
        storeOrder();
        QVERIFY(till::BuildReceipt(*form));
        QCOMPARE(till::PrintSale(*form).result, posprint::PrintResult::Printed);
        QCOMPARE(jobs().size(), 1);   // A4: no drawer pulse
        {
            QProcess p;
            p.start(QStringLiteral("pdfinfo"), {jobs()[0].pdfFile});
            p.waitForFinished(20000);
            QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("(A4)")));
        }
        const QString text = pdfText(jobs()[0].pdfFile);
        QVERIFY(inOrder(text, {till::PrintTitle, QStringLiteral("单号:26121310001"), QStringLiteral("商品名称"),
                               QStringLiteral("可乐"), QStringLiteral("2"), QStringLiteral("11.50"), QStringLiteral("19.98"),
                               QStringLiteral("饼干"), QStringLiteral("1"), QStringLiteral("20.00"),
                               QStringLiteral("总数: 3"), QStringLiteral("收来现金:50.00"), QStringLiteral("欢迎惠顾")}));
        const QByteArray prepared = test::bytesOf(folder->file(QStringLiteral("prev_a4.json")));
        QVERIFY(!prepared.isEmpty());

        // Without "A4.fr3": the message, nothing printed, the last A4 receipt kept.
        QFile::remove(folder->file(QStringLiteral("A4.fr3")));
        platform::clearRecordedJobs();
        till::OrderNo = QStringLiteral("26121310002");
        till::PrintSale(*form);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("打印模板文件不存在")});
        QVERIFY(jobs().isEmpty());
        QCOMPARE(test::bytesOf(folder->file(QStringLiteral("prev_a4.json"))), prepared);

        // The reprint draws the kept receipt again; with printing off it warns once per run.
        QVERIFY(QFile::copy(test::sourcePath(QStringLiteral("resources/A4.fr3")), folder->file(QStringLiteral("A4.fr3"))));
        messages->shown.clear();
        form->reprintBtn->click();
        QCOMPARE(jobs().size(), 1);
        QVERIFY(inOrder(pdfText(jobs()[0].pdfFile), {QStringLiteral("单号:26121310001"), QStringLiteral("11.50")}));
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("已打印上一单小票")});

        till::PrintOff = true;
        messages->shown.clear();
        platform::clearRecordedJobs();
        form->reprintBtn->click();
        form->reprintBtn->click();
        QCOMPARE(messages->texts(),
                 QStringList{QStringLiteral("当前设置为“暂时不启用打印机”，如需更改设置请点击“设置”按钮")});
        QVERIFY(jobs().isEmpty());
    }

    void templateSaveFails()
    {
        // A folder in the template file's place: the save fails and says so.
        QVERIFY(QDir().mkpath(folder->file(QStringLiteral("打印模板.txt"))));
        const QString before = form->mubanMemo->toPlainText();
        till::TmubanForm editor(form, 0);
        QCOMPARE(editor.mubanEdit->width(), 233);
        editor.mubanEdit->setPlainText(QStringLiteral("[小票标题]"));
        QTest::mouseClick(editor.saveBtn, Qt::LeftButton);
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("打印模板保存失败，请检查程序文件夹是否可写。")});
        QCOMPARE(form->mubanMemo->toPlainText(), before);
    }

    // The whole road through the real window: scan, End twice, the template editor from the
    // settings dialog, the sale's receipt as checkout builds and prints it, Insert, reprint.
    void endToEnd()
    {
        scan("690001");
        scan("690002");
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_End);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_End);
        QVERIFY(!till::PrintOff);

        const QString custom = QStringLiteral("[小票标题]\n我的小票 [dl]\n[spmc] [spsl] [spje]\n合计:[ssje]");
        QString preview;
        bool sawDefault = false;
        int width = 0;
        test::whenModalShown<till::TsettingForm>([&](till::TsettingForm& s) {
            s.printBtn->click();
            s.paperBox->setCurrentIndex(1);   // 75 mm, not yet saved
            test::whenModalShown<till::TmubanForm>([&](till::TmubanForm& m) {
                sawDefault = m.mubanEdit->toPlainText().startsWith(QStringLiteral("          [小票标题]\n"));
                width = m.mubanEdit->width();
                m.mubanEdit->setFocus();
                m.mubanEdit->selectAll();
                QTest::keyClick(m.mubanEdit, Qt::Key_Delete);
                m.mubanEdit->insertPlainText(custom);
                QTest::mouseClick(m.previewBtn, Qt::LeftButton);
                preview = m.previewEdit->toPlainText();
                QTest::mouseClick(m.saveBtn, Qt::LeftButton);
            });
            QTest::mouseClick(s.templateBtn, Qt::LeftButton);
        });
        QTest::mouseClick(form->settingBtn, Qt::LeftButton);
        QVERIFY(sawDefault);
        QCOMPARE(width, 291);
        QVERIFY(preview.contains(QStringLiteral("商品示例 ")));
        QVERIFY(preview.contains(QStringLiteral("合计:25.00")));
        QCOMPARE(messages->texts(), QStringList{QStringLiteral("打印模板已保存。")});
        QCOMPARE(test::bytesOf(folder->file(QStringLiteral("打印模板.txt"))),
                 QString(custom).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8());

        till::OrderNo = QStringLiteral("26121310009");
        QVERIFY(till::BuildReceipt(*form));
        QVERIFY(till::PrintSale(*form).result == posprint::PrintResult::Printed);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Insert);
        QTest::mouseClick(form->reprintBtn, Qt::LeftButton);
        QCOMPARE(jobs().size(), 4);
        QCOMPARE(jobs()[0].bytes, posprint::DrawerPulse());
        QCOMPARE(jobs()[2].bytes, posprint::DrawerPulse());
        for (int i : {1, 3})
            QVERIFY(inOrder(pdfText(jobs()[i].pdfFile), {QStringLiteral("我的小票 26121310009"), QStringLiteral("可乐"),
                                                         QStringLiteral("饼干"), QStringLiteral("合计:29.99")}));
        QCOMPARE(messages->texts().last(), QStringLiteral("已打印上一单小票"));
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
