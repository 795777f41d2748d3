// The till's settings dialog, help window and background window, driven through their widgets on
// a real sale screen in a temporary program folder.
#include "common/inifile.h"
#include "common/textfile.h"
#include "platform/printers.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "till/settings/bgform.h"
#include "till/core/globals.h"
#include "till/settings/helpform.h"
#include "till/sale/mainform.h"
#include "till/settings/settingform.h"
#include "till/core/tdm.h"
#include "till/settings/tillsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tl;
using namespace tl::till;

namespace {

// A started sale screen over a fresh database; `ini` becomes "cash.ini" when given.
struct Till {
    // Temporary program folder handed to the database below; cash.ini and the test pictures are
    // written into it.
    test::ProgramFolder folder;
    // Tests read the message boxes the till showed through shown and texts().
    test::MessageRecorder messages;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TmainForm> form;

    // Globals are reset first so values from an earlier test cannot leak in, and cash.ini is
    // written before the database and sale screen exist, so FormCreate starts from it;
    // startShowsBackgroundAndFullScreen depends on that order. CurrentUser is set before the sale
    // screen is built.
    explicit Till(const QString& ini = {})
    {
        resetGlobals();
        // A null ini writes no file at all, unlike an empty one; escapeClosesWithoutSaving relies
        // on cash.ini still not existing afterwards.
        if (!ini.isNull())
            textfile::writeAtomic(folder.file("cash.ini"), ini);
        dm = std::make_unique<TDM>(folder.path());
        if (dm->DataModuleCreate() != TDM::OpenResult::Ok)
            qFatal("the test database did not open");
        CurrentUser = test::ProgramFolder::testUsers().cashierName;
        form = std::make_unique<TmainForm>(*dm);
        form->FormCreate();
        form->show();
    }
    // BgForm is a global guarded pointer that can outlive the sale screen, so a background window
    // left open is deleted here; the sale screen goes before the database it was built over.
    ~Till()
    {
        if (BgForm)
            delete BgForm.data();
        form.reset();
        dm.reset();
    }
    QByteArray iniBytes() const { return folder.readFile("cash.ini"); }
    QString value(const QString& key) const { return IniFile(folder.file("cash.ini")).readString("cash", key, "<none>"); }
};

// Clicks a check box on its indicator (a wide box has empty room right of its text).
void tick(QCheckBox* box)
{
    // x = 8 at half height lands on the indicator whatever the box's width.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

void showPage(QPushButton* pageBtn)
{
    QTest::mouseClick(pageBtn, Qt::LeftButton);
}

// Fills the picture with one colour and only the top-left pixel with another, so tiling shows up
// as that pixel repeating every width and every height.
void writePicture(const QString& path, QColor corner, QColor rest, QSize size = QSize(7, 5))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(rest);
    img.setPixelColor(0, 0, corner);
    QVERIFY(img.save(path));
}

}  // namespace

class TestSettingForm : public QObject {
    Q_OBJECT

private slots:
    // Two installed printers, "HP LaserJet" the default; the catalogue is emptied again after the
    // last test.
    void initTestCase() { platform::setPrinterCatalogue({"POS58", "HP LaserJet"}, "HP LaserJet"); }
    void cleanupTestCase() { platform::setPrinterCatalogue({}, {}); }

    void opensWithTheFileValues()
    {
        // com=1 is shown as "COM2" and paper=1 as "75MM宽度"; dazheK holds the key code kept in the
        // hidden label beside the caption.
        Till till("[cash]\ndazhe=a\ndazheK=65\njifen=F10\njifenK=121\nshuliang=q\nshuliangK=81\n"
                  "onlyhotkey=1\ndayin=0\nmaxform=1\nbeijing=0\nshowIco=1\nguxian=1\ncom=1\nbianju=3\n"
                  "dx=1\nmorethan=200\nmobile=13912345678\npayRemind=1\nopt3=1\nprinter=POS58\npaper=1\n");
        // Set against the file's dayin=0, so the checks below show the dialog reloaded the till
        // from the file instead of keeping the sale screen's state.
        PrintOff = true;   // toggled on the sale screen and not saved
        till.form->printSwitchBtn->setChecked(false);
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));

        QCOMPARE(dlg.windowTitle(), QString("设置"));
        QCOMPARE(dlg.pages->currentWidget(), dlg.basicPage);
        QCOMPARE(dlg.dazheEdit->text(), QString("a"));
        QCOMPARE(dlg.dazheKLbl->text(), QString("65"));
        QCOMPARE(dlg.jifenEdit->text(), QString("F10"));
        QCOMPARE(dlg.jifenKLbl->text(), QString("121"));
        QCOMPARE(dlg.shuliangEdit->text(), QString("q"));
        QCOMPARE(dlg.shuliangKLbl->text(), QString("81"));
        QVERIFY(dlg.dazheKLbl->isHidden());
        QVERIFY(dlg.onlyhotkeyChk->isChecked());
        QVERIFY(dlg.maxformChk->isChecked());
        QVERIFY(!dlg.beijingChk->isChecked());
        QVERIFY(dlg.showIcoChk->isChecked());
        QVERIFY(dlg.guxianChk->isChecked());
        QVERIFY(dlg.comBox->isVisible());
        QCOMPARE(dlg.comBox->currentText(), QString("COM2"));
        QVERIFY(dlg.dxChk->isChecked());
        QVERIFY(dlg.smsPanel->isVisible());
        QCOMPARE(dlg.morethanSpin->value(), 200);
        QCOMPARE(dlg.mobileEdit->text(), QString("13912345678"));
        QVERIFY(dlg.payRemindChk->isChecked());
        QVERIFY(dlg.opt3Chk->isChecked() && !dlg.opt1Chk->isChecked() && !dlg.opt2Chk->isChecked());
        QVERIFY(!dlg.dayinChk->isChecked());
        QCOMPARE(dlg.bianjuSpin->value(), 3);
        QCOMPARE(dlg.paperBox->currentText(), QString("75MM宽度"));
        QCOMPARE(dlg.printerBox->count(), 2);
        QCOMPARE(dlg.printerBox->currentText(), QString("POS58"));

        // Opening reloads the running till from the file.
        QVERIFY(!PrintOff);
        QVERIFY(till.form->printSwitchBtn->isChecked());
        QCOMPARE(PrinterName, QString("POS58"));
        QCOMPARE(DiscountKeyCode, QString("65"));
        QVERIFY(KeyboardOnly);
        QCOMPARE(till.form->settings.bianju, 3);
        QCOMPARE(till.form->settings.paper, 1);
        QVERIFY(till.messages.shown.isEmpty());
    }

    void opensWithDefaults()
    {
        Till till;
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // With no cash.ini, discount is "-" with code 109, points "+", quantity code 106, margin
        // 1, threshold 100, and the printer box falls back to the system default.
        QCOMPARE(dlg.dazheEdit->text(), QString("-"));
        QCOMPARE(dlg.dazheKLbl->text(), QString("109"));
        QCOMPARE(dlg.jifenEdit->text(), QString("+"));
        QCOMPARE(dlg.shuliangKLbl->text(), QString("106"));
        QVERIFY(!dlg.guxianChk->isChecked());
        // The port box and its label are shown only while guxianChk is ticked.
        QVERIFY(!dlg.comBox->isVisible());
        QVERIFY(!dlg.comLabel->isVisible());
        QVERIFY(!dlg.smsPanel->isVisible());
        QCOMPARE(dlg.bianjuSpin->value(), 1);
        QCOMPARE(dlg.morethanSpin->value(), 100);
        QCOMPARE(dlg.paperBox->currentIndex(), 0);
        QCOMPARE(dlg.printerBox->currentText(), QString("HP LaserJet"));   // the default printer
        QVERIFY(dlg.logoImg->pixmap().isNull());
        QVERIFY(dlg.qrImg->pixmap().isNull());
    }

    void pagesFollowTheButtons()
    {
        Till till;
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        showPage(dlg.printBtn);
        QCOMPARE(dlg.pages->currentWidget(), dlg.printPage);
        showPage(dlg.hotkeyBtn);
        QCOMPARE(dlg.pages->currentWidget(), dlg.hotkeyPage);
        showPage(dlg.basicBtn);
        QCOMPARE(dlg.pages->currentWidget(), dlg.basicPage);
    }

    void keyCapture_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("code");
        // Captions are what the cashier sees and codes what is stored; keypad "-" gives 109 and
        // the main "-" 189, so one caption can carry two codes. F2 is stored as 113 with an empty
        // caption.
        QTest::newRow("F6") << int(Qt::Key_F6) << int(Qt::NoModifier) << "F6" << "117";
        QTest::newRow("F12") << int(Qt::Key_F12) << int(Qt::NoModifier) << "F12" << "123";
        QTest::newRow("F2 leaves it empty") << int(Qt::Key_F2) << int(Qt::NoModifier) << "" << "113";
        QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << int(Qt::KeypadModifier) << "*" << "106";
        QTest::newRow("keypad -") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << "-" << "109";
        QTest::newRow("main -") << int(Qt::Key_Minus) << int(Qt::NoModifier) << "-" << "189";
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << "a" << "65";
    }

    void keyCapture()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, caption);
        QFETCH(QString, code);
        Till till;
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        showPage(dlg.hotkeyBtn);
        dlg.shuliangEdit->setFocus();
        // The key is captured, not typed: the edit's text becomes the caption and the label the
        // code.
        QTest::keyClick(dlg.shuliangEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(dlg.shuliangEdit->text(), caption);
        QCOMPARE(dlg.shuliangKLbl->text(), code);
        QVERIFY(dlg.isVisible());
        // Shift alone is not a key of its own: the capture stays.
        QTest::keyClick(dlg.shuliangEdit, Qt::Key_Shift, Qt::ShiftModifier);
        QCOMPARE(dlg.shuliangEdit->text(), caption);
        QCOMPARE(dlg.shuliangKLbl->text(), code);
    }

    void roundingBoxesExcludeEachOther()
    {
        Till till;
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // State as three digits in opt1, opt2, opt3 order; the steps show at most one box ticked
        // at a time.
        auto state = [&] {
            return QString("%1%2%3").arg(int(dlg.opt1Chk->isChecked())).arg(int(dlg.opt2Chk->isChecked()))
                .arg(int(dlg.opt3Chk->isChecked()));
        };
        tick(dlg.opt1Chk);
        QCOMPARE(state(), QString("100"));
        tick(dlg.opt3Chk);
        QCOMPARE(state(), QString("001"));
        tick(dlg.opt2Chk);
        QCOMPARE(state(), QString("010"));
        tick(dlg.opt2Chk);   // unticking leaves the others as they are
        QCOMPARE(state(), QString("000"));
    }

    void smsPanelAndMobile()
    {
        Till till;
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The panel follows dxChk alone: it stays shown when payRemindChk is ticked, hides when
        // dxChk is unticked, and unticking payRemindChk then leaves it hidden.
        tick(dlg.dxChk);
        QVERIFY(dlg.smsPanel->isVisible());
        tick(dlg.payRemindChk);
        QVERIFY(dlg.smsPanel->isVisible());
        tick(dlg.dxChk);
        QVERIFY(!dlg.smsPanel->isVisible());
        tick(dlg.payRemindChk);
        QVERIFY(!dlg.smsPanel->isVisible());

        tick(dlg.dxChk);
        // Only digits are kept, and at most eleven: the typed digits 138901234567890 become
        // "13890123456".
        QTest::keyClicks(dlg.mobileEdit, "13a8-9 0x1234567890");
        QCOMPARE(dlg.mobileEdit->text(), QString("13890123456"));
    }

    // The display test itself is tested with a fake device beside the display; here: the port
    // list follows the box and a missing device shows nothing to the cashier.
    void poleDisplayTestShowsNoMessage()
    {
        // COM1 names a device that does not exist, so opening the port can only fail.
        Till till("[cash]\nCOM1=/nonexistent/ttyS0\n");
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        tick(dlg.guxianChk);
        QVERIFY(dlg.comBox->isVisible());
        tick(dlg.guxianChk);
        QVERIFY(!dlg.comBox->isVisible());
        // Leaves time for a late message from the port before checking that none came.
        QTest::qWait(600);
        QVERIFY(till.messages.shown.isEmpty());
    }

    void conflictingKeysAreRefused_data()
    {
        QTest::addColumn<int>("row");   // 0 discount, 1 points, 2 quantity
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("message");
        const QString conflict = "快捷键冲突，请修改设置";
        // Default keys are discount keypad "-" (109), points "+" and quantity keypad "*" (106).
        // Main "-" on points repeats discount's caption with another code, keypad "-" on quantity
        // repeats both caption and code, and F7 on discount clashes with the key the help window
        // lists beside quantity. F11 and F3 get their own fixed-key message.
        QTest::newRow("same caption, other key") << 1 << int(Qt::Key_Minus) << int(Qt::NoModifier) << conflict;
        QTest::newRow("same caption and key") << 2 << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << conflict;
        QTest::newRow("another row's function key") << 0 << int(Qt::Key_F7) << int(Qt::NoModifier) << conflict;
        QTest::newRow("fixed F11") << 1 << int(Qt::Key_F11) << int(Qt::NoModifier)
                                   << "F11是收银台的固定按键，不能设为快捷键，请修改设置";
        QTest::newRow("fixed F3") << 0 << int(Qt::Key_F3) << int(Qt::NoModifier)
                                  << "F3是收银台的固定按键，不能设为快捷键，请修改设置";
    }

    void conflictingKeysAreRefused()
    {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, message);
        // A cash.ini has to exist so its bytes can be compared after the refused save.
        Till till("[cash]\nprinter=POS58\n");
        const QByteArray before = till.iniBytes();
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        showPage(dlg.hotkeyBtn);
        QLineEdit* edit = QList<QLineEdit*>{dlg.dazheEdit, dlg.jifenEdit, dlg.shuliangEdit}[row];
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Saving a ticked dayin would set PrintOff, so the !PrintOff check below shows nothing was
        // applied.
        tick(dlg.dayinChk);   // a change that must not be saved either
        QTest::mouseClick(dlg.okBtn, Qt::LeftButton);

        QCOMPARE(till.messages.texts(), QStringList{message});
        QCOMPARE(till.messages.shown.first().icon, msg::Icon::Error);
        // A refused OK keeps the dialog open and not accepted, and leaves the file byte for byte
        // as before.
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(till.iniBytes(), before);
        QVERIFY(!PrintOff);
    }

    void savingWritesTheKeysAndAppliesThem()
    {
        Till till;
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // From defaults, two Down presses take the port to settings.com 2, Up raises the margin
        // from 1 to 2, End picks the last paper (index 2), and F6 gives the discount key code 117.
        tick(dlg.guxianChk);
        dlg.comBox->setFocus();
        QTest::keyClick(dlg.comBox, Qt::Key_Down);
        QTest::keyClick(dlg.comBox, Qt::Key_Down);
        tick(dlg.opt1Chk);
        tick(dlg.showIcoChk);
        showPage(dlg.printBtn);
        tick(dlg.dayinChk);
        dlg.bianjuSpin->setFocus();
        QTest::keyClick(dlg.bianjuSpin, Qt::Key_Up);
        dlg.printerBox->setFocus();
        QTest::keyClick(dlg.printerBox, Qt::Key_Up);   // HP LaserJet -> POS58
        dlg.paperBox->setFocus();
        QTest::keyClick(dlg.paperBox, Qt::Key_End);
        showPage(dlg.hotkeyBtn);
        dlg.dazheEdit->setFocus();
        QTest::keyClick(dlg.dazheEdit, Qt::Key_F6);
        QTest::mouseClick(dlg.okBtn, Qt::LeftButton);

        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        // Saving with no file before writes exactly the dialog's keys in dialogKeys() order; the
        // expected values below follow that same order.
        QCOMPARE(IniFile(till.folder.file("cash.ini")).sectionKeys("cash"), dialogKeys());
        const QStringList expected{"F6", "117", "+", "107", "*", "106", "1", "0", "0", "1", "2", "2",
                                   "0", "1", "0", "100", "", "0", "1", "0", "0", "POS58", "2"};
        QStringList actual;
        for (const QString& k : dialogKeys())
            actual << till.value(k);
        QCOMPARE(actual, expected);

        QCOMPARE(DiscountKeyCode, QString("117"));
        // Ticking dayin turned printing off and unchecked the sale screen's print switch; ticking
        // showIco set TrayOnClose.
        QVERIFY(PrintOff);
        QVERIFY(!till.form->printSwitchBtn->isChecked());
        QVERIFY(PoleDisplayOn);
        QVERIFY(TrayOnClose);
        QCOMPARE(PrinterName, QString("POS58"));
        QCOMPARE(till.form->settings.com, 2);
        QCOMPARE(till.form->settings.bianju, 2);
        QCOMPARE(till.form->settings.paper, 2);
        QVERIFY(till.form->settings.s4r5());
        // The tooltip carries the points key caption, still the default "+".
        QCOMPARE(till.form->addupLabel->toolTip(), QString("快捷方式 +"));
    }

    void printerNotInstalled()
    {
        // "Kitchen" is not in the catalogue, so the box has no selection while PrinterName keeps
        // the file's name until the save.
        Till till("[cash]\nprinter=Kitchen\n");
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.printerBox->currentIndex(), -1);
        QCOMPARE(PrinterName, QString("Kitchen"));
        QTest::mouseClick(dlg.okBtn, Qt::LeftButton);
        QCOMPARE(till.value("printer"), QString(""));
        // Nothing installed under the old name: the till prints on the default printer now.
        QCOMPARE(PrinterName, QString("HP LaserJet"));
    }

    void escapeClosesWithoutSaving()
    {
        Till till;
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        tick(dlg.maxformChk);
        showPage(dlg.hotkeyBtn);
        dlg.jifenEdit->setFocus();
        QTest::keyClick(dlg.jifenEdit, Qt::Key_Escape);   // not captured: it closes the dialog
        // The points code keeps its default 107, and since the test started without a file, none
        // is written.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.jifenKLbl->text(), QString("107"));
        QVERIFY(!QFile::exists(till.folder.file("cash.ini")));
    }

    void picturesAreWrittenAtOnce()
    {
        Till till;
        const QString logo = till.folder.file("标志.png");
        const QString qr = till.folder.file("qr.jpg");
        writePicture(logo, Qt::red, Qt::white);
        writePicture(qr, Qt::black, Qt::white);
        TsettingForm dlg(till.form.get());
        QStringList answers{logo, qr};
        // Stands in for the file dialog: each call hands out the next path, the logo first and
        // then the QR code.
        dlg.pictureDialog = [&](const QString&) { return answers.takeFirst(); };
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        showPage(dlg.printBtn);

        QTest::mouseClick(dlg.logoImg, Qt::LeftButton);
        // A picture goes into cash.ini and its global on the click itself, before OK.
        QCOMPARE(till.value("logo"), logo);
        QCOMPARE(LogoFile, logo);
        QVERIFY(!dlg.logoImg->pixmap().isNull());
        QTest::mouseClick(dlg.qrImg, Qt::LeftButton);
        QCOMPARE(till.value("QRcode"), qr);
        QCOMPARE(QrCodeFile, qr);

        QTest::mouseClick(dlg.qrClearLink, Qt::LeftButton, {}, dlg.qrClearLink->rect().center());
        // Clearing writes an empty QRcode value and empties the global and the box at once.
        QCOMPARE(till.value("QRcode"), QString(""));
        QVERIFY(QrCodeFile.isEmpty());
        QVERIFY(dlg.qrImg->pixmap().isNull());

        QTest::mouseClick(dlg.cancelBtn, Qt::LeftButton);   // cancel keeps what was chosen
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(till.value("logo"), logo);
        QCOMPARE(till.value("QRcode"), QString(""));
        QVERIFY(till.messages.shown.isEmpty());
    }

    void unreadablePictureLeavesBoxEmpty()
    {
        Till till;
        // The file holds text, not an image, and is found by its fixed name without any cash.ini
        // entry: the box stays empty, QrCodeFile still names the file, and no message is shown.
        textfile::writeAtomic(till.folder.file("torvqrcode.jpg"), "not a picture");
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.qrImg->pixmap().isNull());
        QCOMPARE(QrCodeFile, till.folder.file("torvqrcode.jpg"));
        QVERIFY(till.messages.shown.isEmpty());
    }

    void backgroundWindowFollowsTheBox()
    {
        Till till;
        TsettingForm dlg(till.form.get());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(!BgForm);
        // Ticking beijing shows a disabled window covering the whole screen the sale screen is on.
        tick(dlg.beijingChk);
        QVERIFY(BgForm);
        QVERIFY(BgForm->isVisible());
        QVERIFY(!BgForm->isEnabled());
        QCOMPARE(BgForm->geometry(), till.form->screen()->geometry());
        QPointer<TBgForm> first = BgForm;
        tick(dlg.showIcoChk);   // the same handler: the window stays, no second one
        QCOMPARE(BgForm, first);
        tick(dlg.beijingChk);
        QVERIFY(!BgForm);
        // BgForm becomes null at once, but the window is freed later, so the guarded copy is
        // polled.
        QTRY_VERIFY(!first);   // freed

        // "更换背景" writes the picture at once.
        const QString pic = till.folder.file("wall.bmp");
        writePicture(pic, Qt::red, Qt::blue);
        QString openedIn;
        dlg.pictureDialog = [&](const QString& folder) {
            openedIn = folder;
            return pic;
        };
        QTest::mouseClick(dlg.changeBgLink, Qt::LeftButton, {}, dlg.changeBgLink->rect().center());
        QCOMPARE(openedIn, till.folder.path());   // the dialog starts in the program folder
        QCOMPARE(till.value("pic"), pic);
        // Cancel does not take back the picture written by the link.
        QTest::mouseClick(dlg.cancelBtn, Qt::LeftButton);
        QCOMPARE(till.value("pic"), pic);
    }

    void backgroundTilesThePicture()
    {
        test::ProgramFolder folder(false);
        resetGlobals();
        AppPath = folder.path();
        // Shows the window over a 30 × 20 rectangle; a second call returns the same window.
        auto* bg = showBgForm(QRect(0, 0, 30, 20));
        QCOMPARE(BgForm.data(), bg);
        QCOMPARE(showBgForm(QRect(0, 0, 30, 20)), bg);   // one at a time
        const QImage plain = bg->grab().toImage();
        QCOMPARE(plain.pixelColor(0, 0), plain.pixelColor(7, 5));   // no picture: one plain colour

        // Written after the window exists, and the next grab already tiles it. The 7 × 5 tiles put
        // red at every point whose x is a multiple of 7 and y a multiple of 5, such as (21, 15)
        // and (28, 10), and blue elsewhere, such as (8, 6) and (29, 19).
        writePicture(folder.file("bg.bmp"), Qt::red, Qt::blue);   // the default picture
        const QImage shot = bg->grab().toImage();
        for (const QPoint p : {QPoint(0, 0), QPoint(7, 0), QPoint(14, 5), QPoint(21, 15), QPoint(28, 10)})
            QVERIFY2(shot.pixelColor(p) == QColor(Qt::red), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint p : {QPoint(1, 1), QPoint(6, 4), QPoint(8, 6), QPoint(29, 19)})
            QCOMPARE(shot.pixelColor(p), QColor(Qt::blue));

        // `pic` names another picture: the next repaint tiles that one.
        writePicture(folder.file("other.png"), Qt::green, Qt::yellow, QSize(10, 10));
        QVERIFY(writeIniString(folder.path(), "pic", folder.file("other.png")));
        const QImage again = bg->grab().toImage();
        // 10 × 10 tiles: (10, 10) is a tile's corner and so green, while (7, 5) falls inside the
        // first tile and is yellow.
        QCOMPARE(again.pixelColor(10, 10), QColor(Qt::green));
        QCOMPARE(again.pixelColor(7, 5), QColor(Qt::yellow));

        // Closing clears BgForm at once; the window leaves the top-level list only later.
        bg->close();
        QVERIFY(!BgForm);
        QTRY_VERIFY(QApplication::topLevelWidgets().indexOf(bg) < 0);
    }

    void savingPlacesTheSaleScreen_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("fullScreen");
        // Width, Height, Left1 and Top1 give the placement of the last close; maximized=1 reopens
        // maximised and maxform=1 fills the screen.
        QTest::newRow("placement of the last close")
            << "[cash]\nWidth=640\nHeight=480\nLeft1=20\nTop1=30\n" << false << false;
        QTest::newRow("closed maximised") << "[cash]\nmaximized=1\nWidth=640\nHeight=480\n" << true << false;
        QTest::newRow("full-screen window") << "[cash]\nmaxform=1\nWidth=640\nHeight=480\n" << false << true;
    }

    void savingPlacesTheSaleScreen()
    {
        QFETCH(QString, ini);
        QFETCH(bool, maximised);
        QFETCH(bool, fullScreen);
        Till till(ini);
        TmainForm& form = *till.form;
        // Moved away from the file's placement first, so the checks show that saving placed the
        // screen again.
        form.setWindowState(Qt::WindowNoState);
        form.setGeometry(100, 100, 500, 400);
        TsettingForm dlg(&form);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.okBtn, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(form.isMaximized(), maximised);
        if (fullScreen)
            QCOMPARE(form.geometry(), form.screen()->geometry());
        else if (!maximised)
            QCOMPARE(form.geometry(), QRect(20, 30, 640, 480));
    }

    void helpWindowShowsTheKeys()
    {
        test::ProgramFolder folder(false);
        resetGlobals();
        AppPath = folder.path();
        textfile::writeAtomic(folder.file("cash.ini"), "[cash]\nshuliang=x\ndazhe=/\n");
        ThelpForm help;
        QCOMPARE(help.windowTitle(), QString("帮助"));
        QCOMPARE(help.keyGrid->rowCount(), 15);
        QCOMPARE(help.keyGrid->horizontalHeaderItem(0)->text(), QString("功能"));
        QCOMPARE(help.keyGrid->horizontalHeaderItem(1)->text(), QString("操作键/快捷键"));
        QStringList keys;
        for (int r = 0; r < help.keyGrid->rowCount(); ++r)
            keys << help.keyGrid->item(r, 0)->text() + "=" + help.keyGrid->item(r, 1)->text();
        // The three configurable keys show the file's captions with their fixed function keys
        // added ("x" with F7, "/" with F6); points has no entry and shows "+".
        QCOMPARE(keys, QStringList({"更改数量=x 或F7", "整单折扣=/ 或F6", "会员积分=+ 或F8", "删除商品=Delete",
                                    "销售挂单=F11", "销售取单=F12", "弹开钱箱=Insert", "打印小票=PageDown",
                                    "打开帮助=F1", "单品打折=/", "每日资讯=F2", "商品查询=F3", "日统计表=F4",
                                    "销售提成=F5", "窗口隐藏=F9"}));
        QVERIFY(help.tipLabel->text().startsWith("收银台操作提示：使用键盘操作更快捷方便"));
    }

    void helpWindowCloses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        // Enter and keypad Enter accept, Esc rejects, and each one hides the window.
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void helpWindowCloses()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        test::ProgramFolder folder(false);
        resetGlobals();
        AppPath = folder.path();
        ThelpForm help;
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        QTest::keyClick(&help, Qt::Key(key));
        QVERIFY(!help.isVisible());
        QCOMPARE(help.result(), result);
    }

    void toolbarOpensTheWindows()
    {
        Till till;
        QVERIFY(till.form->helpBtn->isEnabled());
        QVERIFY(till.form->settingBtn->isEnabled());
        QStringList opened;
        auto closeNextModal = [&] {
            // Queued before the click, so it runs inside the modal dialog's own event loop; it
            // records which dialog is up and rejects it so the click can return.
            QTimer::singleShot(0, [&] {
                QWidget* w = QApplication::activeModalWidget();
                if (qobject_cast<ThelpForm*>(w))
                    opened << "help";
                else if (qobject_cast<TsettingForm*>(w))
                    opened << "settings";
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
            });
        };
        closeNextModal();
        QTest::mouseClick(till.form->helpBtn, Qt::LeftButton);
        closeNextModal();
        QTest::mouseClick(till.form->settingBtn, Qt::LeftButton);
        QCOMPARE(opened, QStringList({"help", "settings"}));
    }

    void startShowsBackgroundAndFullScreen()
    {
        // beijing=1 shows the background window during start, and maxform=1 sets settings.maxform.
        Till till("[cash]\nbeijing=1\nmaxform=1\n");
        QVERIFY(BgForm);
        QVERIFY(!BgForm->isEnabled());
        QVERIFY(till.form->settings.showBg());
        QVERIFY(till.form->settings.maxform);
        // This test screen is narrow (at most 1040 pixels), so the sale screen ends maximised.
        QVERIFY(till.form->isMaximized());

        // Closing the sale screen ends the program although the background window is still shown.
        // (The program only ends from the running application loop, so this test runs it.)
        bool stillRunning = false;
        // If the application loop has not ended within 5 seconds, this marks it and quits, so the
        // test fails instead of hanging.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, [&] {
            stillRunning = true;
            QApplication::quit();
        });
        giveUp.start(5000);
        // Queued so the close happens inside the application loop started below.
        QTimer::singleShot(0, till.form.get(), [&] { till.form->close(); });
        QApplication::exec();
        giveUp.stop();
        QVERIFY(!stillRunning);
    }
};

QTEST_MAIN(TestSettingForm)
#include "tst_settingform.moc"
