// The WeChat mass-message dialog against the fake cloud: only bound members listed, 全选 and the
// ticked count, the cards and openids sent in step (a member without openid left out and
// counted), the title check, the send body byte for byte and each reply, the credit text, the
// campaign QR code, offline, and a reply that arrives after the dialog was closed.
#include "backoffice/messaging/webchat.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "common/qrbitmap.h"
#include "common/qrpaintbox.h"
#include "store/datamodule.h"
#include "store/tablemodel.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace tl;
using messaging::TFrmWebChat;

namespace {

const QString kRemain = QString::fromLatin1(messaging::kWxRemainPath);
const QString kLike = QString::fromLatin1(messaging::kWxLikePath);
const QString kSend = QString::fromLatin1(messaging::kWxBatchSendPath);

// Left-clicks the centre of the widget's own rectangle with no keyboard modifiers.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
// Clicks 8 pixels in from the left edge at mid-height, where the check box indicator sits, so the
// click hits the box whatever the label's width.
void tick(QCheckBox* c) { QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2)); }

// Ticks a row as the owner does: a click on its box in the row-number column.
void tickRow(ui::FooterGrid* grid, int row)
{
    // Header positions are only meaningful once the grid is shown and laid out, which is why the
    // tests that tick rows show the dialog and wait for it first.
    QHeaderView* header = grid->view()->verticalHeader();
    // y is the centre of the row's section in viewport coordinates: a row at viewport position 0
    // with a section size of 30 gives y = 15.
    const int y = header->sectionViewportPosition(row) + header->sectionSize(row) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->width() / 2, y));
}

// Gives each test a fresh database in its own program folder; folder is declared before dm, so it
// is built first and destroyed last.
struct Shop {
    test::ProgramFolder folder;
    std::unique_ptr<store::TDM> dm;
    // online and shopId are read through the lambdas in context() each time they are called, so a
    // test must set them before building the dialog.
    bool online = true;
    QString shopId = QStringLiteral("S9");
    Shop()
    {
        dm = std::make_unique<store::TDM>(folder.path());
        // qFatal stops the whole test run, not just the current test, when the database does not
        // open.
        if (dm->DataModuleCreate() != store::TDM::OpenResult::Ok)
            qFatal("data module did not open");
    }
    // Bound members B1..B3 (B2 without openid), and two members not bound (null and empty nickname).
    void addMembers()
    {
        // Of the five rows, only B1, B2 and B3 have a non-empty wxnickname; B2 also has NULL
        // addup, balance and buy_times, and B3 has a non-numeric balance.
        db::Query q(dm->ZConnection);
        db::ExecQuerySQL(q, QStringLiteral(
            "insert into member(card_id,name,tel,addup,balance,birthday,mtype,discount,buy_times,wxnickname,openid) values"
            "('B1','张三','13800000001',350,12.5,'3月15日','金卡',90,3,'小张','oA1'),"
            "('N1','不绑','13800000009',1,1,'','',100,0,NULL,'oN1'),"
            "('B2','李四','13900000002',NULL,NULL,'','',100,NULL,'小李',NULL),"
            "('N2','空名','',0,0,'','',100,0,'','oN2'),"
            "('B3','王五','13700000003',50,'abc','12月5日','',100,1,'小王','oA3')"));
    }
    messaging::WebChatContext context()
    {
        messaging::WebChatContext c;
        c.conn = &dm->ZConnection;
        // The lambdas capture this, so the Shop must outlive the dialog; each test declares the
        // Shop before the dialog, so it is destroyed after it.
        c.isOnline = [this] { return online; };
        c.shopId = [this] { return shopId; };
        // The shop name contains double quotes so the tests can check that they are escaped in the
        // JSON request bodies.
        c.shopName = [] { return QStringLiteral("小店\"一号\""); };
        return c;
    }
};

}  // namespace

class TestWebChat : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and data row, and fails if pending cloud tasks do not finish
    // within 20000 ms, so one test's requests cannot reach the next test's fake cloud.
    void cleanup() { QVERIFY(cloud::WaitForTasks(20000)); }

    // Only members with a WeChat nickname are listed, with the fixed "￥" on the balance.
    void boundMembersOnly()
    {
        Shop shop;
        shop.addMembers();
        // Offline, so the info label keeps its xxx placeholders and no cloud request is made.
        shop.online = false;
        TFrmWebChat f(shop.context());
        QCOMPARE(f.windowTitle(), QStringLiteral("微信群发"));
        QCOMPARE(f.PageControl1->currentWidget(), f.memberPage);
        // N1 (NULL nickname) and N2 (empty nickname) are left out, which leaves 3 of the 5 rows.
        QCOMPARE(f.members->rowCount(), 3);
        QStringList cards;
        for (int r = 0; r < 3; ++r)
            cards << f.ListView1->cellText(r, 0);
        QCOMPARE(cards, (QStringList{"B1", "B2", "B3"}));
        QCOMPARE(f.ListView1->cellText(0, 4), QStringLiteral("￥12.50"));
        // B2's NULL balance is shown as ￥0.00.
        QCOMPARE(f.ListView1->cellText(1, 4), QStringLiteral("￥0.00"));
        QVERIFY(f.ListView1->isColumnHidden(10));
        QCOMPARE(f.infoLabel->text(), QStringLiteral("店铺ID:S9\n店铺名称:小店\"一号\"\n短信充值总金额:￥xxx\n"
                                                     "微信已发送条数:xxx条\n微信剩余条数:xxx条"));
    }

    void noBoundMembers()
    {
        Shop shop;
        shop.online = false;
        TFrmWebChat f(shop.context());
        QCOMPARE(f.countLabel->text(), QStringLiteral("未找到有绑定微信的会员!"));
        // The message is only checked to be shown in red, through its style sheet.
        QVERIFY(f.countLabel->styleSheet().contains("red"));
        f.show();
        tick(f.selectAllChk);
        // Ticking 全选 with no members keeps the not-found message instead of showing a count.
        QCOMPARE(f.countLabel->text(), QStringLiteral("未找到有绑定微信的会员!"));
    }

    // 全选 right at the opening, before the members past the first screen were read: all of them.
    void selectAllBeforeListRead()
    {
        Shop shop;
        {
            db::Query q(shop.dm->ZConnection);
            // The recursive CTE generates i = 1..1200, giving cards C1..C1200, each with a
            // nickname and an openid.
            db::ExecQuerySQL(q, QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<1200) "
                                               "insert into member(card_id,name,tel,wxnickname,openid) "
                                               "select 'C'||i,'会员',13800000000+i,'昵称','o'||i from n"));
        }
        shop.online = false;
        TFrmWebChat f(shop.context());
        f.show();
        // The list is still loading right after show, so 全选 happens before every row has been
        // fetched.
        QVERIFY(f.members->isLoading());
        tick(f.selectAllChk);
        // The count is 1200, every matching member, not only the rows fetched so far.
        QCOMPARE(f.countLabel->text(), QStringLiteral("共:1200"));
    }

    // 全选 ticks every member; choosing puts the cards with an openid on the second tab.
    void chooseAndSend_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Only a success value of the string "true" counts as success; "false", and an HTTP 500
        // with an empty body, both give the failure message.
        QTest::newRow("true") << QByteArray("{\"success\":\"true\"}") << 200 << "微信群发成功!";
        QTest::newRow("other") << QByteArray("{\"success\":\"false\"}") << 200 << "微信群发失败!";
        QTest::newRow("no reply") << QByteArray() << 500 << "微信群发失败!";
    }
    void chooseAndSend()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        Shop shop;
        shop.addMembers();
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The fake cloud answers the send path with this row's body and status.
        fake.on(kSend, reply, status);
        test::MessageRecorder shown;
        TFrmWebChat f(shop.context());
        f.show();
        // Waits for exposure and activation because tickRow needs real header geometry, and the
        // focus check below needs an active window.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        tick(f.selectAllChk);
        QCOMPARE(f.countLabel->text(), QStringLiteral("共:3"));
        // Clicking row 0's box after 全选 unticks B1, so 3 becomes 2; the next click ticks it again.
        tickRow(f.ListView1, 0);   // B1 off again
        QCOMPARE(f.countLabel->text(), QStringLiteral("共:2"));
        tickRow(f.ListView1, 0);
        click(f.chooseBtn);
        QCOMPARE(f.PageControl1->currentWidget(), f.sendPage);
        // B2 is ticked but has no openid, so it is left out of the memo and the recipients and
        // counted in leftOutLabel.
        QCOMPARE(f.cardMemo->toPlainText(), QStringLiteral("B1\nB3"));
        QCOMPARE(f.cardCountLabel->text(), QStringLiteral("共:2个会员"));
        QVERIFY(f.leftOutLabel->text().contains("1"));
        QCOMPARE(f.recipients().openids, (QStringList{"oA1", "oA3"}));

        // A title of blanks is refused before anything is sent.
        f.titleEdit->setText("   ");
        click(f.sendBtn);
        QCOMPARE(shown.texts(), QStringList{"微信标题不能为空!"});
        // QTRY_COMPARE polls, because focus may only reach the title edit after the event loop has
        // run.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.titleEdit));
        QCOMPARE(fake.requests(kSend).size(), 0);
        shown.shown.clear();

        // The title is sent trimmed, while the message keeps its newline and quotes, escaped as \n
        // and \" in the JSON below.
        f.titleEdit->setText(" 周末特惠 ");
        f.msgMemo->setPlainText("满100减20\n\"限时\"");
        click(f.sendBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kSend).size(), 1);
        // card_id and openid are parallel arrays in the same order: B1 goes with oA1 and B3 with
        // oA3.
        const QByteArray expected = "{\"shopid\":\"S9\",\"title\":\"周末特惠\",\"msg\":\"满100减20\\n\\\"限时\\\"\","
                                    "\"card_id\":[\"B1\",\"B3\"],\"openid\":[\"oA1\",\"oA3\"]}";
        QCOMPARE(fake.requests(kSend)[0].body, expected);
        QCOMPARE(shown.texts(), QStringList{message});
        QVERIFY(f.sendBtn->isEnabled());
    }

    // The credit and the campaign QR code asked when the dialog opens.
    void creditAndCampaign_data()
    {
        QTest::addColumn<QByteArray>("remain");
        QTest::addColumn<QByteArray>("like");
        QTest::addColumn<QString>("info");
        QTest::addColumn<bool>("qr");
        const QString before = "店铺ID:S9\n店铺名称:小店\"一号\"\n短信充值总金额:￥xxx\n微信已发送条数:xxx条\n微信剩余条数:xxx条";
        // total_price "120.5" is shown with two decimals as ￥120.50, and the first line's prefix
        // changes from 短信充值总金额 to 充值总金额.
        QTest::newRow("answered") << QByteArray("{\"success\":\"true\",\"total_price\":\"120.5\",\"send_number\":\"30\",\"remain_number\":\"970\"}")
                                  << QByteArray("{\"success\":\"true\",\"url\":\"https://like.example/S9\"}")
                                  << QString("店铺ID:S9\n店铺名称:小店\"一号\"\n充值总金额:￥120.50\n微信已发送条数:30条\n微信剩余条数:970条")
                                  << true;
        // A like reply with success "false" gives no QR code even though it carries a url.
        QTest::newRow("refused") << QByteArray("{\"success\":\"false\"}") << QByteArray("{\"success\":\"false\",\"url\":\"x\"}")
                                 << before << false;
        // A total_price that is not a number is shown as ￥0.00; the empty like body leaves that
        // route unregistered.
        QTest::newRow("total not a number")
            << QByteArray("{\"success\":\"true\",\"total_price\":\"n/a\",\"send_number\":\"0\",\"remain_number\":\"0\"}")
            << QByteArray() << QString("店铺ID:S9\n店铺名称:小店\"一号\"\n充值总金额:￥0.00\n微信已发送条数:0条\n微信剩余条数:0条")
            << false;
    }
    void creditAndCampaign()
    {
        QFETCH(QByteArray, remain);
        QFETCH(QByteArray, like);
        QFETCH(QString, info);
        QFETCH(bool, qr);
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kRemain, remain);
        if (!like.isEmpty())
            fake.on(kLike, like);
        TFrmWebChat f(shop.context());
        // Both requests are made while the dialog is being constructed, before it is shown.
        QVERIFY(cloud::WaitForTasks(20000));
        // value(0) gives a default entry when no request was recorded, so a missing request fails
        // the comparison instead of going out of range.
        QCOMPARE(fake.requests(kRemain).value(0).body, QByteArray("{\"shopid\":\"S9\"}"));
        const QByteArray likeBody = "{\"shopid\":\"S9\",\"shopname\":\"小店\\\"一号\\\"\"}";
        QCOMPARE(fake.requests(kLike).value(0).body, likeBody);
        QCOMPARE(f.infoLabel->text(), info);
        QCOMPARE(!f.PaintBox1->isEmpty(), qr);
        if (qr) {
            // The painted modules must match the QR modules made from the returned url.
            QCOMPARE(f.PaintBox1->modules(), MakeQrModules("https://like.example/S9"));
            QCOMPARE(f.qrLabel->text(), QStringLiteral("微信扫一扫\n积赞送微信消息"));
        } else {
            QCOMPARE(f.qrLabel->text(), QString());
        }
    }

    // Offline or without a shop id: nothing is asked or sent, the title is still checked.
    void offline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("shopId");
        QTest::newRow("offline") << false << "S9";
        // A non-empty shop id is needed as well as being online.
        QTest::newRow("no shop id") << true << "";
    }
    void offline()
    {
        QFETCH(bool, online);
        QFETCH(QString, shopId);
        Shop shop;
        shop.addMembers();
        shop.online = online;
        shop.shopId = shopId;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        test::MessageRecorder shown;
        TFrmWebChat f(shop.context());
        f.show();
        // Clicks send once with an empty title and once with the title "t", then asks for a
        // refresh.
        click(f.sendBtn);
        f.titleEdit->setText("t");
        click(f.sendBtn);
        click(f.ReFreshBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests().size(), 0);
        // Only the empty-title check shows a message; the second send is dropped without any
        // message.
        QCOMPARE(shown.texts(), QStringList{"微信标题不能为空!"});
        QVERIFY(f.PaintBox1->isEmpty());
    }

    // The dialog closed before the campaign and credit replies: nothing is applied.
    void closedBeforeReply()
    {
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // Both replies are delayed 800 ms so that they arrive after the dialog has been destroyed.
        fake.on(kRemain, {.body = "{\"success\":\"true\",\"total_price\":\"1\"}", .delayMs = 800});
        fake.on(kLike, {.body = "{\"success\":\"true\",\"url\":\"u\"}", .delayMs = 800});
        test::MessageRecorder shown;
        // The dialog is constructed and then deleted at once, while both requests are still
        // pending.
        delete new TFrmWebChat(shop.context());
        QVERIFY(cloud::WaitForTasks(20000));
        // Both requests were still sent, but nothing was applied and no message was shown.
        QCOMPARE(fake.requests().size(), 2);
        QCOMPARE(shown.texts(), QStringList{});
    }
};

// Because the Q_OBJECT class is declared in this .cpp, the generated moc file must be included
// below.
QTEST_MAIN(TestWebChat)
#include "tst_webchat.moc"
