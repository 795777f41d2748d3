// The page 会员录入 driven by keys and clicks: defaults, upper-case card numbers, the card check
// on leaving the edit, type lists and discounts, a stored card and its request at the fake cloud,
// a refused save that keeps the edits, and a numbered run.
#include "backoffice/members/memberaddsheet.h"
#include "backoffice/members/memberentry.h"
#include "common/cloudpost.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QtTest>

using namespace tl;
using namespace tl::members;

class TestMemberAddSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // The connection is opened in init on the folder's database and closed in cleanup before the
    // folder goes. context() hands its address to every page, so a page must not outlive the test
    // that built it.
    db::Connection conn;
    // The page reads this through the isOnline callback each time it asks.
    // singleCardByKeysReachesTheCloud can therefore turn it off between two saves without
    // rebuilding the page. init turns it back on.
    bool online = true;

    // exec is for statements without a result. count reads the first column of the first row as a
    // 64-bit integer, which suits the count(*) checks below.
    void exec(const QString& sql)
    {
        db::Query q(conn);
        db::ExecQuerySQL(q, sql);
    }
    qint64 count(const QString& sql)
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql);
        return q.value(0).toLongLong();
    }
    // The page sees a fixed shop S9, a today of 2026-12-13 and a random source that returns 8 for
    // any range. Every expected value leans on these: the end dates of 2028-12-12 lie two years
    // less one day after this today, and the example card number ends in 8.
    MemberEntryContext context()
    {
        MemberEntryContext c;
        c.conn = &conn;
        c.isOnline = [this] { return online; };
        c.shopId = [] { return QStringLiteral("S9"); };
        c.today = [] { return QDate(2026, 12, 13); };
        c.random = [](int, int) { return 8; };
        return c;
    }
    // Both helpers send to whichever widget has the focus. That is why the tests wait for an
    // active window and check the focus before typing: otherwise the keys land elsewhere.
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

private slots:
    void init();
    void cleanup();
    void defaults();
    void singleCardByKeysReachesTheCloud();
    void takenCardIsClearedOnLeaving();
    void refusedSaveKeepsTheEdits();
    void tabLeavesTheBirthdayBoxes_data();
    void tabLeavesTheBirthdayBoxes();
    void typesFillTheDiscount();
    void discountOnLeaving_data();
    void discountOnLeaving();
    void numberedRun();
};

// Each test starts from an empty database. It holds two discount types, 金卡 at 90 then 银卡 at 95,
// which the type lists show in that order. It also holds one member, TAKEN, which the card check
// collides with.
void TestMemberAddSheet::init()
{
    folder = std::make_unique<test::ProgramFolder>();
    conn.open(folder->dbPath(), folder->currentKey());
    exec("insert into disrate(mtype,mrate) values('金卡',90),('银卡',95)");
    exec("insert into member(card_id) values('TAKEN')");
    online = true;
}

void TestMemberAddSheet::cleanup()
{
    // Background posts must finish before the connection closes and the folder is deleted.
    // Otherwise a late post would run against a closed database.
    QVERIFY(cloud::WaitForPosts(10000));
    conn.close();
    folder.reset();
}

void TestMemberAddSheet::defaults()
{
    TmemberaddSheet page(context());
    page.show();
    // The page has four sub-pages, and the WeChat entry is the last one, at index 3.
    QCOMPARE(page.m_in_page->count(), 4);
    QCOMPARE(page.m_in_page->tabText(3), QStringLiteral("微信会员卡录入"));
    QCOMPARE(page.mdiccountEdit->text(), QStringLiteral("100"));
    QCOMPARE(page.mEndtime->date(), QDate(2028, 12, 12));
    QCOMPARE(page.pendtime->date(), QDate(2028, 12, 12));
    QCOMPARE(page.wxYouXiaoDate->date(), QDate(2028, 12, 12));
    QVERIFY(page.mStatus->isChecked());
    QVERIFY(!page.lunarChk->isChecked());
    QCOMPARE(page.yueCbx->currentText(), QString());
    QCOMPARE(page.preEdit->text(), QStringLiteral("A"));
    QCOMPARE(page.weishuCbx->currentText(), QStringLiteral("5"));
    QCOMPARE(page.Edit3->text(), QStringLiteral("90"));
    // The example takes prefix A, a total width of 5 (weishuCbx) and the random 8, giving A plus
    // 0008.
    QCOMPARE(page.exmpLbl->text(), QStringLiteral("例：A0008"));
    QVERIFY(page.importBtn->isEnabled());   // opens the Excel import
    QVERIFY(!page.bulkChangeBtn->isEnabled());
    QCOMPARE(page.mtypeCombox->count(), 2);
    QCOMPARE(page.mtypeCombox->currentText(), QString()); // no type until one is chosen
    QCOMPARE(page.mdiccountEdit->text(), QStringLiteral("100")); // a refill leaves the discount
    page.preEdit->setText("ab");
    // The prefix is upper-cased, and the width of five counts the prefix too. So "ab" becomes AB
    // with only three digits left for the 8.
    QCOMPARE(page.exmpLbl->text(), QStringLiteral("例:AB008"));
}

void TestMemberAddSheet::singleCardByKeysReachesTheCloud()
{
    test::FakeCloud fake;
    QVERIFY(fake.startTls());
    // The fake cloud answers "true" on the single-card path, and the page treats that as a good
    // reply.
    fake.on(kAddOneMemberPath, "true");
    test::MessageRecorder messages;
    TmemberaddSheet page(context());
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // After it is shown, the page puts the first focus into the card number box. QTRY waits for
    // that to happen.
    QTRY_COMPARE(QApplication::focusWidget(), page.mNoEdit);
    type("a001");
    press(Qt::Key_Return);
    // Return upper-cases the card number and moves on to the name, so "a001" is stored as A001.
    QCOMPARE(page.mNoEdit->text(), QStringLiteral("A001"));
    type("LiSi");
    press(Qt::Key_Return);
    type("139");
    page.yueCbx->setFocus();
    // The month box keeps only digits, so "3x" leaves 3, and the birthday becomes 3月15日.
    type("3x");
    page.riCbx->setFocus();
    type("15");
    QTest::mouseClick(page.lunarChk, Qt::LeftButton);
    page.mtypeCombox->setFocus();
    // The type list starts with no choice, so one Down picks the first type, 金卡. Picking it copies
    // that type's rate of 90 into the discount.
    press(Qt::Key_Down);   // the first type: 金卡, rate 90
    QCOMPARE(page.mdiccountEdit->text(), QStringLiteral("90"));
    QTest::mouseClick(page.bsSkinButton12, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{"会员卡资料录入保存成功"});
    QVERIFY(cloud::WaitForPosts(10000));
    const auto requests = fake.requests(kAddOneMemberPath);
    QCOMPARE(requests.size(), 1);
    // Every field goes out as a JSON string. The ticked lunar box and the default ticked status
    // both go out as "-1". The end date carries a time of 00:00:00, unlike the numbered run.
    QCOMPARE(requests[0].body,
             QByteArray(R"({"shopid":"S9","card_id":"A001","name":"LiSi","tel":"139","email":"","addr":"","birthday":"3月15日","lunar":"-1","mtype":"金卡","discount":"90","enddate":"2028-12-12 00:00:00","remark":"","status":"-1"})"));
    // The local row is written too, with the same lunar flag and birthday text as the request.
    QCOMPARE(count("select count(*) from member where card_id='A001' and lunar=-1 and birthday='3月15日'"), qint64(1));
    // A good save clears the card, name and lunar box for the next card, keeps the month, and
    // returns the focus to the card number.
    QCOMPARE(page.mNoEdit->text(), QString());
    QCOMPARE(page.mNameEdit->text(), QString());
    QVERIFY(!page.lunarChk->isChecked());
    QCOMPARE(page.yueCbx->currentText(), QStringLiteral("3")); // kept for the next card
    QCOMPARE(QApplication::focusWidget(), page.mNoEdit);

    // Offline: stored, same message, no request.
    online = false;
    // The focus is back in the card number box, so these keys type the second card there.
    type("A002");
    QTest::mouseClick(page.bsSkinButton12, Qt::LeftButton);
    // The offline save shows the same success text, so the message count goes up by one.
    QCOMPARE(messages.texts().size(), 2);
    QVERIFY(cloud::WaitForPosts(10000));
    // Offline, the row is stored, but the request count stays at the one from the first card.
    QCOMPARE(fake.requests(kAddOneMemberPath).size(), 1);
    QCOMPARE(count("select count(*) from member where card_id='A002'"), qint64(1));
}

void TestMemberAddSheet::takenCardIsClearedOnLeaving()
{
    test::MessageRecorder messages;
    TmemberaddSheet page(context());
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    page.mNoEdit->setFocus();
    // The trailing blank and the lower case still match TAKEN. So the check compares a trimmed,
    // upper-cased number.
    type("taken ");
    press(Qt::Key_Tab);
    QCOMPARE(messages.texts(), QStringList{"此会员卡编号已存在！"});
    QCOMPARE(page.mNoEdit->text(), QString());
    // The focus is handed back only after the Tab has been dealt with, so QTRY waits for it.
    QTRY_COMPARE(QApplication::focusWidget(), page.mNoEdit);
    // Leaving it empty says nothing.
    press(Qt::Key_Tab);
    // An empty card number skips the check, so no second message appears.
    QCOMPARE(messages.texts().size(), 1);
}

void TestMemberAddSheet::refusedSaveKeepsTheEdits()
{
    test::MessageRecorder messages;
    TmemberaddSheet page(context());
    page.show();
    page.mNoEdit->setText("B1");
    page.mNameEdit->setText("王五");
    // A discount of 150 is above 100. The save must refuse it before writing anything.
    page.mdiccountEdit->setText("150");
    // The slot is called directly, so no active window or key input is needed here.
    page.bsSkinButton12Click();
    QCOMPARE(messages.texts(), QStringList{"折扣填写不正确"});
    QCOMPARE(page.mNoEdit->text(), QStringLiteral("B1"));
    QCOMPARE(page.mNameEdit->text(), QStringLiteral("王五"));
    // Only the seeded TAKEN row exists, so nothing of B1 was written. The edits stay on screen to
    // be corrected.
    QCOMPARE(count("select count(*) from member"), qint64(1));
    // The WeChat sub-page saves the same way.
    page.wxCardNoEdt->setText("WX1");
    // The WeChat sub-page keeps its own default discount, so its save goes through with just a
    // card number.
    page.wxmSaveBtnClick();
    QCOMPARE(count("select count(*) from member where card_id='WX1'"), qint64(1));
}

void TestMemberAddSheet::tabLeavesTheBirthdayBoxes_data()
{
    QTest::addColumn<int>("tab");
    // Both the single-card page and the WeChat page have a month box, a day box and a lunar box in
    // the same tab order.
    QTest::newRow("单张录入") << 0;
    QTest::newRow("微信会员卡录入") << 3;
}

// Tab and Shift+Tab move through the month and day boxes, which keep only digits as typed.
void TestMemberAddSheet::tabLeavesTheBirthdayBoxes()
{
    QFETCH(int, tab);
    TmemberaddSheet page(context());
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    page.m_in_page->setCurrentIndex(tab);
    QComboBox* month = tab == 0 ? page.yueCbx : page.wxYueCbx;
    QComboBox* day = tab == 0 ? page.riCbx : page.wxRiCbx;
    QCheckBox* lunar = tab == 0 ? page.lunarChk : page.wxNongLiChk;
    month->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), month);
    // The letter is dropped as it is typed, so "1a2" leaves 12.
    type("1a2");
    press(Qt::Key_Tab);
    QCOMPARE(month->currentText(), QStringLiteral("12"));
    QCOMPARE(QApplication::focusWidget(), day);
    type("4");
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), lunar);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier. Sending both is what the focus
    // chain reacts to.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), day);
    // Going back into the day box keeps the 4 typed earlier.
    QCOMPARE(day->currentText(), QStringLiteral("4"));
}

void TestMemberAddSheet::typesFillTheDiscount()
{
    TmemberaddSheet page(context());
    page.show();
    // Index 1 is 银卡, so its rate of 95 fills the discount.
    page.mtypeCombox->setCurrentIndex(1);
    QCOMPARE(page.mdiccountEdit->text(), QStringLiteral("95"));
    // A hand-typed discount has to survive the refill below.
    page.mdiccountEdit->setText("80");
    exec("insert into disrate(mtype,mrate) values('铜卡',99)");
    // Entering sub-page 1 reloads the type lists from disrate. That is how 铜卡 becomes a third
    // entry.
    page.m_in_page->setCurrentIndex(1);   // entering a sub-page refills the lists
    QCOMPARE(page.mtypeCombox->count(), 3);
    // The refill keeps the chosen type and leaves the typed 80 alone.
    QCOMPARE(page.mtypeCombox->currentText(), QStringLiteral("银卡"));
    QCOMPARE(page.mdiccountEdit->text(), QStringLiteral("80"));
    exec("delete from disrate where mtype='铜卡'");
    // 铜卡 is still in the batch list but its rate row is gone. Choosing it finds no rate, and the
    // batch discount is left empty.
    page.mtypeCbx2->setCurrentText("铜卡");
    QCOMPARE(page.pdisEdit->text(), QString());
}

void TestMemberAddSheet::discountOnLeaving_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");   // leave with Enter, else Tab
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("left");   // the text left in the field
    // The rows show the rule: 0 and anything above 100 are refused and emptied, 100 is kept, and
    // an empty field is passed over silently. "00" is refused too, because it counts as zero.
    QTest::newRow("单张录入 0 and Tab") << 0 << "0" << false << QStringList{"折扣填写不正确"} << "";
    QTest::newRow("单张录入 101 and Enter") << 0 << "101" << true << QStringList{"折扣填写不正确"} << "";
    QTest::newRow("单张录入 100 and Tab") << 0 << "100" << false << QStringList{} << "100";
    QTest::newRow("单张录入 emptied") << 0 << "" << false << QStringList{} << "";
    QTest::newRow("批量录入 00 and Tab") << 1 << "00" << false << QStringList{"折扣填写不正确"} << "";
    QTest::newRow("微信会员卡录入 0 and Enter") << 3 << "0" << true << QStringList{"折扣填写不正确"} << "";
    QTest::newRow("微信会员卡录入 85 and Tab") << 3 << "85" << false << QStringList{} << "85";
}

// Leaving 折扣 refuses 0 and above 100 there and then, as the member editor does: the field is
// emptied and keeps the focus.
void TestMemberAddSheet::discountOnLeaving()
{
    QFETCH(int, tab);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QStringList, messages);
    QFETCH(QString, left);
    test::MessageRecorder shown;
    TmemberaddSheet page(context());
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    page.m_in_page->setCurrentIndex(tab);
    QLineEdit* edit = tab == 0 ? page.mdiccountEdit : tab == 1 ? page.pdisEdit : page.wxZheKouEdt;
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // Select-all and Backspace remove the default before typing, so the typed text is all the
    // field holds.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    type(typed);
    press(enter ? Qt::Key_Return : Qt::Key_Tab);
    QCOMPARE(shown.texts(), messages);
    QCOMPARE(edit->text(), left);
    // A refused value keeps the focus in the field. An accepted one lets Tab or Enter move it on.
    if (!messages.isEmpty())
        QCOMPARE(QApplication::focusWidget(), edit);
    else
        QVERIFY(QApplication::focusWidget() != edit);
}

void TestMemberAddSheet::numberedRun()
{
    test::FakeCloud fake;
    QVERIFY(fake.startTls());
    test::MessageRecorder messages;
    TmemberaddSheet page(context());
    page.show();
    // Sub-page 1 is the numbered run. With prefix A and width 5, the run from 1 to 3 makes the
    // cards A0001, A0002 and A0003.
    page.m_in_page->setCurrentIndex(1);
    page.Edit2->setText("1");
    page.Edit3->setText("3");
    QTest::mouseClick(page.cardmakeBtn, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{"成功批量录入"});
    QCOMPARE(count("select count(*) from member where card_id in ('A0001','A0002','A0003')"), qint64(3));
    QVERIFY(cloud::WaitForPosts(10000));
    // One request covers the whole run. It carries the prefix, the start, the end and the width,
    // not a list of cards.
    QCOMPARE(fake.requests(kAddMoreMemberPath).size(), 1);
    QCOMPARE(fake.requests(kAddMoreMemberPath)[0].body,
             QByteArray(R"({"shopid":"S9","preStr":"A","i_start":"1","i_end":"3","length":"5","mtype":"","discount":"100","enddate":"2028-12-12","remark":"","status":"-1"})"));
    // The same run again meets A0001: nothing of it stays, nothing is sent.
    page.Edit3->setText("4");
    QTest::mouseClick(page.cardmakeBtn, Qt::LeftButton);
    // The run from 1 to 4 starts at A0001, which already exists, so the check refuses the whole
    // run before storing anything.
    QCOMPARE(messages.texts().last(), QStringLiteral("编号重复，请重新设置"));
    // A0004 is new, yet it is not stored either. The run is all or nothing.
    QCOMPARE(count("select count(*) from member where card_id='A0004'"), qint64(0));
    QVERIFY(cloud::WaitForPosts(10000));
    // The count stays at one because the refused run sends no request.
    QCOMPARE(fake.requests(kAddMoreMemberPath).size(), 1);
}

QTEST_MAIN(TestMemberAddSheet)
#include "tst_memberaddsheet.moc"
