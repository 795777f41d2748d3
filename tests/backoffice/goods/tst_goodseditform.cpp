// The goods editor through its widgets: load, save, and the mended cases (cost 0 kept, stock
// and sold written only when changed, a failed update keeps the dialog open, long texts).
#include "backoffice/goods/goodseditform.h"
#include "tests/support/goodsfixture.h"
#include "tests/support/messages.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace tl;
using namespace tl::bo;

class TestGoodsEditForm : public QObject {
    Q_OBJECT
    std::unique_ptr<test::GoodsDb> d;
    qint64 id = 0;

    // Selecting everything and deleting it first makes the keystrokes replace the old text rather
    // than append to it. Typing key by key, unlike setText, passes every character through the
    // field's own length and input limits, which the later checks depend on.
    void retype(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }

private slots:
    // Each test gets a fresh database: two classes and one goods row whose 20-character name is
    // longer than the editor lets a user type. The row has stock 10, cost 2.5 and class 零食, which
    // the load checks below read back.
    void init()
    {
        d = std::make_unique<test::GoodsDb>();
        d->exec("insert into class(class_name,add_rate) values('饮料',1),('零食',1)");
        id = d->addGoods("6901", "名字有二十个字符长的商品名称一二三四五六", 10, "零食", 0, 5, 2.5);
        // Sold 4 and ifaddup 0 are set after the insert so the form has non-default values to
        // show: soldEdit must read "4" and the "no" button must be checked.
        d->exec("update goods set sold=4,shortname='MZ',ifaddup=0 where goods_id=:id", {{":id", id}});
    }
    void cleanup() { d.reset(); }

    void loadAndSave()
    {
        TgoodsEditForm f(d->conn);
        f.goods_id = QString::number(id);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(f.nameEdit->text().size(), 20);   // loads whole, beyond the typing limit
        QCOMPARE(f.barcodeinputEdit->text(), QString("6901"));
        QVERIFY(f.barcodeinputEdit->isReadOnly());
        QCOMPARE(f.classCbx->currentText(), QString("零食"));
        QCOMPARE(f.costpriceEdit->text(), QString("2.50"));
        QCOMPARE(f.amountEdit->text(), QString("10"));
        QCOMPARE(f.soldEdit->text(), QString("4"));
        QVERIFY(f.ifdisYes->isChecked());
        QVERIFY(f.ifaddupNo->isChecked());

        // Typing stops at 16 characters; number fields take one point and digits only.
        retype(f.nameEdit, "abcdefghijklmnopqrs");
        QCOMPARE(f.nameEdit->text(), QString("abcdefghijklmnop"));
        // Typing "12.5.x" keeps "12.5": the second point and the letter are both refused keystroke
        // by keystroke.
        retype(f.amountEdit, "12.5.x");
        QCOMPARE(f.amountEdit->text(), QString("12.5"));
        // A cost of 0 must reach the database as the number 0, not as null; the isNull check below
        // depends on this.
        retype(f.costpriceEdit, "0");
        f.ifdisNo->setChecked(true);

        // A sale booked meanwhile lowers stock and raises sold; sold was not touched here.
        d->sell(id, 1);
        QTest::mouseClick(f.saveBtn, Qt::LeftButton);
        QVERIFY(!f.isVisible());
        db::Query q(d->conn);
        db::OpenQuerySQL(q, "select * from goods where goods_id=:id", {{":id", id}});
        QCOMPARE(q.text("name"), QString("abcdefghijklmnop"));
        QCOMPARE(q.text("shortname"), QString("ABCDEFGHIJKLMNOP"));   // from the name when it was left
        QVERIFY(!q.isNull("costprice"));
        QCOMPARE(q.number("costprice"), 0.0);
        QCOMPARE(q.number("amount"), 12.5);
        QCOMPARE(q.number("sold"), 5.0);
        QCOMPARE(q.integer("ifdis"), 0);
        QCOMPARE(q.text("barcode"), QString("6901"));
        // The editor stores the date followed by a space and a time, unlike goods entry, which
        // stores the date alone.
        QVERIFY(q.text("in_date").startsWith(QDate::currentDate().toString("yyyy-MM-dd") + " "));
    }

    // Only the price is changed here. The sale of 2 takes stock from 10 to 8 after the form
    // loaded, and the untouched stock field must not write 10 back over it.
    void unchangedStockKeepsSale()
    {
        TgoodsEditForm f(d->conn);
        f.goods_id = QString::number(id);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        retype(f.priceEdit, "6");
        d->sell(id, 2);
        QVERIFY(f.saveBtnClick());
        QCOMPARE(d->value("select amount from goods where goods_id=:id", {{":id", id}}).toDouble(), 8.0);
        QCOMPARE(d->value("select price from goods where goods_id=:id", {{":id", id}}).toDouble(), 6.0);
    }

    // An empty amount is refused before any write. The trigger then makes every update on goods
    // abort, so the next save fails inside the database. In both cases the dialog stays open with
    // the typed value kept, so the same dialog can save once the trigger is dropped.
    void refusedAndFailedSaves()
    {
        test::MessageRecorder msgs;
        TgoodsEditForm f(d->conn);
        f.goods_id = QString::number(id);
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.amountEdit->clear();
        QVERIFY(!f.saveBtnClick());
        QCOMPARE(msgs.texts(), QStringList{"未填写入库数量，请返回"});
        QVERIFY(f.isVisible());

        retype(f.amountEdit, "3");
        d->exec("create trigger nope before update on goods begin select raise(abort,'refused'); end");
        QVERIFY(!f.saveBtnClick());
        QCOMPARE(msgs.texts().last(), QString("编辑商品信息发生错误"));
        QVERIFY(f.isVisible());   // the input stays on screen
        QCOMPARE(f.amountEdit->text(), QString("3"));
        d->exec("drop trigger nope");
        QVERIFY(f.saveBtnClick());
        QCOMPARE(d->value("select amount from goods where goods_id=:id", {{":id", id}}).toDouble(), 3.0);
    }

    // No row has this id. The form still opens, and the only check is that the fields stay empty.
    void missingRow()
    {
        TgoodsEditForm f(d->conn);
        f.goods_id = "999";
        f.show();
        QVERIFY(f.nameEdit->text().isEmpty());
    }
};

QTEST_MAIN(TestGoodsEditForm)
#include "tst_goodseditform.moc"
