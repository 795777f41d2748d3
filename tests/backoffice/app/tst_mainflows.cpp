// Whole flows through the back office's main window as an owner works them: 会员录入 from the
// navigation bar by keys and clicks to a stored card and its request at the fake cloud, and 月汇总
// from the navigation bar with dates typed, 开始统计 pressed and the grids and footers read.
#include "backoffice/app/app.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/members/memberaddsheet.h"
#include "backoffice/members/memberentry.h"
#include "backoffice/members/memberdialogs.h"
#include "backoffice/members/membersheet.h"
#include "backoffice/members/memberbrowse.h"
#include "common/cloudtask.h"
#include "common/memberbody.h"
#include "backoffice/reports/statspages.h"
#include "common/cloudpost.h"
#include "common/footergrid.h"
#include "store/datamodule.h"
#include "tests/support/backoffice.h"
#include "tests/support/fakecloud.h"
#include "tests/support/dialogs.h"
#include "tests/support/memberfixture.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QInputMethodEvent>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

using namespace tl;
using back::TmainForm;

// TestMainFlows works each flow with real key and mouse events on a freshly logged-in back office
// built by Started, then checks the database rows, the grids and footers, the messages shown and
// the bodies the fake cloud received.
class TestMainFlows : public QObject {
    Q_OBJECT

    struct Started : test::BackOfficeAfterLogin {
        // Runs a statement on the form's own connection, so rows inserted here are the ones the
        // pages read; params bind by name.
        void exec(const QString& sql, const db::Params& params = {})
        {
            db::Query q(dm->ZConnection);
            db::ExecQuerySQL(q, sql, params);
        }
        // Reads column 0 of the row the query stands on after OpenQuerySQL, which suits count(*)
        // and single-value selects.
        qint64 count(const QString& sql, const db::Params& params = {})
        {
            db::Query q(dm->ZConnection);
            db::OpenQuerySQL(q, sql, params);
            return q.value(0).toLongLong();
        }
        // The window must be active before any key is sent: type and press go to
        // QApplication::focusWidget, which is null while no window is active, so the first key of
        // a flow would have nowhere to go.
        void showActive()
        {
            form->show();
            QApplication::setActiveWindow(form.get());
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
        }
        // A click on an item of the navigation bar, its section opened first as a user does.
        void open(const QString& section, const QString& item)
        {
            QToolButton* button = test::sectionItem(*form, section, item);
            QVERIFY(button);
            // The click waits until the button is shown, so it lands the way a user's click would.
            QTRY_VERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        }
    };

    // Both helpers send to whichever widget holds the focus, so every key also checks the focus
    // chain: a key landing on the wrong widget puts its text into the wrong field and a later
    // comparison fails.
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // Chinese text arrives from the input method as one committed string.
    static void commit(const QString& text)
    {
        // keyClicks sends one key event per character and cannot carry text an input method
        // composes; a commit event hands the whole string to the focused editor at once.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }

    // Reads each cell through cellText, the text the grid shows with its currency signs, row by
    // row, so a whole grid compares against one literal list.
    static QList<QStringList> rows(const ui::FooterGrid* g)
    {
        QList<QStringList> out;
        for (int r = 0; r < g->model()->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < g->model()->columnCount(); ++c)
                row << g->cellText(r, c);
            out << row;
        }
        return out;
    }
    // One entry per column of the footer row, such as 合计: followed by the column totals.
    static QStringList footer(const ui::FooterGrid* g)
    {
        QStringList out;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            out << g->footerText(c);
        return out;
    }

private slots:
    // Runs after every test, so cloud posts started by one test end before the next test sets up
    // its fake cloud and globals; the test fails if they take over ten seconds.
    void cleanup() { QVERIFY(cloud::WaitForPosts(10000)); }

    void memberEntryReachesTheCloud()
    {
        // The fake cloud serves TLS, and on(path, "true") gives that path a "true" reply.
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(members::kAddOneMemberPath, "true");
        Started s;
        back::IsOnline = true;
        // This shop id is the shopid the cloud request below must carry.
        back::ShopId = QStringLiteral("S9");
        // Two member types with their rates; choosing 银卡 in the type combo must fill the discount
        // with its rate, 95.
        s.exec("insert into disrate(mtype,mrate) values('金卡',90),('银卡',95)");
        test::MessageRecorder messages;
        s.showActive();

        s.open("会员管理", "会员录入");
        auto* page = qobject_cast<members::TmemberaddSheet*>(s.form->page("memberaddSheet"));
        QVERIFY(page);
        QCOMPARE(s.form->currentPage(), page);
        // Opening the page puts the focus on the card number edit; QTRY waits for it.
        QTRY_COMPARE(QApplication::focusWidget(), page->mNoEdit);
        type("vip01");
        press(Qt::Key_Return);
        // Return upper-cases the card number, vip01 to VIP01, and moves the focus to the name.
        QCOMPARE(page->mNoEdit->text(), QStringLiteral("VIP01"));
        QCOMPARE(QApplication::focusWidget(), page->mNameEdit);
        commit("张三");
        press(Qt::Key_Return);
        type("13800000000");
        // The combo's list is opened by a click; one Down and Return pick the next entry, which
        // the check below requires to be 银卡.
        QTest::mouseClick(page->mtypeCombox, Qt::LeftButton);
        QTRY_VERIFY(page->mtypeCombox->view()->isVisible());
        QTest::keyClick(page->mtypeCombox->view(), Qt::Key_Down);
        QTest::keyClick(page->mtypeCombox->view(), Qt::Key_Return);
        QCOMPARE(page->mtypeCombox->currentText(), QStringLiteral("银卡"));
        QCOMPARE(page->mdiccountEdit->text(), QStringLiteral("95"));
        QTest::mouseClick(page->bsSkinButton12, Qt::LeftButton);

        // One success message and exactly one row holding every typed value and the 95 discount.
        QCOMPARE(messages.texts(), QStringList{"会员卡资料录入保存成功"});
        QCOMPARE(s.count("select count(*) from member where card_id='VIP01' and name='张三' and tel='13800000000' "
                         "and mtype='银卡' and discount=95"),
                 qint64(1));
        // The cloud post starts after the save, so the posts are awaited before the fake's
        // requests are read.
        QVERIFY(cloud::WaitForPosts(10000));
        const auto requests = fake.requests(members::kAddOneMemberPath);
        QCOMPARE(requests.size(), 1);
        // The end date is 730 days after today, at midnight in the body.
        const QString end = QDate::currentDate().addDays(730).toString("yyyy-MM-dd");
        // All fields go as strings in a fixed order; fields left untyped are "", with lunar "0"
        // and status "-1".
        QCOMPARE(QString::fromUtf8(requests[0].body),
                 QString(R"({"shopid":"S9","card_id":"VIP01","name":"张三","tel":"13800000000","email":"","addr":"",)"
                         R"("birthday":"","lunar":"0","mtype":"银卡","discount":"95","enddate":"%1 00:00:00",)"
                         R"("remark":"","status":"-1"})")
                     .arg(end));
        // Ready for the next card.
        QCOMPARE(page->mNoEdit->text(), QString());
        QCOMPARE(QApplication::focusWidget(), page->mNoEdit);
    }

    // 会员浏览 as an owner works it: search a card, right-click 充值, 100, 充值; double-click the row,
    // a new phone, 保存; 积分兑换 from the bar; 购买记录; 会员同步到云端.
    void memberBrowseFlow()
    {
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // Each path this flow posts to gets a "true" reply.
        for (const char* path : {members::kMemberBatchPath, members::kMemberUpdatePath, members::kAddRechargePath,
                                 members::kWxRechargePath, "/sms/shop/send"})
            fake.on(path, "true");
        Started s;
        back::IsOnline = true;
        back::ShopId = QStringLiteral("S9");
        // The shop name goes into the recharge notice body checked at the end.
        back::ShopName = QStringLiteral("小店");
        // The fixture holds four members, as the row count shows, one of them A001.
        test::addMemberFixture(s.dm->ZConnection);
        // One order of A001 with one line, for 购买记录.
        s.exec("insert into orderlist(order_id,card_id,seller,order_date) values('O1','A001','小王','2026-12-01 09:00:00')");
        s.exec("insert into order_detail(order_id,amount,subtotal,goods_id) values('O1',2,10.5,1)");
        test::MessageRecorder messages;
        s.showActive();

        s.open("会员管理", "会员浏览");
        auto* page = qobject_cast<members::TmemberSheet*>(s.form->page("memberSheet"));
        QVERIFY(page);
        QCOMPARE(page->memberTbl->rowCount(), 4);
        QTest::mouseClick(page->memqryEdit, Qt::LeftButton);
        type("A001");
        press(Qt::Key_Return);
        QCOMPARE(page->memberTbl->rowCount(), 1);
        QTableView* view = page->memberGrid->view();
        const QPoint cell = view->visualRect(page->memberTbl->index(0, members::ColName)).center();
        // A click on the row makes A001 the current member for the menu and the dialogs that
        // follow.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);

        // Right-click, 充值: the dialog opens with the card looked up.
        test::whenModalShown<members::TrechargeForm>([](members::TrechargeForm& f) {
            QVERIFY(f.rechargeGroup->isEnabled());
            QTest::mouseClick(f.amountEdit, Qt::LeftButton);
            // Selecting all first makes the typed 100 replace whatever the field held.
            f.amountEdit->selectAll();
            QTest::keyClicks(f.amountEdit, "100");
            QTest::mouseClick(f.chongzhiBtn, Qt::LeftButton);
            QTest::mouseClick(f.closeBtn, Qt::LeftButton);
        });
        // The context menu comes as an event at the cell's centre, given in viewport and global
        // coordinates; the popup is then clicked at the rectangle of its recharge action.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, cell, view->viewport()->mapToGlobal(cell));
        QApplication::sendEvent(view->viewport(), &menu);
        QTRY_VERIFY(page->memberPopup->isVisible());
        QTest::mouseClick(page->memberPopup, Qt::LeftButton, {}, page->memberPopup->actionGeometry(page->N3).center());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // A balance of 110 is the fixture's balance plus the 100 typed.
        QCOMPARE(s.count("select balance from member where card_id='A001'"), qint64(110));

        // Double-click the row: the editor; a new phone, 保存.
        bool edited = false;
        test::whenModalShown<members::TmemberEditfrm>([&edited](members::TmemberEditfrm& f) {
            edited = true;
            QCOMPARE(f.cardEdit->text(), QStringLiteral("A001"));
            QTest::mouseClick(f.telEdit, Qt::LeftButton);
            f.telEdit->selectAll();
            QTest::keyClicks(f.telEdit, "13912345678");
            QTest::mouseClick(f.saveBtn, Qt::LeftButton);
        });
        // The context menu must be gone before the row is clicked again.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        s.showActive();   // offscreen does not hand the activation back after a modal dialog
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(page->memberTbl->index(0, members::ColName)).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(page->memberTbl->index(0, members::ColName)).center());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(edited);
        QCOMPARE(s.count("select count(*) from member where tel='13912345678'"), qint64(1));
        QCOMPARE(page->memberTbl->rowCount(), 4);   // the editor drops the filter

        // 积分兑换 from the navigation bar: 100 of A001's 230 points.
        test::whenModalShown<members::TjfForm>([](members::TjfForm& f) {
            QTest::mouseClick(f.searchEdit, Qt::LeftButton);
            QTest::keyClicks(f.searchEdit, "a001");
            QTest::keyClick(f.searchEdit, Qt::Key_Return);
            // Return moves on from points to gift, and Return in the gift edit moves on to the
            // confirm button.
            QTest::keyClicks(f.pointsEdit, "100");
            QTest::keyClick(f.pointsEdit, Qt::Key_Return);
            QTest::keyClick(f.giftEdit, Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);   // 确认兑换 has the focus
            // 230 points less the 100 exchanged leave 130.0.
            QCOMPARE(f.availLbl->text(), QStringLiteral("可兑换积分：130.0"));
        });
        s.open("会员管理", "积分兑换");
        QTRY_VERIFY(!QApplication::activeModalWidget());

        // 购买记录 of the current member.
        s.open("会员管理", "会员浏览");
        QString title;
        test::whenModalShown<members::TmemviewForm>([&title](members::TmemviewForm& f) {
            title = f.titleLbl->text();
            QTest::mouseClick(f.OKbtn, Qt::LeftButton);
        });
        QTest::mouseClick(page->buyhisBtn, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // The title names the current member, its type and 350 points.
        QCOMPARE(title, QStringLiteral("会员信息：[卡号A001 姓名:张三 会员类型:金卡 积分：350]"));

        // The upload runs a task that then posts, so both waits are needed before the requests are
        // read.
        QTest::mouseClick(page->uploadmemBtn, Qt::LeftButton);
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(cloud::WaitForPosts(10000));

        // The three messages in the order the flow raised them: recharge, exchange, upload.
        QCOMPARE(messages.texts(), (QStringList{"卡号:A001 充值:100.00 赠送:0.00成功。\n卡余额为：￥110.00",
                                                "本次兑换积分：100\r兑换商品条码：", "会员信息已上报到云数据库"}));
        db::Query row(s.dm->ZConnection);
        // One row with the four values joined by '|', so one comparison covers all of them.
        db::OpenQuerySQL(row, "select tel||'|'||exchange||'|'||balance||'|'||totalrecharge from member where card_id='A001'");
        QCOMPARE(row.value(0).toString(), QStringLiteral("13912345678|220|110.0|110.0"));
        QCOMPARE(s.count("select count(*) from recharge_his where card_id='A001' and recharge=100 and seller='admin'"), qint64(1));
        QCOMPARE(fake.requests(members::kAddRechargePath).value(0).body,
                 QByteArray(R"({"shopid":"S9","card_id":"A001","fendian":"0","recharge":"100","seller":"admin","remark":""})"));
        QCOMPARE(fake.requests(members::kWxRechargePath).value(0).body,
                 QByteArray(R"({"shopid":"S9","shopname":"小店","card_id":"A001","this_excharge":"100","balance":"110.00","seller":"admin"})"));
        const auto updates = fake.requests(members::kMemberUpdatePath);
        QCOMPARE(updates.size(), 2);   // the editor, the exchange
        QVERIFY(updates[0].body.contains(R"("tel":"13912345678")"));
        QVERIFY(updates[1].body.contains(R"("exchange":"220")"));
        // The recharge sends exactly one SMS.
        QCOMPARE(fake.requests("/sms/shop/send").size(), 1);
        const auto batch = fake.requests(members::kMemberBatchPath);
        QCOMPARE(batch.size(), 1);
        // The batch upload carries A001 with 350 in addup and the phone changed in the editor.
        QVERIFY(batch[0].body.contains(R"("card_id":"A001","addup":"350","tel":"13912345678")"));
    }

    void monthStatisticsFromTheNavigation()
    {
        Started s;
        // Orders on the first and last days of the range, one of them negative, plus one on the
        // day before and one on the day after, which must stay out of every figure.
        struct O { const char* id; const char* date; double money, cost; const char* seller; };
        const O orders[] = {{"M1", "2024-02-01 00:00:00", 10, 6, "admin"},
                            {"M2", "2024-02-01 23:59:59", -2.5, -1, "admin"},
                            {"M3", "2024-02-29 12:00:00", 1234.5, 1000, "O'Neil"},
                            {"M4", "2024-03-01 00:00:00", 99, 1, "admin"},   // the day after
                            {"M5", "2024-01-31 23:59:59", 77, 1, "admin"}};  // the day before
        // Values are bound, so the quote in O'Neil reaches the table unchanged.
        for (const O& o : orders)
            s.exec("insert into orderlist(order_id,order_date,total_money,total_cost,seller) values(:i,:d,:m,:c,:s)",
                   {{"i", o.id}, {"d", o.date}, {"m", o.money}, {"c", o.cost}, {"s", o.seller}});
        s.exec("insert into goods(goods_id,name,class_name,amount,costprice,price,hide) values(1,'水','饮料',5,1,2,0)");
        // Goods 1 belongs to 饮料; goods 2 has no goods row, so its line counts under 未分类.
        s.exec("insert into order_detail(order_id,goods_id,amount,subtotal) values"
               "('M1',1,4,10),('M2',1,-1,-2.5),('M3',2,1.5,1234.5),('M4',1,9,99)");
        s.showActive();

        // Captions are matched as stored, trailing blanks included.
        s.open("统计查询", "月汇总  ");
        auto* page = qobject_cast<reports::TyuetongjiSheet*>(s.form->page("yuetongjiSheet"));
        QVERIFY(page);
        QCOMPARE(s.form->currentPage(), page);
        // The page loads its own data when opened; the test waits until it is idle.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);
        QCOMPARE(page->ysellerCbx->currentText(), QStringLiteral("所有收银员"));

        // Clicks near the left edge, selects the year section and types the digits without dashes,
        // such as 20240201, which the edit splits into its sections.
        auto typeDate = [](QDateEdit* edit, const char* text) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(8, edit->height() / 2));
            QTest::keyClick(edit, Qt::Key_Home);
            edit->setSelectedSection(QDateTimeEdit::YearSection);
            QTest::keyClicks(edit, QString::fromLatin1(text).remove('-'));
        };
        typeDate(page->yue_from, "2024-02-01");
        typeDate(page->yue_to, "2024-02-29");
        QCOMPARE(page->yue_from->date(), QDate(2024, 2, 1));
        QCOMPARE(page->yue_to->date(), QDate(2024, 2, 29));
        QTest::mouseClick(page->yuetongjiBtn, Qt::LeftButton);
        // The statistics run until the page is idle again.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);

        // Per day: 10 and -2.5 give 7.50 sales and (10-6)+(-2.5+1)=2.50 profit; the last day gives
        // 1234.50 and 234.50.
        QCOMPARE(rows(page->yuetongjigrid), (QList<QStringList>{{"2024-02-01", "￥7.50", "￥2.50"},
                                                               {"2024-02-29", "￥1234.50", "￥234.50"}}));
        // 7.50+1234.50=1242.00 and 2.50+234.50=237.00; the outside orders add nothing.
        QCOMPARE(footer(page->yuetongjigrid), QStringList({"合计:", "￥1242.00", "￥237.00"}));
        // Categories: 饮料 gets amounts 4-1=3 for 10-2.5=7.50, and 未分类 gets 1.5 for 1234.50; M4 lies
        // outside the range.
        QCOMPARE(rows(page->leibiegrid), (QList<QStringList>{{"未分类", "1.5", "￥1234.50"}, {"饮料", "3", "￥7.50"}}));
        QCOMPARE(footer(page->leibiegrid), QStringList({"合计:", "4.5", "￥1242.00"}));
    }
};

QTEST_MAIN(TestMainFlows)
#include "tst_mainflows.moc"
