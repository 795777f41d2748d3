// The cloud SMS dialog against the fake cloud: the members listed (mobile numbers of active
// members only), 全选 and ticked members copied once into the number list, the templates and
// their placeholders (none, two, five, more than five) with the value rows and the preview, the
// number check, the send body byte for byte with blank lines dropped, each reply, the credit and
// its limit, a send without a template, offline, and replies that arrive after the dialog closed.
#include "backoffice/messaging/smsform.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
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
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTableView>
#include <QTextCursor>
#include <QtTest>

using namespace tl;
using messaging::TFrmSms;

namespace {

// The paths as QString, the form FakeCloud takes them in for replies and request lookups.
const QString kRemain = QString::fromLatin1(messaging::kSmsRemainPath);
const QString kLists = QString::fromLatin1(messaging::kSmsListsPath);
const QString kSend = QString::fromLatin1(messaging::kSmsBatchSendPath);

// The credit reply gives its numbers as strings: 88.5 total, 120 left, 30 sent.
const QByteArray kRemainReply = "{\"success\":\"true\",\"total_price\":\"88.5\",\"remain_number\":\"120\",\"send_number\":\"30\"}";

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
// Clicks 8 px from the left edge, on the box rather than on its text.
void tick(QCheckBox* c) { QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2)); }

// Ticks a row as the owner does: a click on its box in the row-number column.
void tickRow(ui::FooterGrid* grid, int row)
{
    // y is the middle of the row's section in the header's viewport coordinates.
    QHeaderView* header = grid->view()->verticalHeader();
    const int y = header->sectionViewportPosition(row) + header->sectionSize(row) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->width() / 2, y));
}

void clickTab(QTabWidget* tabs, QWidget* page)
{
    // Clicks the centre of the page's tab, so the switch goes through the tab bar as a user's
    // would.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tabs->indexOf(page)).center());
}

void clickTemplate(QListWidget* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Templates get ids T1, T2… in list order. Their texts pass through JsonBody::quote, so quotes in
// them are escaped in the reply.
QByteArray listsReply(const QStringList& texts)
{
    QByteArray rows;
    for (int i = 0; i < texts.size(); ++i) {
        if (i)
            rows += ',';
        rows += "{\"template_id\":\"T" + QByteArray::number(i + 1) + "\",\"content\":" + JsonBody::quote(texts.at(i)) + "}";
    }
    return "{\"success\":\"true\",\"rows\":[" + rows + "]}";
}

// One program folder and data module per test. online and shopId are read through the context's
// lambdas on each call, so changing them after the dialog is built still takes effect.
struct Shop {
    test::ProgramFolder folder;
    std::unique_ptr<store::TDM> dm;
    bool online = true;
    QString shopId = QStringLiteral("S9");
    Shop()
    {
        dm = std::make_unique<store::TDM>(folder.path());
        // The test run cannot go on without the data module, so it aborts.
        if (dm->DataModuleCreate() != store::TDM::OpenResult::Ok)
            qFatal("data module did not open");
    }
    // Listed: M1..M3. Left out: a stopped card, a short number, a number not starting with "1".
    void addMembers()
    {
        db::Query q(dm->ZConnection);
        // M2's NULL figures and M3's non-numeric balance check how the list shows missing or bad
        // values.
        db::ExecQuerySQL(q, QStringLiteral(
            "insert into member(card_id,name,tel,addup,exchange,balance,birthday,mtype,discount,buy_times,remark,status) values"
            "('M1','张三','13800000001',350.6,100,12.5,'3月15日','金卡',90,3,'老客',-1),"
            "('X1','停用','13800000002',1,0,1,'','',100,0,'',0),"
            "('M2','李四','15900000002',NULL,NULL,NULL,'','',100,NULL,'',-1),"
            "('X2','短号','1380000',1,0,1,'','',100,0,'',-1),"
            "('X3','座机','02012345678',1,0,1,'','',100,0,'',-1),"
            "('M3','王五','17700000003',50,0,'abc','12月5日','',100,1,'',-1)"));
    }
    void addManyMembers(int n)
    {
        db::Query q(dm->ZConnection);
        // Numbers run 13800000000, 13800000001… for cards C0, C1…; all are active.
        for (int i = 0; i < n; ++i)
            db::ExecQuerySQL(q, QStringLiteral("insert into member(card_id,name,tel,status) values(:c,'会员',:t,-1)"),
                             {{":c", QStringLiteral("C%1").arg(i)}, {":t", QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))}});
    }
    messaging::SmsContext context()
    {
        messaging::SmsContext c;
        c.conn = &dm->ZConnection;
        c.isOnline = [this] { return online; };
        c.shopId = [this] { return shopId; };
        // The shop name contains quotes, and the info label shows them as they are.
        c.shopName = [] { return QStringLiteral("小店\"一号\""); };
        return c;
    }
};

// Shows the dialog, waits for its credit and opens 自定义号码 with its templates.
void openNumbers(TFrmSms& f)
{
    // The first wait covers the credit request sent on opening. The second covers the template
    // request sent when 自定义号码 is shown.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QVERIFY(cloud::WaitForTasks(20000));
    clickTab(f.PageControl1, f.numberPage);
    QCOMPARE(f.PageControl1->currentWidget(), f.numberPage);
    QVERIFY(cloud::WaitForTasks(20000));
}

}  // namespace

class TestSmsForm : public QObject {
    Q_OBJECT

private slots:
    // Waits for any cloud task still pending, so none reaches into the next test.
    void cleanup() { QVERIFY(cloud::WaitForTasks(20000)); }

    // "账号充值" opens the service's site; without a site it is disabled and opens nothing.
    void rechargeOpensSite_data()
    {
        QTest::addColumn<QString>("site");
        QTest::newRow("site") << QStringLiteral("https://sms.example/shop");
        QTest::newRow("no site") << QString();
    }
    void rechargeOpensSite()
    {
        QFETCH(QString, site);
        // Cloud settings are global, so they are restored right after the dialog is built. The
        // checks that follow show the dialog keeps the site it read then.
        const cloud::Settings saved = cloud::settings();
        cloud::Settings s = saved;
        s.smsSite = site;
        cloud::setSettings(s);
        Shop shop;
        // Offline, so no credit request runs during the check.
        shop.online = false;
        QStringList opened;
        messaging::SmsContext c = shop.context();
        c.openPage = [&opened](const QString& url) { opened << url; };
        TFrmSms f(c);
        cloud::setSettings(saved);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.rechargeBtn->isEnabled(), !site.isEmpty());
        click(f.rechargeBtn);
        QCOMPARE(opened, site.isEmpty() ? QStringList() : QStringList{site});
    }

    // Active members with a mobile number only, points as addup - exchange, the fixed "￥".
    void memberList()
    {
        Shop shop;
        shop.addMembers();
        shop.online = false;
        TFrmSms f(shop.context());
        QCOMPARE(f.windowTitle(), QStringLiteral("短信业务"));
        QCOMPARE(f.PageControl1->currentWidget(), f.memberPage);
        // Three of the six members: X1 is stopped, X2's number is short and X3's does not start
        // with "1".
        QCOMPARE(f.members->rowCount(), 3);
        QStringList cards;
        for (int r = 0; r < 3; ++r)
            cards << f.ListView1->cellText(r, 0);
        QCOMPARE(cards, (QStringList{"M1", "M2", "M3"}));
        // M1 has 350.6 − 100 = 250.6 points, shown whole as 251. M2's NULL figures show as 0.
        QCOMPARE(f.ListView1->cellText(0, 3), QStringLiteral("251"));
        QCOMPARE(f.ListView1->cellText(1, 3), QStringLiteral("0"));
        // The balance is shown with two decimals after "￥"; M2's NULL balance gives ￥0.00.
        QCOMPARE(f.ListView1->cellText(0, 4), QStringLiteral("￥12.50"));
        QCOMPARE(f.ListView1->cellText(1, 4), QStringLiteral("￥0.00"));
        QCOMPARE(f.ListView1->cellText(0, 9), QStringLiteral("老客"));
        // Offline, no credit was read, so the figures stay "xxx".
        QCOMPARE(f.infoLabel->text(), QStringLiteral("店铺ID:S9\n店铺名称:小店\"一号\"\n短信充值总金额:￥xxx\n"
                                                     "短信剩余条数:xxx条\n短信已发送条数:xxx条"));
    }

    // 全选 on 25 members, then two ticked members copied into the number list once each.
    void tickedMembersCopiedOnce()
    {
        Shop shop;
        shop.addManyMembers(25);
        shop.online = false;
        TFrmSms f(shop.context());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The first tick selects all 25, and the second clears them.
        tick(f.selectAllChk);
        QCOMPARE(f.countLabel->text(), QStringLiteral("共:25"));
        tick(f.selectAllChk);
        QCOMPARE(f.countLabel->text(), QStringLiteral("共:0"));
        // Rows 1 and 3 are C1 and C3, with numbers 13800000001 and 13800000003.
        tickRow(f.ListView1, 1);
        tickRow(f.ListView1, 3);
        QCOMPARE(f.countLabel->text(), QStringLiteral("共:2"));
        click(f.chooseBtn);
        QCOMPARE(f.PageControl1->currentWidget(), f.numberPage);
        QCOMPARE(f.numberMemo->toPlainText(), QStringLiteral("13800000001\n13800000003"));
        QCOMPARE(f.numberCountLabel->text(), QStringLiteral("共:2个手机号"));
        // Back on the member tab a second copy replaces the list instead of adding to it.
        clickTab(f.PageControl1, f.memberPage);
        click(f.chooseBtn);
        QCOMPARE(f.numberMemo->toPlainText(), QStringLiteral("13800000001\n13800000003"));
    }

    // 全选 right at the opening, before the members past the first screen were read: all of them.
    void selectAllBeforeListRead()
    {
        Shop shop;
        {
            db::Query q(shop.dm->ZConnection);
            // 1200 members, so the list is still being read when the dialog is shown. Their
            // numbers run from 13800000001 to 13800001200.
            db::ExecQuerySQL(q, QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<1200) "
                                               "insert into member(card_id,name,tel,status) "
                                               "select 'C'||i,'会员',13800000000+i,-1 from n"));
        }
        shop.online = false;
        TFrmSms f(shop.context());
        f.show();
        // The select-all must happen while the list is still loading.
        QVERIFY(f.members->isLoading());
        tick(f.selectAllChk);
        QCOMPARE(f.countLabel->text(), QStringLiteral("共:1200"));
        click(f.chooseBtn);
        QCOMPARE(f.numberCountLabel->text(), QStringLiteral("共:1200个手机号"));
        // The last number belongs to the 1200th member, which the view had not read yet.
        QCOMPARE(f.numberMemo->document()->lastBlock().text(), QStringLiteral("13800001200"));
    }

    // A template's placeholders: the rows shown with their names, the preview, the parm sent.
    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("varParam");
        QTest::addColumn<QStringList>("labels");   // the visible rows
        QTest::addColumn<QStringList>("typed");    // into the visible rows, in order
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QByteArray>("parm");
        // Without names, parm is still five empty values joined by "|&|".
        QTest::newRow("none") << "本店周末全场八折。" << "" << QStringList{} << QStringList{} << "本店周末全场八折。"
                              << QByteArray("|&||&||&||&|");
        // Only the first row typed: the second name stays in brackets.
        QTest::newRow("two") << "[姓名]您好，您的积分为[积分]。" << "姓名,积分" << QStringList{"姓名：", "积分："}
                             << QStringList{"张三", ""} << "张三您好，您的积分为[积分]。" << QByteArray("张三|&||&||&||&|");
        // Every match is a name, a repeated one too; one value replaces each of its places.
        QTest::newRow("a name twice") << "[姓名]您好，[姓名]。" << "姓名,姓名" << QStringList{"姓名：", "姓名："}
                                      << QStringList{"张三"} << "张三您好，张三。" << QByteArray("张三|&||&||&||&|");
        // Five names fill all five rows, and parm holds each value in order.
        QTest::newRow("five") << "[a][b][c][d][e]" << "a,b,c,d,e" << QStringList{"a：", "b：", "c：", "d：", "e："}
                              << QStringList{"1", "2", "3", "4", "5"} << "12345" << QByteArray("1|&|2|&|3|&|4|&|5");
        // More than five: the first five get rows, the sixth stays in brackets.
        QTest::newRow("more than five") << "[a][b][c][d][e][f]" << "a,b,c,d,e,f"
                                        << QStringList{"a：", "b：", "c：", "d：", "e："}
                                        << QStringList{"1", "2", "3", "4", "5"} << "12345[f]" << QByteArray("1|&|2|&|3|&|4|&|5");
        // "[[x]]" matches "[x]" inside, so one outer bracket pair stays around the value. "[y" is
        // never closed and is no name.
        QTest::newRow("shortest match, nested bracket") << "[[x]] [y" << "x" << QStringList{"x："} << QStringList{"v"}
                                                        << "[v] [y" << QByteArray("v|&||&||&||&|");
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QString, varParam);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, typed);
        QFETCH(QString, preview);
        QFETCH(QByteArray, parm);
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kRemain, kRemainReply);
        // Template 1 has five names, so switching from it to template 2 tests that rows and values
        // are reset.
        fake.on(kLists, listsReply({QStringLiteral("[旧]模板[甲][乙][丙][丁][戊]"), text}));
        fake.on(kSend, "{\"success\":\"true\"}");
        test::MessageRecorder shown;
        TFrmSms f(shop.context());
        openNumbers(f);
        // The template list is asked for with an empty body.
        QCOMPARE(fake.requests(kLists).value(0).body, QByteArray());
        QCOMPARE(f.templateList->count(), 2);
        // VarParam joins the names in order with commas, duplicates included.
        QCOMPARE(f.templates().at(1).VarParam, varParam);
        // A template with five names first, so rows and labels of the last one start dirty.
        clickTemplate(f.templateList, 0);
        f.paramEdits[0]->setText("old");
        clickTemplate(f.templateList, 1);
        QCOMPARE(f.previewMemo->toPlainText(), text);
        QStringList visible;
        for (int i = 0; i < messaging::kSmsParamRows; ++i) {
            // A label and its edit are always shown or hidden together, and every value is cleared
            // on switching.
            QCOMPARE(f.paramLabels[i]->isVisible(), f.paramEdits[i]->isVisible());
            QVERIFY(f.paramEdits[i]->text().isEmpty());
            if (f.paramLabels[i]->isVisible())
                visible << f.paramLabels[i]->text();
        }
        QCOMPARE(visible, labels);
        // Chinese text comes from an input method: inserted as typed text, not as key events.
        for (int i = 0; i < typed.size(); ++i) {
            f.paramEdits[i]->setFocus();
            f.paramEdits[i]->insert(typed.at(i));
        }
        QCOMPARE(f.previewMemo->toPlainText(), preview);
        click(f.previewBtn);
        // The preview button gives the same text as the live preview.
        QCOMPARE(f.previewMemo->toPlainText(), preview);

        f.numberMemo->setPlainText("13800000001");
        click(f.sendBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        // The chosen template's id is T2, and parm is always five slots wide.
        QCOMPARE(fake.requests(kSend).value(0).body,
                 "{\"shopid\":\"S9\",\"tel\":[\"13800000001\"],\"template_id\":\"T2\",\"parm\":\"" + parm + "\"}");
        QCOMPARE(shown.texts(), QStringList{"发送成功!"});
    }

    // The send: blank lines dropped from the body and the count; each reply, then the credit again.
    void send_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("true") << QByteArray("{\"success\":\"true\"}") << 200 << "发送成功!";
        QTest::newRow("other") << QByteArray("{\"success\":\"false\"}") << 200 << "发送失败!";
        QTest::newRow("no reply") << QByteArray() << 500 << "发送失败!";
    }
    void send()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kRemain, kRemainReply);
        // Both the template and the value typed below contain quotes, and the value's quotes must
        // be escaped in the send body.
        fake.on(kLists, listsReply({QStringLiteral("[名字]：\"新品\"到店")}));
        fake.on(kSend, reply, status);
        test::MessageRecorder shown;
        TFrmSms f(shop.context());
        openNumbers(f);
        QCOMPARE(f.SmsRemain, 120);
        f.numberMemo->setFocus();
        // The typed lines include empty and whitespace-only ones; only the two numbers are counted
        // and sent.
        for (const char* line : {"", "13800000001", "   ", "15900000002", "", ""}) {
            QTest::keyClicks(f.numberMemo, line);
            QTest::keyClick(f.numberMemo, Qt::Key_Return);
        }
        QCOMPARE(f.numberCountLabel->text(), QStringLiteral("共:2个手机号"));
        clickTemplate(f.templateList, 0);
        f.paramEdits[0]->setText("老\"王\"");
        click(f.sendBtn);
        // The send button stays disabled while the request is pending.
        QVERIFY(!f.sendBtn->isEnabled());
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kSend).size(), 1);
        QCOMPARE(fake.requests(kSend)[0].body,
                 QByteArray("{\"shopid\":\"S9\",\"tel\":[\"13800000001\",\"15900000002\"],\"template_id\":\"T1\","
                            "\"parm\":\"老\\\"王\\\"|&||&||&||&|\"}"));
        QCOMPARE(shown.texts(), QStringList{message});
        QCOMPARE(fake.requests(kRemain).size(), 2);   // at the start and after the send
        // The button is enabled again once the reply is handled.
        QVERIFY(f.sendBtn->isEnabled());
    }

    // The template list asked each time 自定义号码 is shown, with an empty body; only "true" fills it.
    void templates_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("true") << listsReply({QStringLiteral("欢迎[姓名]"), QStringLiteral("新品到店")}) << 200
                              << QStringList{"欢迎[姓名]", "新品到店"};
        // Without "true", the rows in the reply are ignored.
        QTest::newRow("other") << QByteArray("{\"success\":\"false\",\"rows\":[{\"template_id\":\"1\",\"content\":\"x\"}]}")
                               << 200 << QStringList{};
        QTest::newRow("no reply") << QByteArray() << 500 << QStringList{};
    }
    void templates()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QStringList, listed);
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kRemain, kRemainReply);
        fake.on(kLists, reply, status);
        TFrmSms f(shop.context());
        openNumbers(f);
        QStringList shownTexts;
        for (int i = 0; i < f.templateList->count(); ++i)
            shownTexts << f.templateList->item(i)->text();
        QCOMPARE(shownTexts, listed);
        // The list stays enabled even when it is empty.
        QVERIFY(f.templateList->isEnabled());
        clickTab(f.PageControl1, f.memberPage);
        clickTab(f.PageControl1, f.numberPage);
        QVERIFY(cloud::WaitForTasks(20000));
        // Showing 自定义号码 again asks for the templates again.
        QCOMPARE(fake.requests(kLists).size(), 2);
        QCOMPARE(fake.requests(kLists).value(1).body, QByteArray());
        QCOMPARE(f.templateList->count(), listed.size());
    }

    // Refused before anything is sent: no template chosen, too little credit, no number.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("remain");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<bool>("chooseTemplate");
        QTest::addColumn<QStringList>("messages");
        const QByteArray three = "{\"success\":\"true\",\"total_price\":\"1\",\"remain_number\":\"3\",\"send_number\":\"0\"}";
        QTest::newRow("no template") << kRemainReply << "13800000001" << false << QStringList{"请选择一个短信模板!"};
        // Four numbers against three messages left is refused.
        QTest::newRow("3 left, 4 numbers") << three << "13800000001\n13800000002\n13800000003\n13800000004" << true
                                           << QStringList{"短信剩余条数不够!请检查!"};
        // With no credit reply, the remaining count was never set, and any send is refused for too
        // little credit.
        QTest::newRow("credit never answered") << QByteArray() << "13800000001" << true
                                               << QStringList{"短信剩余条数不够!请检查!"};
        // Only blank lines: nothing is sent and no message is shown.
        QTest::newRow("only blank lines") << kRemainReply << "\n  \n" << true << QStringList{};
    }
    void refused()
    {
        QFETCH(QByteArray, remain);
        QFETCH(QString, numbers);
        QFETCH(bool, chooseTemplate);
        QFETCH(QStringList, messages);
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        if (!remain.isEmpty())
            fake.on(kRemain, remain);
        fake.on(kLists, listsReply({QStringLiteral("欢迎光临")}));
        fake.on(kSend, "{\"success\":\"true\"}");
        test::MessageRecorder shown;
        TFrmSms f(shop.context());
        openNumbers(f);
        f.numberMemo->setPlainText(numbers);
        if (chooseTemplate)
            clickTemplate(f.templateList, 0);
        click(f.sendBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kSend).size(), 0);
        QCOMPARE(shown.texts(), messages);
    }

    // The credit: shown from a "true" reply, otherwise the label stays.
    void credit_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("info");
        QTest::addColumn<int>("remain");
        const QString before = "店铺ID:S9\n店铺名称:小店\"一号\"\n短信充值总金额:￥xxx\n短信剩余条数:xxx条\n短信已发送条数:xxx条";
        QTest::newRow("answered") << kRemainReply
                                  << QString("店铺ID:S9\n店铺名称:小店\"一号\"\n短信充值总金额:￥88.50\n短信剩余条数:120条\n短信已发送条数:30条")
                                  << 120;
        // A refused reply changes neither the label nor the count, though it carries remain_number
        // 5.
        QTest::newRow("refused") << QByteArray("{\"success\":\"false\",\"remain_number\":\"5\"}") << before << 0;
        // The label shows "n/a" as ￥0.00 and "x" as it came, while SmsRemain stays 0.
        QTest::newRow("not numbers") << QByteArray("{\"success\":\"true\",\"total_price\":\"n/a\",\"remain_number\":\"x\",\"send_number\":\"0\"}")
                                     << QString("店铺ID:S9\n店铺名称:小店\"一号\"\n短信充值总金额:￥0.00\n短信剩余条数:x条\n短信已发送条数:0条")
                                     << 0;
    }
    void credit()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, info);
        QFETCH(int, remain);
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kRemain, reply);
        TFrmSms f(shop.context());
        f.show();
        // Refresh stays disabled while the credit request is in flight.
        QVERIFY(!f.ReFreshBtn->isEnabled());
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(f.ReFreshBtn->isEnabled());
        // The credit request carries only the shop id.
        QCOMPARE(fake.requests(kRemain).value(0).body, QByteArray("{\"shopid\":\"S9\"}"));
        QCOMPARE(f.infoLabel->text(), info);
        QCOMPARE(f.SmsRemain, remain);
        click(f.ReFreshBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kRemain).size(), 2);
    }

    // 检查手机号: blank lines pass over; the first bad line is selected.
    void numberCheck_data()
    {
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("selected");
        QTest::newRow("empty") << "" << "请输入手机号!" << "";
        QTest::newRow("blank lines only") << " \n\n" << "请输入手机号!" << "";
        QTest::newRow("all good, blank lines between") << "13800000001\n\n17700000003\n" << "检查完成，所有手机号合法!" << "";
        // Only the first bad line is reported and selected; the "1" after it is not mentioned.
        QTest::newRow("bad after a blank line") << "13800000001\n\n12900000003\n1" << "发现非法手机号:12900000003" << "12900000003";
    }
    void numberCheck()
    {
        QFETCH(QString, numbers);
        QFETCH(QString, message);
        QFETCH(QString, selected);
        Shop shop;
        shop.online = false;
        test::MessageRecorder shown;
        TFrmSms f(shop.context());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The tab is set directly: offline, showing it asks for nothing.
        f.PageControl1->setCurrentWidget(f.numberPage);
        f.numberMemo->setPlainText(numbers);
        click(f.checkBtn);
        QCOMPARE(shown.texts(), QStringList{message});
        QCOMPARE(f.numberMemo->textCursor().selectedText(), selected);
    }

    // Offline or without a shop id: nothing is asked or sent, no template listed.
    void offline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("shopId");
        QTest::newRow("offline") << false << "S9";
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
        fake.on(kLists, listsReply({QStringLiteral("欢迎光临")}));
        test::MessageRecorder shown;
        TFrmSms f(shop.context());
        f.show();
        click(f.ReFreshBtn);
        clickTab(f.PageControl1, f.numberPage);
        f.numberMemo->setPlainText("13800000001");
        click(f.sendBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        // No request reaches any path, neither the credit, the templates nor the send.
        QCOMPARE(fake.requests().size(), 0);
        QCOMPARE(f.templateList->count(), 0);
        QVERIFY(f.infoLabel->text().contains("xxx"));
    }

    // Slow replies to a dialog closed meanwhile: the requests went out, nothing is applied or shown.
    void closedBeforeReply()
    {
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The first reply of each sequence comes at once for the opening. The second comes 800 ms
        // later, after the dialog is deleted.
        fake.onSequence(kRemain, {{.body = kRemainReply}, {.body = kRemainReply, .delayMs = 800}});
        fake.onSequence(kLists, {{.body = listsReply({QStringLiteral("欢迎光临")})},
                                 {.body = listsReply({QStringLiteral("欢迎光临")}), .delayMs = 800}});
        fake.on(kSend, {.body = "{\"success\":\"true\"}", .delayMs = 800});
        test::MessageRecorder shown;
        auto* f = new TFrmSms(shop.context());
        openNumbers(*f);
        f->numberMemo->setPlainText("13800000001");
        clickTemplate(f->templateList, 0);
        click(f->sendBtn);
        click(f->ReFreshBtn);   // a second refresh, answered slowly
        clickTab(f->PageControl1, f->memberPage);
        clickTab(f->PageControl1, f->numberPage);   // the templates again, answered slowly
        // Deleted while the send, the second credit reply and the second template reply are still
        // pending.
        delete f;
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kSend).size(), 1);
        QCOMPARE(fake.requests(kLists).size(), 2);
        QCOMPARE(shown.texts(), QStringList{});
    }
};

QTEST_MAIN(TestSmsForm)
#include "tst_smsform.moc"
