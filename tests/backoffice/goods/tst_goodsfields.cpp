// Money and number fields of the goods entry page and the goods editor, typed as a person types
// them: what each field refuses, what it shows once left, and what is stored; a restock and the
// editor show stored values in the same formats and save an untouched four-place cost unchanged.
#include "backoffice/goods/goodseditform.h"
#include "backoffice/goods/goodsinsheet.h"
#include "backoffice/goods/inputfilters.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace tl;
using namespace tl::bo;

class TestGoodsFields : public QObject {
    Q_OBJECT
    std::unique_ptr<test::GoodsDb> d;
    GoodsState state;

    // Types into the field, then leaves it: Enter on the entry page, Tab in the editor (whose
    // number fields let Enter through).
    static void typeAndLeave(QLineEdit* e, const QString& text, Qt::Key leave = Qt::Key_Return)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
        // The leaving key is what makes the field format its text and check its bound; typed()
        // then confirms that focus really moved away.
        QTest::keyClick(e, leave);
    }

private slots:
    // Every test gets a fresh database and a default GoodsState with FullRights on, so rows and
    // rights from one data row never reach the next.
    void init()
    {
        d = std::make_unique<test::GoodsDb>();
        state = GoodsState{};
        state.FullRights = true;
    }
    // Each test's widgets are locals or owned by a local unique_ptr, so they are already destroyed
    // when cleanup drops the database.
    void cleanup() { d.reset(); }

    // Each row gives the form, the field, the keys typed, the text shown once the field is left,
    // the number read back and the single message expected. For example, "1000000" in the entry
    // price refuses the seventh digit with the bound message, which leaves 100000 and shows
    // "100000.00".
    void typed_data()
    {
        QTest::addColumn<QString>("form");    // "entry" or "editor"
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");   // once the field is left
        QTest::addColumn<double>("value");    // what the form reads from it
        QTest::addColumn<QString>("message"); // for a refused value above the bound
        // Only the entry page's cost groups thousands ("1,234.50"). The entry price ("1234.00")
        // and the editor's cost ("1234.50") show no separators.
        QTest::newRow("entry cost, groups") << "entry" << "cost" << "1234.5" << "1,234.50" << 1234.5 << "";
        QTest::newRow("entry cost, small") << "entry" << "cost" << "0.5" << "0.50" << 0.5 << "";
        QTest::newRow("entry price") << "entry" << "price" << "12.5" << "12.50" << 12.5 << "";
        QTest::newRow("entry price, no groups") << "entry" << "price" << "1234" << "1234.00" << 1234.0 << "";
        QTest::newRow("entry member price") << "entry" << "price2" << "3" << "3.00" << 3.0 << "";
        // A third decimal key is refused silently: "1.239" keeps "1.23" and shows no message.
        QTest::newRow("entry price, third decimal refused") << "entry" << "price" << "1.239" << "1.23" << 1.23 << "";
        QTest::newRow("entry price, past 999999 refused") << "entry" << "price" << "1000000" << "100000.00"
                                                          << 100000.0 << "金额不能超过999,999.00";
        // Typing ".9" after 999999 would pass 999,999.00, so that key is refused with the bound
        // message and the value stays 999999.
        QTest::newRow("entry cost, at the bound") << "entry" << "cost" << "999999.9" << "999,999.00"
                                                  << 999999.0 << "金额不能超过999,999.00";
        // Letters are dropped without a message: "7a.b5" keeps "7.5", which is shown as "7.50".
        QTest::newRow("entry price, letters refused") << "entry" << "price" << "7a.b5" << "7.50" << 7.5 << "";
        // A leading point gains a zero once the field is left: ".5" becomes "0.50".
        QTest::newRow("entry price, point first") << "entry" << "price" << ".5" << "0.50" << 0.5 << "";
        // The amount field is not reformatted to two places; its text stays as typed.
        QTest::newRow("entry amount, as typed") << "entry" << "amount" << "12.5" << "12.5" << 12.5 << "";
        QTest::newRow("editor cost") << "editor" << "cost" << "1234.5" << "1234.50" << 1234.5 << "";
        QTest::newRow("editor price") << "editor" << "price" << "8" << "8.00" << 8.0 << "";
        // The seventh 9 is refused with the bound message, leaving 999999, which the editor shows
        // without a group separator.
        QTest::newRow("editor member price, bound") << "editor" << "price2" << "9999999" << "999999.00"
                                                    << 999999.0 << "金额不能超过999,999.00";
        QTest::newRow("editor amount, as typed") << "editor" << "amount" << "12.5" << "12.5" << 12.5 << "";
        // The count bound refuses the ninth digit, leaving 12345678, and raises the count message
        // instead of the money one.
        QTest::newRow("editor sold, past the count bound") << "editor" << "sold" << "123456789" << "12345678"
                                                           << 12345678.0 << "数量不能超过99999999";
    }
    void typed()
    {
        QFETCH(QString, form);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, value);
        QFETCH(QString, message);
        // The goods row gives the editor an id to load; the entry page does not use it.
        const qint64 id = d->addGoods("6901", "茶", 10);
        std::unique_ptr<QWidget> window;
        QLineEdit* edit = nullptr;
        if (form == "entry") {
            // The unique_ptr owns the page, so it is deleted when typed() returns, before cleanup
            // drops the database.
            auto* page = new GoodsInsheet(d->conn, state);
            window.reset(page);
            const std::map<QString, QLineEdit*> fields{{"cost", page->costpriceEdit}, {"price", page->priceEdit},
                                                       {"price2", page->price2Edit}, {"amount", page->amountEdit}};
            // at() throws for a name missing from the map, so a data row pairing "sold" with the
            // entry form would fail the test.
            edit = fields.at(field);
        } else {
            auto* f = new TgoodsEditForm(d->conn);
            // goods_id is set before show, as in editorShowsStoredValues, where the loaded values
            // are read only after show.
            f->goods_id = QString::number(id);
            window.reset(f);
            const std::map<QString, QLineEdit*> fields{{"cost", f->costpriceEdit}, {"price", f->priceEdit},
                                                       {"price2", f->price2Edit}, {"amount", f->amountEdit},
                                                       {"sold", f->soldEdit}};
            edit = fields.at(field);
        }
        window->show();
        window->activateWindow();   // no window manager under Xvfb
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The recorder is created just before typing, so the final comparison covers only the keys
        // typed and the leave.
        test::MessageRecorder messages;
        typeAndLeave(edit, typed, form == "entry" ? Qt::Key_Return : Qt::Key_Tab);
        // If focus stayed in the field, the formatting done on leaving would not have run, and the
        // shown text would not be tested.
        QVERIFY(QApplication::focusWidget() != edit);
        QCOMPARE(edit->text(), shown);
        // The number is read back even from grouped text: "1,234.50" reads as 1234.5.
        QCOMPARE(fieldNumber(edit), value);
        // An empty message column means no message at all, not an empty one.
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    }

    // A paste into 数量 that is not a number is refused as a typed key is, and the save then
    // finds no amount; a number pasted with blanks or group separators keeps its value.
    void pastedAmount_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("stored");   // -1: no goods row
        QTest::newRow("two points") << "1.2.3" << "" << "未填写入库数量，请返回" << -1.0;
        QTest::newRow("unit after the number") << "12kg" << "" << "未填写入库数量，请返回" << -1.0;
        QTest::newRow("minus sign") << "-3" << "" << "未填写入库数量，请返回" << -1.0;
        QTest::newRow("blanks around") << " 12 " << "12" << "条码为：6902名称为\"Water\"的商品已入库。" << 12.0;
        QTest::newRow("group separator") << "1,234.5" << "1234.5" << "条码为：6902名称为\"Water\"的商品已入库。" << 1234.5;
    }
    void pastedAmount()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        QFETCH(double, stored);
        // The barcode and name are filled by keys first, so the save gets as far as checking the
        // amount.
        GoodsInsheet page(d->conn, state);
        page.resize(900, 700);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.barcodeinputEdit->setFocus();
        QTest::keyClicks(page.barcodeinputEdit, "6902");
        page.nameEdit->setFocus();
        QTest::keyClicks(page.nameEdit, "Water");
        page.amountEdit->setFocus();
        // The clipboard plus Ctrl+V goes through the field's paste path, which the filter must
        // handle like typed keys.
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(page.amountEdit, Qt::Key_V, Qt::ControlModifier);
        // A refused paste leaves the field empty. An accepted one is normalised: " 12 " becomes
        // "12" and "1,234.5" becomes "1234.5".
        QCOMPARE(page.amountEdit->text(), shown);
        test::MessageRecorder msgs;
        QTest::mouseClick(page.saveBtn, Qt::LeftButton);
        // Each case shows exactly one message: the missing-amount notice, or the stored notice
        // naming barcode 6902 and "Water".
        QCOMPARE(msgs.texts(), QStringList{message});
        // With no goods row the query has no value, which is why the data uses -1 to mean a null
        // amount.
        const QVariant amount = d->value("select amount from goods where barcode='6902'");
        if (stored < 0)
            QVERIFY(amount.isNull());
        else
            QCOMPARE(amount.toDouble(), stored);
    }

    // A restock shows the stored prices in the page's formats; a cost of four places left as it
    // is saves unchanged, a retyped one saves as shown.
    void restockShowsStoredValues()
    {
        // The row carries price 5 and cost 1234.5678; both are read back after the save below.
        const qint64 id = d->addGoods("777", "旧货", 5, QVariant(), 0, 5, 1234.5678);
        d->exec("update goods set price2=4.5 where goods_id=:id", {{":id", id}});
        GoodsInsheet page(d->conn, state);
        page.resize(900, 700);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        test::MessageRecorder msgs;
        page.barcodeinputEdit->setFocus();
        QTest::keyClicks(page.barcodeinputEdit, "777");
        // Enter on a known barcode opens the restock panel instead of starting a new item.
        QTest::keyClick(page.barcodeinputEdit, Qt::Key_Return);
        QVERIFY(page.buhuoPanel->isVisible());
        page.buhuoGrid->selectRow(0);
        QTest::mouseClick(page.buhuoBtn, Qt::LeftButton);
        QCOMPARE(page.priceEdit->text(), QString("5.00"));
        QCOMPARE(page.price2Edit->text(), QString("4.50"));
        // The four-place cost is shown rounded to two places and grouped: 1234.5678 becomes
        // "1,234.57".
        QCOMPARE(page.costpriceEdit->text(), QString("1,234.57"));
        page.amountEdit->setFocus();
        QTest::keyClicks(page.amountEdit, "1");
        QTest::mouseClick(page.saveBtn, Qt::LeftButton);
        QCOMPARE(msgs.texts(), QStringList{"条码为：777名称为\"旧货\"的商品已入库。"});
        // The shown "1,234.57" was never typed over, so the stored 1234.5678 survives the save.
        QCOMPARE(d->value("select costprice from goods where goods_id=:id", {{":id", id}}).toDouble(), 1234.5678);
        QCOMPARE(d->value("select price from goods where goods_id=:id", {{":id", id}}).toDouble(), 5.0);

        // A second restock of the same row, this time with the cost retyped.
        page.barcodeinputEdit->setFocus();
        QTest::keyClicks(page.barcodeinputEdit, "777");
        QTest::keyClick(page.barcodeinputEdit, Qt::Key_Return);
        page.buhuoGrid->selectRow(0);
        QTest::mouseClick(page.buhuoBtn, Qt::LeftButton);
        // The Enter leave formats the cost as it would for a person, turning "2.5" into "2.50".
        typeAndLeave(page.costpriceEdit, "2.5");
        QCOMPARE(page.costpriceEdit->text(), QString("2.50"));
        page.amountEdit->setFocus();
        QTest::keyClicks(page.amountEdit, "1");
        QTest::mouseClick(page.saveBtn, Qt::LeftButton);
        // A retyped cost is saved from what was shown, so the stored value becomes 2.5.
        QCOMPARE(d->value("select costprice from goods where goods_id=:id", {{":id", id}}).toDouble(), 2.5);
    }

    void editorShowsStoredValues()
    {
        // The row has amount 10, price 12.5 and cost 1.2345.
        const qint64 id = d->addGoods("6901", "茶", 10, QVariant(), 0, 12.5, 1.2345);
        TgoodsEditForm f(d->conn);
        f.goods_id = QString::number(id);
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(f.priceEdit->text(), QString("12.50"));
        // The editor rounds the cost to two places without grouping: 1.2345 becomes "1.23".
        QCOMPARE(f.costpriceEdit->text(), QString("1.23"));
        // The amount shows no decimals when it is whole.
        QCOMPARE(f.amountEdit->text(), QString("10"));
        // Tab is used to leave because the editor's number fields let Enter through.
        typeAndLeave(f.price2Edit, "11", Qt::Key_Tab);
        // saveBtnClick is called directly, and its true return means the save went through.
        QVERIFY(f.saveBtnClick());
        db::Query q(d->conn);
        db::OpenQuerySQL(q, "select costprice,price,price2 from goods where goods_id=:id", {{":id", id}});
        QCOMPARE(q.number("costprice"), 1.2345);   // untouched: the stored four places
        QCOMPARE(q.number("price"), 12.5);
        // Only price2 was retyped, and it is stored as 11.
        QCOMPARE(q.number("price2"), 11.0);
    }
};

// QTEST_MAIN builds the application object and runs every private slot, wrapping each in init and
// cleanup.
QTEST_MAIN(TestGoodsFields)
#include "tst_goodsfields.moc"
