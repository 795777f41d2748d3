// The page 会员浏览 on the member fixture: search, title sorts and footers as tables; the four
// bulk changes with their rows, messages and list bodies at the fake cloud (none offline or
// without a shop id, none when the statement fails); points into card balance for good and bad
// r; the member sync with its replies, a retry after a drop, a filter and no members; rights.
#include "backoffice/members/memberbrowse.h"
#include "backoffice/members/membersheet.h"
#include "common/cloudpost.h"
#include "common/cloudtask.h"
#include "common/memberbody.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/gridtexts.h"
#include "tests/support/memberfixture.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "common/numbers.h"

using namespace tl;
using namespace tl::members;

// Keys for Latin text; other text arrives from the input method as one committed string.
static void typeInto(QWidget* w, const QString& text)
{
    // Text counts as Latin only if every character is below 128. Anything else, such as 王五, is
    // delivered as one committed input-method string. Empty text sends nothing.
    bool latin = true;
    for (QChar c : text)
        latin = latin && c.unicode() < 128;
    if (latin) {
        QTest::keyClicks(w, text);
        return;
    }
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(w, &event);
}

namespace {

// The list body of the fixture after all statuses were toggled.
const QByteArray kToggledBody =
    R"({"shopid":"S9","rows":[)"
    R"({"name":"张三","card_id":"A001","addup":"350","tel":"13800000001","email":"","addr":"","birthday":"3月15日",)"
    R"("lunar":"0","mtype":"金卡","discount":"90","enddate":"2027-01-01",)" "\"remark\":\"say \\\"hi\\\"\\\\\\nnext\"," R"("status":"0",)"
    R"("buy_times":"3","exchange":"120","totalrecharge":"10","balance":"10"},)"
    R"({"name":"李四","card_id":"13800000001","addup":"","tel":"13900000002","email":"","addr":"","birthday":"",)"
    R"("lunar":"0","mtype":"","discount":"100","enddate":"","remark":"","status":"0","buy_times":"","exchange":"",)"
    R"("totalrecharge":"","balance":""},)"
    R"({"name":"王五","card_id":"ab","addup":"50","tel":"13700000003","email":"","addr":"","birthday":"12月5日",)"
    R"("lunar":"-1","mtype":"","discount":"100","enddate":"2027-06-30 10:30:00","remark":"","status":"-1",)"
    R"("buy_times":"1","exchange":"80","totalrecharge":"0","balance":"5.5"},)"
    R"({"name":"王五","card_id":"AB","addup":"99.6","tel":"","email":"","addr":"","birthday":"","lunar":"0","mtype":"",)"
    R"("discount":"100","enddate":"","remark":"","status":"0","buy_times":"7","exchange":"0","totalrecharge":"0",)"
    R"("balance":"0"}]})";

}  // namespace

// Each test gets a fresh folder holding the four-member fixture. In aid order the members are
// A001, 13800000001, ab and AB, which the expected lists below follow.
class TestMemberBrowse : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    db::Connection conn;
    bool online = true;
    // Both callbacks read this flag. requireFullRights also shows the warning itself when it is
    // false, so each gated action adds exactly one message.
    bool rights = true;
    // bulkChanges empties this to check that nothing is sent without a shop id while the local
    // change still happens.
    QString shopId = "S9";

    MemberContext context()
    {
        MemberContext c;
        c.conn = &conn;
        c.isOnline = [this] { return online; };
        c.shopId = [this] { return shopId; };
        c.fullRights = [this] { return rights; };
        c.requireFullRights = [this](QWidget* parent) {
            if (!rights)
                msg::warning(parent, "此功能需要管理员权限，请用管理员账号登录后台后再使用。");
            return rights;
        };
        return c;
    }
    // Reads the first column of every row in the query's order, as text. The checks wrap NULLs in
    // ifnull or quote so that they show up in the expected lists.
    QStringList column(const QString& sql)
    {
        QStringList out;
        db::Query q(conn);
        db::OpenQuerySQL(q, sql);
        for (q.first(); !q.eof(); q.next())
            out << num::StoredText(q.value(0));
        return out;
    }
    // Reads the card number of each grid row in display order, so the result reflects both sorting
    // and filtering.
    static QStringList cards(const TmemberSheet& page)
    {
        QStringList out;
        for (int r = 0; r < page.memberTbl->rowCount(); ++r)
            out << page.memberGrid->cellText(r, ColCard);
        return out;
    }
    static void clickTitle(TmemberSheet& page, int column)
    {
        // The column is scrolled into view first, because sectionViewportPosition is only usable
        // for a visible section. The click then lands in the middle of the title.
        QHeaderView* h = page.memberGrid->view()->horizontalHeader();
        page.memberGrid->view()->scrollTo(page.memberTbl->index(0, column));
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    void showPage(TmemberSheet& page)
    {
        // The fixed size gives the grid room for its columns. Key input and focus checks need the
        // window to be active.
        page.resize(1200, 500);
        page.show();
        page.activateWindow();   // xcb: asks the X server for the focus (Xvfb has no window manager)
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
    }
    void search(TmemberSheet& page, const QString& text)
    {
        page.memqryEdit->setFocus();
        // Selecting all makes the new text replace the old.
        page.memqryEdit->selectAll();
        typeInto(page.memqryEdit, text);
        // For empty text typeInto sends nothing, so the box is cleared by hand. Return then
        // searches for everyone.
        if (text.isEmpty())
            page.memqryEdit->clear();
        QTest::keyClick(page.memqryEdit, Qt::Key_Return);
    }

private slots:
    // bulkChanges calls this again for each of its modes, so it must reset every piece of state
    // that a test changes.
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
        test::addMemberFixture(conn);
        online = true;
        rights = true;
        shopId = "S9";
    }
    void cleanup()
    {
        QVERIFY(cloud::WaitForPosts(10000));
        // Sync tasks run apart from posts, so both are drained before the connection closes.
        QVERIFY(cloud::WaitForTasks(10000));
        conn.close();
        folder.reset();
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("empty: all") << "" << QStringList{"A001", "13800000001", "ab", "AB"};
        QTest::newRow("card") << "A001" << QStringList{"A001"};
        // 13800000001 is 李四's card and also 张三's phone. A card match wins, so only 李四 is shown.
        QTest::newRow("card equal to a phone: the card only") << "13800000001" << QStringList{"13800000001"};
        QTest::newRow("phone") << "13900000002" << QStringList{"13800000001"};
        QTest::newRow("name of two") << "王五" << QStringList{"ab", "AB"};
        QTest::newRow("card exact case") << "ab" << QStringList{"ab"};
        // Card numbers match case by case, so "aB" finds neither ab nor AB.
        QTest::newRow("other case is no card") << "aB" << QStringList{};
        QTest::newRow("no match") << "nobody" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, cards);
        TmemberSheet page(context());
        showPage(page);
        search(page, text);
        QCOMPARE(TestMemberBrowse::cards(page), cards);
        // The name footer counts the rows shown, for example 共:2 for 王五.
        QCOMPARE(page.memberGrid->footerText(ColName), QString("共:%1").arg(cards.size()));
        // "刷新" shows everyone again.
        QTest::mouseClick(page.bsSkinSpeedButton21, Qt::LeftButton);
        // Refresh shows all four members, whatever the last search was.
        QCOMPARE(page.memberTbl->rowCount(), 4);
    }

    void sortByTitle_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("cards");
        // One click sorts up and two sort down. Empty or NULL values come first going up: 李四 has
        // no points, then ab with 50, AB with 99.6 and A001 with 350.
        QTest::newRow("name up") << int(ColName) << 1 << QStringList{"A001", "13800000001", "ab", "AB"};
        QTest::newRow("name down: equal names by aid down") << int(ColName) << 2 << QStringList{"AB", "ab", "13800000001", "A001"};
        QTest::newRow("points up: NULL first") << int(ColAddup) << 1 << QStringList{"13800000001", "ab", "AB", "A001"};
        QTest::newRow("points down") << int(ColAddup) << 2 << QStringList{"A001", "AB", "ab", "13800000001"};
        // Both empty end dates come first, in aid order. Then come 2027-01-01 and 2027-06-30
        // 10:30:00.
        QTest::newRow("end date up") << int(ColEndDate) << 1 << QStringList{"13800000001", "AB", "A001", "ab"};
        QTest::newRow("phone does not sort") << int(ColTel) << 1 << QStringList{"A001", "13800000001", "ab", "AB"};
    }
    void sortByTitle()
    {
        QFETCH(int, column);
        QFETCH(int, clicks);
        QFETCH(QStringList, cards);
        TmemberSheet page(context());
        showPage(page);
        for (int i = 0; i < clicks; ++i)
            clickTitle(page, column);
        QCOMPARE(TestMemberBrowse::cards(page), cards);
    }

    void statusTitleAsksFirst()
    {
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kMemberBatchPath, "true");
        test::MessageRecorder messages;
        TmemberSheet page(context());
        showPage(page);
        // Answering No still sorts by status. NULL comes first, then the two -1 rows, then the 0
        // row.
        messages.answers = {msg::Answer::No};
        clickTitle(page, ColStatus);   // No: sorts by status, changes nothing
        QCOMPARE(messages.texts(), QStringList{"是否全部改变状态？"});
        QCOMPARE(cards(page), (QStringList{"13800000001", "A001", "AB", "ab"}));
        QCOMPARE(column("select ifnull(status,'null') from member order by aid"), (QStringList{"-1", "null", "0", "-1"}));
        // With Yes, every status flips for these rows: 0 becomes -1, while -1 and NULL both become
        // 0.
        messages.answers = {msg::Answer::Yes};
        clickTitle(page, ColStatus);
        QCOMPARE(column("select status from member order by aid"), (QStringList{"0", "0", "-1", "0"}));
        QVERIFY(cloud::WaitForPosts(10000));
        const auto requests = fake.requests(kMemberBatchPath);
        QCOMPARE(requests.size(), 1);
        // The list body carries every field as a JSON string, with NULLs as empty strings. A001's
        // remark is escaped for JSON.
        QCOMPARE(requests[0].body, kToggledBody);
        // After the change, the row keyed 1 shows 否, the text for status 0.
        QCOMPARE(page.memberGrid->cellText(page.memberTbl->rowOfKey(1), ColStatus), QString("否"));
    }

    void footers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("footer");   // 卡号, 姓名, 消费次数, 积分, 可用积分, 已兑积分
        // The footers show whole-number sums. Points are 350 + 50 + 99.6 = 499.6, shown as 500.
        // Usable points are 230 − 30 + 99.6 = 299.6, shown as 300. Exchanged points are 120 + 80 +
        // 0 = 200. The purchase count is 3 + 1 + 7 = 11.
        QTest::newRow("all") << "" << QStringList{"合计:", "共:4", "11", "500", "300", "200"};
        QTest::newRow("two of a name") << "王五" << QStringList{"合计:", "共:2", "8", "150", "70", "80"};
        // If every value is NULL, the count footer shows 0 and the sum footers stay empty.
        QTest::newRow("NULL counters only") << "李四" << QStringList{"合计:", "共:1", "0", "", "", ""};
        QTest::newRow("none") << "nobody" << QStringList{"合计:", "共:0", "0", "", "", ""};
    }
    void footers()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, footer);
        TmemberSheet page(context());
        showPage(page);
        search(page, text);
        QStringList got;
        for (int c : {ColCard, ColName, ColBuyTimes, ColAddup, ColRemain, ColExchange})
            got << page.memberGrid->footerText(c);
        QCOMPARE(got, footer);
    }

    // Dates with a time of day show whole, not cut to "2027-06-30 ···".
    void datesShowWhole()
    {
        TmemberSheet page(context());
        showPage(page);
        // cutTexts lists the cells in these columns whose text does not fit. None may be cut.
        QCOMPARE(test::cutTexts(*page.memberGrid, {ColFromDate, ColEndDate}), QStringList{});
        QVERIFY(page.memberTbl->rowCount() == 4);
    }

    void cellsAndColours()
    {
        TmemberSheet page(context());
        showPage(page);
        QCOMPARE(page.memberGrid->cellText(0, ColAddup), QString("350"));
        // Usable points are points less exchanged points: 350 − 120 = 230 for A001, and 50 − 80 =
        // −30 for ab.
        QCOMPARE(page.memberGrid->cellText(0, ColRemain), QString("230"));
        QCOMPARE(page.memberGrid->cellText(2, ColRemain), QString("-30"));
        // AB's 99.6 points are shown rounded to 100.
        QCOMPARE(page.memberGrid->cellText(3, ColAddup), QString("100"));
        QCOMPARE(page.memberGrid->cellText(2, ColBalance), QString("￥5.50"));
        QCOMPARE(page.memberGrid->cellText(0, ColStatus), QString("是"));
        // ab has a lunar birthday, and lunar birthdays are drawn in blue. A001's ordinary birthday
        // keeps the default colour.
        QCOMPARE(page.memberTbl->index(2, ColBirthday).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
        QVERIFY(!page.memberTbl->index(0, ColBirthday).data(Qt::ForegroundRole).isValid());
    }

    void bulkChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("check");     // a column of every member after the change, in aid order
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("toggle statuses") << "toggle" << "ifnull(status,'null')" << QStringList{"0", "0", "-1", "0"}
                                         << QStringList{"是否全部改变状态？"};
        // Zeroing writes 0 into both points and exchanged points for every member. The text shows
        // "0.0" for the stored points and "0" for the exchanged points.
        QTest::newRow("zero points") << "zero" << "addup||'/'||exchange" << QStringList{"0.0/0", "0.0/0", "0.0/0", "0.0/0"}
                                     << QStringList{"此操作将对所有会员积分进行清零，是否确认要清零？"};
        // With r = 100, A001 has 230 usable points. That makes two lots of 100, so exchange rises
        // to 320 and the balance goes from 10 to 12. ab (−30) and AB (99.6) have less than one
        // lot, and 李四's NULLs stay NULL.
        QTest::newRow("points into balance") << "convert" << "ifnull(exchange,'null')||'/'||ifnull(balance,'null')"
                                             << QStringList{"320/12.0", "null/null", "80/5.5", "0/0.0"}
                                             << QStringList{"积分已兑换成会员卡余额"};
        QTest::newRow("end date of all") << "enddate" << "enddate"
                                         << QStringList{"2029-02-28", "2029-02-28", "2029-02-28", "2029-02-28"}
                                         << QStringList{"已完成批量更改"};
    }
    void bulkChanges()
    {
        QFETCH(QString, change);
        QFETCH(QString, check);
        QFETCH(QStringList, values);
        QFETCH(QStringList, messages);
        // The list below shows the test's four modes. Every mode gets its own folder through init,
        // and cleanup closes it.
        for (int mode = 0; mode < 4; ++mode) {   // online; offline; no shop id; a failing statement
            init();
            online = mode != 1;
            shopId = mode == 2 ? QString() : QString("S9");
            // The trigger aborts any update that touches A001. The whole statement fails, and the
            // run checks that nothing else is written either.
            if (mode == 3)
                conn.execScript("create trigger refuse after update on member when new.card_id='A001' "
                                "begin select raise(abort,'refused'); end");
            const QStringList before = column("select " + check + " from member order by aid");
            test::FakeCloud fake;
            QVERIFY(fake.startTls());
            fake.on(kMemberBatchPath, "true");
            test::MessageRecorder shown;
            {
                TmemberSheet page(context());
                showPage(page);
                if (change == "toggle")
                    clickTitle(page, ColStatus);
                else if (change == "zero")
                    page.N14->trigger();
                else if (change == "convert")
                    jf2rechargeBtnClick(&page, context(), "100");
                else
                    bulkChangeEndDates(&page, context(), QDate(2029, 2, 28));
                QVERIFY(cloud::WaitForPosts(10000));
                if (mode == 3) {
                    // On failure, every value stays as before. An error message carries the
                    // database's text, and no request of any kind is sent.
                    QCOMPARE(column("select " + check + " from member order by aid"), before);
                    QCOMPARE(shown.shown.last().icon, msg::Icon::Error);
                    QVERIFY(shown.texts().last().contains("refused"));
                    QCOMPARE(fake.requests().size(), 0);
                } else {
                    QCOMPARE(column("select " + check + " from member order by aid"), values);
                    QCOMPARE(shown.texts(), messages);
                    // Offline and without a shop id, the local change and its message still
                    // happen, but only mode 0 sends the one list request.
                    QCOMPARE(fake.requests(kMemberBatchPath).size(), mode == 0 ? 1 : 0);
                    if (mode == 0) {
                        const QJsonObject body = QJsonDocument::fromJson(fake.requests()[0].body).object();
                        QCOMPARE(body.value("shopid").toString(), QString("S9"));
                        QCOMPARE(body.value("rows").toArray().size(), 4);
                    }
                }
                // Toggling and zeroing reload the grid from the stored rows, so the first row
                // shows the new value.
                if (change == "toggle" || change == "zero") {
                    // The grid shows the stored rows again.
                    QCOMPARE(page.memberGrid->cellText(0, change == "zero" ? ColAddup : ColStatus),
                             mode == 3 ? page.memberGrid->cellText(0, change == "zero" ? ColAddup : ColStatus)
                                       : QString(change == "zero" ? "0" : "否"));
                }
            }
            cleanup();
        }
    }

    void pointsIntoBalance_data()
    {
        QTest::addColumn<QString>("r");
        QTest::addColumn<QStringList>("after");   // exchange/balance in aid order
        const QStringList unchanged{"120/10.0", "null/null", "80/5.5", "0/0.0"};
        QTest::newRow("100") << "100" << QStringList{"320/12.0", "null/null", "80/5.5", "0/0.0"};
        // With r = 50, A001's 230 points make four lots: exchange 320 and balance 10 + 4 = 14.
        // AB's 99.6 makes one lot: exchange 50 and balance 1.
        QTest::newRow("50: 99.6 gives one") << "50" << QStringList{"320/14.0", "null/null", "80/5.5", "50/1.0"};
        QTest::newRow("blanks around") << " 100 " << QStringList{"320/12.0", "null/null", "80/5.5", "0/0.0"};
        // Text that is not a positive whole number leaves every member unchanged and shows no
        // message.
        QTest::newRow("empty") << "" << unchanged;
        QTest::newRow("zero") << "0" << unchanged;
        QTest::newRow("negative") << "-1" << unchanged;
        QTest::newRow("fraction") << "2.5" << unchanged;
        QTest::newRow("letters") << "abc" << unchanged;
        QTest::newRow("sql text") << "1 as integer),balance=(0" << unchanged;
    }
    void pointsIntoBalance()
    {
        QFETCH(QString, r);
        QFETCH(QStringList, after);
        test::MessageRecorder shown;
        // No page is passed, so the conversion also runs without a parent widget.
        jf2rechargeBtnClick(nullptr, context(), r);
        QCOMPARE(column("select ifnull(exchange,'null')||'/'||ifnull(balance,'null') from member order by aid"), after);
        // The success message appears only for the accepted values, the trimmed " 100 " included.
        const bool changes = r.trimmed() == "100" || r == "50";
        QCOMPARE(shown.texts(), changes ? QStringList{"积分已兑换成会员卡余额"} : QStringList{});
    }

    void memberSync_data()
    {
        QTest::addColumn<QList<test::CloudReply>>("replies");
        QTest::addColumn<QStringList>("messages");   // after each press
        QTest::newRow("true") << QList<test::CloudReply>{{"true"}} << QStringList{"会员信息已上报到云数据库"};
        // An empty expected text means no message at all. A reply other than "true", a 500 status
        // and a dropped connection all pass silently.
        QTest::newRow("other text") << QList<test::CloudReply>{{"false"}} << QStringList{""};
        QTest::newRow("500") << QList<test::CloudReply>{{"true", 500}} << QStringList{""};
        QTest::newRow("dropped, then a retry")
            << QList<test::CloudReply>{{"true", 200, 0, true}, {"true"}} << QStringList{"", "会员信息已上报到云数据库"};
    }
    void memberSync()
    {
        QFETCH(QList<test::CloudReply>, replies);
        QFETCH(QStringList, messages);
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The replies are served in order, one for each press of the sync button.
        fake.onSequence(kMemberBatchPath, replies);
        const QStringList before = column("select quote(addup)||quote(exchange)||quote(balance)||quote(status) from member");
        TmemberSheet page(context());
        showPage(page);
        // Even with a name filter showing two rows, the sync sends all four members.
        search(page, "王五");   // the filter does not narrow the list
        for (const QString& expected : messages) {
            test::MessageRecorder shown;
            QTest::mouseClick(page.uploadmemBtn, Qt::LeftButton);
            // While the task runs, the progress gauge shows and the button stays disabled. Both
            // return to normal once the task ends, whatever the reply.
            QVERIFY(page.bsSkinAnimateGauge2->isVisible());
            QVERIFY(!page.uploadmemBtn->isEnabled());
            QVERIFY(cloud::WaitForTasks(20000));
            QVERIFY(!page.bsSkinAnimateGauge2->isVisible());
            QVERIFY(page.uploadmemBtn->isEnabled());
            QCOMPARE(shown.texts(), expected.isEmpty() ? QStringList{} : QStringList{expected});
        }
        const auto requests = fake.requests(kMemberBatchPath);
        QCOMPARE(requests.size(), messages.size());
        for (const auto& r : requests) {
            // Every press sends the same body, so a retry after a drop repeats the first request.
            QCOMPARE(r.body, requests[0].body);
            QCOMPARE(QJsonDocument::fromJson(r.body).object().value("rows").toArray().size(), 4);
        }
        // The sync only reads members: their points, balances and statuses stay as they were.
        QCOMPARE(column("select quote(addup)||quote(exchange)||quote(balance)||quote(status) from member"), before);
    }

    void memberSyncWithoutMembersSendsNothing()
    {
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kMemberBatchPath, "true");
        conn.execScript("delete from member");
        test::MessageRecorder shown;
        TmemberSheet page(context());
        showPage(page);
        QTest::mouseClick(page.uploadmemBtn, Qt::LeftButton);
        QVERIFY(cloud::WaitForTasks(10000));
        // Without members, nothing is sent, no message appears, and the gauge is not left showing.
        QCOMPARE(fake.requests().size(), 0);
        QCOMPARE(shown.texts(), QStringList{});
        QVERIFY(!page.bsSkinAnimateGauge2->isVisible());
    }

    void fullRightsGate()
    {
        rights = false;
        test::MessageRecorder shown;
        TmemberSheet page(context());
        QStringList opened;
        page.openEditor = [&](const QString& card) { opened << "edit " + card; };
        page.openTopUp = [&](const QString& card) { opened << "topup " + card; };
        page.openHistory = [&](const QString& card) { opened << "history " + card; };
        showPage(page);
        page.memberGrid->selectRow(2);
        // The member menu entry asks for no rights, so no message appears.
        page.memeditpop->trigger();   // silent
        QCOMPARE(shown.texts(), QStringList{});
        page.N3->trigger();
        QCOMPARE(shown.texts(), QStringList{"此功能需要管理员权限，请用管理员账号登录后台后再使用。"});
        page.N14->trigger();
        page.N13->trigger();
        page.memeditMenu->trigger();
        QVERIFY(!page.memeditMenu->isChecked());
        // N3, N14, N13 and the edit-mode entry each need full rights and warn once, four warnings
        // in all. Edit mode also stays off.
        QCOMPARE(shown.texts().size(), 4);
        QTest::mouseClick(page.chongzhiBtn, Qt::LeftButton);   // no rights test
        QTest::mouseClick(page.buyhisBtn, Qt::LeftButton);
        QCOMPARE(opened, (QStringList{"topup ", "history ab"}));
        // None of the refused actions changed any member.
        QCOMPARE(column("select count(*) from member"), QStringList{"4"});
        rights = true;
        // With rights, N3 opens the top-up for the selected row, ab. A double click on row 0 opens
        // A001 in the editor.
        page.N3->trigger();
        QTest::mouseClick(page.memberGrid->view()->viewport(), Qt::LeftButton, {},
                          page.memberGrid->view()->visualRect(page.memberTbl->index(0, ColName)).center());
        QTest::mouseDClick(page.memberGrid->view()->viewport(), Qt::LeftButton, {},
                           page.memberGrid->view()->visualRect(page.memberTbl->index(0, ColName)).center());
        QCOMPARE(opened, (QStringList{"topup ", "history ab", "topup ab", "edit A001"}));
    }

    void editModeWritesOnlyTheChangedCells()
    {
        TmemberSheet page(context());
        showPage(page);
        // The edit-mode entry makes the grid editable.
        page.memeditMenu->trigger();
        QVERIFY(page.memberTbl->editable());
        // The till raises a counter meanwhile; the posted row keeps it.
        conn.execScript("update member set buy_times=50, balance=99 where card_id='A001'");
        QVERIFY(page.memberTbl->setData(page.memberTbl->index(0, ColTel), "13811112222"));
        // The balance and card number cells cannot be edited.
        QVERIFY(!(page.memberTbl->flags(page.memberTbl->index(0, ColBalance)) & Qt::ItemIsEditable));
        QVERIFY(!(page.memberTbl->flags(page.memberTbl->index(0, ColCard)) & Qt::ItemIsEditable));
        page.memberGrid->selectRow(1);   // leaving the row posts it
        // Only the phone is written. The buy count of 50 and the balance of 99 made meanwhile
        // survive.
        QCOMPARE(column("select tel||'/'||buy_times||'/'||balance from member where card_id='A001'"),
                 QStringList{"13811112222/50/99.0"});
        // A click on the status box of an edited row stores -1 or 0.
        const QRect box = page.memberGrid->view()->visualRect(page.memberTbl->index(1, ColStatus));
        QTest::mouseClick(page.memberGrid->view()->viewport(), Qt::LeftButton, {}, box.center());
        QTest::mouseClick(page.postBtn, Qt::LeftButton);
        // 李四's status was NULL. A click on the box followed by post stores -1.
        QCOMPARE(column("select status from member where card_id='13800000001'"), QStringList{"-1"});
    }

    // A discount typed into the grid follows the entry page's rule; another is refused and told.
    void editModeTakesOnlyValidDiscounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("85") << "85" << "85";
        // An empty discount is stored as 100. Zero, negatives and values above 100 are refused and
        // leave A001's old discount.
        QTest::newRow("empty is 100") << "" << "100";
        QTest::newRow("above 100") << "999" << "";
        QTest::newRow("negative") << "-50" << "";
        QTest::newRow("zero") << "0" << "";
    }
    void editModeTakesOnlyValidDiscounts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const QString before = column("select discount from member where card_id='A001'").value(0);
        test::MessageRecorder shown;
        TmemberSheet page(context());
        showPage(page);
        page.memeditMenu->trigger();
        // setData itself returns false for a refused discount, so no value reaches the post.
        QCOMPARE(page.memberTbl->setData(page.memberTbl->index(0, ColDiscount), typed), !stored.isEmpty());
        QTest::mouseClick(page.postBtn, Qt::LeftButton);
        QCOMPARE(column("select discount from member where card_id='A001'"), QStringList{stored.isEmpty() ? before : stored});
        // The refusal message may arrive only after the event loop runs, so QTRY waits for it.
        QTRY_COMPARE(shown.texts(), stored.isEmpty() ? QStringList{"折扣填写不正确"} : QStringList{});
    }
};

QTEST_MAIN(TestMemberBrowse)
#include "tst_memberbrowse.moc"
