// A cashier parks a sale and takes it up again, by keys only, through the real sale screen, the
// real message boxes and the real recall window: every key goes to the control that has the
// focus. The same test runs under the xcb platform on a virtual X server.
#include "store/db.h"
#include "tests/support/keys.h"
#include "tests/support/dialogs.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/sale/mainform.h"
#include "till/suspend/guadanform.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using till::SaleLine;

namespace {

using test::focused;
using test::checked::press;
using test::checked::typeText;

}  // namespace

class TestSuspendFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;

    void settle()
    {
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (!form->isActiveWindow()) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
        }
    }
    void scan(const QString& code)
    {
        typeText(code);
        press(Qt::Key_Return);
        settle();
    }
    // The next key brings a message box with this text; the cashier presses Enter on it.
    void expectBox(const QString& text, bool* seen)
    {
        test::whenModalShown<QMessageBox>([text, seen](QMessageBox& box) {
            QCOMPARE(box.text(), text);
            *seen = true;
            press(Qt::Key_Return);
        });
    }
    QStringList names() const
    {
        QStringList out;
        for (const SaleLine& l : form->Sale.lines)
            out << l[SaleLine::Name] + " x" + l[SaleLine::Quantity];
        return out;
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,name,price,price2,costprice,amount,ifdis,ifaddup,unit) values"
                     " (1,'690001','可乐',3,0,2,50,-1,-1,'瓶'),"
                     " (2,'690002','饼干',5,0,3,50,-1,-1,'包'),"
                     " (3,'690003','毛巾',4.5,0,2,50,-1,-1,'条');");
        c.close();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));
    }
    void cleanup()
    {
        app.reset();
        folder.reset();
    }

    void parkServeAndTakeUp()
    {
        scan("690001");
        scan("690001");
        scan("690002");
        QCOMPARE(form->realmoneyEdit->text(), QString("11.00"));

        bool asked = false;
        expectBox("是否进行挂单操作？", &asked);
        press(Qt::Key_F11);
        settle();
        QVERIFY(asked);
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(form->realmoneyEdit->text(), QString("0.00"));
        QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));

        // The next customer; F12 in the middle of that sale is refused.
        scan("690003");
        bool refused = false;
        expectBox("当前销售尚未完成，请先结账或挂单，再取单。", &refused);
        press(Qt::Key_F12);
        settle();
        QVERIFY(refused);
        QCOMPARE(names(), QStringList{"毛巾 x1"});
        QCOMPARE(form->realmoneyEdit->text(), QString("4.50"));

        // The customer changes their mind: Delete, then F12 and Enter take the first sale up.
        press(Qt::Key_Delete);
        QVERIFY(form->Sale.isEmpty());
        bool windowUp = false;
        test::whenModalShown<till::TguadanForm>([&windowUp](till::TguadanForm& d) {
            windowUp = true;
            QCOMPARE(focused(), static_cast<QWidget*>(d.ListView1));
            QCOMPARE(d.ListView1->topLevelItemCount(), 1);
            press(Qt::Key_Return);
        });
        press(Qt::Key_F12);
        settle();
        QVERIFY(windowUp);
        QCOMPARE(names(), (QStringList{"可乐 x2", "饼干 x1"}));
        QCOMPARE(form->realmoneyEdit->text(), QString("11.00"));
        QCOMPARE(form->goodsCountLabel->text(), QString("3"));
        QCOMPARE(form->ListView->topLevelItemCount(), 2);

        // The cashier goes straight on scanning into the recalled sale.
        QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));
        scan("690002");
        QCOMPARE(names(), (QStringList{"可乐 x2", "饼干 x2"}));
        QCOMPARE(form->realmoneyEdit->text(), QString("16.00"));
    }
};

QTEST_MAIN(TestSuspendFlow)
#include "tst_suspendflow.moc"
