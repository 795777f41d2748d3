// Members on the real sale screen, driven by keys as a cashier works: the member key and button,
// the member dialog (look-up, pick grid, attaching, card payment, points exchange, sign-up),
// the member edit's leaving, and dropping the member.
#include "common/cloudsettings.h"
#include "common/cloudpost.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/members/cardinputform.h"
#include "till/members/memberaddform.h"
#include "till/sale/mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

using namespace tl;
using till::SaleLine;
using till::TcardinputForm;

namespace {

// The control keys go to: the focused one, else the focus of the top dialog (the offscreen
// platform may not have activated it yet).
QWidget* focused()
{
    if (QWidget* w = QApplication::focusWidget())
        return w;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal->focusWidget() ? modal->focusWidget() : modal;
    return nullptr;
}
void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(focused(), key, mods); }
void type(const QString& text) { QTest::keyClicks(focused(), text); }

}  // namespace

class TestMemberScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;

    void sql(const QString& s, const db::Params& p = {}) { db::ExecQuerySQL(form->dm().ExecQuery, s, p); }
    QVariant value(const QString& s)
    {
        db::OpenQuerySQL(form->dm().tempQuery, s);
        return form->dm().tempQuery.isEmpty() ? QVariant() : form->dm().tempQuery.value(0);
    }
    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    QStringList column(int sub) const
    {
        QStringList out;
        for (const SaleLine& l : form->Sale.lines)
            out << l[sub];
        return out;
    }
    // Opens the member dialog with the member key and runs `drive` in it.
    void memberDialog(std::function<void(TcardinputForm&)> drive, bool f8 = true)
    {
        test::whenModalShown<TcardinputForm>(std::move(drive));
        form->barcodeinputEdit->setFocus();
        if (f8)
            QTest::keyClick(form->barcodeinputEdit, Qt::Key_F8);
        else
            QTest::keyClick(form->barcodeinputEdit, Qt::Key_Plus, Qt::KeypadModifier);
    }
    // Types a card into the dialog and looks it up.
    static void lookUp(TcardinputForm& d, const QString& text)
    {
        d.cardEdit->setFocus();
        d.cardEdit->clear();
        // Chinese text comes from the input method, not from key presses.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(d.cardEdit, text);
        else
            d.cardEdit->insert(text);
        QTest::keyClick(d.cardEdit, Qt::Key_Return);
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,name,price,price2,costprice,amount,ifdis,ifaddup,unit) values"
                     " (1,'A1','毛巾',10,0,6,50,-1,-1,'条'),"
                     " (2,'A2','饼干',20,15,12,50,-1,-1,'包'),"
                     " (3,'A3','香烟',5,0,4,50,0,-1,'包'),"
                     " (4,'A4','大米',80,0,60,50,-1,-1,'袋')");
        c.execScript("insert into member(card_id,name,tel,discount,balance,addup,exchange,status,enddate,wxcardid) values"
                     " ('VIP8','张三','13800008888',90,100,50.5,0,-1,'2099-12-31','WX8'),"
                     " ('V50','李一','13900000001',100,50,0,0,-1,'',''),"
                     " ('V51','李二','13900000002',95,0,30.7,0,-1,'',''),"
                     " ('BAD','王五','1',90,0,0,0,0,'',''),"
                     " ('OLD','赵六','2',90,0,0,0,-1,'2020-01-01','')");
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    void cleanup()
    {
        app.reset();
        messages.reset();
        folder.reset();
    }

    // Scan three goods, F8, the card in another case, Enter, "确认"; then the member key and card
    // payment; then the member edit emptied.
    void endToEnd()
    {
        scan("A1");
        scan("A2");
        scan("A3");
        QCOMPARE(form->realmoneyEdit->text(), QString("35.00"));

        memberDialog([](TcardinputForm& d) {
            QCOMPARE(d.windowTitle(), QString("会员"));
            lookUp(d, "vip8");
            QCOMPARE(d.info("姓名"), QString("张三"));
            QCOMPARE(d.info("积分"), QString("50.5"));
            QCOMPARE(d.info("余额"), QString("￥100.00"));
            QCOMPARE(d.info("折扣"), QString("90"));
            QCOMPARE(d.info("卡状态"), QString("有效"));
            QVERIFY(d.payBtn->isEnabled());
            QVERIFY(d.exchangeBtn->isEnabled());
            QCOMPARE(focused(), static_cast<QWidget*>(d.confirmBtn));
            press(Qt::Key_Return);   // "确认"
        });
        QVERIFY(form->State.ismember);
        QCOMPARE(till::MemberCardId, QString("VIP8"));
        QCOMPARE(column(SaleLine::Rate), (QStringList{"90", "90", "100"}));
        QCOMPARE(column(SaleLine::Amount), (QStringList{"9.00", "15.00", "5.00"}));
        QCOMPARE(form->realmoneyEdit->text(), QString("29.00"));
        QCOMPARE(form->cardNoEdit->text(), QString("VIP8"));
        QCOMPARE(form->mnameEdit->text(), QString("张三"));
        QCOMPARE(form->disRateEdit->text(), QString("90"));
        QCOMPARE(form->addupEdit->text(), QString("50"));
        QCOMPARE(form->yuEEdit->text(), QString("100.00"));
        QVERIFY(form->kafuEdit->isEnabled());
        QCOMPARE(form->kafuEdit->text(), QString("29.00"));   // the card may pay the whole sale
        QVERIFY(!form->State.offerCard);                    // it has a WeChat card
        QVERIFY(!form->State.cardDialogOpen);


        // The member key opens the dialog on the attached card; "卡支付F8" pays the whole sale.
        memberDialog(
            [](TcardinputForm& d) {
                QTRY_VERIFY(d.query);
                QCOMPARE(d.cardEdit->text(), QString("VIP8"));
                press(Qt::Key_F8);
            },
            false);
        QCOMPARE(form->kafuEdit->text(), QString("29.00"));
        QCOMPARE(form->statusPanel1->text(), QString("已通过会员卡储值收款"));
        QTRY_COMPARE(form->focusWidget(), static_cast<QWidget*>(form->checkoutBtn));
        QVERIFY(form->barcodeinputEdit->text().isEmpty());

        // Emptying the member edit drops the member: the prices come back.
        form->activateWindow();
        form->cardNoEdit->setFocus();
        form->cardNoEdit->selectAll();
        QTest::keyClick(form->cardNoEdit, Qt::Key_Backspace);
        QVERIFY(!form->State.ismember);
        QCOMPARE(till::MemberCardId, QString());
        QCOMPARE(column(SaleLine::Rate), (QStringList{"100", "100", "100"}));
        QCOMPARE(column(SaleLine::Amount), (QStringList{"10.00", "20.00", "5.00"}));
        QCOMPARE(form->realmoneyEdit->text(), QString("35.00"));
        QCOMPARE(form->kafuEdit->text(), QString("0"));
        QVERIFY(!form->kafuEdit->isEnabled());
        QVERIFY(form->mnameEdit->text().isEmpty());
        QVERIFY(messages->shown.isEmpty());
    }

    void cardPaymentShortOfTheSale()
    {
        scan("A4");   // 80.00
        memberDialog([](TcardinputForm& d) {
            lookUp(d, "v50");
            QCOMPARE(d.info("余额"), QString("￥50.00"));
            press(Qt::Key_F8);
        });
        QCOMPARE(form->kafuEdit->text(), QString("50.00"));
        QTRY_COMPARE(form->focusWidget(), static_cast<QWidget*>(form->receivemoneyEdit));
        QVERIFY(form->statusPanel1->text() != QString("已通过会员卡储值收款"));
        QVERIFY(form->State.offerCard);   // no WeChat card: offer one at checkout
    }

    void pickGridAttachesTheChosenCard()
    {
        scan("A1");
        memberDialog([](TcardinputForm& d) {
            lookUp(d, "李");
            QVERIFY(d.memberGrid->isVisible());
            QCOMPARE(d.memberGrid->rowCount(), 2);
            QCOMPARE(d.memberGrid->item(1, 0)->text(), QString("李二"));
            QCOMPARE(focused(), static_cast<QWidget*>(d.memberGrid));
            press(Qt::Key_Down);
            press(Qt::Key_Return);
            QTRY_VERIFY(d.query);
            QCOMPARE(d.cardNo, QString("V51"));
            QVERIFY(!d.payBtn->isEnabled());   // no balance
            press(Qt::Key_Return);
        });
        QCOMPARE(till::MemberCardId, QString("V51"));
        QCOMPARE(form->Sale.at(0)[SaleLine::Amount], QString("9.50"));
    }

    // A card whose stored discount is out of range sells at the retail price, and the status line
    // says why: the sale is never below 0 nor above its retail price.
    void discountOutOfRangeSellsUndiscounted_data()
    {
        QTest::addColumn<int>("discount");
        QTest::newRow("negative") << -50;
        QTest::newRow("above 100") << 999;
    }
    void discountOutOfRangeSellsUndiscounted()
    {
        QFETCH(int, discount);
        sql("insert into member(card_id,name,discount,status) values('WRONG','错折',:d,-1)", {{":d", discount}});
        scan("A1");
        memberDialog([](TcardinputForm& d) {
            lookUp(d, "wrong");
            QVERIFY(d.query);
            press(Qt::Key_Return);
        });
        QVERIFY(form->State.ismember);
        QCOMPARE(form->Sale.at(0)[SaleLine::Rate], QString("100"));
        QCOMPARE(form->Sale.at(0)[SaleLine::Amount], QString("10.00"));
        QCOMPARE(form->realmoneyEdit->text(), QString("10.00"));
        QCOMPARE(form->disRateEdit->text(), QString("100"));
        QCOMPARE(form->statusPanel1->text(), QString("会员折扣%1超出范围（1到100），本单按不打折计价").arg(discount));
        scan("A4");   // a line added later takes no discount either
        QCOMPARE(form->Sale.at(1)[SaleLine::Amount], QString("80.00"));
    }

    void invalidAndExpiredCardsAreNotAttached_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("message");
        QTest::newRow("invalid") << "bad" << "此会员卡目前状态为无效!";
        QTest::newRow("expired") << "old" << "此会员卡已超过有效期!";
    }
    void invalidAndExpiredCardsAreNotAttached()
    {
        QFETCH(QString, card);
        QFETCH(QString, message);
        scan("A1");
        memberDialog([card](TcardinputForm& d) {
            lookUp(d, card);
            QVERIFY(d.query);
            QVERIFY(!d.exchangeBtn->isEnabled());
            press(Qt::Key_Return);   // "确认": refused, the dialog stays
            QVERIFY(d.isVisible());
            press(Qt::Key_Escape);
        });
        QVERIFY(messages->contains(message));
        QVERIFY(!form->State.ismember);
        QVERIFY(form->cardNoEdit->text().isEmpty());
        QCOMPARE(form->Sale.at(0)[SaleLine::Amount], QString("10.00"));
    }

    void pointsExchange()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/common/member/update_memeber_exchange", "true");
        till::ShopId = "S1";
        messages->inputs = QStringList{"abc", "40", "10.7", "0.4"};
        memberDialog([](TcardinputForm& d) {
            lookUp(d, "V51");
            QCOMPARE(d.info("积分"), QString("30.7"));
            press(Qt::Key_F7);   // "abc"
            press(Qt::Key_F7);   // 40: too many
            press(Qt::Key_F7);   // 10.7: books 10
            QCOMPARE(d.info("积分"), QString("20.7"));
            press(Qt::Key_F7);   // 0.4: nothing
            QCOMPARE(d.info("积分"), QString("20.7"));
            press(Qt::Key_Escape);
        });
        QCOMPARE(messages->texts(), (QStringList{"输入本次兑换积分：     ", "数量输入不正确，请返回",
                                                 "输入本次兑换积分：     ", "可兑换积分不足",
                                                 "输入本次兑换积分：     ", "输入本次兑换积分：     "}));
        QCOMPARE(messages->shown.value(0).caption, QString("扣减积分    "));
        QCOMPARE(value("select exchange from member where card_id='V51'").toInt(), 10);
        QVERIFY(tl::cloud::WaitForPosts(10000));   // told to the cloud on a thread of its own
        const auto posted = cloud.requests("/common/member/update_memeber_exchange");
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].body, QByteArray(R"({"shopid":"S1","card_id":"V51","exchange":"10"})"));
    }

    // An unknown number typed into the member edit, offline: asked to create it; Yes creates a
    // card that is not attached, No empties the edit.
    void unknownCardInTheMemberEdit()
    {
        scan("A1");
        press(Qt::Key_Return);   // Enter on the empty goods input: on to the member edit
        QCOMPARE(focused(), static_cast<QWidget*>(form->cardNoEdit));
        type("new1");
        press(Qt::Key_Return);   // the key map moves on to the cash field: the member edit is left
        QTRY_COMPARE(messages->texts(), (QStringList{"此会员卡尚未录入到数据库中,是否现在录入?", "已成功添加到数据库中!"}));
        QCOMPARE(value("select enddate from member where card_id='new1'").toString(),
                 QDate::currentDate().addDays(730).toString("yyyy-MM-dd"));
        QVERIFY(!form->State.ismember);
        QVERIFY(form->State.offerCard);
        QCOMPARE(form->cardNoEdit->text(), QString("new1"));

        messages->shown.clear();
        messages->answers = {msg::Answer::No};
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->cardNoEdit->setFocus();
        form->cardNoEdit->selectAll();
        QTest::keyClicks(form->cardNoEdit, "new2");
        QTest::keyClick(form->cardNoEdit, Qt::Key_Tab);   // leaving the edit
        QTRY_COMPARE(messages->texts(), QStringList{"此会员卡尚未录入到数据库中,是否现在录入?"});
        QVERIFY(form->cardNoEdit->text().isEmpty());
        QVERIFY(value("select card_id from member where card_id='new2'").isNull());
        QVERIFY(!form->State.offerCard);
    }

    // A known card typed into the member edit opens the dialog once: the dialog opening is not
    // leaving the edit, and the edit holding the attached card is not looked up again.
    void memberEditOpensTheDialogOnce()
    {
        scan("A1");
        int shown = 0;
        auto drive = [&shown](TcardinputForm& d) {
            ++shown;
            QTRY_VERIFY(d.query);
            press(Qt::Key_Return);
        };
        test::whenModalShown<TcardinputForm>(drive);
        form->cardNoEdit->setFocus();
        type("vip8");
        press(Qt::Key_Return);
        QTRY_COMPARE(shown, 1);
        QTest::qWait(200);
        QCOMPARE(shown, 1);
        QVERIFY(form->State.ismember);
        // Moving on leaves the attached card alone: a dialog that opened anyway is counted and closed.
        test::whenModalShown<TcardinputForm>([&shown](TcardinputForm& d) {
            ++shown;
            d.reject();
        }, {}, 800);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->cardNoEdit->setFocus();
        QTest::keyClick(form->cardNoEdit, Qt::Key_Tab);
        QTest::qWait(1000);   // also lets the watch for a second dialog lapse
        QCOMPARE(shown, 1);
        QVERIFY(form->State.ismember);
    }

    void signUp()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/common/member/add_one_member", "true");
        till::IsOnline = true;
        till::ShopId = "S1";
        sql("insert into disrate(mtype,mrate) values('金卡',85)");
        memberDialog([](TcardinputForm& d) {
            test::whenModalShown<till::TmemberaddForm>([](till::TmemberaddForm& a) {
                QCOMPARE(a.windowTitle(), QString("会员录入"));
                QCOMPARE(a.cardIdEdit->text(), QString("NEW9"));
                QCOMPARE(a.endDateEdit->date(), QDate::currentDate().addDays(730));
                // A number that exists is refused on leaving the field.
                a.cardIdEdit->setFocus();
                a.cardIdEdit->selectAll();
                type("vip8");
                QCOMPARE(a.cardIdEdit->text(), QString("VIP8"));
                press(Qt::Key_Return);
                QTRY_VERIFY(a.cardIdEdit->text().isEmpty());
                QCOMPARE(focused(), static_cast<QWidget*>(a.cardIdEdit));
                type("new9");
                press(Qt::Key_Return);
                type("O'Neil");
                press(Qt::Key_Return);
                type("13512345678");
                press(Qt::Key_Return);
                a.monthBox->setCurrentText("3");
                a.dayBox->setCurrentText("7");
                a.lunarCheck->setChecked(true);
                a.mtypeBox->setCurrentIndex(1);
                a.mtypeBoxChange();
                QCOMPARE(a.discountEdit->text(), QString("85"));
                a.discountEdit->setText("0");
                a.saveBtn->click();   // refused: outside 1 to 100
                QVERIFY(a.isVisible());
                a.discountEdit->setText("85");
                a.remarkEdit->setText(" 备注 ");
                a.saveBtn->click();
            });
            lookUp(d, "new9");   // unknown: asked, Yes opens the sign-up
            QTRY_VERIFY(d.query);
            QCOMPARE(d.info("姓名"), QString("O'Neil"));
            QCOMPARE(d.info("折扣"), QString("85"));
            press(Qt::Key_Escape);
        });
        QVERIFY(messages->contains("此会员卡编号已存在！"));
        QVERIFY(messages->contains("折扣应在1到100之间"));
        QVERIFY(messages->contains("会员卡资料录入保存成功"));
        db::OpenQuerySQL(form->dm().tempQuery, "select * from member where card_id='NEW9'");
        QCOMPARE(form->dm().tempQuery.text("birthday"), QString("3月7日"));
        QCOMPARE(form->dm().tempQuery.integer("lunar"), -1);
        QCOMPARE(form->dm().tempQuery.integer("status"), -1);
        QCOMPARE(form->dm().tempQuery.integer("discount"), 85);
        const QString end = QDate::currentDate().addDays(730).toString("yyyy-MM-dd");
        const QString expected = QStringLiteral("{\"shopid\":\"S1\",\"card_id\":\"NEW9\",\"name\":\"O'Neil\","
                                                "\"tel\":\"13512345678\",\"email\":\"\",\"addr\":\"\","
                                                "\"birthday\":\"3月7日\",\"lunar\":\"-1\",\"mtype\":\"金卡\","
                                                "\"discount\":\"85\",\"enddate\":\"") +
                                 end + QStringLiteral(" 00:00:00\",\"remark\":\"备注\",\"status\":\"-1\"}");
        QVERIFY(tl::cloud::WaitForPosts(10000));   // the sign-up is told to the cloud on a thread of its own
        QCOMPARE(QString::fromUtf8(cloud.requests("/common/member/add_one_member").value(0).body), expected);
        // Closed without attaching: no member.
        QVERIFY(!form->State.ismember);
    }
};

QTEST_MAIN(TestMemberScreen)
#include "tst_memberscreen.moc"
