// The salesperson dialog of the sale screen: look-up by staff number before name, the drop-down,
// the unknown-person warning, and what closing the dialog leaves on the sale.
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "till/core/globals.h"
#include "till/sale/mainform.h"
#include "till/sale/salesform.h"
#include "till/core/tdm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace tl;
using till::TsalesForm;

namespace {

// Runs `drive` on the salesperson dialog once it is up as a modal window. Whatever `drive`
// leaves open is closed with Esc, so a failing test never blocks.
void whenSalesFormShown(std::function<void(TsalesForm&)> drive)
{
    test::whenModalShown<TsalesForm>(std::move(drive));
}

// Types into the drop-down and presses Enter, as the cashier does. Chinese text arrives from the
// input method as one committed string.
void typeAndEnter(TsalesForm& form, const QString& text)
{
    form.ComboBox1->setFocus();
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        QTest::keyClicks(form.ComboBox1, text);
    } else {
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(form.ComboBox1, &typed);
    }
    QTest::keyClick(form.ComboBox1, Qt::Key_Return);
}

// A sale screen over a shop with three salespeople; 王五's staff number reads like 张三's name.
struct Fixture {
    test::ProgramFolder folder;
    till::TDM dm{folder.path()};
    std::unique_ptr<till::TmainForm> form;
    Fixture()
    {
        till::resetGlobals();
        if (dm.DataModuleCreate() != till::TDM::OpenResult::Ok)
            qFatal("database did not open");
        for (const auto& [id, no, name] : {std::tuple{11, "001", "张三"}, std::tuple{12, "002", "李四"},
                                           std::tuple{13, "张三", "王五"}})
            db::ExecQuerySQL(dm.ExecQuery, "insert into sales(sales_id,sales_No,sales_name,amount) values (:i,:n,:m,0)",
                             {{":i", id}, {":n", QString::fromUtf8(no)}, {":m", QString::fromUtf8(name)}});
        form = std::make_unique<till::TmainForm>(dm);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
};

}  // namespace

class TestSalesForm : public QObject {
    Q_OBJECT

private slots:
    void lookUp_data()
    {
        QTest::addColumn<QStringList>("typed");   // each followed by Enter, in order
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("no");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("warnings");
        QTest::newRow("staff number") << QStringList{"001"} << 11 << "001" << "张三" << 0;
        QTest::newRow("blanks around") << QStringList{"  002 "} << 12 << "002" << "李四" << 0;
        QTest::newRow("name") << QStringList{"李四"} << 12 << "002" << "李四" << 0;
        QTest::newRow("number equal to another's name") << QStringList{"张三"} << 13 << "张三" << "王五" << 0;
        QTest::newRow("name of the one with that number") << QStringList{"王五"} << 13 << "张三" << "王五" << 0;
        QTest::newRow("unknown") << QStringList{"赵六"} << -1 << "" << "" << 1;
        QTest::newRow("quote is text") << QStringList{"' or '1'='1"} << -1 << "" << "" << 1;
        QTest::newRow("found, then unknown") << QStringList{"001", "999"} << -1 << "" << "" << 1;
        QTest::newRow("unknown, then found") << QStringList{"999", "002"} << 12 << "002" << "李四" << 1;
    }

    void lookUp()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, id);
        QFETCH(QString, no);
        QFETCH(QString, name);
        QFETCH(int, warnings);
        Fixture f;
        test::MessageRecorder messages;
        QString labelAfter;
        bool stayedOpen = true;
        whenSalesFormShown([&](TsalesForm& form) {
            QCOMPARE(form.windowTitle(), QString("销售人员"));
            for (const QString& t : typed) {
                typeAndEnter(form, t);
                stayedOpen = stayedOpen && form.isVisible();
                if (!form.query)
                    QVERIFY(form.ComboBox1->currentText().isEmpty());   // cleared for the next try
            }
            labelAfter = form.Label2->text();
            if (form.query) {
                QVERIFY(form.Button1->hasFocus());
                QTest::keyClick(form.Button1, Qt::Key_Return);   // Enter again confirms
            } else {
                QTest::mouseClick(form.Button1, Qt::LeftButton);
            }
        });
        f.form->ShowSalesForm();

        QVERIFY(stayedOpen);
        QCOMPARE(labelAfter, "销售人员姓名：" + name);
        QCOMPARE(messages.texts(), QStringList(warnings, "无此销售人员，请重新输入"));
        for (const auto& r : messages.shown)
            QCOMPARE(r.icon, msg::Icon::Warning);
        QCOMPARE(f.form->sales_id, id);
        QCOMPARE(till::SalesNo, no);
        QCOMPARE(till::SalesName, name);
        QCOMPARE(f.form->statusPanel3->text(), "销售:" + name);
        // Found or not, the cash amount comes next (the sale screen's flow: tst_saleflow).
        QCOMPARE(f.form->focusWidget(), static_cast<QWidget*>(f.form->receivemoneyEdit));
    }

    void pickFromDropDown()
    {
        Fixture f;
        test::MessageRecorder messages;
        QStringList items;
        QString editText;
        whenSalesFormShown([&](TsalesForm& form) {
            for (int i = 0; i < form.ComboBox1->count(); ++i)
                items << form.ComboBox1->itemText(i);
            editText = form.ComboBox1->currentText();
            form.ComboBox1->showPopup();
            QAbstractItemView* list = form.ComboBox1->view();
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
            QTRY_VERIFY(form.query);   // the pick is looked up without another key
            QTest::keyClick(form.Button1, Qt::Key_Return);
        });
        f.form->ShowSalesForm();
        QCOMPARE(items, (QStringList{"张三", "李四", "王五"}));
        QVERIFY(editText.isEmpty());
        QCOMPARE(f.form->sales_id, 12);
        QCOMPARE(till::SalesName, QString("李四"));
        QVERIFY(messages.shown.isEmpty());
    }

    // Leaving the dialog without a look-up takes the salesperson off the sale.
    void escapeClearsEarlierChoice()
    {
        Fixture f;
        test::MessageRecorder messages;
        whenSalesFormShown([](TsalesForm& form) { typeAndEnter(form, "001"); });
        f.form->ShowSalesForm();
        QCOMPARE(f.form->sales_id, 11);
        QCOMPARE(f.form->statusPanel3->text(), QString("销售:张三"));

        bool closedByEsc = false;
        whenSalesFormShown([&](TsalesForm& form) {
            QTest::keyClick(form.ComboBox1, Qt::Key_Escape);
            closedByEsc = !form.isVisible();
        });
        f.form->ShowSalesForm();
        QVERIFY(closedByEsc);
        QCOMPARE(f.form->sales_id, -1);
        QVERIFY(till::SalesName.isEmpty());
        QVERIFY(till::SalesNo.isEmpty());
        QCOMPARE(f.form->statusPanel3->text(), QString("销售:"));
    }
};

QTEST_MAIN(TestSalesForm)
#include "tst_salesform.moc"
