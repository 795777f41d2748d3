// The returns window in the running till, driven by keys and clicks as a cashier works: a
// receipt's line returned and refunded the way it was paid, the stock raised by the stored
// return, a repeated return warned; goods entered by barcode; the list's keys and the totals; the
// member card part; Esc; and the refusal while a scan payment is kept.
#include "common/numbers.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/returns/refundform.h"
#include "till/sale/mainform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using till::TrefundForm;

namespace {

QWidget* focused() { return QApplication::focusWidget(); }
void settle() { QTest::qWait(30); }
void press(Qt::Key key)
{
    QTest::keyClick(focused(), key);
    settle();
}
void type(const QString& text) { QTest::keyClicks(focused(), text); }

QStringList row(QTreeWidget* list, int i)
{
    QStringList r;
    QTreeWidgetItem* item = list->topLevelItem(i);
    for (int c = 0; item && c < list->columnCount(); ++c)
        r << item->text(c);
    return r;
}

// A click on a line of the return list (opens the inline quantity edit).
void clickLine(TrefundForm& w, int i)
{
    const QRect r = w.ListView->visualItemRect(w.ListView->topLevelItem(i));
    QTest::mouseClick(w.ListView->viewport(), Qt::LeftButton, {}, QPoint(w.ListView->columnWidth(0) + 40, r.center().y()));
    settle();
}

}  // namespace

class TestRefundForm : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;
    std::unique_ptr<test::FakeCloud> cloud;   // answers refunds

    db::Connection& conn() { return form->dm().ZConnection; }
    QVariant scalar(const QString& sql, const db::Params& params = {})
    {
        db::Query q(conn());
        db::OpenQuerySQL(q, sql, params);
        return q.isEmpty() ? QVariant() : q.value(0);
    }

    // Clicks "退货" and runs `drive` in the returns window; whatever it leaves open is closed.
    void inReturns(std::function<void(TrefundForm&)> drive)
    {
        bool shown = false;
        test::whenModalShown<TrefundForm>([&](TrefundForm& w) {
            shown = true;
            drive(w);
        });
        QTest::mouseClick(form->refundBtn, Qt::LeftButton);
        QVERIFY(shown);
        // The sale screen is the active window again before the cashier goes on.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        settle();
    }
    void loadReceipt(TrefundForm& w, const QString& number)
    {
        QCOMPARE(focused(), w.orderNoEdit);
        type(number);
        press(Qt::Key_Return);
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript(
            "insert into goods(goods_id,barcode,name,guige,unit,price,price2,costprice,amount,sold,ifdis,ifaddup) values"
            " (1,'690001','可乐','330ml','瓶',3.5,0,2,50,3,-1,-1),(2,'690002','饼干','100g','包',10,0,6,20,2,-1,-1),"
            " (3,'690003','牙膏','120g','支',12,0,8,10,1,-1,-1),"
            " (4,'690009','大米','5kg','袋',40,0,30,5,0,-1,-1),(5,'690009','大米','10kg','袋',75,0,55,5,0,-1,-1);"
            "insert into member(card_id,name,balance,addup,exchange,discount,mtype) values('M01','张三',0,120.7,20,95,'金卡');"
            "insert into sales(sales_id,sales_No,sales_name) values(2,'S07','小李');"
            "insert into orderlist(order_id,card_id,total_cost,total_money,seller,Sales_id,cash,yinlian,weixin,zhifb,"
            "wxtransfer,alitransfer) values"
            " ('20261213001','',24,40.5,'a',2,0,0,40.5,0,0,0),"
            " ('20261213002','M01',6,20,'a',-1,0,0,0,0,0,0);"
            "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values"
            " ('20261213001','690001',3,10.5,1),('20261213001','690002',2,18,2),('20261213001','690003',1,12,3),"
            " ('20261213002','690002',1,20,2);");
        c.close();
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        cloud->on("/common/shop/check_network", "1");
        cloud->on("/pay/wx/scan_refund", "{\"success\":\"true\"}");
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        till::PrintOff = true;
        QTRY_VERIFY(till::IsOnline.load());
        till::ShopId = "S1";
    }
    void cleanup()
    {
        till::PrintOff = false;
        app.reset();
        messages.reset();
        cloud.reset();
        folder.reset();
    }

    // One line of an order paid wholly by WeChat, lowered on the list, returned, refunded by
    // WeChat and stored: the stock rises, sold falls, the receipt is noted; loading it again warns.
    void receiptLineReturnedAndRefunded()
    {
        inReturns([&](TrefundForm& w) {
            QCOMPARE(w.windowTitle(), QString("退货操作"));
            loadReceipt(w, "20261213001");
            QCOMPARE(w.ListView->topLevelItemCount(), 3);
            QCOMPARE(row(w.ListView, 1), (QStringList{"690002", "饼干", "100g", "包", "2", "18.00"}));
            QCOMPARE(focused(), w.ListView);
            QCOMPARE(w.ListView->currentItem(), w.ListView->topLevelItem(0));
            QCOMPARE(w.cardEdit->text(), QString());
            QCOMPARE(w.salesEdit->text(), QString("S07"));
            QVERIFY(!w.refundOkBtn->isEnabled());
            press(Qt::Key_Return);   // nothing ticked yet
            QCOMPARE(messages->texts(), QStringList{"请选择需要退货的商品。"});
            messages->shown.clear();

            // The biscuits (2 sold for 18.00): tick, try 5, then 1 (9.00), then the sold 2 again.
            press(Qt::Key_Down);
            press(Qt::Key_Right);
            QCOMPARE(w.amountEdit->text(), QString("2"));
            QCOMPARE(w.moneyEdit->text(), QString("18.00"));
            QVERIFY(w.refundOkBtn->isEnabled());
            clickLine(w, 1);
            QCOMPARE(focused(), w.qtyEdit);
            QVERIFY(w.qtyEdit->isVisible());
            QCOMPARE(w.qtyEdit->text(), QString("2"));
            type("5");
            press(Qt::Key_Return);
            QCOMPARE(messages->texts(), QStringList{"退货数量不能大于已售数量"});
            QCOMPARE(row(w.ListView, 1).mid(4), (QStringList{"2", "18.00"}));
            QVERIFY(!w.qtyEdit->isVisible());
            QCOMPARE(focused(), w.ListView);
            clickLine(w, 1);
            type("1");
            press(Qt::Key_Return);
            QCOMPARE(row(w.ListView, 1).mid(4), (QStringList{"1", "9.00"}));
            QCOMPARE(w.moneyEdit->text(), QString("9.00"));
            clickLine(w, 1);
            type("2");
            press(Qt::Key_Return);
            QCOMPARE(row(w.ListView, 1).mid(4), (QStringList{"2", "18.00"}));
            clickLine(w, 1);
            type("1");
            press(Qt::Key_Return);
            QCOMPARE(w.moneyEdit->text(), QString("9.00"));
            QCOMPARE(messages->texts().size(), 1);

            press(Qt::Key_Return);   // to "退货"
            QCOMPARE(focused(), w.refundOkBtn);
            press(Qt::Key_Return);
            QVERIFY(!w.isVisible());
        });
        QCOMPARE(form->Sale.count(), 1);
        const till::SaleLine& l = form->Sale.at(0);
        QCOMPARE(l.marker, till::SaleLine::Returned);
        QCOMPARE((QStringList{l.caption, l[0], l[1], l[3], l[4], l[5], l[7], l[11]}),
                 (QStringList{"690002", "饼干", "10.00", "90", "-1", "-9.00", "-6.00", "2"}));
        QCOMPARE(form->realmoneyEdit->text(), QString("-9.00"));
        QCOMPARE(till::PayState, 2);
        QCOMPARE(till::ScanPayNo, QString("20261213001"));
        QCOMPARE(form->statusPanel2->text(), QString("退货模式"));
        QVERIFY(form->checkoutBtn->isEnabled());

        // The checkout refunds 9.00 by WeChat and stores the negative order.
        const double stock = scalar("select amount from goods where goods_id=2").toDouble();
        const double sold = scalar("select sold from goods where goods_id=2").toDouble();
        form->barcodeinputEdit->setFocus();
        press(Qt::Key_Return);
        if (focused() == form->cardNoEdit)
            press(Qt::Key_Return);
        QCOMPARE(form->Label11->text(), QString("微信支付"));
        press(Qt::Key_PageDown);
        const auto refunds = cloud->requests("/pay/wx/scan_refund");
        QCOMPARE(refunds.size(), 1);
        QCOMPARE(refunds[0].body, QByteArray("{\"shopid\":\"S1\",\"serial_number\":\"20261213001\",\"refund_fee\":\"9\"}"));
        QCOMPARE(scalar("select weixin from orderlist where order_id=:n", {{":n", till::OrderNo}}).toDouble(), -9.0);
        QCOMPARE(scalar("select count(*) from orderlist").toInt(), 3);
        QCOMPARE(scalar("select total_money from orderlist where order_id=:n", {{":n", till::OrderNo}}).toDouble(), -9.0);
        QCOMPARE(scalar("select amount from goods where goods_id=2").toDouble(), stock + 1);
        QCOMPARE(scalar("select sold from goods where goods_id=2").toDouble(), sold - 1);
        QCOMPARE(till::PayState, 0);
        QCOMPARE(folder->readFile("returned.txt"), QByteArray("20261213001\r\n"));

        // The same receipt again: warned, and the lines are there all the same.
        messages->shown.clear();
        inReturns([&](TrefundForm& w) {
            loadReceipt(w, "20261213001");
            QCOMPARE(messages->texts(), QStringList{"该小票已办理过退货，请核对后再退"});
            QCOMPARE(w.ListView->topLevelItemCount(), 3);
            press(Qt::Key_Escape);
        });
        QCOMPARE(till::PayState, 0);
        QVERIFY(till::ScanPayNo.isEmpty());
    }

    // Esc after loading a WeChat receipt changes nothing on the sale screen; an unknown number
    // is refused and an empty one does nothing.
    void escapeAndUnknownNumbers()
    {
        const QString status = form->statusPanel2->text();
        inReturns([&](TrefundForm& w) {
            press(Qt::Key_Return);
            QVERIFY(messages->shown.isEmpty());
            loadReceipt(w, "nope");
            QCOMPARE(messages->texts(), QStringList{"无此流水号，请重新输入"});
            QCOMPARE(w.ListView->topLevelItemCount(), 0);
            w.orderNoEdit->clear();
            loadReceipt(w, "20261213001");
            press(Qt::Key_Right);
            press(Qt::Key_Escape);
        });
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(till::PayState, 0);
        QVERIFY(till::ScanPayNo.isEmpty());
        QCOMPARE(form->statusPanel2->text(), status);
    }

    // The barcode page: 2 x 3.50 = 7.00 (kept on leaving the quantity again), a barcode of two
    // goods picked from the grid, an unknown barcode; the lines come in ticked and settle in cash.
    void barcodeEntry()
    {
        inReturns([&](TrefundForm& w) {
            press(Qt::Key_Right);
            QCOMPARE(w.pages->currentIndex(), 1);
            QCOMPARE(focused(), w.barcodeEdit);
            type("690001");
            press(Qt::Key_Return);
            QCOMPARE(focused(), w.numEdit);
            QCOMPARE(w.guigeEdit->text(), QString("330ml"));
            QCOMPARE(w.unitEdit->text(), QString("瓶"));
            QCOMPARE(w.jineEdit->text(), QString("3.50"));
            QVERIFY(w.okBtn->isEnabled());
            type("2");
            press(Qt::Key_Return);
            QCOMPARE(focused(), w.jineEdit);
            QCOMPARE(w.jineEdit->text(), QString("7.00"));
            QTest::keyClick(focused(), Qt::Key_Backtab);
            settle();
            QCOMPARE(focused(), w.numEdit);
            w.jineEdit->setFocus();
            settle();
            QCOMPARE(w.jineEdit->text(), QString("7.00"));
            press(Qt::Key_Return);
            QCOMPARE(focused(), w.okBtn);
            press(Qt::Key_Return);
            QCOMPARE(w.ListView->topLevelItemCount(), 1);
            QCOMPARE(w.ListView->topLevelItem(0)->checkState(0), Qt::Checked);
            QCOMPARE(row(w.ListView, 0), (QStringList{"690001", "可乐", "330ml", "瓶", "2", "7.00"}));
            QCOMPARE(w.amountEdit->text(), QString("2"));
            QCOMPARE(w.moneyEdit->text(), QString("7.00"));
            QCOMPARE(focused(), w.barcodeEdit);
            QVERIFY(w.numEdit->text().isEmpty());

            // Two goods share a code: the grid offers both, Enter takes the second.
            bool picked = false;
            test::whenModalShown<till::TrefundPickForm>([&](till::TrefundPickForm& p) {
                picked = true;
                QCOMPARE(p.grid->rowCount(), 2);
                QCOMPARE(p.grid->item(1, 3)->text(), till::CurrencySign + "75.00");
                QTest::keyClick(p.grid, Qt::Key_Down);
                QTest::keyClick(p.grid, Qt::Key_Return);
            });
            type("690009");
            press(Qt::Key_Return);
            QTRY_VERIFY(picked);
            // The returns window is active again once the grid has closed.
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            settle();
            QCOMPARE(w.guigeEdit->text(), QString("10kg"));
            QCOMPARE(w.jineEdit->text(), QString("75.00"));
            QCOMPARE(focused(), w.numEdit);
            type("0");
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            press(Qt::Key_Return);   // a quantity of 0 returns nothing
            QCOMPARE(w.ListView->topLevelItemCount(), 1);
            QCOMPARE(focused(), w.numEdit);
            type("1");
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            QCOMPARE(w.ListView->topLevelItemCount(), 2);
            QCOMPARE(w.moneyEdit->text(), QString("82.00"));

            // Unknown: refused, the code cleared, the focus back; empty: on to the list.
            type("000");
            press(Qt::Key_Return);
            QCOMPARE(messages->texts(), QStringList{"查无此商品。"});
            QVERIFY(w.barcodeEdit->text().isEmpty());
            QCOMPARE(focused(), w.barcodeEdit);
            press(Qt::Key_Return);
            QCOMPARE(focused(), w.ListView);
            press(Qt::Key_Return);
            QCOMPARE(focused(), w.refundOkBtn);
            press(Qt::Key_Return);
        });
        QCOMPARE(form->Sale.count(), 2);
        QCOMPARE(form->realmoneyEdit->text(), QString("-82.00"));
        QCOMPARE(till::PayState, 1);
        QVERIFY(till::ScanPayNo.isEmpty());
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, "690003");
        press(Qt::Key_Return);
        QCOMPARE(form->Sale.count(), 3);   // the return lines stay; a sold line joins them
        QCOMPARE(form->realmoneyEdit->text(), QString("-70.00"));
    }

    // Delete, Right and the amount check; the member and card part of the returned order.
    void listKeysAndMember()
    {
        inReturns([&](TrefundForm& w) {
            loadReceipt(w, "20261213002");
            QCOMPARE(w.cardEdit->text(), QString("M01"));
            QCOMPARE(w.kafu, 20.0);
            press(Qt::Key_Right);
            QCOMPARE(w.moneyEdit->text(), QString("20.00"));
            press(Qt::Key_Right);
            QCOMPARE(w.moneyEdit->text(), QString("0"));
            QVERIFY(!w.refundOkBtn->isEnabled());
            press(Qt::Key_Right);
            w.moneyEdit->setFocus();
            w.moneyEdit->setText("19");
            w.cardEdit->setFocus();
            settle();
            QCOMPARE(messages->texts(), QStringList{"退款金额与退货商品金额总和不符，会导致统计结果不准确。"});
            QCOMPARE(focused(), w.moneyEdit);
            w.moneyEdit->setText("20.00");
            messages->shown.clear();
            // An unknown salesperson or card is emptied on leaving.
            w.salesEdit->setFocus();
            settle();
            QVERIFY(messages->shown.isEmpty());
            type("S99");
            w.cardEdit->setFocus();
            settle();
            QVERIFY(w.salesEdit->text().isEmpty());
            QCOMPARE(w.cardEdit->text(), QString("M01"));
            w.ListView->setFocus();
            press(Qt::Key_Return);
            press(Qt::Key_Return);
        });
        QCOMPARE(form->cardNoEdit->text(), QString("M01"));
        QCOMPARE(till::MemberCardId, QString("M01"));
        QVERIFY(form->State.ismember);
        QCOMPARE(form->addupEdit->text(), QString("100"));
        QCOMPARE(form->disRateEdit->text(), QString("95"));
        QCOMPARE(form->mtypeEdit->text(), QString("金卡"));
        QCOMPARE(form->yuEEdit->text(), QString("0.00"));
        QVERIFY(form->kafuEdit->isEnabled());   // the card part, though the balance is 0
        QCOMPARE(form->realmoneyEdit->text(), QString("-20.00"));   // no re-pricing for the member
        QCOMPARE(till::PayState, 1);

        // Delete takes a line off the list.
        inReturns([&](TrefundForm& w) {
            loadReceipt(w, "20261213001");
            press(Qt::Key_Delete);
            QCOMPARE(w.ListView->topLevelItemCount(), 2);
            QCOMPARE(row(w.ListView, 0).first(), QString("690002"));
            press(Qt::Key_Escape);
        });
    }

    // A member attached to the sale is dropped by a return without a card; the returned line
    // keeps its amount through the drop.
    void memberDroppedByReturn()
    {
        form->cardNoEdit->blockSignals(true);
        form->cardNoEdit->setText("M01");
        form->cardNoEdit->blockSignals(false);
        form->State.ismember = true;
        till::MemberCardId = "M01";
        form->State.disRate = "95";
        inReturns([&](TrefundForm& w) {
            loadReceipt(w, "20261213001");
            press(Qt::Key_Down);
            press(Qt::Key_Right);
            press(Qt::Key_Return);
            press(Qt::Key_Return);
        });
        QVERIFY(!form->State.ismember);
        QVERIFY(form->cardNoEdit->text().isEmpty());
        QCOMPARE(form->Sale.at(0)[till::SaleLine::Amount], QString("-18.00"));
        QCOMPARE(form->realmoneyEdit->text(), QString("-18.00"));
    }

    void refusedWhilePaymentKept()
    {
        till::KeptPayment kept;
        kept.mode = "微信支付";
        kept.fen = 500;
        kept.orderNo = "20261213099";
        kept.state = till::KeptPayment::State::Paid;
        form->kept = kept;
        bool shown = false;
        test::whenModalShown<TrefundForm>([&](TrefundForm&) { shown = true; }, {}, 500);
        QTest::mouseClick(form->refundBtn, Qt::LeftButton);
        QTest::qWait(600);
        QVERIFY(!shown);
        QCOMPARE(form->statusPanel1->text(), QString("本单已扫码收款，请结账完成"));
    }
};

QTEST_MAIN(TestRefundForm)
#include "tst_refundform.moc"
