// The WeChat Pay and Alipay histories: which orders are listed and how their money shows, the
// empty shop, every row and both footers of a large history against one SQL read, the sortable
// titles, the account request byte for byte with each reply (and a window closed before it), the
// withdraw link, Esc, and both dialogs opened from the main window's navigation bar.
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/payments/payhistory.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "store/datamodule.h"
#include "store/db.h"
#include "tests/support/backoffice.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

using namespace tl;
using payments::PayKind;
using payments::TPayHistoryForm;

namespace {

// Path the fake cloud answers and counts for the balance request; every account test registers its
// reply under it and reads the sent bodies back through it.
const QString kBalance = QString::fromLatin1(payments::kBalanceQueryPath);

// Clicks at the widget's centre, so the press lands on the button or link itself and not on a
// margin.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

const PayKind& kindNamed(const QString& name)
{
    // Any name other than "wechat" gives the Alipay kind, so the data rows only use the two names
    // "wechat" and "alipay".
    return name == QStringLiteral("wechat") ? payments::WeChatPayKind() : payments::AliPayKind();
}

// Builds the text the info label is expected to hold: shop id, shop name, then the kind's total
// line, withdrawn total and balance, separated by "\r". For example, first "微信支付总金额:", shop "S9"
// and "xxx" three times give the offline text that the created test expects.
QString accountText(const QString& first, const QString& shopId, const QString& total, const QString& receive,
                    const QString& balance)
{
    return "店铺ID:" + shopId + "\r店铺名称:小店\r" + first + "￥" + total + "\r微信支付宝已提现总金额:￥" + receive +
           "\r微信支付宝总余额:￥" + balance;
}

// Owns a fresh program folder and an opened data module for one test. The form's context points
// into dm and captures this, so a Shop must outlive every form built from it.
struct Shop {
    test::ProgramFolder folder;
    std::unique_ptr<store::TDM> dm;
    // Read through the context's lambdas each time the form asks, so a change made before the form
    // is built still takes effect after context() has run.
    bool online = true;
    QString shopId = QStringLiteral("S9");
    // Every address the form asks to open, in order; the withdraw test compares it with the
    // expected address repeated once per click.
    QStringList opened;
    Shop()
    {
        dm = std::make_unique<store::TDM>(folder.path());
        if (dm->DataModuleCreate() != store::TDM::OpenResult::Ok)
            qFatal("data module did not open");
    }
    void exec(const QString& sql)
    {
        db::Query q(dm->ZConnection);
        db::ExecQuerySQL(q, sql);
    }
    payments::PayHistoryContext context()
    {
        payments::PayHistoryContext c;
        c.conn = &dm->ZConnection;
        // Capturing this rather than copying the values keeps online and shopId live for the
        // form's later refreshes.
        c.isOnline = [this] { return online; };
        c.shopId = [this] { return shopId; };
        c.shopName = [] { return QStringLiteral("小店"); };
        c.openPage = [this](const QString& address) { opened << address; };
        return c;
    }
};

// Rows of the grid as shown, top to bottom.
QList<QStringList> shownRows(const ui::FooterGrid* grid)
{
    // Reads cellText, the formatted text as displayed, so the comparisons include the "￥" sign,
    // rounding and blank cells rather than raw query values.
    QList<QStringList> rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < payments::ColCount; ++c)
            row << grid->cellText(r, c);
        rows << row;
    }
    return rows;
}

// One entry per column, in column order; columns without a footer read as empty strings.
QStringList footers(const ui::FooterGrid* grid)
{
    QStringList f;
    for (int c = 0; c < payments::ColCount; ++c)
        f << grid->footerText(c);
    return f;
}

}  // namespace

class TestPayHistory : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test: waits for outstanding cloud tasks and checks that no modal dialog was
    // left open, so one test's request or dialog cannot leak into the next.
    void cleanup()
    {
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The texts of each dialog; offline or without a shop id nothing is asked and the amounts read "￥xxx".
    void created_data()
    {
        // Each kind is run offline with a shop id, and online with an empty id; both cases must
        // send no request.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("shopId");
        for (const char* k : {"wechat", "alipay"}) {
            QTest::addRow("%s offline", k) << k << false << "S9";
            QTest::addRow("%s without shop id", k) << k << true << "";
        }
    }
    void created()
    {
        QFETCH(QString, kind);
        QFETCH(bool, online);
        QFETCH(QString, shopId);
        const bool wechat = kind == "wechat";
        Shop shop;
        shop.online = online;
        shop.shopId = shopId;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // Builds the dialog with the row's kind, online flag and shop id, then waits for cloud
        // tasks before counting requests, so a request started by the constructor would already
        // have been recorded.
        TPayHistoryForm f(kindNamed(kind), shop.context());
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests().size(), 0);
        QCOMPARE(f.windowTitle(), wechat ? QString("微信支付管理") : QString("支付宝支付管理"));
        QCOMPARE(f.withdrawBtn->text(), wechat ? QString("微信提现") : QString("支付宝提现"));
        QStringList groups;
        for (auto* g : f.findChildren<QGroupBox*>())
            groups << g->title();
        QVERIFY(groups.contains("提现"));
        QVERIFY(groups.contains(wechat ? "微信支付历史记录" : "支付宝支付历史记录"));
        QStringList titles;
        for (int c = 0; c < payments::ColCount; ++c)
            titles << f.ZQuery1->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"流水号", "会员卡号", "订单日期", "总金额", wechat ? "微信支付" : "支付宝支付", "收银员",
                                      "销售人员"}));
        QCOMPARE(f.infoLabel->text(),
                 accountText(wechat ? "微信支付总金额:" : "支付宝支付总金额:", shopId, "xxx", "xxx", "xxx"));
        QVERIFY(f.ReFreshBtn->isEnabled());
        // The refresh button stays enabled in both cases, and clicking it must still send nothing.
        click(f.ReFreshBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests().size(), 0);
    }

    // Which orders each dialog lists, newest first, and how their cells and the footers read.
    void listing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("footer");
        // WeChat lists A5, A4 and A1 only: A2 pays 0 and A3 pays NULL, so neither is above zero,
        // and A6 is paid by Alipay. A5's NULL total shows blank and A4's non-numeric total shows
        // ￥0.00. The footer sums are therefore 50 + 0 = ￥50.00 and 20 + 3 + 7.25 = ￥30.25.
        QTest::newRow("wechat") << "wechat"
                                << QList<QStringList>{
                                       {"A5", "", "2024-03-05 09:00:00", "", "￥7.25", "admin", ""},
                                       {"A4", "", "2024-03-04 09:00:00", "￥0.00", "￥3.00", "cash", ""},
                                       {"A1", "C1", "2024-03-01 09:00:00", "￥50.00", "￥20.00", "cash", "007"},
                                   }
                                << QStringList{"合计:", "", "", "￥50.00", "￥30.25", "", ""};
        // Alipay keeps only A6. Its sales_id 3 joins to sales number "007", while A4's sales_id -1
        // matches no sales row and leaves the cell empty.
        QTest::newRow("alipay") << "alipay"
                                << QList<QStringList>{
                                       {"A6", "C2", "2024-03-06 09:00:00", "￥12.30", "￥12.30", "cash", "007"},
                                   }
                                << QStringList{"合计:", "", "", "￥12.30", "￥12.30", "", ""};
    }
    void listing()
    {
        QFETCH(QString, kind);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, footer);
        Shop shop;
        shop.online = false;
        shop.exec("insert into sales(sales_id,sales_No,sales_name) values(3,'007','王芳')");
        // A1 partly in cash, partly by WeChat; A2 WeChat 0, A3 WeChat null; A4 a total that is no
        // number; A5 without a total; A6 by Alipay.
        shop.exec("insert into orderlist(order_id,card_id,total_money,seller,order_date,sales_id,cash,weixin,zhifb) values"
                  "('A1','C1',50,'cash','2024-03-01 09:00:00',3,30,20,0),"
                  "('A2','C1',10,'cash','2024-03-02 09:00:00',3,10,0,0),"
                  "('A3','',10,'cash','2024-03-03 09:00:00',NULL,10,NULL,NULL),"
                  "('A4','',' x ','cash','2024-03-04 09:00:00',-1,0,3,0),"
                  "('A5','',NULL,'admin','2024-03-05 09:00:00',NULL,0,7.25,0),"
                  "('A6','C2',12.3,'cash','2024-03-06 09:00:00',3,0,0,12.3)");
        // Offline, the constructor only reads the local history, so the grid is filled as soon as
        // it returns.
        TPayHistoryForm f(kindNamed(kind), shop.context());
        QCOMPARE(shownRows(f.DBGridEh1), rows);
        QCOMPARE(footers(f.DBGridEh1), footer);
    }

    // Amounts whose binary value lies just under a half cent (1.005 is 1.00499...): each row
    // shows the amount rounded as written, and the footers are the sums of what the rows show.
    void footersAgreeWithRows()
    {
        Shop shop;
        shop.online = false;
        shop.exec("insert into orderlist(order_id,total_money,order_date,weixin) values"
                  "('H1',1.005,'2024-03-01 09:00:00',1.005),"
                  "('H2',2.675,'2024-03-02 09:00:00',2.675),"
                  "('H3',0.125,'2024-03-03 09:00:00',0.125),"
                  "('H4',10.345,'2024-03-04 09:00:00',1.115)");
        TPayHistoryForm f(payments::WeChatPayKind(), shop.context());
        QStringList money, paid;
        for (const QStringList& row : shownRows(f.DBGridEh1)) {
            money << row[payments::ColMoney];
            paid << row[payments::ColPaid];
        }
        // Newest first (H4, H3, H2, H1), each amount rounded half up from its written decimal:
        // 10.345 → 10.35, 0.125 → 0.13, 2.675 → 2.68, 1.005 → 1.01.
        QCOMPARE(money, (QStringList{"￥10.35", "￥0.13", "￥2.68", "￥1.01"}));
        QCOMPARE(paid, (QStringList{"￥1.12", "￥0.13", "￥2.68", "￥1.01"}));
        // Footers add the shown cents: 10.35 + 0.13 + 2.68 + 1.01 = 14.17, and 1.12 + 0.13 + 2.68
        // + 1.01 = 4.94.
        QCOMPARE(footers(f.DBGridEh1), (QStringList{"合计:", "", "", "￥14.17", "￥4.94", "", ""}));
    }

    // A shop without orders paid this way: no rows, footers "￥0.00".
    void empty_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wechat") << "wechat";
        QTest::newRow("alipay") << "alipay";
    }
    void empty()
    {
        QFETCH(QString, kind);
        Shop shop;
        shop.online = false;
        shop.exec("insert into orderlist(order_id,total_money,order_date,cash,weixin,zhifb) values"
                  "('B1',10,'2024-03-01 09:00:00',10,0,0)");
        TPayHistoryForm f(kindNamed(kind), shop.context());
        // B1 is paid in cash only, so neither kind lists it.
        QCOMPARE(f.ZQuery1->rowCount(), 0);
        QCOMPARE(footers(f.DBGridEh1), (QStringList{"合计:", "", "", "￥0.00", "￥0.00", "", ""}));
    }

    // A history that cannot be read says why in a message and leaves the dialog usable; so does a
    // sort that fails.
    void readFails()
    {
        Shop shop;
        shop.online = false;
        shop.exec("insert into orderlist(order_id,total_money,order_date,weixin) values('R1',5,'2024-01-01 08:00:00',5)");
        {
            test::MessageRecorder shown;
            // Renaming the table makes the constructor's read fail; the table gets its name back
            // before the scope ends so the second half can read it.
            shop.exec("alter table orderlist rename to orderlist_gone");
            TPayHistoryForm f(payments::WeChatPayKind(), shop.context());
            // Exactly one message: the failed read must not be retried or reported twice.
            QCOMPARE(shown.texts().size(), 1);
            QVERIFY(shown.texts()[0].startsWith("读取支付记录失败："));
            QCOMPARE(f.ZQuery1->rowCount(), 0);
            shop.exec("alter table orderlist_gone rename to orderlist");
        }
        test::MessageRecorder shown;
        TPayHistoryForm f(payments::WeChatPayKind(), shop.context());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.ZQuery1->rowCount(), 1);
        // The table is removed only after the first read has succeeded, so the failure comes from
        // the sort the header click starts.
        shop.exec("alter table orderlist rename to orderlist_gone");
        QHeaderView* header = f.DBGridEh1->view()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(payments::ColCard) + 5, header->height() / 2));
        // The recorder was created fresh for this half, so the count covers only the failed sort.
        QCOMPARE(shown.texts().size(), 1);
        QVERIFY(shown.texts()[0].startsWith("读取支付记录失败："));
        QCOMPARE(f.ZQuery1->rowCount(), 1);
        // The failed sort keeps the rows already shown, and the sort indicator stays on the date
        // column, where it was before the click.
        QCOMPARE(header->sortIndicatorSection(), int(payments::ColDate));
    }

    // Thousands of orders: every row in the grid's order and both footers equal one SQL read of
    // the same condition; the sortable titles sort, the others keep the order shown.
    void largeHistory()
    {
        Shop shop;
        shop.online = false;
        shop.exec("insert into sales(sales_id,sales_No) values(1,'001'),(2,'002')");
        {
            db::Transaction t(shop.dm->ZConnection);
            db::Query q(shop.dm->ZConnection);
            q.setSql("insert into orderlist(order_id,card_id,total_money,seller,order_date,sales_id,cash,weixin,zhifb) "
                     "values(:id,:card,:money,:seller,:date,:sales,0,:wx,:ali)");
            q.keepPrepared();
            // Deterministic amounts with cents, a third of them by WeChat, some orders sharing a second.
            for (int i = 0; i < 3000; ++i) {
                // Cents always end in 5 because of the added 0.05. For example, i = 3 gives 23757
                // % 100000 / 100 + 0.05 = 237.62.
                const double money = (i * 7919 % 100000) / 100.0 + 0.05;
                const int kindOf = i % 3;
                // 13 and 4999 share no factor, so i * 13 % 4999 differs for every i below 4999 and
                // all 3000 ids are distinct. They are padded to 11 digits so text order matches
                // number order; i = 1 gives "00000499987".
                q.bind(":id", QStringLiteral("%1").arg(500000 - i * 13 % 4999, 11, 10, QLatin1Char('0')))
                    .bind(":card", i % 5 ? QStringLiteral("M%1").arg(i % 17) : QString())
                    .bind(":money", money)
                    .bind(":seller", i % 2 ? "cash" : "admin")
                    .bind(":date", QDateTime(QDate(2023, 1, 1), QTime(8, 0)).addSecs(i / 2 * 3600).toString("yyyy-MM-dd hh:mm:ss"))
                    .bind(":sales", i % 4 ? QVariant(1 + i % 2) : QVariant())
                    .bind(":wx", kindOf == 0 ? money - (i % 2 ? 0.01 : 0) : 0.0)
                    .bind(":ali", kindOf == 1 ? money : 0.0);
                q.exec();
            }
            t.commit();
        }
        TPayHistoryForm f(payments::WeChatPayKind(), shop.context());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));

        // Builds the expected rows with SQL alone: the same filter, the same "￥%.2f" formatting
        // and the sales number joined or blank, ordered by the given clause.
        const auto sqlRows = [&shop](const QString& orderBy) {
            QList<QStringList> rows;
            db::forEachRow(shop.dm->ZConnection,
                           "select t.order_id,t.card_id,t.order_date,printf('￥%.2f',t.total_money),printf('￥%.2f',t.weixin),"
                           "t.seller,ifnull(t1.sales_No,'') from orderlist t left join sales t1 on t1.sales_id=t.sales_id "
                           "where ifnull(weixin,0) > 0 order by " + orderBy,
                           {}, [&rows](const std::vector<QVariant>& r) {
                               QStringList row;
                               for (const QVariant& v : r)
                                   row << v.toString();
                               rows << row;
                           });
            return rows;
        };
        // rowid makes the order total when dates tie, so the comparison is exact row by row.
        QCOMPARE(shownRows(f.DBGridEh1), sqlRows("order_date desc, t.rowid desc"));
        db::Query sums(shop.dm->ZConnection);
        // total() gives 0.0 rather than NULL on no rows, and printf formats it the same way the
        // footers do.
        db::OpenQuerySQL(sums, "select printf('￥%.2f',total(total_money)),printf('￥%.2f',total(weixin)) from orderlist "
                               "where ifnull(weixin,0) > 0");
        QCOMPARE(footers(f.DBGridEh1),
                 (QStringList{"合计:", "", "", sums.value(0).toString(), sums.value(1).toString(), "", ""}));

        // 流水号 ascending, then descending; 订单日期 does not sort.
        QHeaderView* header = f.DBGridEh1->view()->horizontalHeader();
        const auto clickTitle = [header](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        // Only the first 300 rows are compared after each sort, against SQL using the same key and
        // a rowid tie-break in the same direction.
        clickTitle(payments::ColOrderId);
        QCOMPARE(shownRows(f.DBGridEh1).mid(0, 300), sqlRows("t.order_id, t.rowid").mid(0, 300));
        clickTitle(payments::ColOrderId);
        QCOMPARE(shownRows(f.DBGridEh1).mid(0, 300), sqlRows("t.order_id desc, t.rowid desc").mid(0, 300));
        const QList<QStringList> before = shownRows(f.DBGridEh1);
        // Clicking a title that does not sort changes neither the rows nor the indicator, which
        // stays on the order id, descending.
        clickTitle(payments::ColDate);
        QCOMPARE(shownRows(f.DBGridEh1), before);
        QCOMPARE(header->sortIndicatorSection(), int(payments::ColOrderId));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        clickTitle(payments::ColSeller);
        QCOMPARE(shownRows(f.DBGridEh1).mid(0, 300), sqlRows("t.seller, t.rowid").mid(0, 300));
    }

    // 刷新信息 against the fake cloud: the body byte for byte, and what each reply leaves shown.
    void account_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        // The three amounts the info label shows after the reply: the kind's total, the withdrawn
        // total and the balance.
        QTest::addColumn<QStringList>("figures");   // total, receive, balance shown after the reply
        const QByteArray both = R"({"success":"true","wx":"1200.5","ali":"300","receive":"800","balance":"700.5"})";
        QTest::newRow("wechat answered") << "wechat" << both << 200 << QStringList{"1200.5", "800", "700.5"};
        QTest::newRow("alipay answered") << "alipay" << both << 200 << QStringList{"300", "800", "700.5"};
        // Checks that "success" given as a JSON boolean and figures given as JSON numbers are read
        // like the quoted forms.
        QTest::newRow("numbers as numbers")
            << "wechat" << QByteArray(R"({"success":true,"wx":12,"ali":0,"receive":0,"balance":12})") << 200
            << QStringList{"12", "0", "12"};
        QTest::newRow("refused") << "wechat" << QByteArray(R"({"success":"false","wx":"1"})") << 200
                                 << QStringList{"xxx", "xxx", "xxx"};
        QTest::newRow("error status") << "alipay" << QByteArray(both) << 500 << QStringList{"xxx", "xxx", "xxx"};
        // The Alipay kind needs "ali"; without it, none of the three figures is taken.
        QTest::newRow("a figure missing") << "alipay" << QByteArray(R"({"success":"true","wx":"1","receive":"2","balance":"3"})")
                                          << 200 << QStringList{"xxx", "xxx", "xxx"};
        QTest::newRow("not json") << "wechat" << QByteArray("true") << 200 << QStringList{"xxx", "xxx", "xxx"};
    }
    void account()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QStringList, figures);
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The 300 ms delay keeps the reply pending long enough to check the state while the
        // request is open.
        fake.on(kBalance, {.body = reply, .status = status, .delayMs = 300});
        TPayHistoryForm f(kindNamed(kind), shop.context());
        f.show();
        const QString first = kindNamed(kind).totalLine;
        // Until the cloud answers: "￥xxx", the dialog usable, 刷新信息 waiting.
        QCOMPARE(f.infoLabel->text(), accountText(first, "S9", "xxx", "xxx", "xxx"));
        // While the request runs, only the refresh button is disabled; the grid stays usable.
        QVERIFY(!f.ReFreshBtn->isEnabled());
        QVERIFY(f.DBGridEh1->isEnabled());
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kBalance).size(), 1);
        // The body is compared byte for byte: exactly one key, the shop id from the context.
        QCOMPARE(fake.requests(kBalance)[0].body, QByteArray(R"({"shopid":"S9"})"));
        QCOMPARE(f.infoLabel->text(), accountText(first, "S9", figures[0], figures[1], figures[2]));
        QVERIFY(f.ReFreshBtn->isEnabled());
    }

    // A later failed refresh keeps the last figures; a later answer replaces them.
    void refreshKeepsLastFigures()
    {
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // Three replies in order: an answer, a refusal, then a new answer. Each refresh click uses
        // the next one.
        fake.onSequence(kBalance, {{.body = R"({"success":"true","wx":"5","receive":"1","balance":"4"})"},
                                   {.body = R"({"success":"false"})"},
                                   {.body = R"({"success":"true","wx":"6","receive":"1","balance":"5"})"}});
        // Built directly as the WeChat dialog, whose total line reads "微信支付总金额:", so replies
        // without "ali" are complete for it.
        payments::TFrmWebChatPay f(shop.context());
        f.show();
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(f.infoLabel->text(), accountText("微信支付总金额:", "S9", "5", "1", "4"));
        click(f.ReFreshBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        // The refused second reply leaves the first figures in place instead of resetting them to
        // "xxx".
        QCOMPARE(f.infoLabel->text(), accountText("微信支付总金额:", "S9", "5", "1", "4"));
        click(f.ReFreshBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(f.infoLabel->text(), accountText("微信支付总金额:", "S9", "6", "1", "5"));
        QCOMPARE(fake.requests(kBalance).size(), 3);
    }

    // The dialog closed before a slow reply: the answer is dropped, nothing is shown.
    void closedBeforeReply()
    {
        Shop shop;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The 800 ms delay makes the reply arrive only after the dialog below has been closed and
        // destroyed.
        fake.on(kBalance, {.body = R"({"success":"true","wx":"5","ali":"1","receive":"1","balance":"4"})", .delayMs = 800});
        test::MessageRecorder shown;
        {
            payments::TFrmAliPay f(shop.context());
            f.show();
            // Esc closes the dialog at once, while the request is still pending.
            QTest::keyClick(&f, Qt::Key_Escape);
            QVERIFY(!f.isVisible());
        }
        QVERIFY(cloud::WaitForTasks(20000));
        // The request was sent before the close, but its late answer shows no message and touches
        // no destroyed widget.
        QCOMPARE(fake.requests(kBalance).size(), 1);
        QCOMPARE(shown.texts(), QStringList{});
    }

    // The withdraw button and the link open "/admin/" of the admin site; without a site nothing opens.
    void withdraw_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("address");
        // A trailing slash on the site is dropped before "/admin/" is appended, so both rows
        // expect the same address.
        QTest::newRow("site") << "https://admin.example.com" << "https://admin.example.com/admin/";
        QTest::newRow("site with slash") << "https://admin.example.com/" << "https://admin.example.com/admin/";
        QTest::newRow("no site") << "" << "";
    }
    void withdraw()
    {
        QFETCH(QString, site);
        QFETCH(QString, address);
        Shop shop;
        shop.online = false;
        const cloud::Settings saved = cloud::settings();
        cloud::Settings s = saved;
        s.adminSite = site;
        // The site is taken from the global cloud settings, which are restored after the scope.
        cloud::setSettings(s);
        {
            payments::TFrmWebChatPay f(shop.context());
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            QVERIFY(address.isEmpty() ? f.linkLabel->text().isEmpty() : f.linkLabel->text().contains(address));
            // Three ways to open the page: the button, the click handler called directly, and the
            // link near its left edge. Each must add one address; with no site none adds any.
            click(f.withdrawBtn);
            f.bsSkinButton1Click();
            if (!address.isEmpty()) {
                QTest::mouseClick(f.linkLabel, Qt::LeftButton, {}, QPoint(4, f.linkLabel->height() / 2));
                QCOMPARE(shop.opened, (QStringList{address, address, address}));
            } else {
                QCOMPARE(shop.opened, QStringList{});
            }
        }
        cloud::setSettings(saved);
    }

    // Both dialogs from the navigation bar of the real main window, online with a shop id.
    void fromNavigation()
    {
        // Runs the real main window after login; the dialogs read their shop data from the back::
        // globals set below.
        test::BackOfficeAfterLogin s;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kBalance, R"({"success":"true","wx":"88","ali":"66","receive":"10","balance":"144"})");
        {
            db::Query q(s.dm->ZConnection);
            db::ExecQuerySQL(q, "insert into orderlist(order_id,card_id,total_money,seller,order_date,cash,weixin,zhifb) values"
                                "('N1','',30,'admin','2024-05-01 10:00:00',10,20,0),"
                                "('N2','',15,'admin','2024-05-02 10:00:00',0,0,15)");
        }
        // These globals take the place of the Shop context here: online with shop id "S7", so each
        // dialog sends one request.
        back::IsOnline = true;
        back::ShopId = QStringLiteral("S7");
        back::ShopName = QStringLiteral("小店");
        const auto showActive = [&s] {
            s.form->show();
            QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
            s.form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        };
        showActive();
        struct Seen {
            QString caption, account, firstOrder, paidFooter;
        };
        // Finds the button by section and item text, waits until it is visible, then clicks it;
        // the dialog opens modally from that click.
        const auto open = [&s](const QString& item) {
            QToolButton* button = test::sectionItem(*s.form, "增值服务", item);
            QVERIFY(button);
            QTRY_VERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        };
        // Returns a handler that whenModalShown runs once the dialog is up. It waits for the
        // balance reply, records what the dialog shows, then closes it with Esc so the modal loop
        // in open() returns.
        const auto drive = [](Seen* seen) {
            return [seen](TPayHistoryForm& f) {
                QVERIFY(cloud::WaitForTasks(20000));
                seen->caption = f.windowTitle();
                seen->account = f.infoLabel->text();
                seen->firstOrder = f.DBGridEh1->cellText(0, payments::ColOrderId);
                seen->paidFooter = f.DBGridEh1->footerText(payments::ColPaid);
                QTest::keyClick(&f, Qt::Key_Escape);
            };
        };
        Seen wechat, alipay;
        // The handler is registered before the click because the modal dialog blocks until it is
        // closed.
        test::whenModalShown<payments::TFrmWebChatPay>(drive(&wechat));
        open("微信支付");
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(wechat.caption, QStringLiteral("微信支付管理"));
        QCOMPARE(wechat.account, accountText("微信支付总金额:", "S7", "88", "10", "144"));
        QCOMPARE(wechat.firstOrder, QStringLiteral("N1"));
        QCOMPARE(wechat.paidFooter, QStringLiteral("￥20.00"));

        showActive();   // offscreen does not hand the activation back after a modal dialog
        test::whenModalShown<payments::TFrmAliPay>(drive(&alipay));
        open("支付宝付");
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(alipay.caption, QStringLiteral("支付宝支付管理"));
        QCOMPARE(alipay.account, accountText("支付宝支付总金额:", "S7", "66", "10", "144"));
        QCOMPARE(alipay.firstOrder, QStringLiteral("N2"));
        QCOMPARE(alipay.paidFooter, QStringLiteral("￥15.00"));
        // One request per dialog, both carrying the shop id taken from the globals.
        const auto sent = fake.requests(kBalance);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].body, QByteArray(R"({"shopid":"S7"})"));
        QCOMPARE(sent[1].body, QByteArray(R"({"shopid":"S7"})"));
    }
};

QTEST_MAIN(TestPayHistory)
#include "tst_payhistory.moc"
