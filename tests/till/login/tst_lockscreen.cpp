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
#include "till/core/globals.h"
#include "till/core/tdm.h"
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

    // Alt+L on the sale screen; `drive` runs while the lock waits for its login (the lock's
    // exec() blocks). A lock `drive` leaves up is opened with the right password afterwards.
    void whileLocked(const std::function<void(TlockForm&)>& drive)
    {
        bool ran = false;
        test::whenModalShown<TlockForm>(
            [&](TlockForm& l) {
                ran = true;
                QTRY_VERIFY(l.isActiveWindow());
                drive(l);
            },
            [this](TlockForm& l) {
                bool ok = false;
                keyAndLogin(&l, Qt::Key_Space, cashierPassword, &ok);
            });
        form->barcodeinputEdit->setFocus();
        test::press(Qt::Key_L, Qt::AltModifier);
        QVERIFY(ran);
        QVERIFY(!lock());
    }
    // A key on the lock opens the login, where `typed` is entered; the login reports back.
    void keyAndLogin(QWidget* target, Qt::Key key, const QString& typed, bool* loggedIn = nullptr,
                     QString* firstUser = nullptr)
    {
        test::whenModalShown<till::TloginForm>([=](till::TloginForm& d) {
            if (firstUser)
                *firstUser = d.UserCbx->currentText();
            QTest::keyClicks(d.Edit1, typed);
            QTest::keyClick(d.Edit1, Qt::Key_Return);
            if (loggedIn)
                *loggedIn = d.loggedIn();
        });
        QTest::keyClick(target, key);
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
        app.reset();
        messages.reset();
        folder.reset();
    }

    void lockThenLogin()
    {
        QStringList users;
        bool ok = false;
        QString first;
        whileLocked([&](TlockForm& l) {
            // The cover lies over the sale screen's client area with the padlock and the hint.
            QCOMPARE(l.geometry(), form->geometry());
            QCOMPARE(l.lockImg->size(), QSize(256, 256));
            QCOMPARE(l.lockImg->x(), l.width() / 2 - 128);
            QCOMPARE(l.hintLabel->text(), QString("按任意键继续..."));
            QCOMPARE(l.hintLabel->x(), l.lockImg->x() + 78);
            QVERIFY(l.hintLabel->y() > l.lockImg->y() + 255);

            // The login lists each cashier once, the first selected; a cancelled login keeps the lock.
            test::whenModalShown<till::TloginForm>([&](till::TloginForm& d) {
                for (int i = 0; i < d.UserCbx->count(); ++i)
                    users << d.UserCbx->itemText(i);
                QCOMPARE(d.UserCbx->currentIndex(), 0);
                QTest::keyClick(d.Edit1, Qt::Key_Escape);
            });
            QTest::keyClick(&l, Qt::Key_A);
            QVERIFY(!users.isEmpty());
            QCOMPARE(users.removeDuplicates(), 0);
            QVERIFY(users.contains("小李"));
            checkLockedAndSaleUnchanged();
            keyAndLogin(&l, Qt::Key_Return, cashierPassword, &ok, &first);
        });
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
        bool ok = false;
        whileLocked([&](TlockForm& l) {
            till::TillTray* tray = till::TillTray::of(*form);
            QVERIFY(tray);
            if (way == "f9") {
                tray->hotKeyPressed();
                QTRY_VERIFY(!form->isVisible());
                QVERIFY(tray->topForm->isVisible());
                QVERIFY(!l.isVisible());   // hidden with the sale screen, deaf meanwhile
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
                // The keys go where the focus is: the lock, which asks for a login at each; the
                // login is cancelled each time.
                int asked = 0;
                for (const QChar ch : QString("690001")) {
                    test::whenModalShown<till::TloginForm>([&](till::TloginForm& d) {
                        ++asked;
                        d.BitBtn2->click();
                    });
                    // Keys go to the focused control, else to the active window. Under X11 a
                    // window is active again only a moment after the cancelled login closed.
                    QTRY_VERIFY(test::focused() || QApplication::activeWindow());
                    QTest::keyClicks(test::focused(), QString(ch));
                }
                QCOMPARE(asked, 6);
                QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(&l));
            } else if (way == "close") {
                QVERIFY(!l.close());
            } else if (way == "closesale") {
                QVERIFY(!form->close());
            } else if (way == "repeat") {
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_L, Qt::AltModifier, "l", true);
                QApplication::sendEvent(&l, &repeat);
                QTest::qWait(100);
                QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(&l));
            }
            checkLockedAndSaleUnchanged();
            QVERIFY(form->isVisible());
            QVERIFY(l.isEnabled());
            QCOMPARE(l.geometry(), form->geometry());
            // Esc is a key like any other: it asks for the login.
            keyAndLogin(&l, Qt::Key_Escape, cashierPassword, &ok);
        });
        QVERIFY(ok);
        QCOMPARE(form->Sale.count(), 1);
    }

    void threeWrongThenRight()
    {
        bool ok = false;
        whileLocked([&](TlockForm& l) {
            int logins = 0;
            test::whenModalShown<till::TloginForm>([&](till::TloginForm& d) {
                ++logins;
                for (int i = 0; i < 3; ++i) {
                    QTest::keyClicks(d.Edit1, "000");
                    QTest::keyClick(d.Edit1, Qt::Key_Return);
                }
                // The third wrong password is shown, then the login closes.
                QCOMPARE(d.Label3->text(), QString("密码错误第3次，请重新输入"));
                QVERIFY(d.isVisible());
                QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), till::TloginForm::kLastErrorShownMs + 3000);
            });
            QTest::keyClick(&l, Qt::Key_X);
            QCOMPARE(logins, 1);
            checkLockedAndSaleUnchanged();
            keyAndLogin(&l, Qt::Key_X, cashierPassword, &ok);
        });
        QVERIFY(ok);
    }

    void anotherCashier()
    {
        const QString before = till::CurrentUser;
        whileLocked([&](TlockForm& l) {
            test::whenModalShown<till::TloginForm>([&](till::TloginForm& d) {
                d.UserCbx->setCurrentIndex(d.UserCbx->findText("小李"));
                QTest::keyClicks(d.Edit1, "555");
                QTest::keyClick(d.Edit1, Qt::Key_Return);
            });
            QTest::keyClick(&l, Qt::Key_Space);
        });
        QVERIFY(before != "小李");
        QCOMPARE(till::CurrentUser, QString("小李"));
        QCOMPARE(form->statusPanel2->text(), QString("收银员：小李"));
        QCOMPARE(form->Sale.count(), 1);
    }
};

QTEST_MAIN(TestLockScreen)
#include "tst_lockscreen.moc"
