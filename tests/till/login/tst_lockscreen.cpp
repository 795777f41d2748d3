// The lock screen over the sale screen: Alt+L locks, any key asks for a login, and no way around
// it (F9, the tray, the floating icon, activating the sale screen and typing, closing the lock,
// Esc) lets a key reach the sale screen. The same test runs under the xcb platform on a virtual
// X server.
#include "common/password.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/app/globals.h"
#include "till/app/tdm.h"
#include "till/login/lockform.h"
#include "till/login/loginform.h"
#include "till/sale/mainform.h"
#include "till/tray/tray.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using till::TlockForm;

class TestLockScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;
    const QString cashierPassword = test::ProgramFolder::testUsers().cashierPassword;

    TlockForm* lock() { return TlockForm::current(); }

    // Alt+L on the sale screen; returns once the lock is up (its exec runs on).
    void lockNow()
    {
        form->barcodeinputEdit->setFocus();
        QTimer::singleShot(0, this, [] { test::press(Qt::Key_L, Qt::AltModifier); });
        QTRY_VERIFY(lock() && lock()->isVisible());
        QTRY_VERIFY(QApplication::activeModalWidget() == lock());
        QTRY_VERIFY(lock()->isActiveWindow());
    }
    // The next key on the lock opens the login, where `typed` is entered; the login reports back.
    void keyAndLogin(Qt::Key key, const QString& typed, bool* loggedIn = nullptr, QString* firstUser = nullptr)
    {
        test::whenModalShown<till::TloginForm>([=](till::TloginForm& d) {
            if (firstUser)
                *firstUser = d.UserCbx->currentText();
            QTest::keyClicks(d.Edit1, typed);
            QTest::keyClick(d.Edit1, Qt::Key_Return);
            if (loggedIn)
                *loggedIn = d.loggedIn();
        });
        QTest::keyClick(test::focused(), key);
    }
    void checkLockedAndSaleUnchanged()
    {
        QVERIFY(lock());
        QTRY_VERIFY(lock()->isVisible());
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(lock()));
        QCOMPARE(form->Sale.count(), 1);
        QCOMPARE(form->barcodeinputEdit->text(), QString());
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,costprice,amount,ifdis,ifaddup,unit)"
                     " values (1,'690001','A1','可乐',3,2,50,-1,-1,'瓶')");
        db::Query q(c);
        db::ExecQuerySQL(q, "insert into seller(seller,pass,admin) values('小李',:p,0)", {{":p", password::hash("555")}});
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // A sale in progress that must come through the lock unchanged.
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, "690001");
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
        QCOMPARE(form->Sale.count(), 1);
    }
    void cleanup()
    {
        if (lock()) {
            // Unlock so the till can go.
            bool ok = false;
            keyAndLogin(Qt::Key_Space, cashierPassword, &ok);
            QTRY_VERIFY(!lock());
        }
        app.reset();
        messages.reset();
        folder.reset();
    }

    void lockThenLogin()
    {
        lockNow();
        // The cover lies over the sale screen's client area with the padlock and the hint.
        QCOMPARE(lock()->geometry(), form->geometry());
        QCOMPARE(lock()->lockImg->size(), QSize(256, 256));
        QCOMPARE(lock()->lockImg->x(), lock()->width() / 2 - 128);
        QCOMPARE(lock()->hintLabel->text(), QString("按任意键继续..."));
        QCOMPARE(lock()->hintLabel->x(), lock()->lockImg->x() + 78);
        QVERIFY(lock()->hintLabel->y() > lock()->lockImg->y() + 255);

        // The login lists each cashier once, the first selected; a cancelled login keeps the lock.
        QStringList users;
        test::whenModalShown<till::TloginForm>([&](till::TloginForm& d) {
            for (int i = 0; i < d.UserCbx->count(); ++i)
                users << d.UserCbx->itemText(i);
            QCOMPARE(d.UserCbx->currentIndex(), 0);
            QTest::keyClick(d.Edit1, Qt::Key_Escape);
        });
        QTest::keyClick(test::focused(), Qt::Key_A);
        QTRY_VERIFY(!users.isEmpty());
        QCOMPARE(users.removeDuplicates(), 0);
        checkLockedAndSaleUnchanged();

        bool ok = false;
        QString first;
        keyAndLogin(Qt::Key_Return, cashierPassword, &ok, &first);
        QTRY_VERIFY(!lock());
        QVERIFY(ok);
        QCOMPARE(first, users.first());
        QCOMPARE(till::CurrentUser, first);
        QCOMPARE(form->statusPanel2->text(), "收银员：" + first);
        QCOMPARE(form->Sale.count(), 1);
    }

    void waysAround_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("F9 twice") << "f9";
        QTest::newRow("tray show") << "tray";
        QTest::newRow("floating icon") << "icon";
        QTest::newRow("sale screen activated, code typed") << "activate";
        QTest::newRow("close request on the lock") << "close";
        QTest::newRow("close request on the sale screen") << "closesale";
        QTest::newRow("Alt+L held down") << "repeat";
    }
    void waysAround()
    {
        QFETCH(QString, way);
        lockNow();
        till::TillTray* tray = till::TillTray::of(*form);
        QVERIFY(tray);
        if (way == "f9") {
            tray->hotKeyPressed();
            QTRY_VERIFY(!form->isVisible());
            QVERIFY(tray->topForm->isVisible());
            tray->hotKeyPressed();
            QTRY_VERIFY(form->isVisible());
        } else if (way == "tray") {
            tray->hotKeyPressed();
            QTRY_VERIFY(!form->isVisible());
            tray->showAction->trigger();
        } else if (way == "icon") {
            tray->hotKeyPressed();
            QTRY_VERIFY(!form->isVisible());
            QTest::mouseDClick(tray->topForm, Qt::LeftButton, {}, QPoint(24, 24));
            QTRY_VERIFY(form->isVisible());
        } else if (way == "activate") {
            form->activateWindow();
            QTest::qWait(100);
            test::type("690001");
            QTest::keyClick(test::focused(), Qt::Key_Return, Qt::NoModifier);
            // Those keys went to the lock, which asks for a login: cancel it.
            QTRY_VERIFY(qobject_cast<till::TloginForm*>(QApplication::activeModalWidget()));
            qobject_cast<till::TloginForm*>(QApplication::activeModalWidget())->BitBtn2->click();
        } else if (way == "close") {
            QVERIFY(!lock()->close());
        } else if (way == "closesale") {
            QVERIFY(!form->close());
        } else if (way == "repeat") {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_L, Qt::AltModifier, "l", true);
            QApplication::sendEvent(lock(), &repeat);
            QTest::qWait(100);
            QVERIFY(!qobject_cast<till::TloginForm*>(QApplication::activeModalWidget()));
        }
        checkLockedAndSaleUnchanged();
        QVERIFY(form->isVisible());
        // Esc is a key like any other: it asks for the login.
        bool ok = false;
        keyAndLogin(Qt::Key_Escape, cashierPassword, &ok);
        QTRY_VERIFY(!lock());
        QVERIFY(ok);
        QCOMPARE(form->Sale.count(), 1);
    }

    void threeWrongThenRight()
    {
        lockNow();
        int logins = 0;
        test::whenModalShown<till::TloginForm>([&](till::TloginForm& d) {
            ++logins;
            for (int i = 0; i < 3; ++i) {
                QTest::keyClicks(d.Edit1, "000");
                QTest::keyClick(d.Edit1, Qt::Key_Return);
            }
            QVERIFY(!d.isVisible());   // the third wrong password closes the login
        });
        QTest::keyClick(test::focused(), Qt::Key_X);
        QCOMPARE(logins, 1);
        checkLockedAndSaleUnchanged();
        bool ok = false;
        keyAndLogin(Qt::Key_X, cashierPassword, &ok);
        QTRY_VERIFY(!lock());
        QVERIFY(ok);
    }

    void anotherCashier()
    {
        const QString before = till::CurrentUser;
        lockNow();
        test::whenModalShown<till::TloginForm>([&](till::TloginForm& d) {
            d.UserCbx->setCurrentIndex(d.UserCbx->findText("小李"));
            QTest::keyClicks(d.Edit1, "555");
            QTest::keyClick(d.Edit1, Qt::Key_Return);
        });
        QTest::keyClick(test::focused(), Qt::Key_Space);
        QTRY_VERIFY(!lock());
        QVERIFY(before != "小李");
        QCOMPARE(till::CurrentUser, QString("小李"));
        QCOMPARE(form->statusPanel2->text(), QString("收银员：小李"));
        QCOMPARE(form->Sale.count(), 1);
    }
};

QTEST_MAIN(TestLockScreen)
#include "tst_lockscreen.moc"
