// The member dialogs on the member fixture: the editor writes only what was changed (counters the
// till raised meanwhile stay); the top-up adds to the stored balance and sends its reports and
// notices; the points exchange checks the stored points and takes the gift from stock; the
// purchase history lists the card's lines with footers.
#include "backoffice/members/memberbrowse.h"
#include "backoffice/members/memberdialogs.h"
#include "backoffice/members/memberwork.h"
#include "backoffice/labels/labelforms.h"
#include "backoffice/stock/packdialogs.h"
#include "backoffice/stock/yidongsheet.h"
#include "common/cloudpost.h"
#include "common/memberbody.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/gridtexts.h"
#include "tests/support/memberfixture.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "till/sale/inputpriceform.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include "common/numbers.h"

using namespace tl;
using namespace tl::members;

// Keys for Latin text; other text arrives from the input method as one committed string.
static void typeInto(QWidget* w, const QString& text)
{
    // Stays true only while every character is below 128, so a single non-ASCII character sends
    // the whole text as one commit; an empty text counts as Latin and types nothing.
    bool latin = true;
    for (QChar c : text)
        latin = latin && c.unicode() < 128;
    if (latin) {
        QTest::keyClicks(w, text);
        return;
    }
    // QTest::keyClicks cannot produce Chinese characters from keys, so the whole string is
    // inserted at once the way an input method commits it, and the edit sees one change.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(w, &event);
}

namespace {
// A fixed clock handed to every dialog through context().now, so stored top-up dates and the time
// in SMS texts can be compared exactly: the history row keeps the seconds while the SMS text shows
// the time only to the minute.
const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 0, 5));
}

// Each test slot gets a fresh program folder and database in init(); cleanup() lets pending cloud
// posts finish before the connection and folder go.
class TestMemberDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Opened on the test folder's database in init(); dialogs get its address through context(),
    // so they and the value() queries read and write the same rows.
    db::Connection conn;
    // online, smsMode and kitSms are read or filled through the lambdas of context() at call time,
    // so a test may change them after the context is built; kitSms collects each kit message as
    // "phone|text".
    bool online = true;
    int smsMode = 0;
    QStringList kitSms;

    // The lambdas capture this, so any dialog built from the context must not outlive the test
    // object; online and smsMode are read each time they are called, while shop, user, rights and
    // clock are fixed.
    MemberContext context()
    {
        MemberContext c;
        c.conn = &conn;
        c.isOnline = [this] { return online; };
        c.shopId = [] { return QStringLiteral("S9"); };
        c.shopName = [] { return QStringLiteral("小店"); };
        c.currentUser = [] { return QStringLiteral("admin"); };
        c.fullRights = [] { return true; };
        c.smsMode = [this] { return smsMode; };
        c.sendMsg = [this](const QString& phone, const QString& text) { kitSms << phone + "|" + text; };
        c.now = [] { return kNow; };
        return c;
    }
    // Returns the first column of the first row as text: "none" when no row matches (a deleted
    // card), "null" for SQL NULL, otherwise num::StoredText of the value, so stored numbers
    // compare as strings such as "130.0".
    QString value(const QString& sql)
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql);
        return q.isEmpty() ? QString("none") : q.value(0).isNull() ? QString("null") : num::StoredText(q.value(0));
    }
    // Key clicks and focus checks only work on the active window, so each test waits here until
    // the window manager-less display reports the window active.
    void activate(QWidget& w)
    {
        w.show();
        w.activateWindow();   // xcb: asks the X server for the focus (Xvfb has no window manager)
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
    // The top-up window shown, the card typed and looked up with Enter.
    void lookUpCard(TrechargeForm& f, const QString& card)
    {
        // Enter in the card edit runs the look-up; the top-up tests then expect the focus in the
        // amount edit.
        activate(f);
        f.cardEdit->setFocus();
        QTest::keyClicks(f.cardEdit, card);
        QTest::keyClick(f.cardEdit, Qt::Key_Return);
    }
    // Select-all then Backspace empties whatever the field held, so the typed text replaces it; an
    // empty text leaves the field empty, which is how the "emptied" discount row is made.
    static void retype(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        typeInto(e, text);
    }

private slots:
    // QTest reuses one object for every slot and data row, so everything a test may change is
    // rebuilt here: a new database with the fixture, A001's name set longer than the editor lets
    // one type, addup 12.35 and no end date, and the two member types 金卡 and 银卡 with rates 90 and
    // 95 that the editor's type list shows.
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
        test::addMemberFixture(conn);
        conn.execScript("update member set name='一二三四五六七',addup=12.35,enddate=NULL where card_id='A001'");
        conn.execScript("insert into disrate(mtype,mrate) values('金卡',90),('银卡',95)");
        // Reset because a previous row may have gone offline, chosen the kit or collected kit
        // messages.
        online = true;
        smsMode = 0;
        kitSms.clear();
    }
    void cleanup()
    {
        // Waits up to 10 s for queued cloud posts, so no post of one test is still running when
        // its database is closed and its folder removed.
        QVERIFY(cloud::WaitForPosts(10000));
        conn.close();
        folder.reset();
    }

    // A dialog destroyed while shown, with the cursor in an edit whose leaving it handles (a code
    // looked up, a price written as money): the edit loses the focus as the window goes, and no
    // handler of the half-destroyed dialog runs (no look-up, no message, no rewritten text).
    void editHandlersEndWithTheDialog_data()
    {
        // Each row names a dialog and the edit that handles its own leaving; the test builds the
        // dialog below from this name.
        QTest::addColumn<QString>("dialog");
        QTest::newRow("会员充值, card number") << "recharge";
        QTest::newRow("库存异动, barcode") << "yidong";
        QTest::newRow("till price entry, price") << "price";
        QTest::newRow("拆零设置, small-pack barcode") << "chailing";
        QTest::newRow("条码打印, label width") << "labelsize";
    }
    void editHandlersEndWithTheDialog()
    {
        // MessageRecorder records any message box shown while it lives, so an empty list proves no
        // handler showed one.
        QFETCH(QString, dialog);
        test::MessageRecorder shown;
        stock::StockContext stockContext;
        stockContext.conn = &conn;
        stockContext.appPath = folder->path();
        QDialog* d = nullptr;
        QLineEdit* edit = nullptr;
        QLineEdit* rewritten = nullptr;   // the edit a handler would fill, when not the typed one
        QFrame* sample = nullptr;         // the sample label a handler would redraw
        // Without a goods row for "9" the look-up would find nothing and fill nothing, so the test
        // could not tell whether the handler ran.
        if (dialog == "chailing") {
            // "9" is a goods' barcode: its look-up would fill in the small pack's name.
            conn.execScript("insert into goods(goods_id,barcode,name,price) values(901,'9','小包',1)");
            auto* f = new stock::TchailingForm(stockContext);
            d = f;
            edit = f->barcode2Edit;
            rewritten = f->bsSkinEdit1;
        } else if (dialog == "labelsize") {
            // The label form is given the connection and a currency symbol; leaving its width edit
            // would resize the sample frame.
            auto* f = new labels::TFrmBarcodePrt(conn, "￥");
            d = f;
            edit = f->widthEdit;
            sample = f->previewFrame;
        } else if (dialog == "recharge") {
            auto* f = new TrechargeForm(context());
            d = f;
            edit = f->cardEdit;
        } else if (dialog == "yidong") {
            auto* f = new stock::TaddyidongForm(stockContext);
            d = f;
            edit = f->barcodeEdit;
        } else {
            auto* f = new till::TinputPriceForm;
            d = f;
            edit = f->priceEdit;
        }
        // The window must be active and the edit focused before typing, so that the "9" is a
        // pending change the edit's leaving handler would act on.
        activate(*d);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, "9");
        // watch is declared after texts, so it is destroyed first and takes its connections with
        // it before the lambdas' reference to texts could dangle.
        QStringList texts;
        QObject watch;
        // Listens on the edit a handler would fill when there is one (the small-pack name),
        // otherwise on the typed edit itself, which a handler might rewrite as money.
        connect(rewritten ? rewritten : edit, &QLineEdit::textChanged, &watch, [&texts](const QString& t) { texts << t; });
        if (sample) {
            // Read as the frame's own children go, while the frame is still a widget.
            const QSize before = sample->size();
            // Any change of the frame's size between the typing and the destruction of its first
            // QLabel child counts as the handler having redrawn the sample.
            connect(sample->findChild<QLabel*>(), &QObject::destroyed, &watch, [&texts, sample, before] {
                if (sample->size() != before)
                    texts << QStringLiteral("sample redrawn");
            });
        }
        // Deleting the shown dialog takes the focus out of the edit; both lists must stay empty,
        // so no leaving handler ran on the dialog while it was being torn down.
        delete d;
        QCOMPARE(shown.texts(), QStringList());
        QCOMPARE(texts, QStringList());
    }

    // Fixture card "ab": points and the remaining figure show with one decimal, the balance as
    // money, the birthday fills the month and day lists, and the read-only card edit cannot be
    // changed.
    void editorShowsTheStoredRow()
    {
        TmemberEditfrm f(context(), "ab");
        QCOMPARE(f.cardEdit->text(), QString("ab"));
        QVERIFY(f.cardEdit->isReadOnly());
        QCOMPARE(f.addupEdit->text(), QString("50.0"));
        QCOMPARE(f.remainEdit->text(), QString("-30.0"));
        QCOMPARE(f.balanceEdit->text(), QString("￥5.50"));
        QCOMPARE(f.monthCbx->currentText(), QString("12"));
        QCOMPARE(f.dayCbx->currentText(), QString("5"));
        QVERIFY(f.lunarChk->isChecked());
        QVERIFY(!f.statusChk->isChecked());
        QCOMPARE(f.endDateEdit->date(), QDate(2027, 6, 30));
        TmemberEditfrm g(context(), "A001");
        QCOMPARE(g.nameEdit->text(), QString("一二三四五六七"));   // a stored name longer than one typed shows whole
        // 12.35 shows rounded to one decimal as 12.4.
        QCOMPARE(g.addupEdit->text(), QString("12.4"));
        QCOMPARE(g.monthCbx->currentText(), QString("3"));
        // An unknown card leaves every field empty and no month chosen, with no message.
        TmemberEditfrm none(context(), "nobody");
        QCOMPARE(none.nameEdit->text(), QString());
        QCOMPARE(none.monthCbx->currentIndex(), -1);
    }

    // stored joins the member row's fields with '|' in the order given; till is the row after the
    // till's sale below, with %1 for the phone.
    void editorSaves_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("stored");     // name|tel|addup|buy_times|discount|exchange|enddate|birthday|status
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("closed");
        // The till's update makes addup 12.35+5 = 17.35, buy_times 4, discount 95 and exchange
        // 121; every saving row keeps these, so the editor writes only the fields the user changed
        // over the newer row.
        const QString till = "一二三四五六七|%1|17.35|4|95|121|null|3月15日|-1";
        QTest::newRow("phone only: the till's counters stay") << "tel" << till.arg("13912345678") << QStringList{} << true;
        QTest::newRow("nothing changed") << "none" << till.arg("13800000001") << QStringList{} << true;
        QTest::newRow("discount 101 refused") << "discount101" << till.arg("13800000001") << QStringList{"折扣填写不正确"} << false;
        QTest::newRow("discount 0 refused") << "discount0" << till.arg("13800000001") << QStringList{"折扣填写不正确"} << false;
        QTest::newRow("discount emptied saves 100") << "discountEmpty" << "一二三四五六七|13800000001|17.35|4|100|121|null|3月15日|-1"
                                                    << QStringList{} << true;
        QTest::newRow("points typed") << "points" << "一二三四五六七|13800000001|20.5|4|95|121|null|3月15日|-1" << QStringList{} << true;
        QTest::newRow("birthday, status, end date") << "birthday" << "一二三四五六七|13800000001|17.35|4|95|121|2028-01-31|12月5日|0"
                                                     << QStringList{} << true;
        QTest::newRow("name typed") << "name" << "李|13800000001|17.35|4|95|121|null|3月15日|-1" << QStringList{} << true;
        // The card is gone when 保存 is pressed: the error is shown, the dialog still closes and no
        // row or post is left.
        QTest::newRow("card deleted meanwhile") << "deleted" << "none" << QStringList{"编辑会员信息发生错误"} << true;
    }
    void editorSaves()
    {
        QFETCH(QString, edit);
        QFETCH(QString, stored);
        QFETCH(QStringList, messages);
        QFETCH(bool, closed);
        // The fake cloud answers the member update path with "true" over TLS, and records every
        // request for the checks below.
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kMemberUpdatePath, "true");
        test::MessageRecorder shown;
        TmemberEditfrm f(context(), "A001");
        activate(f);
        // The till books a sale on the card while the editor is open.
        conn.execScript("update member set addup=addup+5,buy_times=buy_times+1,discount=95,exchange=exchange+1 where card_id='A001'");
        if (edit == "tel")
            retype(f.telEdit, "13912345678");
        else if (edit == "discount101")
            f.discountEdit->setText("101");
        else if (edit == "discount0")
            f.discountEdit->setText("0");
        else if (edit == "discountEmpty")
            f.discountEdit->clear();
        else if (edit == "points")
            retype(f.addupEdit, "20.5.");   // one full stop at most
        else if (edit == "birthday") {
            // Index 11 of the month list and index 4 of the day list give the stored birthday
            // 12月5日.
            f.monthCbx->setCurrentIndex(11);
            f.dayCbx->setCurrentIndex(4);
            // Clicks near the left edge at mid-height, on the check box's indicator, to untick the
            // status so it stores 0 instead of -1.
            QTest::mouseClick(f.statusChk, Qt::LeftButton, {}, QPoint(6, f.statusChk->height() / 2));
            f.endDateEdit->setDate(QDate(2028, 1, 31));
        } else if (edit == "name")
            retype(f.nameEdit, "李");
        else if (edit == "deleted")
            conn.execScript("delete from member where card_id='A001'");
        // The same click runs the discount check (refusing 0 and 101) and then the save.
        QTest::mouseClick(f.saveBtn, Qt::LeftButton);
        QCOMPARE(shown.texts(), messages);
        QCOMPARE(f.isVisible(), !closed);
        // ifnull turns a NULL end date or birthday into "null", so one string covers the whole
        // row.
        QCOMPARE(value("select name||'|'||tel||'|'||addup||'|'||buy_times||'|'||discount||'|'||exchange||'|'||"
                       "ifnull(enddate,'null')||'|'||ifnull(birthday,'null')||'|'||status from member where card_id='A001'"),
                 stored);
        // The update is posted in the background, so the requests are read only after the posts
        // finish.
        QVERIFY(cloud::WaitForPosts(10000));
        const auto requests = fake.requests(kMemberUpdatePath);
        // One update post for each save that closed on a found card; refused discounts and a
        // deleted card post nothing.
        QCOMPARE(requests.size(), closed && edit != "deleted" ? 1 : 0);
        // The body has the till's counters (addup 17.35, buy_times 4, exchange 121, discount 95)
        // with only the phone changed, an empty enddate for NULL, and the fixture's remark with
        // its quotes, backslash and newline escaped in JSON.
        if (edit == "tel")
            QCOMPARE(requests[0].body,
                     QByteArray(R"({"shopid":"S9","card_id":"A001","name":"一二三四五六七","tel":"13912345678","email":"",)"
                                R"("addr":"","birthday":"3月15日","lunar":"0","mtype":"金卡","discount":"95","buy_times":"4",)"
                                R"("exchange":"121","addup":"17.35","fromdate":"2026-01-01","enddate":"",)" "\"remark\":\"say \\\"hi\\\"\\\\\\nnext\"," R"()"
                                R"("status":"-1"})"));
    }

    // Typed keys other than digits are dropped, so "1x01" leaves "101"; Enter moves on, the
    // leaving check refuses it, empties the field and puts the focus back into it.
    void editorDiscountChecksOnLeaving()
    {
        test::MessageRecorder shown;
        TmemberEditfrm f(context(), "A001");
        activate(f);
        f.discountEdit->setFocus();
        f.discountEdit->selectAll();
        QTest::keyClicks(f.discountEdit, "1x01");   // digits only
        QCOMPARE(f.discountEdit->text(), QString("101"));
        QTest::keyClick(f.discountEdit, Qt::Key_Return);   // Enter moves on: leaving checks
        QCOMPARE(shown.texts(), QStringList{"折扣填写不正确"});
        QCOMPARE(f.discountEdit->text(), QString());
        QCOMPARE(QApplication::focusWidget(), f.discountEdit);
        // A type from the list brings its rate.
        f.mtypeCbx->showPopup();
        QCOMPARE(f.mtypeCbx->count(), 2);
        f.mtypeCbx->hidePopup();
        f.mtypeCbx->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which fires only on a user's choice, so it is
        // emitted by hand; index 1 is 银卡 and fills its rate 95.
        emit f.mtypeCbx->activated(1);
        QCOMPARE(f.discountEdit->text(), QString("95"));
    }

    // Leaving 折扣 (Tab, Enter or a click on 保存): 0 and above 100 are refused there and then;
    // an emptied field is no mistake and saves as 100.
    void editorDiscountOnLeaving_data()
    {
        // Each row types into 折扣 over the stored 95, leaves by Tab, Enter or 保存, and checks the
        // message, what the field holds and what was stored.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");   // "tab", "enter", "save"
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("left");    // text left in the field, "closed" when the dialog saved
        QTest::addColumn<QString>("stored");
        QTest::newRow("0 and Tab") << "0" << "tab" << QStringList{"折扣填写不正确"} << "" << "95";
        QTest::newRow("00 and Enter") << "00" << "enter" << QStringList{"折扣填写不正确"} << "" << "95";
        QTest::newRow("101 and Tab") << "101" << "tab" << QStringList{"折扣填写不正确"} << "" << "95";
        // 100 is accepted and stays in the field, but without 保存 nothing is written, so 95
        // remains.
        QTest::newRow("100 and Tab") << "100" << "tab" << QStringList{} << "100" << "95";
        QTest::newRow("emptied and 保存") << "" << "save" << QStringList{} << "closed" << "100";
        QTest::newRow("80 and 保存") << "80" << "save" << QStringList{} << "closed" << "80";
    }
    void editorDiscountOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QStringList, messages);
        QFETCH(QString, left);
        QFETCH(QString, stored);
        // A stored discount of 95 makes rows that never save compare against a known value.
        conn.execScript("update member set discount=95 where card_id='A001'");
        test::MessageRecorder shown;
        TmemberEditfrm f(context(), "A001");
        activate(f);
        // An empty typed text only clears the field, giving the "emptied" row.
        retype(f.discountEdit, typed);
        if (leave == "tab")
            QTest::keyClick(f.discountEdit, Qt::Key_Tab);
        else if (leave == "enter")
            QTest::keyClick(f.discountEdit, Qt::Key_Return);
        else
            QTest::mouseClick(f.saveBtn, Qt::LeftButton);
        QCOMPARE(shown.texts(), messages);
        if (left == "closed") {
            QVERIFY(!f.isVisible());
        } else {
            QVERIFY(f.isVisible());
            QCOMPARE(f.discountEdit->text(), left);
            // After a refusal the focus must be back in 折扣, so the cashier can type again.
            if (!messages.isEmpty())
                QCOMPARE(QApplication::focusWidget(), f.discountEdit);
        }
        QCOMPARE(value("select discount from member where card_id='A001'"), stored);
    }

    // 本次充值 and 送 show their sums with groups once left, and the grouped text is the value.
    void topUpAmountsShowGroups()
    {
        // Offline, so nothing is posted and no fake cloud is needed.
        test::MessageRecorder shown;
        online = false;
        TrechargeForm f(context());
        lookUpCard(f, "A001");
        QTest::keyClicks(f.amountEdit, "1000");
        QTest::keyClick(f.amountEdit, Qt::Key_Tab);
        // After Tab the amount shows with a thousands group and two decimals, and value() still
        // reads 1000.
        QCOMPARE(f.amountEdit->text(), QString("1,000.00"));
        QCOMPARE(f.amountEdit->value(), 1000.0);
        f.giftEdit->setValue(12345.5);
        QCOMPARE(f.giftEdit->text(), QString("12,345.50"));
        f.giftEdit->setValue(0);
        QTest::mouseClick(f.chongzhiBtn, Qt::LeftButton);
        // The amount is grouped in the message while the balance is not: the fixture balance 10
        // plus 1000 gives ￥1010.00.
        QCOMPARE(shown.texts(), QStringList{"卡号:A001 充值:1,000.00 赠送:0.00成功。\n卡余额为：￥1010.00"});
    }

    // 本次充值 typed as a cashier types it: a third decimal is not taken, a sum above the
    // maximum is refused with a message.
    void topUpAmountTyped_data()
    {
        // keys are typed into 本次充值 after the look-up; value is what the spin box holds after Tab.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<double>("value");
        QTest::addColumn<QStringList>("messages");
        // The third decimal key is not taken, so "12.345" leaves 12.34.
        QTest::newRow("third decimal") << "12.345" << 12.34 << QStringList{};
        // The seventh key would pass the maximum, so the value stays at 100000 and the limit's
        // message is shown.
        QTest::newRow("above the maximum") << "1000000" << 100000.0 << QStringList{"金额不能超过999,999.00"};
    }
    void topUpAmountTyped()
    {
        QFETCH(QString, keys);
        QFETCH(double, value);
        QFETCH(QStringList, messages);
        test::MessageRecorder shown;
        online = false;
        TrechargeForm f(context());
        lookUpCard(f, "A001");
        QCOMPARE(QApplication::focusWidget(), f.amountEdit);
        QTest::keyClicks(f.amountEdit, keys);
        QTest::keyClick(f.amountEdit, Qt::Key_Tab);
        QCOMPARE(f.amountEdit->value(), value);
        QCOMPARE(shown.texts(), messages);
    }

    void topUp_data()
    {
        // card is typed with a leading space; mode chooses cloud SMS (""), the kit, an unticked
        // SMS box, offline, or the card deleted after the look-up.
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("gift");
        QTest::addColumn<QString>("mode");   // "" cloud SMS, "kit", "nosms", "offline", "deleted"
        QTest::addColumn<QString>("stored"); // totalrecharge|balance
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("sms");  // body at /sms/shop/send, or the kit's text
        // A001 holds 10|10: 100 plus a gift of 20 adds 120 to both totalrecharge and balance,
        // giving 130.0|130.0, while recharge_his keeps amount and gift apart; the SMS parameters
        // are card, amount, gift, balance and time joined by "|&|".
        QTest::newRow("100 and 20 with cloud SMS") << "A001" << "100" << "20" << "" << "130.0|130.0" << "A001|100.0|20.0|admin"
            << "卡号:A001 充值:100.00 赠送:20.00成功。\n卡余额为：￥130.00"
            << QByteArray(R"({"shopid":"S9","tel":"13800000001","template_id":"3031030","parm":"A001|&|100.00|&|20.00|&|￥130.00|&|2026-12-13,10:00"})");
        // smsMode -1 sends through the kit's sendMsg with a full text instead of the cloud; the
        // amount 1234.5 appears grouped as 1,234.50.
        QTest::newRow("SMS kit") << "A001" << "1234.5" << "0" << "kit" << "1244.5|1244.5" << "A001|1234.5|0.0|admin"
            << "卡号:A001 充值:1,234.50 赠送:0.00成功。\n卡余额为：￥1244.50"
            << QString("13800000001|您的会员卡:A001成功充值:1,234.50,赠送:0.00\n卡余额为:￥1244.50。2026-12-13,10:00").toUtf8();
        // A card whose balance is NULL gets the top-up as its whole balance, 50; with the SMS box
        // unticked nothing is sent.
        QTest::newRow("NULL balance, SMS unticked") << "13800000001" << "50" << "0" << "nosms" << "50.0|50.0"
            << "13800000001|50.0|0.0|admin" << "卡号:13800000001 充值:50.00 赠送:0.00成功。\n卡余额为：￥50.00" << QByteArray();
        // Card AB has no phone, so no SMS is sent.
        QTest::newRow("no phone: no SMS") << "AB" << "10" << "0" << "" << "10.0|10.0" << "AB|10.0|0.0|admin"
            << "卡号:AB 充值:10.00 赠送:0.00成功。\n卡余额为：￥10.00" << QByteArray();
        // ab's stored balance 5.50 plus the gift 8 gives 13.50; offline nothing is posted or sent.
        QTest::newRow("offline") << "ab" << "0" << "8" << "offline" << "8.0|13.5" << "ab|0.0|8.0|admin"
            << "卡号:ab 充值:0.00 赠送:8.00成功。\n卡余额为：￥13.50" << QByteArray();
        // With neither amount nor gift the top-up is refused: nothing is stored and the balance
        // stays 10|10.
        QTest::newRow("nothing typed") << "A001" << "0" << "0" << "" << "10.0|10.0" << "none" << "充值金额未填写，请返回" << QByteArray();
        // The look-up succeeded, but the row is gone when 充值 is pressed, so the not-found message
        // is shown and no history is written.
        QTest::newRow("card deleted after the look-up") << "A001" << "100" << "0" << "deleted" << "none" << "none"
            << "未找到此会员卡" << QByteArray();
    }
    void topUp()
    {
        QFETCH(QString, card);
        QFETCH(QString, amount);
        QFETCH(QString, gift);
        QFETCH(QString, mode);
        QFETCH(QString, stored);
        QFETCH(QString, history);
        QFETCH(QString, message);
        QFETCH(QByteArray, sms);
        // Set before the dialog is built; the context reads both through lambdas each time anyway.
        online = mode != "offline";
        smsMode = mode == "kit" ? -1 : 0;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The same fake answers the cloud SMS, the recharge record and the second host's recharge
        // notice.
        fake.on("/sms/shop/send", "true").on(kAddRechargePath, "true").on(kWxRechargePath, "true");
        test::MessageRecorder shown;
        TrechargeForm f(context());
        activate(f);
        // The top-up controls stay disabled until a card is found.
        QVERIFY(!f.rechargeGroup->isEnabled());
        f.cardEdit->setFocus();
        // The leading space tests that the look-up finds the card despite it.
        QTest::keyClicks(f.cardEdit, " " + card);
        QTest::keyClick(f.cardEdit, Qt::Key_Return);
        QVERIFY(f.rechargeGroup->isEnabled());
        QCOMPARE(QApplication::focusWidget(), f.amountEdit);
        // The amount starts at 0, so a "0" row types nothing.
        if (amount != "0")
            QTest::keyClicks(f.amountEdit, amount);
        if (gift != "0") {
            // Select-all replaces the gift's shown 0 instead of appending to it.
            f.giftEdit->setFocus();
            f.giftEdit->selectAll();
            QTest::keyClicks(f.giftEdit, gift);
        }
        if (mode == "nosms")
            QTest::mouseClick(f.smsChk, Qt::LeftButton, {}, QPoint(6, f.smsChk->height() / 2));
        if (mode == "deleted")
            conn.execScript("delete from member where card_id='A001'");
        // The remark is stored with its spaces but posted to the cloud trimmed.
        f.remarkEdit->setText(" 店庆 ");
        QTest::mouseClick(f.chongzhiBtn, Qt::LeftButton);
        QCOMPARE(shown.texts(), QStringList{message});
        QCOMPARE(value("select totalrecharge||'|'||balance from member where card_id='" + card + "'"), stored);
        QCOMPARE(value("select card_id||'|'||recharge||'|'||gifts||'|'||seller from recharge_his"), history);
        QVERIFY(cloud::WaitForPosts(10000));
        // A history row means the top-up went through; only then are the dialog's reset state and
        // the posts checked.
        const bool stores = history != "none";
        if (stores) {
            // The date comes from kNow with its seconds, and the remark is kept untrimmed.
            QCOMPARE(value("select recharge_date||'|'||remark from recharge_his"), QString("2026-12-13 10:00:05| 店庆 "));
            // After a top-up the amount is back at 0, the focus on 关闭, the info line shows the new
            // balance and the history lists the new row.
            QCOMPARE(f.amountEdit->value(), 0.0);
            QCOMPARE(QApplication::focusWidget(), f.closeBtn);
            // Turns the stored balance into money text: "130.0" becomes "130.00", while "13.5"
            // stays "13.5", which contains() still finds in "￥13.50".
            QVERIFY(f.infoLbl->text().contains("余额：￥" + stored.section('|', 1).replace(".0", ".00").replace(".50", ".50")));
            QCOMPARE(f.hisModel->rowCount(), 1);
        }
        const auto add = fake.requests(kAddRechargePath);
        const auto wx = fake.requests(kWxRechargePath);
        // One recharge record and one notice per stored top-up, and none offline.
        QCOMPARE(add.size(), stores && online ? 1 : 0);
        QCOMPARE(wx.size(), stores && online ? 1 : 0);
        if (card == "A001" && stores) {
            // The recharge record posts amount plus gift (100+20 = 120 in the cloud row) and the
            // trimmed remark; the notice carries the new balance with two decimals.
            const QString s = mode == "kit" ? "1234.5" : "120";
            QCOMPARE(add[0].body, QString(R"({"shopid":"S9","card_id":"A001","fendian":"0","recharge":"%1","seller":"admin","remark":"店庆"})").arg(s).toUtf8());
            QCOMPARE(wx[0].body, QString(R"({"shopid":"S9","shopname":"小店","card_id":"A001","this_excharge":"%1","balance":"%2","seller":"admin"})")
                                     .arg(s, mode == "kit" ? "1244.50" : "130.00").toUtf8());
            // The second host's notice is posted without TLS.
            QVERIFY(!wx[0].tls);
        }
        const auto cloudSms = fake.requests("/sms/shop/send");
        // The kit row must send only through sendMsg; the other rows send at most one cloud SMS
        // and none when the expected body is empty.
        if (mode == "kit") {
            QCOMPARE(kitSms, QStringList{QString::fromUtf8(sms)});
            QCOMPARE(cloudSms.size(), 0);
        } else {
            QCOMPARE(kitSms, QStringList{});
            QCOMPARE(cloudSms.size(), sms.isEmpty() ? 0 : 1);
            if (!sms.isEmpty())
                QCOMPARE(cloudSms[0].body, sms);
        }
    }

    void topUpOfAnUnknownCard()
    {
        test::MessageRecorder shown;
        TrechargeForm f(context());
        // "a001" differs from A001 only in case, and the top-up's look-up does not find it.
        f.cardEdit->setText("a001");   // the top-up's card is exact
        QVERIFY(!f.qrymember());
        QCOMPARE(shown.texts(), QStringList{"未找到此会员卡"});
        // The not-found message uses the error icon and leaves the controls disabled.
        QCOMPARE(shown.shown[0].icon, msg::Icon::Error);
        QVERIFY(!f.rechargeGroup->isEnabled());
        f.cardEdit->setText("A001");
        QVERIFY(f.qrymember());
        // A001's info line shows name, phone, total top-ups and balance as money.
        QCOMPARE(f.infoLbl->text(), QString("姓名：一二三四五六七 电话：13800000001。累计充值：￥10.00 余额：￥10.00"));
        f.cardEdit->setText("AB");
        QVERIFY(f.qrymember());
        // A card without a phone shows N/A, which mobile() also returns.
        QCOMPARE(f.infoLbl->text(), QString("姓名：王五 电话：N/A。累计充值：￥0.00 余额：￥0.00"));
        QCOMPARE(f.mobile(), QString("N/A"));
    }

    void secondHostScheme_data()
    {
        // host is the configured second host; url is what the notice path is posted to, empty when
        // no host is set.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("none") << "" << "";
        // A host without a scheme is given http, a port is kept, and a given https scheme is kept
        // with its trailing slash not doubled.
        QTest::newRow("bare host stays http") << "wx.example.com" << "http://wx.example.com/wx/member/recharge";
        QTest::newRow("with port") << "wx.example.com:8080" << "http://wx.example.com:8080/wx/member/recharge";
        QTest::newRow("https given") << "https://wx.example.com/" << "https://wx.example.com/wx/member/recharge";
    }
    void secondHostScheme()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        QCOMPARE(secondHostUrl(host, kWxRechargePath), url);
    }

    void exchange_data()
    {
        // search is typed into the search edit; points and gift into their fields; exchange and
        // stock are read back after 兑换.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("gift");      // barcode typed; "" none
        QTest::addColumn<int>("pick");          // row picked in the panel; -1 no panel
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("exchange");  // stored exchange of the found card
        QTest::addColumn<QString>("stock");     // amount|sold of goods 1, 2, 3
        // The confirmation joins the points and the barcode with "\r"; with no gift the barcode
        // part is empty.
        const QString ask100 = "本次兑换积分：100\r兑换商品条码：";
        const QString stock = "10.0|null,10.0|null,10.0|null";
        // Searching "ab" finds card AB; the first two rows put the limit between 100 and 101
        // points.
        QTest::newRow("99.6 allows 100") << "ab" << "100" << "" << -1 << QStringList{ask100} << "100" << stock;
        QTest::newRow("but not 101") << "ab" << "101" << "" << -1 << QStringList{"可兑换积分不足"} << "0" << stock;
        QTest::newRow("exchange above points") << "13700000003" << "1" << "" << -1 << QStringList{"可兑换积分不足"} << "80" << stock;
        // Zero points exchange nothing: no message, no post, no stock taken.
        QTest::newRow("zero points do nothing") << "AB" << "0" << "" << -1 << QStringList{} << "0" << stock;
        // The search by name finds card ab; with zero points even a found gift is not taken from
        // stock.
        QTest::newRow("one gift item") << "王五" << "0" << "6901" << -1 << QStringList{} << "80" << stock;
        QTest::newRow("gift of one barcode") << "AB" << "50" << "6901" << -1
            << QStringList{"本次兑换积分：50\r兑换商品条码：6901"} << "50" << "9.0|1.0,10.0|null,10.0|null";
        // Barcode 6902 fits goods 2 and 3, so a panel lists both; row 1 is goods 3, whose amount
        // drops to 9 and sold becomes 1.
        QTest::newRow("gift picked among two") << "AB" << "50" << "6902" << 1
            << QStringList{"本次兑换积分：50\r兑换商品条码：6902"} << "50" << "10.0|null,10.0|null,9.0|1.0";
        // Barcode 999 belongs only to hidden goods, so no gift is found, yet the points are still
        // exchanged without a gift.
        QTest::newRow("unknown gift: none given") << "AB" << "50" << "999" << -1
            << QStringList{"无此条码商品，请返回", "本次兑换积分：50\r兑换商品条码："} << "50" << stock;
        // The search finds no card, so the test stops after the message.
        QTest::newRow("no such member") << "nobody" << "" << "" << -1 << QStringList{"查询无此会员"} << "none" << stock;
    }
    void exchange()
    {
        QFETCH(QString, search);
        QFETCH(QString, points);
        QFETCH(QString, gift);
        QFETCH(int, pick);
        QFETCH(QStringList, messages);
        QFETCH(QString, exchange);
        QFETCH(QString, stock);
        // Two goods share barcode 6902 to force the choice panel, and goods 4 is hidden.
        conn.execScript("insert into goods(goods_id,barcode,name,guige,unit,amount,hide) values"
                        "(1,'6901','杯子','大','个',10,0),(2,'6902','毛巾','白','条',10,0),(3,'6902','毛巾','蓝','条',10,0),"
                        "(4,'999','隐藏','','',10,1)");
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // Each completed exchange posts a member update; the fake records it.
        fake.on(kMemberUpdatePath, "true");
        test::MessageRecorder shown;
        TjfForm f(context());
        activate(f);
        // 兑换 stays disabled until a member is found.
        QVERIFY(!f.exchangeBtn->isEnabled());
        f.searchEdit->setFocus();
        // typeInto is needed for the row searched by a Chinese name.
        typeInto(f.searchEdit, search);
        // Latin search text is turned upper-case as typed, so "ab" shows "AB"; Chinese text is
        // unchanged by toUpper.
        QCOMPARE(f.searchEdit->text(), search.toUpper());
        QTest::keyClick(f.searchEdit, Qt::Key_Return);
        // After a failed search the field is emptied, no card is remembered and 兑换 stays disabled.
        if (search == "nobody") {
            QCOMPARE(shown.texts(), messages);
            QVERIFY(!f.exchangeBtn->isEnabled());
            QCOMPARE(f.searchEdit->text(), QString());
            QVERIFY(f.rememberedCard().isEmpty());
            return;
        }
        // Enter moves from the points to the gift field, then to 兑换.
        QCOMPARE(QApplication::focusWidget(), f.pointsEdit);
        const QString card = f.rememberedCard();
        QTest::keyClicks(f.pointsEdit, points);
        QTest::keyClick(f.pointsEdit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.giftEdit);
        if (!gift.isEmpty()) {
            QTest::keyClicks(f.giftEdit, gift);
            QTest::keyClick(f.giftEdit, Qt::Key_Return);
            if (pick >= 0) {
                QVERIFY(f.goodsPanel->isVisible());
                QCOMPARE(f.goodsModel->rowCount(), 2);
                // Columns 0 and 1 of the panel give name and spec, here 毛巾 and 蓝 for goods 3.
                QCOMPARE(f.goodsModel->item(1, 0)->text() + f.goodsModel->item(1, 1)->text(), QString("毛巾蓝"));
                f.goodsList->selectRow(pick);
                // Enter on the list picks the selected row and hides the panel.
                QTest::keyClick(f.goodsList, Qt::Key_Return);
                QVERIFY(!f.goodsPanel->isVisible());
            }
        } else {
            QTest::keyClick(f.giftEdit, Qt::Key_Return);
        }
        // After an unknown barcode the focus is not where the others leave it, so it is not
        // checked.
        if (gift != "999")
            QCOMPARE(QApplication::focusWidget(), f.exchangeBtn);
        QTest::mouseClick(f.exchangeBtn, Qt::LeftButton);
        QCOMPARE(shown.texts(), messages);
        QCOMPARE(value("select exchange from member where card_id='" + card + "'"), exchange);
        QStringList goods;
        for (int g = 1; g <= 3; ++g)
            goods << value(QString("select amount||'|'||ifnull(sold,'null') from goods where goods_id=%1").arg(g));
        QCOMPARE(goods.join(','), stock);
        QVERIFY(cloud::WaitForPosts(10000));
        // An exchange counts as done when the last message is the 本次 confirmation; only then one
        // update is posted.
        const bool done = !messages.isEmpty() && messages.last().startsWith("本次");
        QCOMPARE(fake.requests(kMemberUpdatePath).size(), done ? 1 : 0);
        // A done exchange clears points and gift, forgets the chosen gift, returns to the search
        // and shows the new exchanged total.
        if (done) {
            QCOMPARE(f.pointsEdit->text(), QString());
            QCOMPARE(f.giftEdit->text(), QString());
            QVERIFY(!f.rememberedGift());
            QCOMPARE(QApplication::focusWidget(), f.searchEdit);
            QCOMPARE(f.exchangedLbl->text(), "已兑换积分：" + exchange);
        }
        // The card found is read through rememberedCard(), since the search text alone does not
        // tell which card matched.
        if (search == "ab")
            QCOMPARE(card, QString("AB"));   // the card typed exactly wins over 'ab'
        if (search == "王五")
            QCOMPARE(card, QString("ab"));
    }

    void exchangeForgetsAnEditedGift()
    {
        // One visible goods row, so Enter on 6901 chooses goods 1 without a panel.
        conn.execScript("insert into goods(goods_id,barcode,name,amount,hide) values(1,'6901','杯子',10,0)");
        test::MessageRecorder shown;
        TjfForm f(context());
        activate(f);
        f.searchEdit->setText("AB");
        // Looks up AB by its slot instead of by keys.
        f.queryjifenBtnClick();
        f.giftEdit->setFocus();
        QTest::keyClicks(f.giftEdit, "6901");
        QTest::keyClick(f.giftEdit, Qt::Key_Return);
        QCOMPARE(f.rememberedGift(), std::optional<qint64>(1));
        f.giftEdit->setFocus();
        // Any edit after the choice drops it, so 兑换 later cannot take a gift the field no longer
        // names.
        QTest::keyClick(f.giftEdit, Qt::Key_Backspace);   // an edited gift is no longer chosen
        QVERIFY(!f.rememberedGift());
        f.giftEdit->clear();
        f.pointsEdit->setText("10");
        // With the gift forgotten and the field empty, 10 points are exchanged and stock stays
        // 10.0 with no sold count.
        f.exchangeBtnClick();
        QCOMPARE(value("select amount||'|'||ifnull(sold,'null') from goods"), QString("10.0|null"));
        QCOMPARE(value("select exchange from member where card_id='AB'"), QString("10"));
    }

    void history()
    {
        // goods_no and name fill the history's second and third columns.
        conn.execScript("insert into goods(goods_id,barcode,goods_no,name) values(1,'6901','G1','杯子'),(2,'6902','G2','毛巾')");
        // O3 belongs to ab and must not appear in A001's history.
        conn.execScript("insert into orderlist(order_id,card_id,seller,order_date) values"
                        "('O1','A001','小王','2026-12-01 09:00:00'),('O2','A001','小李','2026-12-02 09:00:00'),"
                        "('O3','ab','小王','2026-12-03 09:00:00')");
        // The line for goods 9 has no goods row: it is still listed with empty code and name.
        conn.execScript("insert into order_detail(order_id,amount,subtotal,goods_id) values"
                        "('O1',2,10.5,1),('O2',1,3.2,2),('O2',1,4,9),('O3',5,50,1)");
        TmemviewForm f(context(), "A001");
        // The title shows A001's points 12.35 as 12.
        QCOMPARE(f.titleLbl->text(), QString("会员信息：[卡号A001 姓名:一二三四五六七 会员类型:金卡 积分：12]"));
        QCOMPARE(f.hisModel->rowCount(), 3);
        QStringList rows;
        for (int r = 0; r < 3; ++r) {
            QStringList cells;
            for (int c = 0; c < 7; ++c)
                cells << f.hisGrid->cellText(r, c);
            rows << cells.join('|');
        }
        // Newest order first; the two O2 lines share order, date and seller.
        QCOMPARE(rows, (QStringList{"O2|G2|毛巾|1|￥3.20|2026-12-02 09:00:00|小李", "O2|||1|￥4.00|2026-12-02 09:00:00|小李",
                                   "O1|G1|杯子|2|￥10.50|2026-12-01 09:00:00|小王"}));
        QCOMPARE(f.hisGrid->footerText(0), QString("合计:"));
        // Footers sum the quantity (2+1+1 = 4) and the subtotal as money (10.5+3.2+4 = ￥17.70).
        QCOMPARE(f.hisGrid->footerText(3), QString("4"));
        QCOMPARE(f.hisGrid->footerText(4), QString("￥17.70"));
        TmemviewForm empty(context(), "AB");
        QCOMPARE(empty.hisModel->rowCount(), 0);
        // AB has no orders and no member type, so the type stays blank and the list empty.
        QCOMPARE(empty.titleLbl->text(), QString("会员信息：[卡号AB 姓名:王五 会员类型: 积分：100]"));
    }

    // The date columns of the top-up and purchase histories show dates with their times whole.
    void historyDatesShowWhole()
    {
        // One top-up row and one order line for A001 give each history a single date cell to
        // check.
        conn.execScript("insert into recharge_his(card_id,recharge,gifts,seller,recharge_date,remark) values"
                        "('A001',1000,0,'admin','2024-02-01 10:15:30','店庆')");
        conn.execScript("insert into orderlist(order_id,card_id,seller,order_date) values('O1','A001','小王','2024-02-01 09:00:00')");
        conn.execScript("insert into order_detail(order_id,amount,subtotal,goods_id) values('O1',2,10.5,1)");
        TrechargeForm top(context());
        top.cardEdit->setText("A001");
        // The look-up fills the top-up history; activate then lays the grid out at its real width.
        QVERIFY(top.qrymember());
        activate(top);
        QCOMPARE(top.hisGrid->cellText(0, 3), QString("2024-02-01 10:15:30"));
        // test::cutTexts is expected to return nothing for the date column, so no date in it shows
        // cut.
        QCOMPARE(test::cutTexts(*top.hisGrid, {3}), QStringList{});
        TmemviewForm history(context(), "A001");
        activate(history);
        QCOMPARE(history.hisGrid->cellText(0, 5), QString("2024-02-01 09:00:00"));
        QCOMPARE(test::cutTexts(*history.hisGrid, {5}), QStringList{});
    }

    void discountStepsForTheSettings()
    {
        conn.execScript("insert into discount(jifen,discount_rate) values(100,95),(500,90),(1000,85),(2000,80),(5000,75)");
        // Five steps are stored but only the first four by points come back, as text pairs of
        // points and rate.
        QCOMPARE(discountSteps(conn), (QList<QPair<QString, QString>>{{"100", "95"}, {"500", "90"}, {"1000", "85"}, {"2000", "80"}}));
    }
};

// QTEST_MAIN builds the QApplication the dialogs need and runs each private slot; the .moc include
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMemberDialogs)
#include "tst_memberdialogs.moc"
