// A cashier's basket in the order people work, through the real sale screen: every key goes to
// the control that has the focus, as a keyboard or a scanner would send it, and dialogs and message
// boxes are the real ones. Each sequence scans, does something that takes the focus away (a
// dialog, a message box, the pick grid, a click, Delete) and scans again. The same test runs under
// the xcb platform on a virtual X server, where focus and activation follow other rules.
#include "store/db.h"
#include "tests/support/keys.h"
#include "tests/support/dialogs.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/discountform.h"
#include "till/sale/goodsnumform.h"
#include "till/sale/mainform.h"
#include "till/sale/salesform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using till::SaleLine;

namespace {

using test::focused;
using test::checked::press;
using test::checked::typeText;

}  // namespace

class TestSaleFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;
    QStringList unexpected;   // message boxes and dialogs nobody asked for
    QTimer* watchdog = nullptr;

    // What a window manager does when a dialog closes: the sale screen is active again. (Xvfb runs
    // without one; offscreen may leave no window active.)
    void settle()
    {
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (!form->isActiveWindow()) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
        }
    }

    // A scanner: the code and Enter, into the control that has the focus.
    void scan(const QString& code)
    {
        typeText(code);
        press(Qt::Key_Return);
        settle();
    }

    // Runs one step of a sequence (see sequences_data).
    void step(const QString& s)
    {
        const QString op = s.section(':', 0, 0);
        const QString arg = s.section(':', 1);
        if (op == "s") {
            scan(arg);
        } else if (op == "no") {
            // The next scan asks a question; the cashier answers No with Esc.
            const QString text = arg.section('|', 1);
            test::whenModalShown<QMessageBox>([text](QMessageBox& box) {
                QCOMPARE(box.text(), text);
                press(Qt::Key_Escape);
            });
            scan(arg.section('|', 0, 0));
        } else if (op == "box") {
            // The next scan brings a message box; the cashier reads it and presses Enter.
            const QString text = arg.section('|', 1);
            test::whenModalShown<QMessageBox>([text](QMessageBox& box) {
                QCOMPARE(box.text(), text);
                QVERIFY(!box.windowTitle().isEmpty());
                press(Qt::Key_Return);
            });
            scan(arg.section('|', 0, 0));
        } else if (op == "q") {
            test::whenModalShown<till::TgoodsNumForm>([arg](till::TgoodsNumForm& d) {
                QCOMPARE(focused(), static_cast<QWidget*>(d.numEdit));
                if (arg == "esc") {
                    typeText("7");
                    press(Qt::Key_Escape);
                } else if (arg == "close") {
                    typeText("7");
                    d.close();   // the window's close button
                } else {
                    typeText(arg);
                    press(Qt::Key_Return);
                }
            });
            press(Qt::Key_Asterisk, Qt::KeypadModifier);
            settle();
        } else if (op == "ld" || op == "d") {
            test::whenModalShown<till::TdiscountForm>([arg](till::TdiscountForm& d) {
                QCOMPARE(focused(), static_cast<QWidget*>(d.rateEdit));
                if (arg == "esc") {
                    typeText("50");
                    press(Qt::Key_Escape);
                    return;
                }
                typeText(arg);
                press(Qt::Key_Return);   // discount amount
                press(Qt::Key_Return);   // payable
                press(Qt::Key_Return);   // "确认"
                press(Qt::Key_Return);
            });
            if (op == "ld")
                press(Qt::Key_Slash, Qt::KeypadModifier);
            else
                press(Qt::Key_Minus, Qt::KeypadModifier);
            settle();
        } else if (op == "f5") {
            test::whenModalShown<till::TsalesForm>([arg](till::TsalesForm& d) {
                if (arg == "close")
                    d.close();
                else
                    press(Qt::Key_Escape);
            });
            press(Qt::Key_F5);
            settle();
            QCOMPARE(focused(), static_cast<QWidget*>(form->receivemoneyEdit));   // the cash comes next
        } else if (op == "pick") {
            // The pick grid is up with the focus; the sale list stays in view beside it.
            QVERIFY(form->listGrid->isVisible());
            QCOMPARE(focused(), static_cast<QWidget*>(form->listGrid));
            QVERIFY(form->ListView->isVisible());
            QVERIFY(!form->listGrid->geometry().intersects(form->ListView->geometry()));
            // The columns fill the grid, each code, unit and price shown whole.
            QHeaderView* titles = form->listGrid->horizontalHeader();
            QTRY_COMPARE(titles->length(), form->listGrid->viewport()->width());
            const QFontMetrics fm(form->listGrid->font());
            QAbstractItemModel* picked = form->listGrid->model();
            for (int r = 0; r < picked->rowCount(); ++r)
                for (int c : {0, 2, 3})
                    QVERIFY(form->listGrid->columnWidth(c) > fm.horizontalAdvance(picked->index(r, c).data().toString()));
            QVERIFY(form->ListView->viewport()->rect().intersects(
                form->ListView->visualItemRect(form->ListView->currentItem())));
            const int row = arg.toInt();
            for (int i = 0; i < row; ++i)
                press(Qt::Key_Down);
            QCOMPARE(form->listGrid->currentIndex().row(), row);
            press(Qt::Key_Return);
            settle();
            QVERIFY(!form->listGrid->isVisible());
        } else if (op == "dbl") {
            QVERIFY(form->listGrid->isVisible());
            const QModelIndex idx = form->listGrid->model()->index(arg.toInt(), 1);
            const QPoint at = form->listGrid->visualRect(idx).center();
            // A mouse sends press, release, press, double click, release.
            QTest::mouseClick(form->listGrid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(form->listGrid->viewport(), Qt::LeftButton, {}, at);
            QTRY_VERIFY(!form->listGrid->isVisible());
            settle();
        } else if (op == "gridesc") {
            QVERIFY(form->listGrid->isVisible());
            press(Qt::Key_Escape);
            QTRY_VERIFY(!form->listGrid->isVisible());
            QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));
        } else if (op == "click") {
            QLineEdit* target = form->receivemoneyEdit;
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
            QCOMPARE(focused(), static_cast<QWidget*>(target));
        } else if (op == "home") {
            press(Qt::Key_Home);
            QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));
        } else if (op == "del") {
            press(Qt::Key_Delete);
        } else {
            QFAIL(qPrintable("unknown step " + s));
        }
    }

    QStringList column(int sub) const
    {
        QStringList out;
        for (const SaleLine& l : form->Sale.lines)
            out << l[sub];
        return out;
    }

private slots:
    void initTestCase()
    {
        // A box or dialog that no step expects would block the test: close it and remember it.
        watchdog = new QTimer(this);
        watchdog->setInterval(200);
        auto seen = std::make_shared<QElapsedTimer>();
        auto last = std::make_shared<QPointer<QWidget>>();
        connect(watchdog, &QTimer::timeout, this, [this, seen, last] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal != *last) {
                *last = modal;
                seen->start();
                return;
            }
            if (seen->elapsed() < 5000)
                return;
            auto* box = qobject_cast<QMessageBox*>(modal);
            unexpected << (modal->metaObject()->className() + QString(": ") + (box ? box->text() : modal->windowTitle()));
            modal->close();
        });
        watchdog->start();
    }

    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        // Ten goods of a small shop; two share a 13-digit code, one is out of stock, one takes no discount.
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,price2,costprice,amount,ifdis,ifaddup,unit,hide)"
                     " values (1,'690001','A1','可乐',3,0,2,50,-1,-1,'瓶',0),"
                     " (2,'690002','A2','饼干',5,0,3,50,-1,-1,'包',0),"
                     " (3,'690003','A3','毛巾',4.5,0,2,50,-1,-1,'条',0),"
                     " (4,'690004','B1','牙刷',3,0,1,50,-1,-1,'支',0),"
                     " (5,'690005','B2','牙膏',8,0,4,50,-1,-1,'支',0),"
                     " (6,'690006','C1','洗衣粉',12,0,8,50,0,-1,'袋',0),"
                     " (7,'690007','C2','电池',6,0,3,0,-1,-1,'节',0),"
                     " (8,'690008','C3','香皂',2.5,0,1,50,-1,-1,'块',0),"
                     " (9,'6901234567892','D1','薯片原味',4,0,2,50,-1,-1,'袋',0),"
                     " (10,'6901234567892','D2','薯片辣味',4.5,0,2,50,-1,-1,'袋',0);"
                     "insert into sales(sales_id,sales_No,sales_name,amount) values (11,'001','张三',0),(12,'002','李四',0);"
                     "update setting set zeromsg=-1;");
        c.close();
        unexpected.clear();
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
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join("; ")));
    }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("quantities");
        QTest::addColumn<QString>("payable");

        QTest::newRow("quantity OK") << QStringList{"s:690001", "q:3", "s:690002"} << QStringList{"可乐", "饼干"}
                                     << QStringList{"3", "1"} << "14.00";
        QTest::newRow("quantity Esc") << QStringList{"s:690001", "q:esc", "s:690002"} << QStringList{"可乐", "饼干"}
                                      << QStringList{"1", "1"} << "8.00";
        QTest::newRow("quantity closed") << QStringList{"s:690001", "q:close", "s:690002", "s:690002"}
                                         << QStringList{"可乐", "饼干"} << QStringList{"1", "2"} << "13.00";
        QTest::newRow("quantity 0 deletes") << QStringList{"s:690001", "s:690002", "q:0", "s:690003"}
                                            << QStringList{"可乐", "毛巾"} << QStringList{"1", "1"} << "7.50";
        QTest::newRow("line discount") << QStringList{"s:690001", "s:690002", "ld:50", "s:690003"}
                                       << QStringList{"可乐", "饼干", "毛巾"} << QStringList{"1", "1", "1"} << "10.00";
        QTest::newRow("whole-order discount") << QStringList{"s:690001", "s:690002", "d:90", "s:690003"}
                                              << QStringList{"可乐", "饼干", "毛巾"} << QStringList{"1", "1", "1"}
                                              << "11.70";
        QTest::newRow("whole-order discount Esc") << QStringList{"s:690001", "d:esc", "s:690001"}
                                                  << QStringList{"可乐"} << QStringList{"2"} << "6.00";
        QTest::newRow("salesperson") << QStringList{"s:690001", "f5", "home", "s:690001"} << QStringList{"可乐"}
                                     << QStringList{"2"} << "6.00";
        QTest::newRow("salesperson closed") << QStringList{"s:690001", "f5:close", "home", "s:690002"}
                                            << QStringList{"可乐", "饼干"} << QStringList{"1", "1"} << "8.00";
        QTest::newRow("negative stock box") << QStringList{"s:690001", "box:690007|提示：此商品库存为0,请及时补充库存",
                                                           "s:690002"}
                                            << QStringList{"可乐", "电池", "饼干"} << QStringList{"1", "1", "1"} << "14.00";
        QTest::newRow("unknown code, no quick entry") << QStringList{"s:690001", "no:999999|无此条码，是否现在启用快速录入？", "s:690002"}
                                          << QStringList{"可乐", "饼干"} << QStringList{"1", "1"} << "8.00";
        QTest::newRow("pick grid Enter") << QStringList{"s:690001", "s:6901234567892", "pick:1", "s:690002"}
                                         << QStringList{"可乐", "薯片辣味", "饼干"} << QStringList{"1", "1", "1"}
                                         << "12.50";
        QTest::newRow("pick grid double click") << QStringList{"s:690001", "s:6901234567892", "dbl:0", "s:690002"}
                                                << QStringList{"可乐", "薯片原味", "饼干"} << QStringList{"1", "1", "1"}
                                                << "12.00";
        QTest::newRow("pick grid Esc") << QStringList{"s:690001", "s:6901234567892", "gridesc", "s:690002"}
                                       << QStringList{"可乐", "饼干"} << QStringList{"1", "1"} << "8.00";
        QTest::newRow("fuzzy pick grid") << QStringList{"s:690001", "s:B", "pick:1", "s:690001"}
                                         << QStringList{"可乐", "牙膏"} << QStringList{"2", "1"} << "14.00";
        QTest::newRow("click into cash, Home") << QStringList{"s:690001", "click", "home", "s:690002"}
                                               << QStringList{"可乐", "饼干"} << QStringList{"1", "1"} << "8.00";
        QTest::newRow("Delete") << QStringList{"s:690001", "s:690002", "del", "s:690003"}
                                << QStringList{"可乐", "毛巾"} << QStringList{"1", "1"} << "7.50";
        QTest::newRow("everything in a row")
            << QStringList{"s:690001", "q:2", "s:690006", "f5", "home", "s:6901234567892", "pick:0", "ld:80", "box:690007|提示：此商品库存为0,请及时补充库存",
                           "click", "home", "s:690003", "del", "s:690002"}
            << QStringList{"可乐", "洗衣粉", "薯片原味", "电池", "饼干"} << QStringList{"2", "1", "1", "1", "1"}
            << "32.20";
    }
    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, names);
        QFETCH(QStringList, quantities);
        QFETCH(QString, payable);

        for (const QString& s : steps) {
            step(s);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable("after step " + s));
        }
        QCOMPARE(column(SaleLine::Name), names);
        QCOMPARE(column(SaleLine::Quantity), quantities);
        QCOMPARE(form->realmoneyEdit->text(), payable);
        QCOMPARE(form->receivemoneyEdit->text(), QString("0"));   // no digit of a code landed there
        QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));
        QVERIFY(form->barcodeinputEdit->text().isEmpty());

        // Enter on the empty input still leads on to tendering: the member card, then the cash field.
        press(Qt::Key_Return);
        QCOMPARE(till::InputState, 2);
        QCOMPARE(focused(), static_cast<QWidget*>(form->cardNoEdit));
        press(Qt::Key_Return);
        QCOMPARE(focused(), static_cast<QWidget*>(form->receivemoneyEdit));
    }

    // The cashier scans the goods, names the salesperson (F5) and types the cash handed over: the
    // amount lands in "交来：" (not in the goods input as a code) and replaces its 0, the change
    // follows, and the checkout credits the salesperson, or nobody when the dialog was left with
    // Esc. Named before any goods, the keys stay with the goods input, where the scans go.
    void salespersonThenCash_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("beforeGoods");
        QTest::addColumn<int>("salesId");
        QTest::newRow("staff number") << "number" << false << 11;
        QTest::newRow("picked from the list") << "list" << false << 12;
        QTest::newRow("Esc, nobody") << "esc" << false << -1;
        QTest::newRow("named before the goods") << "number" << true << 11;
    }
    void salespersonThenCash()
    {
        QFETCH(QString, how);
        QFETCH(bool, beforeGoods);
        QFETCH(int, salesId);
        till::PrintOff = true;
        if (!beforeGoods) {
            scan("690001");
            scan("690002");
            QCOMPARE(form->realmoneyEdit->text(), QString("8.00"));
        }
        bool shown = false;
        test::whenModalShown<till::TsalesForm>([&](till::TsalesForm& d) {
            shown = true;
            if (how == "number") {
                typeText("001");
                press(Qt::Key_Return);   // looks up
                QVERIFY(d.query);
                press(Qt::Key_Return);   // "确认"
            } else if (how == "list") {
                d.ComboBox1->showPopup();
                QTRY_VERIFY(d.ComboBox1->view()->isVisible());
                QTest::keyClick(d.ComboBox1->view(), Qt::Key_Down);
                QTest::keyClick(d.ComboBox1->view(), Qt::Key_Return);
                QTRY_VERIFY(d.query);
                QTest::mouseClick(d.Button1, Qt::LeftButton);   // "确认"
            } else {
                press(Qt::Key_Escape);
            }
        });
        press(Qt::Key_F5);
        settle();
        QVERIFY(shown);
        QCOMPARE(form->sales_id, salesId);
        if (beforeGoods) {
            QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));
            scan("690001");
            scan("690002");
            QCOMPARE(form->realmoneyEdit->text(), QString("8.00"));
            press(Qt::Key_Return);   // on to tendering: the member card, then the cash field
            press(Qt::Key_Return);
        }
        QCOMPARE(focused(), static_cast<QWidget*>(form->receivemoneyEdit));
        typeText("30");
        QCOMPARE(form->receivemoneyEdit->text(), QString("30"));
        QVERIFY(form->barcodeinputEdit->text().isEmpty());
        press(Qt::Key_Return);
        QCOMPARE(form->changeMoneyEdit->text(), QString("22.00"));
        QCOMPARE(focused(), static_cast<QWidget*>(form->checkoutBtn));
        press(Qt::Key_PageDown);
        settle();
        QCOMPARE(form->Sale.count(), 0);
        db::Query q(form->dm().ZConnection);
        db::OpenQuerySQL(q, "select sales_id, total_money, cash from orderlist");
        QCOMPARE(q.integer("sales_id"), qint64(salesId));
        QCOMPARE(q.value(1).toDouble(), 8.0);
        QCOMPARE(q.value(2).toDouble(), 8.0);
        db::OpenQuerySQL(q, "select sum(amount) from sales");
        QCOMPARE(q.value(0).toDouble(), salesId > 0 ? 8.0 : 0.0);
        QCOMPARE(focused(), static_cast<QWidget*>(form->barcodeinputEdit));
    }
};

QTEST_MAIN(TestSaleFlow)
#include "tst_saleflow.moc"
