// The cashier login at start and at the shift change: who is listed, the initial-password hint,
// the password check (hashed, old scrambled, empty), the three tries and what a shift change
// leaves alone.
#include "common/dbkeys.h"
#include "common/password.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/login/loginform.h"
#include "till/sale/mainform.h"
#include "till/core/tdm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace tl;
using till::TloginForm;

namespace {

const QString kCashier = test::ProgramFolder::testUsers().cashierName;           // 小王
const QString kCashierPassword = test::ProgramFolder::testUsers().cashierPassword;  // 321

void exec(till::TDM& dm, const QString& sql, const db::Params& params = {})
{
    db::ExecQuerySQL(dm.ExecQuery, sql, params);
}

// pass and admin are QVariants so a test can store an empty text, a hash, raw bytes (kept as a
// BLOB, as passwordCheck checks with typeof), a null or a non-numeric rights value.
void addUser(till::TDM& dm, const QString& name, const QVariant& pass, const QVariant& admin)
{
    exec(dm, "insert into seller(seller,pass,admin) values (:n,:p,:a)", {{":n", name}, {":p", pass}, {":a", admin}});
}

// Reads the pass column back as text through ZQuery, so passwordCheck can see whether a login
// rewrote the stored value or left it as it was.
QString storedPass(till::TDM& dm, const QString& name)
{
    db::OpenQuerySQL(dm.ZQuery, "select pass from seller where seller=:n", {{":n", name}});
    return dm.ZQuery.text("pass");
}

// Adds n orders with ids 1 to n, each worth 1. initialPasswordHint uses the count: with 3 orders
// the hint still shows, with 4 it is gone.
void addOrders(till::TDM& dm, int n)
{
    for (int i = 0; i < n; ++i)
        exec(dm, "insert into orderlist(order_id,total_money) values (:id,1)", {{":id", QString::number(i + 1)}});
}

// Keeps the combo box order, so comparing the result checks both who is listed and in what order.
QStringList listed(const TloginForm& form)
{
    QStringList names;
    for (int i = 0; i < form.UserCbx->count(); ++i)
        names << form.UserCbx->itemText(i);
    return names;
}

// findText gives -1 for a name that is not listed, and index -1 clears the selection. That is why
// passwordCheck compares currentText right after choosing.
void choose(TloginForm& form, const QString& user) { form.UserCbx->setCurrentIndex(form.UserCbx->findText(user)); }

// Types a password and presses Enter, as the cashier does.
void typeAndEnter(TloginForm& form, const QString& password)
{
    QTest::keyClicks(form.Edit1, password);
    QTest::keyClick(form.Edit1, Qt::Key_Return);
}

// Runs `drive` on the login window once it is up as a modal window. Whatever `drive` leaves
// open is cancelled, so a failing test never blocks.
void whenLoginShown(std::function<void(TloginForm&)> drive)
{
    // The second callback clicks BitBtn2, the cancel button, on a login that `drive` left open.
    test::whenModalShown<TloginForm>(std::move(drive), [](TloginForm& form) { form.BitBtn2->click(); });
}

// declares folder before dm, so folder is built first and its path is ready when dm is
// constructed.
struct OpenDb {
    test::ProgramFolder folder;
    till::TDM dm{folder.path()};
    OpenDb()
    {
        // Globals such as LoginOk and CurrentUser are reset so that one test's login cannot carry
        // over into the next. A database that fails to open stops the whole run through qFatal.
        till::resetGlobals();
        QString error;
        if (dm.DataModuleCreate(&error) != till::TDM::OpenResult::Ok)
            qFatal("database did not open: %s", qPrintable(error));
    }
};

}  // namespace

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void listsUsersBelowFullRights()
    {
        OpenDb db;
        addUser(db.dm, "店长", "", 1);
        addUser(db.dm, "老板", "", 2);
        addUser(db.dm, "临时工", "", QVariant());      // no rights stored: 0
        addUser(db.dm, "夜班", "", "abc");             // not a number: 0
        addUser(db.dm, "超级", "", 3);
        TloginForm form(db.dm, TloginForm::Mode::Start);
        QCOMPARE(form.windowTitle(), QString("收银系统前台登录"));
        // Only the seeded cashier and the users with rights 0 or 1 remain, in insertion order. A
        // null or non-numeric value counts as 0, and rights 2 and 3 are dropped.
        QCOMPARE(listed(form), (QStringList{kCashier, "店长", "临时工", "夜班"}));
        QCOMPARE(form.UserCbx->currentIndex(), 0);
        QVERIFY(!form.UserCbx->isEditable());
        QCOMPARE(form.Edit1->echoMode(), QLineEdit::Password);
        QVERIFY(form.BitBtn1->isDefault());
    }

    void noCashierOnlyWarns()
    {
        OpenDb db;
        test::MessageRecorder messages;
        // Removing every user with rights below 2 leaves no one to list. Each press of the login
        // button then shows the same warning, the form stays open and no try is counted.
        exec(db.dm, "delete from seller where admin<2");
        TloginForm form(db.dm, TloginForm::Mode::Start);
        form.show();
        QCOMPARE(form.UserCbx->count(), 0);
        form.BitBtn1->click();
        form.BitBtn1->click();
        QCOMPARE(messages.texts(), (QStringList{"系统不存在收银员帐号，请进入后台管理添加。",
                                                "系统不存在收银员帐号，请进入后台管理添加。"}));
        QCOMPARE(messages.shown.first().icon, msg::Icon::Warning);
        QVERIFY(form.isVisible());
        QCOMPARE(int(form.PassTime), 0);
        QVERIFY(!till::LoginOk);
    }

    void initialPasswordHint_data()
    {
        QTest::addColumn<int>("orders");
        QTest::addColumn<QString>("cashierPass");   // "initial", "legacy initial" or another password
        QTest::addColumn<bool>("hint");
        QTest::newRow("new shop") << 0 << "initial" << true;
        QTest::newRow("three orders") << 3 << "initial" << true;
        QTest::newRow("four orders") << 4 << "initial" << false;
        QTest::newRow("password changed") << 0 << "888" << false;
        QTest::newRow("initial, old scrambled form") << 3 << "legacy initial" << true;
    }

    void initialPasswordHint()
    {
        QFETCH(int, orders);
        QFETCH(QString, cashierPass);
        QFETCH(bool, hint);
        OpenDb db;
        addOrders(db.dm, orders);
        // The initial password stored in the old scrambled form through ShowStr still brings up
        // the hint, so both stored forms are recognised as the initial password.
        if (cashierPass == "legacy initial")
            exec(db.dm, "update seller set pass=:p where seller=:n", {{":p", ShowStr(kCashierPassword)}, {":n", kCashier}});
        else if (cashierPass != "initial")
            exec(db.dm, "update seller set pass=:p where seller=:n", {{":p", password::hash(cashierPass)}, {":n", kCashier}});

        TloginForm form(db.dm, TloginForm::Mode::Start);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.Edit1->hasFocus());
        // With a hint, Label3 holds the initial password after a space-padded prefix. Without one
        // it is empty, whether because of a fourth order or a changed password.
        QCOMPARE(form.Label3->text(), hint ? "     系统初始密码:" + kCashierPassword : QString());
        if (hint)
            QCOMPARE(form.Label3->palette().color(QPalette::WindowText), QColor(Qt::blue));
    }

    // A wrong password leaves the red counter visible even where entering the field shows the hint.
    // The third stays in view with no more tries (typed keys and Enter do nothing) until the
    // window closes by itself, or at once by Esc or "取消".
    void wrongPasswordCounter_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("closes by itself") << "wait";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("取消 clicked") << "click";
    }
    void wrongPasswordCounter()
    {
        QFETCH(QString, end);
        OpenDb db;
        TloginForm form(db.dm, TloginForm::Mode::ShiftChange);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClicks(form.Edit1, "999");
        // The first try is submitted by mouse and the later ones by Enter, so both ways of
        // confirming are covered by the counter.
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QCOMPARE(form.Label3->text(), QString("密码错误第1次，请重新输入"));
        QCOMPARE(form.Label3->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(form.Edit1->text().isEmpty());
        QVERIFY(form.Edit1->hasFocus());
        typeAndEnter(form, "998");
        QCOMPARE(form.Label3->text(), QString("密码错误第2次，请重新输入"));
        QVERIFY(form.isVisible());
        QElapsedTimer shown;
        typeAndEnter(form, "997");
        // The timer starts right after the third wrong try, so the auto-close delay can be
        // measured from the moment the last error shows.
        shown.start();
        QCOMPARE(form.Label3->text(), QString("密码错误第3次，请重新输入"));
        QCOMPARE(form.Label3->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(form.isVisible());
        QVERIFY(!form.Edit1->isEnabled());
        QVERIFY(!form.BitBtn1->isEnabled());
        QVERIFY(!form.UserCbx->isEnabled());
        QVERIFY(form.isActiveWindow());
        // Edit1 and the login button are disabled, so these keys land on whatever widget has
        // focus. PassTime stays at 3 and the label does not change.
        QTest::keyClicks(QApplication::focusWidget(), "4");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(300);
        QVERIFY(form.isVisible());
        QCOMPARE(int(form.PassTime), 3);
        QCOMPARE(form.Label3->text(), QString("密码错误第3次，请重新输入"));
        if (end == "wait") {
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), TloginForm::kLastErrorShownMs + 3000);
            // The 100 ms slack allows for timer granularity. The form must stay up for about
            // kLastErrorShownMs before it closes by itself.
            QVERIFY(shown.elapsed() >= TloginForm::kLastErrorShownMs - 100);
        } else {
            if (end == "esc")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
            QVERIFY(!form.isVisible());
            // Esc and the cancel click close the form before the delay runs out. Every ending
            // gives Rejected and no login.
            QVERIFY(shown.elapsed() < TloginForm::kLastErrorShownMs);
        }
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.loggedIn());
    }

    void passwordCheck_data()
    {
        QTest::addColumn<QString>("user");
        // These stored forms cover a hash, the old scrambled form as text or as bytes, and an
        // empty pass.
        QTest::addColumn<QString>("stored");   // "hash:x", "legacy:x" (old scrambled form), "legacyblob:x"
                                               // (that as a BLOB) or "empty"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::newRow("hashed, right") << "收银甲" << "hash:6543" << "6543" << true;
        QTest::newRow("hashed, wrong") << "收银甲" << "hash:6543" << "6542" << false;
        QTest::newRow("hashed, empty typed") << "收银甲" << "hash:6543" << "" << false;
        QTest::newRow("empty, empty typed") << "收银甲" << "empty" << "" << true;
        QTest::newRow("empty, something typed") << "收银甲" << "empty" << "0" << false;
        QTest::newRow("old form, right") << "收银甲" << "legacy:777" << "777" << true;
        QTest::newRow("old form, wrong") << "收银甲" << "legacy:777" << "778" << false;
        QTest::newRow("old form as a BLOB, right") << "收银甲" << "legacyblob:777" << "777" << true;
        QTest::newRow("old form as a BLOB, wrong") << "收银甲" << "legacyblob:777" << "778" << false;
        // Quotes in the name and in the password pass through as plain values. The wrong row shows
        // that a quote-laden guess does not match any stored pass.
        QTest::newRow("quote in the name") << "O'Neil" << "hash:1' or '1'='1" << "1' or '1'='1" << true;
        QTest::newRow("quote, wrong") << "O'Neil" << "hash:abc" << "' or '1'='1" << false;
    }

    void passwordCheck()
    {
        QFETCH(QString, user);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        OpenDb db;
        QString value;
        // For "empty" neither branch runs, so value stays an empty string and the user is stored
        // with an empty pass.
        if (stored.startsWith("hash:"))
            value = password::hash(stored.mid(5));
        else if (stored.startsWith("legacy"))
            value = ShowStr(stored.section(':', 1));
        const bool blob = stored.startsWith("legacyblob:");
        // The BLOB case stores the UTF-8 bytes of the scrambled text. The typeof check below
        // confirms that SQLite kept it as a blob and not as text.
        addUser(db.dm, user, blob ? QVariant(value.toUtf8()) : QVariant(value), 0);
        if (blob) {
            db::OpenQuerySQL(db.dm.ZQuery, "select typeof(pass) t from seller where seller=:n", {{":n", user}});
            QCOMPARE(db.dm.ZQuery.text("t"), QString("blob"));
        }
        // The previous shift's user is set so a failed login can be seen leaving CurrentUser
        // unchanged.
        till::CurrentUser = "前一班";

        TloginForm form(db.dm, TloginForm::Mode::ShiftChange);
        form.show();
        choose(form, user);
        QCOMPARE(form.UserCbx->currentText(), user);
        typeAndEnter(form, typed);

        QCOMPARE(form.loggedIn(), ok);
        // A correct password closes the form at once. A wrong first try keeps it open for another
        // attempt.
        QCOMPARE(form.isVisible(), !ok);
        QCOMPARE(till::CurrentUser, ok ? user : QString("前一班"));
        QCOMPARE(till::LoginOk, ok);
        const QString after = storedPass(db.dm, user);
        // Only a successful login with an old-form password rewrites it as a hash. Hashes, empty
        // passes and failed old-form tries keep their stored value exactly.
        if (stored.startsWith("legacy") && ok) {
            // The old form is replaced by a hash of the same password.
            QVERIFY(password::isHashed(after));
            QCOMPARE(password::verify(typed, after), password::Verdict::Ok);
        } else {
            QCOMPARE(after, value);
        }
    }

    void startLogsInThenSaleScreen()
    {
        test::ProgramFolder folder;
        test::MessageRecorder messages;
        till::TillApp app;
        // The handler is registered before startTill, because startTill shows the login as a modal
        // window and does not return until it closes.
        whenLoginShown([](TloginForm& form) {
            QCOMPARE(form.mode(), TloginForm::Mode::Start);
            choose(form, kCashier);
            typeAndEnter(form, kCashierPassword);
        });
        QCOMPARE(till::startTill(folder.path(), app), till::StartResult::Started);
        QVERIFY(till::LoginOk);
        QCOMPARE(till::CurrentUser, kCashier);
        QVERIFY(app.mainForm && app.mainForm->isVisible());
        QCOMPARE(app.mainForm->statusPanel2->text(), "收银员：" + kCashier);
    }

    void startEndsWithoutLogin_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("three wrong passwords") << false;
        QTest::newRow("cancel") << true;
    }

    void startEndsWithoutLogin()
    {
        QFETCH(bool, cancel);
        test::ProgramFolder folder;
        test::MessageRecorder messages;
        till::TillApp app;
        whenLoginShown([cancel](TloginForm& form) {
            if (cancel) {
                QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
                return;
            }
            for (const char* wrong : {"1", "2", "3"})
                typeAndEnter(form, wrong);
            QVERIFY(form.isVisible());   // the third counter is seen first
            QCOMPARE(form.Label3->text(), QString("密码错误第3次，请重新输入"));
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), TloginForm::kLastErrorShownMs + 3000);
        });
        // Both endings make startTill report LoginFailed. No sale screen is built, LoginOk stays
        // false and no message box is shown.
        QCOMPARE(till::startTill(folder.path(), app), till::StartResult::LoginFailed);
        QVERIFY(!app.mainForm);
        QVERIFY(!till::LoginOk);
        QVERIFY(messages.shown.isEmpty());
    }

    void shiftChange_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("cashierAfter");
        QTest::newRow("next cashier logs in") << "login" << "小李";
        QTest::newRow("three wrong passwords") << "fail" << kCashier;
        QTest::newRow("cancel") << "cancel" << kCashier;
    }

    void shiftChange()
    {
        QFETCH(QString, action);
        QFETCH(QString, cashierAfter);
        test::ProgramFolder folder;
        test::MessageRecorder messages;
        till::TillApp app;
        // The start login keeps the default selection, which is the first listed user, the seeded
        // cashier.
        whenLoginShown([](TloginForm& form) { typeAndEnter(form, kCashierPassword); });
        QCOMPARE(till::startTill(folder.path(), app), till::StartResult::Started);
        till::TmainForm& main = *app.mainForm;

        // Added by the back office while the till runs.
        addUser(*app.dm, "小李", password::hash("555"), 1);
        // A sale in progress.
        auto* line = new QTreeWidgetItem(main.ListView, QStringList{"6901234567890", "矿泉水"});
        Q_UNUSED(line);
        main.receivemoneyEdit->setText("50");
        main.sales_id = 3;
        till::SalesName = "张三";

        QStringList offered;
        whenLoginShown([action, &offered](TloginForm& form) {
            QCOMPARE(form.mode(), TloginForm::Mode::ShiftChange);
            offered = listed(form);
            if (action == "cancel") {
                form.BitBtn2->click();
                return;
            }
            choose(form, "小李");
            if (action == "login") {
                typeAndEnter(form, "555");
                return;
            }
            for (const char* wrong : {"1", "2", "3"})
                typeAndEnter(form, wrong);
            QVERIFY(form.isVisible());   // the third counter is seen first
            QCOMPARE(form.Label3->text(), QString("密码错误第3次，请重新输入"));
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), TloginForm::kLastErrorShownMs + 3000);
        });
        QVERIFY(main.shiftBtn->isEnabled());
        // Clicking the shift button opens the shift-change login. The handler registered above
        // drives it, and if something fails it falls back to cancelling.
        QTest::mouseClick(main.shiftBtn, Qt::LeftButton);

        QCOMPARE(offered, (QStringList{kCashier, "小李"}));   // each cashier once
        QCOMPARE(till::CurrentUser, cashierAfter);
        // LoginOk stays true even after three wrong tries or a cancel, because the previous
        // cashier remains logged in.
        QVERIFY(till::LoginOk);
        QCOMPARE(main.statusPanel2->text(), "收银员：" + cashierAfter);
        // The sale lines, the money received, sales_id and SalesName all come through the shift
        // change unchanged, whatever the outcome of the login.
        QCOMPARE(main.ListView->topLevelItemCount(), 1);
        QCOMPARE(main.receivemoneyEdit->text(), QString("50"));
        QCOMPARE(main.sales_id, 3);
        QCOMPARE(till::SalesName, QString("张三"));
        QVERIFY(messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
