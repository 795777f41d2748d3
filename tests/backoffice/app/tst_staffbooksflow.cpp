// Flows through the back office's real main window by clicks and keys, as an owner works them:
// a new employee saved offline and an absence for them, an expense, a receivable marked received;
// and a first start on a fresh folder with the fake cloud: the wizard, then the login with the new
// password. Run offscreen and under xcb.
#include "backoffice/app/app.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/loginform.h"
#include "backoffice/app/mainform.h"
#include "backoffice/app/wizardform.h"
#include "backoffice/books/bookspages.h"
#include "backoffice/staff/employeesheet.h"
#include "common/cloudpost.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "common/password.h"
#include "store/datamodule.h"
#include "tests/support/backoffice.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

using namespace tl;
using back::TmainForm;
using test::checked::press;

// Drives two whole flows through the back office's real windows with mouse clicks, key presses and
// input-method commits, then checks what the grids, the messages, the database and the fake cloud
// hold afterwards. The nested Started fixture extends the logged-in session with helpers that read
// one database value, show the main window active, and open a section item. The static helpers
// send committed Chinese text, type, switch tabs by clicking, and read a grid row as its displayed
// text. Each dialog's script is registered with whenModalShown before the button that opens it is
// clicked. cleanup then waits for queued cloud tasks and posts after each test.
class TestStaffBooksFlow : public QObject {
    Q_OBJECT

    struct Started : test::BackOfficeAfterLogin {
        QString scalar(const QString& sql)
        {
            // Runs the query on the back office's own connection and reads column 0 of the row it
            // stands on after open(), for values no grid shows.
            db::Query q(dm->ZConnection, sql);
            q.open();
            return q.value(0).toString();
        }
        void showActive()
        {
            // Exposure and activation are both awaited because later keys and commits go to
            // QApplication::focusWidget(), which follows the active window.
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
        }
        void open(const QString& section, const QString& item)
        {
            QToolButton* button = test::sectionItem(*form, section, item);
            QVERIFY(button);
            // The item button may not be visible right after its section is chosen, so this polls
            // until it is before clicking.
            QTRY_VERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        }
    };

    // Chinese text arrives from the input method as one committed string.
    static void commit(const QString& text)
    {
        // Fails at once if nothing has focus, since the commit would otherwise have no receiver.
        QVERIFY(QApplication::focusWidget());
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }
    static void type(const QString& text) { test::checked::typeText(text); }
    static void clickTab(QTabWidget* tabs, int index)
    {
        QTabBar* bar = tabs->tabBar();
        // Clicks the centre of the tab's own rectangle, as a user would, rather than setting the
        // index; the polled compare then waits for the switch.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QTRY_COMPARE(tabs->currentIndex(), index);
    }
    static QStringList row(const ui::FooterGrid* g, int r)
    {
        QStringList out;
        // One entry per model column, taken from cellText, so values come out as displayed, for
        // example "￥3000.00" rather than 3000.
        for (int c = 0; c < g->model()->columnCount(); ++c)
            out << g->cellText(r, c);
        return out;
    }

private slots:
    void cleanup()
    {
        // Each wait allows 20000 ms; a failure here means cloud work started by the test was still
        // pending.
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(cloud::WaitForPosts(20000));
    }

    void employeeAbsenceExpenseReceivable()
    {
        Started s;
        test::MessageRecorder messages;
        s.showActive();

        s.open("用户管理", "员工管理");
        auto* staffPage = qobject_cast<staff::TemployeeSheet*>(s.form->page("employeesheet"));
        QVERIFY(staffPage);
        QCOMPARE(s.form->currentPage(), staffPage);
        QCOMPARE(staffPage->employeePage->currentIndex(), 0);
        // The dialog's fields are filled in order: Return moves from the number to the name and
        // from the name to the phone.
        test::whenModalShown<staff::TFrmEmployee>([](staff::TFrmEmployee& d) {
            QTRY_COMPARE(QApplication::focusWidget(), d.ghEdt);
            type("007");
            press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), d.nameEdt);
            commit("王小二");
            press(Qt::Key_Return);
            type("13900000000");
            // The base-money field is focused directly rather than reached by Return.
            d.baseMoneyEdt->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), d.baseMoneyEdt);
            type("3000");
            QTest::mouseClick(d.nextBtn, Qt::LeftButton);
            QCOMPARE(d.pages->currentWidget(), d.bindPage);
            QTest::mouseClick(d.saveBtn, Qt::LeftButton);
        });
        QTest::mouseClick(staffPage->empAddBtn, Qt::LeftButton);
        // The recorder keeps every message shown in the test, so the list grows: two entries after
        // the absence, then three and four.
        QCOMPARE(messages.texts(), QStringList{"保存成功!"});
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        // Twelve columns, with today's date as the only date filled in and the base money of 3000
        // shown as ￥3000.00 beside two zero amounts.
        QCOMPARE(row(staffPage->employeeGrid, 0),
                 (QStringList{"007", "王小二", "13900000000", "", "", "", today, "", "￥3000.00", "￥0.00", "￥0.00", ""}));

        clickTab(staffPage->employeePage, 1);
        QCOMPARE(staffPage->workbookToDate->date(), QDate::currentDate());
        test::whenModalShown<staff::TFrmWorkBookInfo>([](staff::TFrmWorkBookInfo& d) {
            QTRY_COMPARE(QApplication::focusWidget(), d.nameEdt);
            commit("王小二");
            press(Qt::Key_Tab);
            // Tab out of the name must resolve the employee first; Emp_ID is only filled after
            // that, so it is polled before saving.
            QTRY_VERIFY(!d.Emp_ID.isEmpty());
            QTest::mouseClick(d.saveBtn, Qt::LeftButton);
        });
        QTest::mouseClick(staffPage->workAddBtn, Qt::LeftButton);
        QCOMPARE(messages.texts(), (QStringList{"保存成功!", "保存成功!"}));
        // The script sets neither the shift nor the kind, so the row shows the defaults 上午班 and
        // 病假.
        QCOMPARE(row(staffPage->DBGridEh7, 0), (QStringList{"王小二", "13900000000", today, "上午班", "病假", ""}));

        s.open("统计查询", "财务支出");
        auto* finance = qobject_cast<books::TfinanceSheet*>(s.form->page("financesheet"));
        QVERIFY(finance);
        QCOMPARE(s.form->currentPage(), finance);
        test::whenModalShown<books::TFrmFinanceEdt>([](books::TFrmFinanceEdt& d) {
            QTRY_COMPARE(QApplication::focusWidget(), d.nameEdt);
            commit("房租");
            press(Qt::Key_Return);
            type("1200.5");
            QTest::mouseClick(d.saveBtn, Qt::LeftButton);
        });
        QTest::mouseClick(finance->addBtn, Qt::LeftButton);
        // Only the count is checked here; the row and the footer carry the amount 1200.5 as
        // ￥1200.50.
        QCOMPARE(messages.texts().size(), 3);
        QCOMPARE(row(finance->financeGrid, 0), (QStringList{today, "房租", "admin", "￥1200.50", "钱箱", ""}));
        QCOMPARE(finance->financeGrid->footerText(3), QStringLiteral("￥1200.50"));

        s.open("统计查询", "记账管理");
        auto* books = qobject_cast<books::TjizhangSheet*>(s.form->page("jizhangsheet"));
        QVERIFY(books);
        test::whenModalShown<books::TFrmJizhang>([](books::TFrmJizhang& d) {
            QTRY_COMPARE(QApplication::focusWidget(), d.nameEdt);
            commit("李四");
            press(Qt::Key_Return);
            type("13700000000");
            press(Qt::Key_Return);
            type("88");
            // Clicks 8 pixels from the left edge at mid-height, where the box itself sits, rather
            // than at the centre of the label.
            QTest::mouseClick(d.statusChk, Qt::LeftButton, {}, QPoint(8, d.statusChk->height() / 2));
            QVERIFY(d.statusChk->isChecked());
            QCOMPARE(d.moneyEdt->text(), QStringLiteral("88"));
            QTest::mouseClick(d.saveBtn, Qt::LeftButton);
        });
        QTest::mouseClick(books->addBtn, Qt::LeftButton);
        QCOMPARE(messages.texts().size(), 4);
        // A receivable marked received leaves the first grid empty and appears only on the second
        // tab, where status is stored as -1.
        QCOMPARE(books->jzGrid1->model()->rowCount(), 0);
        clickTab(books->jzPageContrl, 1);
        QCOMPARE(row(books->jzGrid2, 0), (QStringList{"李四", "13700000000", "￥88.00", "admin", today, "", ""}));
        QCOMPARE(books->jzGrid2->footerText(2), QStringLiteral("￥88.00"));
        QCOMPARE(s.scalar("select status from regmoney"), QStringLiteral("-1"));
    }

    void wizardThenLoginWithTheNewPassword()
    {
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The shop-id and password paths are pointed at the fake cloud, and each path it will be
        // asked for gets a canned answer.
        cloud::Settings settings = cloud::settings();
        settings.shopIdPath = QStringLiteral("/shop/newid");
        settings.cloudPasswordPath = QStringLiteral("/cloud/setpwd");
        settings.cloudPasswordText = QStringLiteral("QWXYZ");
        cloud::setSettings(settings);
        fake.on("/common/shop/check_network", "1");
        // Gives the shop id S77, which the wizard must show in its first page.
        fake.on("/shop/newid", R"({"result":"true","id":"S77","from":"2026-12-01","end":"2027-12-01"})");
        fake.on("/cloud/setpwd", R"({"result":"true"})");
        fake.on(back::kWxImagePath, "{\"result\":\"true\",\"url\":\"https://wx.example/q\"}");
        fake.on(back::kWxShopInfoPath, "true");

        test::ProgramFolder folder;
        test::copyBackOfficeResources(folder.path());
        test::MessageRecorder messages;
        bool wizardSeen = false;
        test::whenModalShown<back::TwizardForm>([&wizardSeen](back::TwizardForm& w) {
            wizardSeen = true;
            QCOMPARE(w.shopidEdit->text(), QStringLiteral("S77"));
            QTRY_COMPARE(QApplication::focusWidget(), w.shopnameEdit);
            commit("小王超市");
            QTest::mouseClick(w.next1Btn, Qt::LeftButton);
            QTRY_COMPARE(QApplication::focusWidget(), w.passEdt);
            type("n3w-pass");
            press(Qt::Key_Return);
            type("n3w-pass");
            press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), w.phoneEdt);
            type("13800000000");
            QTest::mouseClick(w.next2Btn, Qt::LeftButton);
            // The third page and the QR code wait on cloud replies, so both polls allow 20
            // seconds.
            QTRY_COMPARE_WITH_TIMEOUT(w.PageControl1->currentWidget(), w.page3, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!w.qrCode.isNull(), 20000);
            QTest::mouseClick(w.finishBtn, Qt::LeftButton);
        });
        test::whenModalShown<back::TloginForm>(
            [](back::TloginForm& f) {
                QCOMPARE(f.UserCbx->currentText(), QString("admin"));
                QTest::keyClicks(f.Edit1, "n3w-pass");
                QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
            },
            [](back::TloginForm& f) { f.BitBtn2->click(); });
        back::BackApp app;
        // Starting on the fresh folder runs the wizard and then the login, each scripted above,
        // before returning Started.
        QCOMPARE(back::startBackOffice(folder.path(), app), back::StartResult::Started);
        QVERIFY(wizardSeen);
        QVERIFY(back::LoginOk);
        QVERIFY(back::FullRights);
        QCOMPARE(back::ShopName, QStringLiteral("小王超市"));
        QVERIFY(cloud::WaitForPosts(20000));
        // The first shop-info request carries the typed name and phone with industry values the
        // script never entered.
        QCOMPARE(QString::fromUtf8(fake.requests(back::kWxShopInfoPath).value(0).body),
                 QStringLiteral(R"({"shopid":"S77","shopname":"小王超市","tel":"13800000000","industry":"零售业",)"
                                R"("industry_type":"超市/便利店"})"));
        // The new password reached the cloud exactly once.
        QCOMPARE(fake.requests("/cloud/setpwd").size(), 1);
        QTRY_VERIFY(app.mainForm->homePageDecided());
        app.mainForm->autoexit = true;
        app.mainForm->close();
        // No message box appeared anywhere in the first-start flow.
        QVERIFY(messages.texts().isEmpty());
    }
};

// Generates main(), which creates the application object and runs every private slot in order,
// with cleanup after each test.
QTEST_MAIN(TestStaffBooksFlow)
#include "tst_staffbooksflow.moc"
