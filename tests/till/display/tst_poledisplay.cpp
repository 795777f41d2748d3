// The customer pole display through a fake serial device (a pseudo-terminal): the serial writer's
// line settings and bytes, and the sale screen's sends as a cashier works, read back byte by byte.
#include "common/textfile.h"
#include "platform/serialport.h"
#include "store/db.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/ptydisplay.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/display/poledisplay.h"
#include "till/sale/mainform.h"
#include "till/settings/settingform.h"
#include "till/settings/tillsettings.h"
#include "till/tray/tray.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tl;
namespace display = till::display;

namespace {

// The byte stream as readable steps: "clear", "total", "received", "change", "QA:<text>".
QStringList steps(const QByteArray& bytes)
{
    // Turns captured bytes into named steps so expected lists read as actions; any unknown byte
    // becomes "byte:" with its hex value, so stray output fails the comparison.
    QStringList out;
    int i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        // 0x0C alone is the clear step; each of the escape sequences below is three bytes, ESC and
        // two letters.
        if (c == 0x0C) {
            out << "clear";
            ++i;
        } else if (c == 0x1B && bytes.mid(i + 1, 2) == "s2") {
            out << "total";
            i += 3;
        } else if (c == 0x1B && bytes.mid(i + 1, 2) == "s3") {
            out << "received";
            i += 3;
        } else if (c == 0x1B && bytes.mid(i + 1, 2) == "s4") {
            out << "change";
            i += 3;
        } else if (c == 0x1B && bytes.mid(i + 1, 2) == "QA") {
            // An amount runs from after ESC QA up to the next carriage return.
            const int end = bytes.indexOf('\r', i + 3);
            // Without a carriage return the rest is shown in hex and parsing stops, so a cut-off
            // send still shows in a failure.
            if (end < 0) {
                out << "unterminated:" + QString::fromLatin1(bytes.mid(i).toHex());
                break;
            }
            // Decoded as GBK, the encoding amountBytes uses.
            out << "QA:" + textfile::fromGbk(bytes.mid(i + 3, end - i - 3));
            i = end + 1;
        } else {
            // Skips one byte and goes on, so one odd byte does not hide the steps after it.
            out << "byte:" + QString::number(uchar(c), 16);
            ++i;
        }
    }
    return out;
}

}  // namespace

class TestPoleDisplay : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Records the messages the till shows, so tests can require none or exactly one.
    std::unique_ptr<test::MessageRecorder> messages;
    // Two pseudo-terminals stand for COM1 and COM2, so a test can tell which port the till writes
    // to.
    std::unique_ptr<test::PtyDisplay> pty1;
    std::unique_ptr<test::PtyDisplay> pty2;
    std::unique_ptr<till::TillApp> app;
    // Points into app->mainForm; valid only while app lives, and set by start.
    till::TmainForm* form = nullptr;

    // Starts a till whose "cash.ini" holds `ini` and names the two fake devices COM1 and COM2.
    void start(const QString& ini)
    {
        // The device lines come after ini, so COM1 and COM2 name the two fake devices whatever ini
        // holds.
        textfile::writeAtomic(folder->file("cash.ini"), "[cash]\n" + ini + "\nCOM1=" + pty1->slavePath() +
                                                             "\nCOM2=" + pty2->slavePath() + "\n");
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Drains what the start sent, so each test reads only bytes caused by its own actions.
        pty1->take(100);   // whatever the start showed
    }
    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    // Return in the barcode field moves toward payment; if it stops at the card number field a
    // second Return passes it, and the cash field must end up focused.
    void toCash()
    {
        form->barcodeinputEdit->setFocus();
        test::press(Qt::Key_Return);
        if (test::focused() == form->cardNoEdit)
            test::press(Qt::Key_Return);
        QCOMPARE(test::focused(), form->receivemoneyEdit);
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        // Goods 1 costs 3 and goods 2 costs 4.5, giving the 3.00 and 7.50 totals expected below.
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,costprice,amount,ifdis,ifaddup,unit)"
                     " values (1,'690001','A1','可乐',3,2,50,-1,-1,'瓶'),(2,'690002','A2','饼干',4.5,3,50,-1,-1,'包')");
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        pty1 = std::make_unique<test::PtyDisplay>();
        pty2 = std::make_unique<test::PtyDisplay>();
        QVERIFY(pty1->isValid() && pty2->isValid());
    }
    void cleanup()
    {
        // The till is destroyed first, while both fake devices still exist.
        app.reset();
        pty1.reset();
        pty2.reset();
        messages.reset();
        folder.reset();
    }

    // The writer leaves the line raw at 2400 baud, 8N1, no flow control, and every byte value
    // arrives unchanged (no CR/LF translation, no XON/XOFF swallowed).
    void serialLineIsRawAndBytesUnchanged()
    {
        platform::SerialWriter port;
        QVERIFY(port.open(pty1->slavePath(), 2400));
        // Reads back the line settings the writer left after opening at 2400.
        const termios t = pty1->settings();
        QCOMPARE(cfgetospeed(&t), speed_t(B2400));
        QCOMPARE(cfgetispeed(&t), speed_t(B2400));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        // No software flow control and no CR/LF translation, so 0x0D, 0x0A, 0x11 and 0x13 reach
        // the display as sent.
        QCOMPARE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), tcflag_t(0));
        QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
        QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));

        QByteArray all;
        // All 256 byte values in order; takeUntil stops at the last four so the whole block is
        // compared.
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QCOMPARE(port.send(all), qint64(all.size()));
        QCOMPARE(pty1->takeUntil(all.right(4)), all);
    }

    // A device nobody reads fills up: sends return at once and drop what it does not take.
    void deviceNeverReadDoesNotBlock()
    {
        platform::SerialWriter port;
        QVERIFY(port.open(pty1->slavePath(), 2400));
        const QByteArray chunk(1024, 'x');
        QElapsedTimer clock;
        clock.start();
        qint64 taken = 0;
        // 256 sends of 1 KiB; a failed send returns -1, so qMax keeps it from lowering the total.
        for (int i = 0; i < 256; ++i)
            taken += qMax<qint64>(0, port.send(chunk));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // Less than everything was taken, so the writer dropped bytes instead of waiting for the
        // device.
        QVERIFY(taken < 256 * 1024);
        QVERIFY(port.isOpen());
    }

    void missingDevice()
    {
        platform::SerialWriter port;
        // A missing path fails to open, and a send on the unopened writer returns -1.
        QVERIFY(!port.open("/nonexistent/ttyS9"));
        QCOMPARE(port.send("x"), qint64(-1));
        QVERIFY(!port.open(folder->dbPath()));   // a plain file is no serial line

        // A till whose display device is missing sells as usual and says nothing.
        textfile::writeAtomic(folder->file("cash.ini"), "[cash]\nguxian=1\ncom=2\nCOM3=/nonexistent/ttyS9\n");
        // cash.ini asks for the display on com=2, COM3, whose path does not exist.
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        scan("690001");
        QCOMPARE(form->realmoneyEdit->text(), QString("3.00"));
        QVERIFY(messages->shown.isEmpty());
        // The failed open leaves the shared display closed, yet the sale above went through.
        QVERIFY(!display::PoleDisplay::instance().isOpen());
    }

    void devicePaths_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("com");
        QTest::addColumn<QString>("device");
        // com is a zero-based index: 0 is COM1, defaulting to /dev/ttyS0, and 2 is COM3,
        // defaulting to /dev/ttyS2.
        QTest::newRow("defaults") << "" << 0 << "/dev/ttyS0";
        QTest::newRow("COM3 default") << "" << 2 << "/dev/ttyS2";
        QTest::newRow("COM2 set") << "COM2=/dev/ttyUSB0" << 1 << "/dev/ttyUSB0";
        // An empty COM1 value falls back to the default; an index of -1 is read as COM1.
        QTest::newRow("empty value") << "COM1=" << 0 << "/dev/ttyS0";
        QTest::newRow("out of range") << "COM1=/dev/ttyACM0" << -1 << "/dev/ttyACM0";
    }
    void devicePaths()
    {
        QFETCH(QString, ini);
        QFETCH(int, com);
        QFETCH(QString, device);
        textfile::writeAtomic(folder->file("cash.ini"), "[cash]\n" + ini + "\n");
        QCOMPARE(display::devicePath(folder->path(), com), device);
    }

    // What a cashier does, and the steps the display receives for it.
    void fieldChanges_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("scan") << "scan" << QStringList{"total", "QA:3.00"};
        QTest::newRow("second goods") << "scan2" << QStringList{"total", "QA:7.50"};
        // Each typed digit sends the received amount again, so "100" gives three pairs.
        QTest::newRow("cash typed 100") << "cash100"
                                        << QStringList{"received", "QA:1", "received", "QA:10", "received", "QA:100"};
        // 100 received against 3.00 payable leaves 97.00 change.
        QTest::newRow("change") << "change" << QStringList{"change", "QA:97.00"};
        QTest::newRow("exact cash: change 0 sends nothing") << "exact" << QStringList{};
        // 2 against 3.00 is short: after the warning the received amount is sent as 0.
        QTest::newRow("short cash: received 0, no change") << "short" << QStringList{"received", "QA:0"};
        QTest::newRow("checkout resets") << "checkout" << QStringList{"clear", "QA:0.00"};
        QTest::newRow("same text again sends nothing") << "same" << QStringList{};
    }
    void fieldChanges()
    {
        QFETCH(QString, work);
        QFETCH(QStringList, expected);
        // Display on and on COM1, so every step is read from pty1.
        start("guxian=1\ncom=0");
        scan("690001");
        if (work == "scan") {
            QCOMPARE(steps(pty1->take()), expected);
            return;
        }
        pty1->take(100);
        if (work == "scan2") {
            scan("690002");
            QCOMPARE(steps(pty1->take()), expected);
            return;
        }
        if (work == "same") {
            // Setting the text the field already holds.
            form->realmoneyEdit->setText(form->realmoneyEdit->text());
            QCOMPARE(steps(pty1->take(200)), expected);
            return;
        }
        toCash();
        pty1->take(100);
        if (work == "cash100") {
            test::type("100");
            QCOMPARE(steps(pty1->take()), expected);
            return;
        }
        // The typed amount's received steps are drained, so only what Return sends is compared.
        test::type(work == "exact" ? "3" : work == "short" ? "2" : "100");
        pty1->take(100);
        test::press(Qt::Key_Return);
        if (work == "short") {
            QCOMPARE(messages->texts(), QStringList{"金额不够，请确认是否是输入错误！"});
            QCOMPARE(form->changeMoneyEdit->text(), QString("0"));   // never a negative change
        }
        if (work == "checkout") {
            pty1->take(100);
            test::press(Qt::Key_PageDown);
            const QStringList got = steps(pty1->take());
            QVERIFY2(got.size() >= 2, qPrintable(got.join(' ')));
            // Checkout may send other steps first; only the last two are checked.
            QCOMPARE(got.mid(got.size() - 2), expected);   // the reset comes last
            return;
        }
        QCOMPARE(steps(pty1->take()), expected);
    }

    // Amounts with other characters go as GBK.
    void amountTextIsGbk()
    {
        // ASCII amounts go out unchanged between ESC QA and a carriage return; an empty amount
        // still gets both.
        QCOMPARE(display::amountBytes("12.50"), QByteArray("\x1bQA12.50\r"));
        QCOMPARE(display::amountBytes(""), QByteArray("\x1bQA\r"));
        QCOMPARE(display::amountBytes("￥1"), QByteArray("\x1bQA\xa3\xa4" "1\r"));
        // The test pattern is eight 8s, and the reset amount is the 0.00 that checkout sends.
        QCOMPARE(display::testBytes(), QByteArray("\x1bQA88888888\r"));
        QCOMPARE(display::resetAmountBytes(), QByteArray("\x1bQA0.00\r"));
    }

    // Display off: no byte at all, while cash that covers the payable still clears the card.
    void displayOff()
    {
        // COM1 still names pty1 with the display off, so any byte would be seen.
        start("guxian=0\ncom=0");
        scan("690001");
        toCash();
        form->kafuEdit->setText("5");
        test::type("10");
        // Cash of 10 covers the 3.00 payable, so the 5 put in the card field goes back to 0.
        QCOMPARE(form->kafuEdit->text(), QString("0"));
        test::press(Qt::Key_Return);
        test::press(Qt::Key_PageDown);
        QVERIFY(pty1->take(300).isEmpty());
        QVERIFY(!display::PoleDisplay::instance().isOpen());
    }

    // A close that hides to the tray clears the display and lets the port go; the next amount
    // opens it again. F9 leaves the display as it is.
    void closeToTrayThenShowAndSend()
    {
        start("guxian=1\ncom=0\nshowIco=1");
        QVERIFY(display::PoleDisplay::instance().isOpen());
        till::TillTray* tray = till::TillTray::of(*form);
        QVERIFY(tray);
        // F9 hides without touching the display.
        tray->hotKeyPressed();
        // The hot key toggles: the first press hides, the second shows again.
        QVERIFY(!form->isVisible());
        tray->hotKeyPressed();
        QVERIFY(form->isVisible());
        QVERIFY(pty1->take(200).isEmpty());
        QVERIFY(display::PoleDisplay::instance().isOpen());
        // Closing hides the form rather than quitting; the display gets a clear and the port is
        // released.
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(steps(pty1->take()), QStringList{"clear"});
        QVERIFY(!display::PoleDisplay::instance().isOpen());
        // While the form is hidden the tray's topForm shows; showAction swaps them back.
        QVERIFY(tray->topForm->isVisible());
        tray->showAction->trigger();
        QVERIFY(form->isVisible());
        QVERIFY(!tray->topForm->isVisible());
        scan("690001");
        QCOMPARE(steps(pty1->take()), (QStringList{"total", "QA:3.00"}));
    }

    // The settings test: the open port closes, the chosen one opens and shows 88888888 after
    // half a second; saving another port moves the amounts there.
    void settingsTestOnTwoPorts()
    {
        start("guxian=1\ncom=0");
        till::TsettingForm dlg(form);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Clicks 8 pixels in from the left, at half height.
        auto tick = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); };
        // Off first, so the next tick turns the display on, which runs the test on the chosen
        // port.
        tick(dlg.guxianChk);   // off
        dlg.comBox->setCurrentIndex(1);
        QElapsedTimer clock;
        clock.start();
        tick(dlg.guxianChk);   // on: the test on COM2
        // The pattern arrives on COM2, index 1, about half a second after the tick; 450 leaves
        // room for timer slack.
        QCOMPARE(pty2->takeUntil("88888888\r", 3000), QByteArray("\x1bQA88888888\r"));
        QVERIFY(clock.elapsed() >= 450);
        QCOMPARE(display::PoleDisplay::instance().openDevice(), pty2->slavePath());
        QVERIFY(pty1->take(100).isEmpty());

        dlg.comBox->setCurrentIndex(0);
        // Off and on again with COM1 chosen runs the test there instead.
        tick(dlg.guxianChk);
        tick(dlg.guxianChk);   // the test on COM1
        QCOMPARE(pty1->takeUntil("88888888\r", 3000), QByteArray("\x1bQA88888888\r"));
        QVERIFY(pty2->take(100).isEmpty());

        dlg.comBox->setCurrentIndex(1);
        // Saving with COM2 chosen moves the sale amounts there, with no message shown.
        QTest::mouseClick(dlg.okBtn, Qt::LeftButton);
        QVERIFY(messages->shown.isEmpty());
        scan("690001");
        QCOMPARE(steps(pty2->take()), (QStringList{"total", "QA:3.00"}));
        QVERIFY(pty1->take(100).isEmpty());
    }
};

// A full application, since the test drives widgets.
QTEST_MAIN(TestPoleDisplay)
#include "tst_poledisplay.moc"
