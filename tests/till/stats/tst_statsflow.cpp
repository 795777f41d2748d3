// The daily information and the day statistics at a started till, by keys and clicks: F2 on a
// fixed day (low stock, both birthday lists, "发送" through the fake kit), F4 behind the view
// password, the function menu, the print file and the day-end push refused for another day; after
// each the till's connection has ended its reads.
#include "common/dbkeys.h"
#include "common/msgbox.h"
#include "common/password.h"
#include "common/textfile.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/fakesmskit.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/settings/helpform.h"
#include "till/core/tdm.h"
#include "till/cloud/onlinescreen.h"
#include "till/sale/mainform.h"
#include "till/settings/tillsettings.h"
#include "till/stats/birthremindform.h"
#include "till/stats/shaidanform.h"
#include "till/stats/tongjiform.h"
#include "common/footergrid.h"
#include "common/qrbitmap.h"
#include "common/qrpaintbox.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using namespace tl;
using namespace tl::till;

class TestStatsFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<TillApp> app;
    TmainForm* form = nullptr;

    void start(const QString& sql)
    {
        folder = std::make_unique<test::ProgramFolder>();
        {
            db::Connection c;
            c.open(folder->dbPath(), folder->currentKey());
            c.execScript(sql);
        }
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(startTill(folder->path(), *app), StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->barcodeinputEdit->setFocus();
    }

private slots:
    void cleanup()
    {
        // Every window of these flows has ended its reads on the till's connection.
        if (form && !QTest::currentTestFailed())
            QVERIFY2(form->dm().ZConnection.idle(), qPrintable(form->dm().ZConnection.leftOpen().join("; ")));
        form = nullptr;
        PrintOff = false;
        app.reset();
        messages.reset();
        folder.reset();
    }

    void functionMenu()
    {
        start(QString());
        QStringList texts;
        for (QAction* a : qobject_cast<QMenu*>(form->birthAction->parent())->actions())
            if (!a->isSeparator())
                texts << a->text();
        QCOMPARE(texts.mid(0, 4), (QStringList{"帮助 F1", "生日提醒 F2", "商品查询 F3", "日统计表 F4"}));
        QVERIFY(form->statBtn->isEnabled());
    }

    // F2 on 30 November: one goods low, a birthday today (civil) and one tomorrow (lunar), the
    // lists, and "发送" through the kit with the saved text.
    void dailyInformation()
    {
        const QDate day(2026, 11, 30);
        test::FakeSmsKit fake;
        start(QString("delete from dx; insert into dx(user,pass) values('shop','pw'); update setting set newsms=-1;"
                      "update setting set low_warning=3; update shop_info set shop_name='小店';"
                      "insert into goods(goods_id,barcode,goods_no,name,amount,hide) values (1,'690001','A1','可乐',2,0),"
                      " (2,'690002','A2','饼干',50,0);"
                      "insert into member(card_id,name,tel,birthday,lunar) values"
                      " ('B1','甲','13800000001','11月30日',0),('B2','乙','1380000000','11月30日',0),"
                      " ('B3','丙','13800000003','12月1日',0);"));
        QFile::remove(folder->file("生日短信.txt"));
        form->birthRemindForm->today = [day] { return day; };
        test::whenModalShown<TbirthRemindForm>([&](TbirthRemindForm& f) {
            QCOMPARE(f.lowLabel->text(), QStringLiteral("低库存商品： 1 个"));
            QCOMPARE(f.birthLabel->text(), QStringLiteral("有3个会员即将过生日"));
            QTest::mouseClick(f.lowLink, Qt::LeftButton);
            QCOMPARE(f.pages->currentIndex(), 1);
            QCOMPARE(f.lowGrid->rowCount(), 1);
            QCOMPARE(f.lowGrid->item(0, 2)->text(), QStringLiteral("可乐"));
            QTest::mouseClick(f.backBtn, Qt::LeftButton);
            QTest::mouseClick(f.birthLink, Qt::LeftButton);
            QCOMPARE(f.todayGrid->rowCount(), 2);
            QCOMPARE(form->statusPanel1->text(), QStringLiteral("今明日2位会员过生日"));
            // Kit mode without the file: the default text, editable and saved on leaving by Tab
            // (which types nothing into the text).
            QVERIFY(f.smsMemo->isEnabled());
            f.smsMemo->setFocus();
            f.smsMemo->setPlainText("[会员名]生日快乐-[店名]");
            test::press(Qt::Key_End, Qt::ControlModifier);
            test::press(Qt::Key_Tab);
            QVERIFY(test::focused() != f.smsMemo);
            QCOMPARE(f.smsMemo->toPlainText(), QStringLiteral("[会员名]生日快乐-[店名]"));
            QCOMPARE(textfile::read(folder->file("生日短信.txt")), QStringLiteral("[会员名]生日快乐-[店名]"));
            QTest::mouseClick(f.sendBtn, Qt::LeftButton);
            QTRY_VERIFY(messages->contains("已发送生日短信1条"));
            const auto sends = fake.calls("SkMultiSend");
            QCOMPARE(sends.size(), 1);   // the 10-digit number is skipped
            QCOMPARE(sends[0].arg(3), QByteArray("13800000001"));
            QCOMPARE(textfile::fromGbk(sends[0].arg(4)), QStringLiteral("甲生日快乐-小店"));
            f.birthTabs->setCurrentIndex(1);
            QCOMPARE(f.tomorrowGrid->rowCount(), 1);
            QCOMPARE(f.tomorrowGrid->item(0, 0)->background().color(), QColor(0xa6, 0xca, 0xf0));
        });
        test::press(Qt::Key_F2);
        QVERIFY(!form->birthRemindForm->isVisible());
    }

    // The daily information after the start comes only to an idle sale screen: nothing in the list
    // or the goods input, no dialog open, the sale screen active.
    void dailyInformationOnlyWhenIdle_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("shown");
        QTest::newRow("idle") << "idle" << true;
        QTest::newRow("a sale line") << "line" << false;
        QTest::newRow("a code typed") << "typed" << false;
        QTest::newRow("a dialog open") << "dialog" << false;
        QTest::newRow("another window active") << "other" << false;
    }
    void dailyInformationOnlyWhenIdle()
    {
        QFETCH(QString, state);
        QFETCH(bool, shown);
        start("insert into goods(goods_id,barcode,name,price,amount,hide) values (1,'690001','可乐',3,50,0);");
        online::setDailyInfoCall([](TmainForm& f) { f.ShowBirthRemind(); });
        const auto unset = qScopeGuard([] { online::setDailyInfoCall({}); });
        auto opened = std::make_shared<bool>(false);
        test::whenModalShown<TbirthRemindForm>([opened](TbirthRemindForm&) { *opened = true; }, {}, 1500);
        QWidget other;
        if (state == "line" || state == "typed") {
            test::type("690001");
            if (state == "line")
                test::press(Qt::Key_Return);
        } else if (state == "other") {
            other.setWindowTitle("另一个程序");
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        if (state == "dialog") {
            // The key help stays open while the timer runs out.
            test::whenModalShown<ThelpForm>([&](ThelpForm& help) {
                form->Timer3->start(0);
                QTest::qWait(300);
                help.reject();
            });
            test::press(Qt::Key_F1);
        } else {
            form->Timer3->start(0);
        }
        QTest::qWait(shown ? 0 : 1600);
        QTRY_COMPARE(*opened, shown);
    }

    // F4 behind the view password: the caption with three blanks, the masked box, a wrong or
    // cancelled entry refused, the right one opening the statistics. The old scrambled form, also
    // as a BLOB of an old file, is replaced by a hash after the right entry.
    void viewPassword_data()
    {
        QTest::addColumn<bool>("needed");
        QTest::addColumn<QString>("stored");   // SQL value of viewpsw
        QTest::addColumn<int>("answer");   // 0 Ok, 1 Cancel
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        const QString hashed = "'" + password::hash("8888") + "'";
        const QString legacy = "'" + ShowStr("8888") + "'";
        const QString blob = "X'" + QString::fromLatin1(ShowStr("8888").toUtf8().toHex()) + "'";
        QTest::newRow("not needed") << false << hashed << 0 << "" << true;
        QTest::newRow("right") << true << hashed << 0 << "8888" << true;
        QTest::newRow("wrong") << true << hashed << 0 << "1234" << false;
        QTest::newRow("cancelled") << true << hashed << 1 << "8888" << false;
        QTest::newRow("old form, right") << true << legacy << 0 << "8888" << true;
        QTest::newRow("old form as a BLOB, right") << true << blob << 0 << "8888" << true;
        QTest::newRow("old form as a BLOB, wrong") << true << blob << 0 << "1234" << false;
    }

    void viewPassword()
    {
        QFETCH(bool, needed);
        QFETCH(QString, stored);
        QFETCH(int, answer);
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        start(QString("update shop_info set needpsw=%1, viewpsw=%2;").arg(needed ? -1 : 0).arg(stored));
        messages->inputs = {typed};
        messages->answers = {answer == 0 ? msg::Answer::Ok : msg::Answer::Cancel};
        // Where no window should open, the handler lapses before this case ends, so it can never
        // drive the statistics window of a later case.
        auto opened = std::make_shared<bool>(false);
        test::whenModalShown<TtongjiForm>([opened](TtongjiForm& f) {
            *opened = true;
            QCOMPARE(f.ordersGrid->footerText(0), QStringLiteral("总计:0次"));
            QCOMPARE(f.ordersGrid->footerText(1), QStringLiteral("￥0.00"));
            QVERIFY(f.shareBtn->isEnabled());
        }, {}, opens ? 3000 : 300);
        test::press(Qt::Key_F4);
        QTest::qWait(opens ? 0 : 500);
        QCOMPARE(*opened, opens);
        if (needed) {
            QCOMPARE(messages->shown.value(0).caption, QStringLiteral("请输入查看密码   "));
            QVERIFY(messages->shown.value(0).password);
            QCOMPARE(messages->contains("密码错误！"), !opens);
            db::Query q(form->dm().ZConnection, "select viewpsw from shop_info");
            q.open();
            QCOMPARE(password::isHashed(q.text("viewpsw")), opens || stored.startsWith("'pbkdf2"));
        }
    }

    // The print file of the day, and the push refused for yesterday without a cloud call.
    void printAndPush()
    {
        start("insert into orderlist(order_id,total_money,seller,order_date,cash) values('T1',12.5,'张三',datetime('now','localtime'),12.5);");
        PrintOff = true;
        test::whenModalShown<TtongjiForm>([&](TtongjiForm& f) {
            QCOMPARE(f.ordersGrid->footerText(0), QStringLiteral("总计:1次"));
            QTest::mouseClick(f.printBtn, Qt::LeftButton);
            const QString text = textfile::read(folder->file("日统计.txt"));
            QVERIFY(text.startsWith("            日小结\r\n"));
            QVERIFY(text.contains("本日销售单数：1\r\n"));
            QVERIFY(text.contains("  本日销售额：￥12.50\r\n"));
            f.dateEdit->setDate(QDate::currentDate().addDays(-1));
            QTest::keyClick(&f, Qt::Key_Return);
            QCOMPARE(f.ordersGrid->footerText(0), QStringLiteral("总计:0次"));
            QTest::mouseClick(f.wxBtn, Qt::LeftButton);
            QVERIFY(messages->contains("只能对当天进行日记推送!"));
        });
        QTest::mouseClick(form->statBtn, Qt::LeftButton);
    }

    // "短信通知" in kit mode: offered with an account, the kit logged in on demand, the owner's
    // text; an owner number that is no mobile number is refused before anything is sent.
    void ownerSms_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("sends");
        QTest::newRow("sent") << "13800000000" << "已发短信通知:发送成功" << 1;
        QTest::newRow("not a mobile number") << "138000" << "店主手机号码不正确" << 0;
    }

    void ownerSms()
    {
        QFETCH(QString, mobile);
        QFETCH(QString, message);
        QFETCH(int, sends);
        test::FakeSmsKit fake;
        start("delete from dx; insert into dx(user,pass) values('shop','pw'); update setting set newsms=-1;"
              "insert into orderlist(order_id,total_money,seller,order_date,cash) values('T1',12.5,'张三',datetime('now','localtime'),12.5);");
        form->settings.dx = true;
        form->settings.mobile = mobile;
        test::whenModalShown<TtongjiForm>([&](TtongjiForm& f) {
            QVERIFY(f.smsBtn->isEnabled());
            QTest::mouseClick(f.smsBtn, Qt::LeftButton);
            QTRY_VERIFY(messages->contains(message));
            QCOMPARE(fake.calls("SkMultiSend").size(), sends);
            if (sends) {
                QCOMPARE(fake.calls("SkMultiSend")[0].arg(3), mobile.toUtf8());
                QVERIFY(textfile::fromGbk(fake.calls("SkMultiSend")[0].arg(4))
                            .startsWith("日统计通知:累计销售单数:1,卖出商品数量:0销售额:￥12.50("));
            }
        });
        QTest::mouseClick(form->statBtn, Qt::LeftButton);
    }

    // "微信通知店主" for today: the online test now (also with the service off or missing, before
    // the switch is looked at), the service switch, the exact body.
    void dayEndPush_data()
    {
        QTest::addColumn<QString>("isuse");   // "" for no service row
        QTest::addColumn<QByteArray>("online");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QString>("message");
        QTest::newRow("pushed") << "-1" << QByteArray("1") << QByteArray("{\"result\":true}") << true << "日结推送成功!";
        QTest::newRow("refused") << "-1" << QByteArray("1") << QByteArray("false") << true << "日结推送失败!";
        QTest::newRow("service off") << "0" << QByteArray("1") << QByteArray("true") << false << "";
        QTest::newRow("service missing") << "" << QByteArray("1") << QByteArray("true") << false << "";
        QTest::newRow("offline") << "-1" << QByteArray("0") << QByteArray("true") << false << "";
    }

    void dayEndPush()
    {
        QFETCH(QString, isuse);
        QFETCH(QByteArray, online);
        QFETCH(QByteArray, reply);
        QFETCH(bool, posted);
        QFETCH(QString, message);
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/common/shop/check_network", online);
        cloud.on("/wx/msg/day", reply);
        const QString service =
            isuse.isEmpty() ? QString() : QString("insert into services(sername,isuse) values('微信日结','%1');").arg(isuse);
        start("update shop_info set shopid='S1', shop_name='小店'; delete from services;" + service +
              "insert into orderlist(order_id,total_money,seller,order_date,cash,yinlian) values"
              " ('T1',12.5,'张三',datetime('now','localtime'),10,2.5),('T2',-2,'张三',datetime('now','localtime'),-2,0);"
              "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values('T1','x',2,12.5,999);");
        // The till's own online test at its start is done.
        QTRY_COMPARE(cloud.requests("/common/shop/check_network").size(), 1);
        QTRY_COMPARE(IsOnline.load(), online == "1");
        test::whenModalShown<TtongjiForm>([&](TtongjiForm& f) {
            QTest::mouseClick(f.wxBtn, Qt::LeftButton);
            QTRY_COMPARE(cloud.requests("/common/shop/check_network").size(), 2);
            if (posted) {
                QTRY_VERIFY(messages->contains(message));
                QCOMPARE(cloud.requests("/wx/msg/day").value(0).body,
                         QByteArray("{\"shopid\":\"S1\",\"shopname\":\"小店\",\"sale\":\"10.5\",\"number\":\"2\",\"amount\":\"2\","
                                    "\"cash\":\"8\",\"bank\":\"2.5\",\"card\":\"0\",\"seller\":\"")
                             + CurrentUser.toUtf8() + "\",\"back\":\"1\"}");
            } else {
                QTRY_VERIFY(f.wxBtn->isEnabled());   // the test has been answered
                QTest::qWait(300);
                QVERIFY(cloud.requests("/wx/msg/day").isEmpty());
                QVERIFY(messages->shown.isEmpty());
            }
        });
        QTest::mouseClick(form->statBtn, Qt::LeftButton);
    }

    // "晒单" from the statistics: the amount of the current order (the first while none was
    // chosen), the page made and its code shown, Esc back to the statistics.
    void shareSale()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/common/shop/check_network", "1");
        cloud.on("/wx/share/set", "{\"result\":\"true\",\"url\":\"https://share.example/p/9\"}");
        start("update shop_info set shopid='S1', shop_name='小店';"
              "insert into orderlist(order_id,total_money,seller,order_date,cash) values"
              " ('T1',12.5,'张三',datetime('now','localtime'),12.5),('T2',1280,'张三',datetime('now','localtime'),1280);");
        QTRY_VERIFY(IsOnline.load());
        QStringList amounts;
        bool shown = false;
        test::whenModalShown<TtongjiForm>([&](TtongjiForm& f) {
            QVERIFY(f.shareBtn->isEnabled());
            test::whenModalShown<TFrmShaiDan>([&](TFrmShaiDan& s) {
                amounts << s.moneyEdt->text();
                test::checked::press(Qt::Key_Escape);
            });
            QTest::mouseClick(f.shareBtn, Qt::LeftButton);
            QTableView* view = f.ordersGrid->view();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 3)).center());
            test::whenModalShown<TFrmShaiDan>([&](TFrmShaiDan& s) {
                amounts << s.moneyEdt->text();
                QTest::mouseClick(s.createBtn, Qt::LeftButton);
                QTRY_VERIFY(!s.QRCodeBitmap.isNull());
                QCOMPARE(s.PaintBox1->modules(), MakeQrModules("https://share.example/p/9"));
                QCOMPARE(s.hintLabel->text(), QStringLiteral("打开微信扫一扫，右上角分享到朋友圈，就可以晒单啦"));
                shown = true;
                test::checked::press(Qt::Key_Escape);
                QVERIFY(!s.isVisible());
            });
            QTest::mouseClick(f.shareBtn, Qt::LeftButton);
            QVERIFY(f.isVisible());
        });
        QTest::mouseClick(form->statBtn, Qt::LeftButton);
        QVERIFY(shown);
        QCOMPARE(amounts, (QStringList{"12.50", "1280.00"}));
        QCOMPARE(cloud.requests("/wx/share/set").value(0).body,
                 QByteArray("{\"shopid\":\"S1\",\"shopname\":\"小店\",\"content\":"
                            "\"啦啦啦<br>本店刚刚成交了一笔大单<br>忍不住秀一下<br>人气爆棚\",\"price\":\"1280\"}"));
    }
};

QTEST_MAIN(TestStatsFlow)
#include "tst_statsflow.moc"
