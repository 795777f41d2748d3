// The back office's main window: the navigation bar built from its table, the rights gate, help
// pages and panel, registered and missing pages, the profit badge, the version check and the
// updater, the till launcher, branded mode and closing.
#include "backoffice/app/app.h"
#include "backoffice/app/badge.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/app/navigation.h"
#include "backoffice/app/toolforms.h"
#include "backoffice/app/version.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "store/datamodule.h"
#include "tests/support/backoffice.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "backoffice/members/memberdialogs.h"
#include "tests/support/dialogs.h"

using namespace tl;
using back::TmainForm;

// Registered as the QDesktopServices handler for https, it collects each URL the form asks to
// open, so no browser starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// TestMainForm checks the main window one feature at a time, each test building its own back
// office through Started.
class TestMainForm : public QObject {
    Q_OBJECT

    struct Started : test::BackOfficeAfterLogin {
        // fullRights picks the rights the logged-in user gets.
        explicit Started(bool fullRights) : BackOfficeAfterLogin(fullRights) {}
    };

private slots:
    void barHoldsTheTableInOrder()
    {
        Started s(true);
        const QStringList sections = {"商品管理", "会员管理", "促销管理", "用户管理", "统计查询",
                                      "业绩分析", "系统设置", "正版服务", "增值服务", "前台收银"};
        // The ten sections in table order, each a page of the tool box.
        QCOMPARE(back::navigationSections(), sections);
        QCOMPARE(s.form->ButtonsBar->count(), 10);
        int buttons = 0;
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(s.form->ButtonsBar->itemText(i), sections[i]);
            buttons += s.form->ButtonsBar->widget(i)->findChildren<QToolButton*>().size();
        }
        // With full rights every row of the navigation table becomes exactly one button.
        QCOMPARE(buttons, int(back::navigationTable().size()));
        // Captions as stored, trailing blanks kept.
        QVERIFY(s.form->itemButton("统计查询", "日汇总  "));
        QCOMPARE(s.form->itemButton("业绩分析", "利润分析  ")->text(), QString("利润分析  "));
        QVERIFY(s.form->itemButton("正版服务", "联系客服"));
        // The title is 店铺ID： followed by the shop id, empty here.
        QCOMPARE(s.form->windowTitle(), QString("店铺ID："));
        QCOMPARE(s.form->shopnameLbl->text(), QString("Tillora"));
        QCOMPARE(s.form->verLabel->text(), "Velmont" + back::programVersion());
        // The form starts on the browser page with the bottom panel hidden.
        QCOMPARE(s.form->currentPage(), static_cast<QWidget*>(s.form->browersheet));
        QVERIFY(!s.form->buttomPanel->isVisibleTo(s.form.get()));
        // Offline: no statistics report, no push channel.
        QVERIFY(!s.form->Timer4->isActive());
        QVERIFY(!s.form->Timer5->isActive());
        QVERIFY(s.form->Timer2->isActive());
        QVERIFY(s.form->Timer3->isActive());
    }

    void gateOnEveryGatedItem_data()
    {
        QTest::addColumn<bool>("fullRights");
        QTest::newRow("level 1") << false;
        QTest::newRow("level 2") << true;
    }
    void gateOnEveryGatedItem()
    {
        QFETCH(bool, fullRights);
        Started s(fullRights);
        // Closes the dialogs that gated items open, so a click never blocks the loop.
        test::ModalCloser closeDialogs;   // the gated dialogs that open
        int gated = 0;
        for (const back::NavItem& n : back::navigationTable()) {
            // Only items gated on full rights are checked; ungated ones are tested after the loop.
            if (n.gate != back::Gate::FullRights)
                continue;
            ++gated;
            test::MessageRecorder messages;
            // Starting from a known page shows that a blocked item leaves the page unchanged.
            s.form->navigate("商品管理", "商品浏览");   // a known page before the click
            QWidget* before = s.form->currentPage();
            s.form->itemButton(n.section, n.item)->click();
            if (fullRights) {
                QVERIFY2(messages.shown.isEmpty(), qPrintable(n.item));
                // With rights an item shows its registered page, or opens its registered dialog
                // (checked only for no warning), or else shows the placeholder naming the item,
                // trimmed since captions keep their trailing blanks.
                if (back::registeredPage(n.target))
                    QVERIFY2(s.form->currentPage() == s.form->page(n.target), qPrintable(n.item));
                else if (!back::registeredDialog(n.target))
                    QVERIFY2(s.form->placeholderLabel->text().contains(n.item.trimmed()), qPrintable(n.item));
            } else {
                // Without rights: exactly one warning and the page unchanged.
                QCOMPARE(messages.shown.size(), 1);
                QCOMPARE(messages.shown[0].icon, msg::Icon::Warning);
                QCOMPARE(s.form->currentPage(), before);
            }
        }
        // The table holds 25 items gated on full rights.
        QCOMPARE(gated, 25);
        // Ungated items open without a warning for everyone.
        test::MessageRecorder messages;
        s.form->itemButton("商品管理", "商品录入")->click();
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(s.form->currentPage(), s.form->page("GoodsInsheet"));
    }

    void helpPagesAndPanel()
    {
        Started s(true);
        struct Case {
            const char* section;
            const char* item;
            const char* help;
            bool panel;
        };
        const Case cases[] = {
            {"用户管理", "销售导购", "help/O.htm", false},   // help loaded, panel left hidden
            {"商品管理", "商品录入", "help/A.htm", true},
            {"业绩分析", "滞销分析  ", "help/Anaysle7.htm", true},
            {"会员管理", "积分兑换", "help/E.htm", true},     // a dialog: help first
        };
        for (const Case& c : cases) {
            // The closer is armed before the click, since 积分兑换 opens a modal dialog; its help page
            // is still loaded.
            if (QString(c.item) == "积分兑换")
                test::whenModalShown<members::TjfForm>([](members::TjfForm&) {});   // closes it
            s.form->itemButton(c.section, c.item)->click();
            QCOMPARE(s.form->helpbrowser->source(), QUrl::fromLocalFile(s.folder.path() + c.help));
            QCOMPARE(s.form->buttomPanel->isVisibleTo(s.form.get()), c.panel);
        }
        // Items without a help page leave the help page as it was.
        s.form->itemButton("统计查询", "财务支出")->click();
        QCOMPARE(s.form->helpbrowser->source(), QUrl::fromLocalFile(s.folder.path() + "help/E.htm"));
    }

    void registeredPagesAreMadeOnceAndShown()
    {
        Started s(true);
        int made = 0;
        QList<int> subPages;
        // The factory counts how often the page is built; the second callback records each item's
        // subPage when the page is shown.
        back::registerPage("SaleAnalyseSheet",
                           [&made](TmainForm&) -> QWidget* {
                               ++made;
                               return new QLabel("analysis");
                           },
                           [&subPages](QWidget*, const back::NavItem& item) { subPages << item.subPage; });
        // 同比分析 and 利润分析 share this target: the page is built once and shown again, with subPage 2
        // and then 7.
        s.form->itemButton("业绩分析", "同比分析  ")->click();
        QWidget* page = s.form->page("SaleAnalyseSheet");
        QVERIFY(page);
        QCOMPARE(s.form->currentPage(), page);
        s.form->itemButton("商品管理", "商品浏览")->click();
        QCOMPARE(s.form->currentPage(), s.form->page("Goodsbrwsheet"));
        s.form->itemButton("业绩分析", "利润分析  ")->click();
        QCOMPARE(s.form->currentPage(), page);
        QCOMPARE(made, 1);
        QCOMPARE(subPages, (QList<int>{2, 7}));
        // Unregistering restores the normal target for later tests in the same process.
        back::unregisterTarget("SaleAnalyseSheet");

        int dialogs = 0;
        QString seen;
        back::registerDialog("TFrmSms", [&](TmainForm&, const back::NavItem& n) {
            ++dialogs;
            seen = n.item;
        });
        // With mode 0 and with mode -1 the click reaches the registered cloud SMS dialog.
        back::SmsMode = 0;   // cloud SMS: the cloud dialog
        s.form->itemButton("增值服务", "短信群发")->click();
        QCOMPARE(dialogs, 1);
        back::SmsMode = -1;  // the kit's mode, but no kit library here: cloud SMS for this run
        s.form->itemButton("增值服务", "短信群发")->click();
        QCOMPARE(dialogs, 2);
        back::unregisterTarget("TFrmSms");
    }

    void enterMovesToTheNextControl()
    {
        Started s(true);
        QLineEdit* a = nullptr;
        QLineEdit* c = nullptr;
        // Replaces the goods entry page with three edits, the middle one disabled.
        back::registerPage("GoodsInsheet", [&a, &c](TmainForm&) {
            auto* pageWidget = new QWidget;
            auto* lay = new QVBoxLayout(pageWidget);
            a = new QLineEdit(pageWidget);
            auto* b = new QLineEdit(pageWidget);
            c = new QLineEdit(pageWidget);
            b->setEnabled(false);   // not a stop
            lay->addWidget(a);
            lay->addWidget(b);
            lay->addWidget(c);
            return pageWidget;
        });
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        s.form->itemButton("商品管理", "商品录入")->click();
        // After binding, Return in a moves the focus to the next enabled control, skipping b.
        s.form->bindEnterMovesOn(a);
        a->setFocus();
        QTest::keyClicks(a, "690123");
        QTest::keyClick(a, Qt::Key_Return);
        QVERIFY(c->hasFocus());
        QCOMPARE(a->text(), QString("690123"));
        QCOMPARE(a->font().family(), QString("微软雅黑"));   // restyled when the page was made
        QCOMPARE(a->font().pointSize(), 11);
        back::unregisterTarget("GoodsInsheet");
        s.form->autoexit = true;
    }

    void badgeBands_data()
    {
        QTest::addColumn<double>("profit");
        QTest::addColumn<int>("level");
        // Band edges: profits up to 5000 give level 0 and 5001 gives 1; halves round to even, so
        // 5000.5 becomes 5000 (level 0) and 5001.5 becomes 5002 (level 1); above 500000 or below
        // zero the level is -1.
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("5000") << 5000.0 << 0;
        QTest::newRow("5000.5 to even") << 5000.5 << 0;
        QTest::newRow("5001") << 5001.0 << 1;
        QTest::newRow("5001.5 to even") << 5001.5 << 1;
        QTest::newRow("10001") << 10001.0 << 2;
        QTest::newRow("20001") << 20001.0 << 3;
        QTest::newRow("80000") << 80000.0 << 4;
        QTest::newRow("80001") << 80001.0 << 5;
        QTest::newRow("500000") << 500000.0 << 5;
        QTest::newRow("500001") << 500001.0 << -1;
        QTest::newRow("a loss") << -0.6 << -1;
    }
    void badgeBands()
    {
        QFETCH(double, profit);
        QFETCH(int, level);
        const back::Badge b = back::badgeFor(profit);
        QCOMPARE(b.level, level);
        // A picture name is checked only for levels 0 and up.
        if (level >= 0)
            QCOMPARE(b.picture, QString("img/jibie%1.png").arg(level));
    }

    void badgeFromLastMonthsOrders()
    {
        // lastMonth crosses the year boundary and ends on the previous month's last day, 28 in a
        // non-leap February.
        QCOMPARE(back::lastMonth(QDate(2026, 1, 15)).from, QDate(2025, 12, 1));
        QCOMPARE(back::lastMonth(QDate(2026, 1, 15)).to, QDate(2025, 12, 31));
        QCOMPARE(back::lastMonth(QDate(2026, 3, 31)).to, QDate(2026, 2, 28));

        for (bool fullRights : {true, false}) {
            Started s(fullRights);
            db::Query q(s.dm->ZConnection);
            // Only the first two rows fall in the month: sales 60000+30000=90000 and profit
            // 90000-10000=80000, which the bands put at level 4.
            const char* rows[][3] = {
                {"2025-12-01 00:00:00", "60000", "10000"},   // first day, counted
                {"2025-12-31 23:59:59", "30000", "0"},       // last day, counted
                {"2026-01-01 00:00:00", "900000", "0"},      // this month
                {"2025-11-30 23:59:59", "900000", "0"},      // the month before
            };
            for (auto& r : rows)
                db::ExecQuerySQL(q, "insert into orderlist(order_id,order_date,total_money,total_cost) values ('x',:d,:m,:c)",
                                 {{":d", r[0]}, {":m", QString(r[1]).toDouble()}, {":c", QString(r[2]).toDouble()}});
            const back::MonthSums sums = back::monthSums(s.dm->ZConnection, back::lastMonth(QDate(2026, 1, 10)));
            QCOMPARE(sums.sales, 90000.0);
            QCOMPARE(sums.profit, 80000.0);
            s.form->showProfitBadge(QDate(2026, 1, 10));
            QCOMPARE(s.form->xinimg->property("level").toInt(), 4);
            QVERIFY(!s.form->xinimg->pixmap().isNull());
            // The tooltip is shown only to a user with full rights.
            QCOMPARE(s.form->xinimg->toolTip(), fullRights ? QString("上月利润超过40000,四星商店") : QString());
        }
    }

    void versionCheckAndUpdater()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        const QString url = cloud.url("/download/setup.exe");
        struct Case {
            const char* name;
            QByteArray reply;
            bool renewer;
            bool updates;        // the cloud's answer counts
            bool closes;
        };
        // An updater present closes the form and runs it with the address; without it the address
        // opens in the browser; an address on another host, plain http, a false result or a reply
        // that is not JSON are all answered with the latest-version message.
        const Case cases[] = {
            {"updater present", "{\"result\":\"true\",\"version\":\"2.0\",\"download_url\":\"" + url.toUtf8() + "\"}", true, true, true},
            {"updater absent", "{\"result\":\"true\",\"version\":\"2.0\",\"download_url\":\"" + url.toUtf8() + "\"}", false, true, false},
            {"hostile address", "{\"result\":\"true\",\"version\":\"2.0\",\"download_url\":\"https://evil.example.net/x.exe\"}", true, false, false},
            {"plain http", "{\"result\":\"true\",\"version\":\"2.0\",\"download_url\":\"" + cloud.httpUrl("/x").toUtf8() + "\"}", true, false, false},
            {"no update", "{\"result\":\"false\"}", true, false, false},
            {"not json", "true", true, false, false},
        };
        for (const Case& c : cases) {
            Started s(true);
            back::IsOnline = true;
            cloud.clearRequests();
            cloud.on("/ver/version/query_version_number", c.reply);
            if (c.renewer) {
                // The updater is a script marked executable for its owner.
                QFile f(s.folder.file("Renewer"));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("#!/bin/sh\n");
                f.close();
                f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
            }
            QStringList started;
            // The starter records program, arguments and folder instead of starting a process; it
            // is reset to empty after each case.
            back::setProcessStarter([&](const QString& program, const QStringList& args, const QString& folder) {
                started << program << args << folder;
                return true;
            });
            UrlCatcher catcher;
            QDesktopServices::setUrlHandler("https", &catcher, "open");
            test::MessageRecorder messages;
            s.form->show();
            s.form->itemButton("系统设置", "在线升级")->click();
            QVERIFY(tl::cloud::WaitForTasks(10000));   // the cloud is asked on a worker
            QDesktopServices::unsetUrlHandler("https");
            back::setProcessStarter({});

            const auto requests = cloud.requests("/ver/version/query_version_number");
            QCOMPARE(requests.size(), 1);
            // The query names the product and the running version.
            QCOMPARE(requests[0].body, QByteArray("{\"product\":\"Velmont\",\"version\":\"") + back::programVersion().toUtf8() + "\"}");
            if (!c.updates) {
                QVERIFY2(messages.contains("已经是最新版本"), c.name);
                QVERIFY(started.isEmpty());
                QVERIFY(catcher.opened.isEmpty());
                QVERIFY(s.form->isVisible());
            } else if (c.closes) {
                QVERIFY2(messages.shown.isEmpty(), c.name);   // no exit question
                QCOMPARE(started, (QStringList{s.folder.file("Renewer"), url, s.folder.path()}));
                QVERIFY(!s.form->isVisible());
            } else {
                QVERIFY(started.isEmpty());
                QCOMPARE(catcher.opened, (QList<QUrl>{QUrl(url)}));
                QVERIFY(s.form->isVisible());
            }
            s.form->autoexit = true;
        }
    }

    void updateMarkerAfterStart()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/ver/version/query_version_number",
                 "{\"result\":\"true\",\"version\":\"2.1\",\"download_url\":\"" + cloud.url("/s.exe").toUtf8() + "\"}");
        back::IsOnline = true;
        Started s(true);
        back::IsOnline = true;
        QSignalSpy checked(s.form.get(), &TmainForm::versionChecked);
        // The check made at start is awaited through versionChecked without any click.
        QVERIFY(checked.wait(5000));
        QVERIFY(s.form->updateimg->isVisibleTo(s.form.get()));
        QCOMPARE(s.form->updateimg->toolTip(), QString("新版本已发布，请更新到最新版本"));
        QCOMPARE(s.form->verLabel->toolTip(), QString("最新版本2.1已发布，请更新到最新版"));
        s.form->autoexit = true;
    }

    void offlineStartShowsTheLocalHomePage()
    {
        Started s(true);
        QSignalSpy checked(s.form.get(), &TmainForm::versionChecked);
        s.form->show();
        // Offline, the home page is the local help/first.htm.
        QTRY_VERIFY(s.form->homePageDecided());
        QCOMPARE(s.form->browersheet->source(), QUrl::fromLocalFile(s.folder.path() + "help/first.htm"));
        QVERIFY(checked.wait(3000));
        QVERIFY(!s.form->updateimg->isVisibleTo(s.form.get()));
        test::MessageRecorder messages;
        s.form->itemButton("系统设置", "在线升级")->click();
        // Offline, 在线升级 only reports that the version is the latest.
        QCOMPARE(messages.texts(), QStringList{"已经是最新版本"});
        s.form->autoexit = true;
    }

    void tillLauncherAndCustomerService()
    {
        Started s(true);
        QStringList started;
        back::setProcessStarter([&](const QString& program, const QStringList& args, const QString& folder) {
            started << program << args << folder;
            return true;
        });
        s.form->itemButton("前台收银", "打开收银台")->click();
        back::setProcessStarter({});
        // The till is started with no arguments, in the program folder.
        QCOMPARE(started, (QStringList{s.folder.file("cash"), s.folder.path()}));

        // The settings are saved so the changed help site is restored once the click is done.
        cloud::Settings cs = cloud::settings();
        const cloud::Settings saved = cs;
        cs.helpSite = "https://help.example.com/";
        cloud::setSettings(cs);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        // Moving to another page first shows that 联系客服 returns to the browser page.
        s.form->itemButton("商品管理", "商品录入")->click();
        s.form->itemButton("正版服务", "联系客服")->click();
        QDesktopServices::unsetUrlHandler("https");
        cloud::setSettings(saved);
        // The help site with kefu.html appended.
        QCOMPARE(catcher.opened, (QList<QUrl>{QUrl("https://help.example.com/kefu.html")}));
        QCOMPARE(s.form->currentPage(), static_cast<QWidget*>(s.form->browersheet));
        QCOMPARE(s.form->browersheet->contextMenuPolicy(), Qt::NoContextMenu);
    }

    void brandedMode()
    {
        // The form is built by hand so the oem page is in the folder before setup and the form
        // read the program values.
        test::ProgramFolder folder;
        test::copyBackOfficeResources(folder.path());
        QFile oem(folder.file("help/oem.htm"));
        QVERIFY(oem.open(QIODevice::WriteOnly));
        // The blanks around the name are trimmed wherever it appears.
        oem.write("  好掌柜收银  \n");
        oem.close();
        back::resetGlobals();
        back::setupBackOfficeApplication();
        store::TDM dm(folder.path());
        QCOMPARE(dm.DataModuleCreate(), store::TDM::OpenResult::Ok);
        back::loadProgramValues(dm);
        back::FullRights = true;
        TmainForm form(dm);
        form.FormCreate();
        QCOMPARE(form.softnameLabel->text(), QString("好掌柜收银"));
        QCOMPARE(back::AppTitle, QString("好掌柜收银"));
        // Qt appends a display name to every window title: none is set.
        QCOMPARE(QApplication::applicationDisplayName(), QApplication::applicationName());
        // In branded mode 联系客服 is dropped and 系统维护 stays.
        QVERIFY(!form.itemButton("正版服务", "联系客服"));
        QVERIFY(form.itemButton("正版服务", "系统维护"));
        // The about box and the first line of 系统维护 name the brand too.
        QString aboutName, memoFirst;
        test::whenModalShown<back::TaboutForm>([&](back::TaboutForm& d) { aboutName = d.nameLbl->text(); });
        form.itemButton("正版服务", "关于软件")->click();
        QCOMPARE(aboutName, QString("好掌柜收银"));
        test::whenModalShown<back::TtoolForm>([&](back::TtoolForm& d) { memoFirst = d.Memo1->toPlainText().section('\n', 0, 0); });
        form.itemButton("正版服务", "系统维护")->click();
        // The memo's first line is 产品名称: with the brand and the version label text.
        QCOMPARE(memoFirst, "产品名称:好掌柜收银" + form.verLabel->text());
        form.autoexit = true;
    }

    void closing()
    {
        Started s(true);
        s.form->show();
        {
            test::MessageRecorder messages;
            // Answering No keeps the window open and the database connected.
            messages.answers << msg::Answer::No;
            QVERIFY(!s.form->close());
            QCOMPARE(messages.texts(), QStringList{"是否退出收银系统？"});
            QVERIFY(s.form->isVisible());
            QVERIFY(s.dm->ZConnection.isOpen());
        }
        {
            test::MessageRecorder messages;
            // Answering Yes closes the window and the database connection.
            messages.answers << msg::Answer::Yes;
            QVERIFY(s.form->close());
            QVERIFY(!s.dm->ZConnection.isOpen());
        }
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
