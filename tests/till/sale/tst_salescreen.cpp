// The sale screen driven from the keyboard as a cashier would: scanning, the goods input's
// filter, the key map, the quantity dialog and a whole-order discount.
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/sale/discountform.h"
#include "till/core/globals.h"
#include "till/sale/goodsnumform.h"
#include "till/sale/inputpriceform.h"
#include "till/sale/salesform.h"
#include "till/settings/helpform.h"
#include "till/sale/mainform.h"
#include "till/core/tdm.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

using namespace tl;
using till::SaleLine;

namespace {

// Runs `act` on the next modal dialog of type T once it is up and active.
template <class T>
void onDialog(std::function<void(T&)> act)
{
    // The tests register the handler before the key or click that opens the dialog, because
    // opening a modal dialog blocks that call until the dialog closes.
    test::whenModalShown<T>(std::move(act));
}

// The widget that has keyboard focus anywhere in the application, or null if none has it.
QWidget* focused() { return QApplication::focusWidget(); }

}  // namespace

// Qt Test runs init before each private test slot and cleanup after it, so every test gets a fresh
// program folder, database, app and main form. A slot's _data companion supplies its rows.
class TestSaleScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Records the message boxes the app shows and answers them from the queued `answers`, as the
    // unknown-code test does.
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    // Points into `app`, not owned here; it dangles once cleanup resets `app`.
    till::TmainForm* form = nullptr;

    // Acts like a scanner: the code's characters followed by Return, which makes the form look the
    // code up.
    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    // One string per sale line, in sale order, taken from field `sub` of each line. After scanning
    // 690001 twice, column(SaleLine::Quantity) gives {"2"}.
    QStringList column(int sub) const
    {
        QStringList out;
        for (const SaleLine& l : form->Sale.lines)
            out << l[sub];
        return out;
    }

private slots:
    // The goods are written straight into the database before the till starts. The cashier login
    // is then answered, the till must start, and the window must be active, because the
    // keyboard-driven tests depend on focus.
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        // Prices are 9.99, 20, 4.5, 3 and 8, with stock 50 each. Goods 3 has goods number "2005",
        // so it can be scanned by number rather than barcode. B1 and B2 share the prefix "B" for
        // the fuzzy pick test.
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,price2,costprice,amount,ifdis,ifaddup,unit)"
                     " values (1,'690001','A1','可乐',9.99,0,6,50,-1,-1,'瓶'),"
                     " (2,'690002','A2','饼干',20,0,12,50,-1,-1,'包'),"
                     " (3,'690003','2005','毛巾',4.5,0,2,50,-1,-1,'条'),"
                     " (4,'690004','B1','牙刷',3,0,1,50,-1,-1,'支'),"
                     " (5,'690005','B2','牙膏',8,0,4,50,-1,-1,'支')");
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        // The login answer is set up before startTill is called, so it is in place when the till
        // starts.
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        // Key clicks and the focus checks below only behave as for a cashier once the main window
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    // Teardown runs in reverse of creation, so the app goes before the recorder and before the
    // folder it was started on.
    void cleanup()
    {
        app.reset();
        messages.reset();
        folder.reset();
    }

    void wholeBasketFromTheKeyboard()
    {
        scan("690001");
        scan("690001");   // the second scan raises the quantity
        scan("690002");
        scan("2005");     // goods number
        // Three lines, not four: the repeated scan raised the quantity of the existing line. The
        // selection follows the line scanned last.
        QCOMPARE(form->Sale.count(), 3);
        QCOMPARE(column(SaleLine::Quantity), (QStringList{"2", "1", "1"}));
        QCOMPARE(column(SaleLine::Amount), (QStringList{"19.98", "20.00", "4.50"}));
        QCOMPARE(form->ListView->topLevelItemCount(), 3);
        QCOMPARE(form->ListView->topLevelItem(2)->text(1), QString("毛巾"));
        QCOMPARE(form->Sale.selected, 2);

        // Keypad "*" opens the quantity dialog for the selected line.
        onDialog<till::TgoodsNumForm>([](till::TgoodsNumForm& d) {
            QTest::keyClicks(d.numEdit, "3");
            QTest::keyClick(d.numEdit, Qt::Key_Return);
        });
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Asterisk, Qt::KeypadModifier);
        QCOMPARE(column(SaleLine::Quantity), (QStringList{"2", "1", "3"}));
        QCOMPARE(form->Sale.at(2)[SaleLine::Amount], QString("13.50"));
        QCOMPARE(form->goodsCountLabel->text(), QString("6"));
        QCOMPARE(form->realmoneyEdit->text(), QString("53.48"));
        QVERIFY(form->barcodeinputEdit->text().isEmpty());

        // Keypad "-" on an empty input: whole-order discount at 90 %.
        onDialog<till::TdiscountForm>([](till::TdiscountForm& d) {
            QTest::keyClicks(d.rateEdit, "90");
            QTest::keyClick(d.rateEdit, Qt::Key_Return);    // on to the discount amount
            QTest::keyClick(d.amountEdit, Qt::Key_Return);  // on to the payable
            QTest::keyClick(d.payableEdit, Qt::Key_Return); // on to "确认"
            QTest::keyClick(static_cast<QWidget*>(d.okBtn), Qt::Key_Return);
        });
        // A rate of 90 on 53.48 gives 48.132, shown as 48.13. Every line then carries the rate 90.
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Minus, Qt::KeypadModifier);
        QCOMPARE(form->realmoneyEdit->text(), QString("48.13"));
        QCOMPARE(column(SaleLine::Rate), (QStringList{"90", "90", "90"}));
        QVERIFY(messages->shown.isEmpty());
    }

    // Up twice moves from 2 to 0, and Up at the top stays at 0. Down selects 1, and Delete removes
    // 饼干, leaving 可乐 and 牙刷. The total is then 9.99 + 3 = 12.99.
    void lineKeysAndDelete()
    {
        scan("690001");
        scan("690002");
        scan("690004");
        QCOMPARE(form->Sale.selected, 2);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Up);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Up);
        QCOMPARE(form->Sale.selected, 0);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Up);   // already the first
        QCOMPARE(form->Sale.selected, 0);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Down);
        QCOMPARE(form->Sale.selected, 1);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Delete);
        QCOMPARE(column(SaleLine::Name), (QStringList{"可乐", "牙刷"}));
        QCOMPARE(form->Sale.selected, 1);   // the last line
        QCOMPARE(form->statusPanel2->text(), QString("销售模式"));
        QCOMPARE(form->realmoneyEdit->text(), QString("12.99"));
    }

    // A minus is kept only after other characters. Leading minus and leading blank are dropped,
    // and any plus, slash or star is dropped, even within the code.
    void inputFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("minus inside a code stays") << "12-3" << "12-3";
        QTest::newRow("leading minus swallowed") << "-12" << "12";
        QTest::newRow("plus swallowed") << "+1+2" << "12";
        QTest::newRow("slash swallowed") << "/12/" << "12";
        QTest::newRow("leading blank swallowed") << " 12 3" << "12 3";
        QTest::newRow("star swallowed") << "1*2" << "12";
    }
    // Each row types into the empty input of a fresh form.
    void inputFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, typed);
        QCOMPARE(form->barcodeinputEdit->text(), kept);
    }

    void enterOnEmptyInput_data()
    {
        QTest::addColumn<bool>("keyboardOnly");
        QTest::newRow("member card next") << false;
        QTest::newRow("cash next in keyboard-only mode") << true;
    }
    // Return with no sale lines leaves focus and InputState 1 as they are. Once a line exists,
    // Return sets InputState 2 and moves focus to the card number, or to the received money when
    // KeyboardOnly is set.
    void enterOnEmptyInput()
    {
        QFETCH(bool, keyboardOnly);
        till::KeyboardOnly = keyboardOnly;
        form->barcodeinputEdit->setFocus();
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);   // empty list: nothing
        QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));
        QCOMPARE(till::InputState, 1);
        scan("690001");
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
        QCOMPARE(till::InputState, 2);
        QCOMPARE(focused(), keyboardOnly ? static_cast<QWidget*>(form->receivemoneyEdit)
                                         : static_cast<QWidget*>(form->cardNoEdit));
        // KeyboardOnly is a global, so it is switched back off for later tests.
        till::KeyboardOnly = false;
    }

    // "B" is no barcode but is the start of two goods numbers, so a pick grid lists both. Row 0
    // shows B1 at ￥3.00. Down then Return takes row 1 (B2, 牙膏), adds it to the sale and hides the
    // grid.
    void pickGridForFuzzyHits()
    {
        scan("B");   // goods numbers B1 and B2
        QVERIFY(form->listGrid->isVisible());
        QCOMPARE(form->listGrid->model()->rowCount(), 2);
        QCOMPARE(form->listGrid->model()->index(0, 3).data().toString(), QString("￥3.00"));
        QTest::keyClick(form->listGrid, Qt::Key_Down);
        QTest::keyClick(form->listGrid, Qt::Key_Return);
        QVERIFY(!form->listGrid->isVisible());
        QCOMPARE(column(SaleLine::Name), QStringList{"牙膏"});
    }

    // The queued No declines quick entry. The sale stays empty, and the input is cleared after the
    // question.
    void unknownCodeAsksForQuickEntry()
    {
        messages->answers = {msg::Answer::No};
        scan("999999");
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(messages->texts(), QStringList{"无此条码，是否现在启用快速录入？"});
        QCOMPARE(messages->shown.first().icon, msg::Icon::Question);
        QVERIFY(form->barcodeinputEdit->text().isEmpty());
    }

    // At 1366 x 768 (and at the default 980 x 680) the name column takes the spare width while the
    // amount column keeps its 110 pixels; a name of 30 characters is not cut; the list reads at
    // least as large as the input panel's captions; the totals and "实收:" are in view.
    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 738);
        QTest::newRow("default 980x680") << QSize(980, 680);
    }
    void layout()
    {
        QFETCH(QSize, size);
        // The 30-character name is inserted through the running app's own query and bound as :n.
        const QString name = "农夫山泉饮用天然水550ml整箱装二十四瓶特惠家庭装超值优惠";   // 30 characters
        QCOMPARE(name.size(), 30);
        db::ExecQuerySQL(form->dm().ExecQuery,
                         "insert into goods(barcode,goods_no,name,price,amount,ifdis,ifaddup,hide) "
                         "values('690100','L1',:n,36,10,-1,-1,0)",
                         {{":n", name}});
        // The window state is cleared first, so resize is not overridden by a maximised state.
        form->setWindowState(Qt::WindowNoState);
        form->resize(size);
        scan("690001");
        scan("690100");
        // The window manager may apply the size late, so it is polled until it matches. The event
        // loop then gets a pass so the layout follows the new size.
        QTRY_COMPARE(form->size(), size);
        QCoreApplication::processEvents();

        QHeaderView* header = form->ListView->header();
        // Section 6 is the amount column, which stays at 110 pixels. Section 1, the name column,
        // must get more.
        QCOMPARE(header->sectionSize(6), 110);
        QVERIFY(header->sectionSize(1) > header->sectionSize(6));
        // After the loop, captionFont is the font of the last non-empty label in the input panel.
        // With no such label it stays the default font.
        QFont captionFont;
        for (QLabel* l : form->inputPanel->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                captionFont = l->font();
        QVERIFY(form->ListView->font().pointSizeF() >= captionFont.pointSizeF());
        // Only the wide size has to fit the full name, plus 12 pixels of margin, and keep the
        // totals inside the window.
        if (size.width() >= 1366) {
            const int needed = QFontMetrics(form->ListView->font()).horizontalAdvance(name) + 12;
            QVERIFY2(header->sectionSize(1) >= needed,
                     qPrintable(QString("%1 < %2").arg(header->sectionSize(1)).arg(needed)));
            for (QWidget* w : {static_cast<QWidget*>(form->totalLabel), static_cast<QWidget*>(form->realmoneyEdit),
                               static_cast<QWidget*>(form->dazheBtn)}) {
                QVERIFY(w->isVisible());
                // The widget's rectangle in form coordinates must lie wholly inside the form, that
                // is, not clipped off its edges.
                const QRect inWindow(w->mapTo(form, QPoint(0, 0)), w->size());
                QVERIFY2(form->rect().contains(inWindow), w->metaObject()->className());
            }
        }
    }

    // Deleting the line whose stock message status panel 1 shows clears it; another line does not.
    void deleteClearsItsStockMessage()
    {
        // Panel 1 shows the stock of the last scanned goods. Deleting 可乐 leaves it. Deleting 饼干,
        // which is then selected, clears it.
        scan("690001");
        scan("690002");
        QCOMPARE(form->statusPanel1->text(), QString("商品690002库存:50"));
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Up);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Delete);   // 可乐
        QCOMPARE(form->statusPanel1->text(), QString("商品690002库存:50"));
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Delete);   // 饼干, now the selected line
        QCOMPARE(form->statusPanel1->text(), QString());
    }

    // "打折" opens the whole-order discount like the discount key and names that key in its hint.
    void discountButton()
    {
        // 20.00 at a rate of 50 gives 10.00. The tooltip names keypad "-" as the shortcut.
        scan("690002");
        QCOMPARE(form->dazheBtn->text(), QString("打折"));
        QCOMPARE(form->dazheBtn->toolTip(), QString("快捷方式 -"));
        onDialog<till::TdiscountForm>([](till::TdiscountForm& d) {
            QTest::keyClicks(d.rateEdit, "50");
            QTest::keyClick(d.rateEdit, Qt::Key_Return);
            QTest::keyClick(d.amountEdit, Qt::Key_Return);
            QTest::keyClick(d.payableEdit, Qt::Key_Return);
            QTest::keyClick(static_cast<QWidget*>(d.okBtn), Qt::Key_Return);
        });
        QTest::mouseClick(form->dazheBtn, Qt::LeftButton);
        QCOMPARE(form->realmoneyEdit->text(), QString("10.00"));
    }

    // Titles are the captions alone: no program name is added to the sale screen, the login or a
    // message box. Dialogs have no minimise or maximise button.
    void titlesAndDialogFrames()
    {
        // The display name must equal the application name.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
        scan("690001");
        till::TgoodsNumForm num(form->Sale, 0, form);
        till::TinputPriceForm price(form);
        till::ThelpForm help(form);
        till::TsalesForm sales(form->dm(), *form);
        for (QDialog* d : std::initializer_list<QDialog*>{&num, &price, &help, &sales}) {
            QVERIFY2(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)),
                     d->metaObject()->className());
            QVERIFY(d->windowFlags() & Qt::WindowCloseButtonHint);
        }
    }
};

// Creates the application object and runs every test slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSaleScreen)
#include "tst_salescreen.moc"
