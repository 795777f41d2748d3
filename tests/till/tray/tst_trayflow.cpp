// The till beside other work, as a cashier uses it: close to the tray, the floating icon, F9
// (grabbed on the X server and pressed through XTEST by xdotool while another client has the
// focus), a tray host (trayer) and no tray, "退出", and one pass through a whole day's work by
// keys with the pole display on a fake device. Runs offscreen and under xcb on a virtual X server;
// the X-only cases skip offscreen.
#include "common/inifile.h"
#include "common/password.h"
#include "common/textfile.h"
#include "platform/hotkey.h"
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/ptydisplay.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/login/lockform.h"
#include "till/login/loginform.h"
#include "till/sale/mainform.h"
#include "till/tray/cashmgrform.h"
#include "till/tray/tray.h"

#include <QBitmap>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <cstdlib>
#include <xcb/xcb.h>

using namespace tl;

namespace {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// A second X client: shows a window and takes the focus ("focus"), or grabs F9 first ("grab");
// prints its window id or its hot-key mode, then waits to be ended.
int runChild(const QString& what)
{
    if (what == QLatin1String("grab")) {
        platform::GlobalHotKey key;
        const auto mode = key.registerF9();
        std::printf("%s\n", mode == platform::GlobalHotKey::Mode::X11Grab ? "grabbed" : "not grabbed");
        std::fflush(stdout);
        return QApplication::exec();
    }
    QWidget w;
    w.setWindowTitle(QStringLiteral("other client"));
    w.resize(200, 100);
    w.move(600, 400);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(w.winId()));
    std::fflush(stdout);
    return QApplication::exec();
}

// Says on the root window what an EWMH window manager says when it moves windows for their
// programs (_NET_SUPPORTED holding _NET_WM_MOVERESIZE), or takes it back. No window manager runs,
// so a move handed to it never happens.
void claimWindowManagerMoves(bool on)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto atom = [c](const QByteArray& name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.constData()), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t supported = atom("_NET_SUPPORTED");
    if (on) {
        const xcb_atom_t moveResize = atom("_NET_WM_MOVERESIZE");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, 1, &moveResize);
    } else {
        xcb_delete_property(c, root, supported);
    }
    xcb_flush(c);
}

}  // namespace

class TestTrayFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<test::PtyDisplay> pty;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;
    till::TillTray* tray = nullptr;
    std::vector<std::unique_ptr<QProcess>> children;

    void start(const QString& ini = "showIco=1")
    {
        textfile::writeAtomic(folder->file("cash.ini"),
                              "[cash]\n" + ini + "\nCOM1=" + pty->slavePath() + "\ntop=120\nleft=300\n");
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        tray = till::TillTray::of(*form);
        QVERIFY(tray);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    QProcess* child(const QString& program, const QStringList& args)
    {
        children.push_back(std::make_unique<QProcess>());
        QProcess* p = children.back().get();
        p->start(program, args);
        return p;
    }
    QByteArray childLine(QProcess* p)
    {
        if (!p->waitForReadyRead(20000))
            return {};
        return p->readLine().trimmed();
    }
    void settle()
    {
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (!form->isActiveWindow()) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
        }
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,costprice,amount,ifdis,ifaddup,unit)"
                     " values (1,'690001','A1','可乐',3,2,50,-1,-1,'瓶'),(2,'690002','A2','饼干',4.5,3,50,-1,-1,'包')");
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        pty = std::make_unique<test::PtyDisplay>();
    }
    void cleanup()
    {
        if (onX11())
            claimWindowManagerMoves(false);
        app.reset();
        for (auto& p : children) {
            p->kill();
            p->waitForFinished();
        }
        children.clear();
        pty.reset();
        messages.reset();
        folder.reset();
    }

    // The floating icon: placed by "cash.ini", black left out, the hint; the close to the tray keeps
    // the window's place; the icon follows the mouse; a double click brings the sale screen back
    // and keeps the icon's place.
    void floatingIcon()
    {
        start();
        form->setGeometry(40, 60, 820, 610);
        QTRY_COMPARE(form->geometry(), QRect(40, 60, 820, 610));
        QWidget* icon = tray->topForm;
        QVERIFY(!icon->isVisible());
        QCOMPARE(icon->size(), QSize(48, 48));
        QCOMPARE(icon->pos(), QPoint(300, 120));
        QCOMPARE(icon->toolTip(), QString("双击显示收银窗口，快捷键：F9"));
        QVERIFY(icon->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(icon->windowFlags() & Qt::FramelessWindowHint);
        const QRegion mask = icon->mask();
        QVERIFY(!mask.contains(QPoint(0, 0)));     // black corner left out
        QVERIFY(mask.contains(QPoint(24, 30)));    // the till itself shown

        form->close();   // TrayOnClose: hidden, icon shown
        QVERIFY(!form->isVisible());
        QVERIFY(icon->isVisible());
        {
            IniFile ini(folder->file("cash.ini"));
            QCOMPARE(ini.readString("cash", "maximized", ""), QString("0"));
            QCOMPARE(ini.readInteger("cash", "Width", 0), 820);
            QCOMPARE(ini.readInteger("cash", "Height", 0), 610);
            QCOMPARE(ini.readInteger("cash", "Top1", 0), 60);
            QCOMPARE(ini.readInteger("cash", "Left1", 0), 40);
        }
        if (!onX11()) {
            // Dragged by the mouse (by the window manager where there is one).
            QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseMove(icon, QPoint(30, 40));
            QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(30, 40));
            QCOMPARE(icon->pos(), QPoint(320, 150));
        }
        icon->move(410, 220);
        QTest::mouseDClick(icon, Qt::LeftButton, {}, QPoint(24, 24));
        QTRY_VERIFY(form->isVisible());
        QVERIFY(!icon->isVisible());
        IniFile ini(folder->file("cash.ini"));
        QCOMPARE(ini.readInteger("cash", "top", 0), icon->y());
        QCOMPARE(ini.readInteger("cash", "left", 0), icon->x());
    }

    // Closed to the tray while maximised: "cash.ini" keeps the normal size and place beside
    // maximized=1; the next start comes up maximised and goes back to that size when restored.
    void closedWhileMaximised()
    {
        start();
        form->setGeometry(40, 30, 700, 500);   // within the offscreen screen's 800 x 600
        QTRY_COMPARE(form->geometry(), QRect(40, 30, 700, 500));
        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
        form->close();
        QVERIFY(!form->isVisible());
        {
            IniFile ini(folder->file("cash.ini"));
            QCOMPARE(ini.readString("cash", "maximized", ""), QString("1"));
            QCOMPARE(ini.readInteger("cash", "Width", 0), 700);
            QCOMPARE(ini.readInteger("cash", "Height", 0), 500);
            QCOMPARE(ini.readInteger("cash", "Top1", 0), 30);
            QCOMPARE(ini.readInteger("cash", "Left1", 0), 40);
        }
        app.reset();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        QTRY_VERIFY(form->isMaximized());
        form->showNormal();
        QTRY_COMPARE(form->geometry(), QRect(40, 30, 700, 500));
    }

    // The floating icon pressed at its middle and dragged by 100,100 in two movements ends
    // 100,100 on, also where a window manager offers to move windows (it would start only at the
    // second movement).
    void dragFloatingIcon_data()
    {
        QTest::addColumn<bool>("wmMoves");
        QTest::newRow("no window manager") << false;
        QTest::newRow("a window manager offers moves") << true;
    }
    void dragFloatingIcon()
    {
        QFETCH(bool, wmMoves);
        if (!onX11())
            QSKIP("needs an X server");
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs xdotool");
        start();
        form->close();   // TrayOnClose: hidden, icon shown
        QWidget* icon = tray->topForm;
        QVERIFY(icon->isVisible());
        if (wmMoves) {
            claimWindowManagerMoves(true);
            QTest::qWait(200);   // the till reads the claim again when it changes
        }
        icon->move(600, 200);
        QTRY_COMPARE(icon->pos(), QPoint(600, 200));
        QVERIFY(xdotool({"mousemove", "--sync", "624", "224"}));
        QVERIFY(xdotool({"mousedown", "1"}));
        QTest::qWait(100);
        QVERIFY(xdotool({"mousemove", "--sync", "674", "274"}));
        QTest::qWait(100);
        QVERIFY(xdotool({"mousemove", "--sync", "724", "324"}));
        QTest::qWait(100);
        QVERIFY(xdotool({"mouseup", "1"}));
        QTRY_COMPARE(icon->pos(), QPoint(700, 300));
    }

    // F9 hides and shows the till with the window that was open over it: hidden, it is neither on
    // the screen nor in the window list, and it comes back where it was.
    void f9WithADialogOpen()
    {
        start();
        bool seen = false;
        test::whenModalShown<till::TcashmgrForm>([&](till::TcashmgrForm& box) {
            seen = true;
            const QPoint at = box.pos();
            tray->hotKeyPressed();
            QTRY_VERIFY(!form->isVisible());
            QVERIFY(!box.isVisible());
            QVERIFY(!box.windowHandle()->isVisible());
            if (onX11() && !QStandardPaths::findExecutable("xdotool").isEmpty())
                QVERIFY(!xdotool({"search", "--onlyvisible", "--name", box.windowTitle()}));   // not mapped
            tray->hotKeyPressed();
            QTRY_VERIFY(form->isVisible());
            QVERIFY(box.isEnabled());
            QTRY_COMPARE(box.pos(), at);
            QVERIFY(box.frameGeometry().intersects(form->frameGeometry()));
            QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(&box));
            // Typed keys go where the cursor was: "新增结账：".
            QTRY_VERIFY(box.isActiveWindow());
            test::checked::typeText("5");
            QCOMPARE(box.jiezhangEdit->text(), QString("5"));
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QTest::mouseClick(form->cashboxBtn, Qt::LeftButton);
        QVERIFY(seen);
    }

    // The floating icon's menu opens while a dialog of the till waits, with "退出" disabled.
    void menuOverADialog()
    {
        start();
        bool menuShown = false;
        bool exitEnabled = true;
        test::whenModalShown<till::TcashmgrForm>([&](till::TcashmgrForm& box) {
            tray->hotKeyPressed();
            QTRY_VERIFY(tray->topForm->isVisible());
            QTimer::singleShot(300, tray->menu, [&] {
                menuShown = QApplication::activePopupWidget() == tray->menu;
                exitEnabled = tray->exitAction->isEnabled();
                tray->menu->close();
            });
            QTest::mouseClick(tray->topForm, Qt::RightButton, {}, QPoint(24, 24));
            QTRY_VERIFY(!tray->menu->isVisible());
            tray->hotKeyPressed();
            QTRY_VERIFY(form->isVisible());
            QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(&box));
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QTest::mouseClick(form->cashboxBtn, Qt::LeftButton);
        QVERIFY(menuShown);
        QVERIFY(!exitEnabled);
    }

    // "退出" is refused while a modal window waits; afterwards it ends the till through its close.
    void exitFromTheMenu()
    {
        start("showIco=1\nguxian=1");
        pty->take(100);
        bool checked = false;
        test::whenModalShown<till::TcashmgrForm>([&](till::TcashmgrForm& box) {
            emit tray->menu->aboutToShow();
            QVERIFY(!tray->exitAction->isEnabled());
            tray->exitAction->trigger();
            checked = true;
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QTest::mouseClick(form->cashboxBtn, Qt::LeftButton);
        QVERIFY(checked);
        QVERIFY(!form->canexit);
        settle();
        emit tray->menu->aboutToShow();
        QVERIFY(tray->exitAction->isEnabled());
        tray->exitAction->trigger();
        QVERIFY(form->canexit);
        QVERIFY(!form->isVisible());
        QVERIFY(!tray->topForm->isVisible());
        QCOMPARE(pty->take(), QByteArray("\x0c"));   // the display is cleared at the end
    }

    void hotKeyMode()
    {
        start();
        QVERIFY(tray->hotKey);
        QCOMPARE(tray->hotKey->mode(), onX11() ? platform::GlobalHotKey::Mode::X11Grab
                                               : platform::GlobalHotKey::Mode::AppShortcut);
        if (!onX11()) {
            // The shortcut works in every window of the till; Shift+F9 is no F9.
            test::press(Qt::Key_F9, Qt::ShiftModifier);
            QTest::qWait(50);
            QVERIFY(form->isVisible());
            test::press(Qt::Key_F9);
            QTRY_VERIFY(!form->isVisible());
            QTest::keyClick(tray->topForm, Qt::Key_F9);
            QTRY_VERIFY(form->isVisible());
        }
        if (onX11()) {
            // Held while the till runs, released at its end: only then another program gets it.
            QCOMPARE(childLine(child(QCoreApplication::applicationFilePath(), {"--x-child", "grab"})),
                     QByteArray("not grabbed"));
            app.reset();
            QCOMPARE(childLine(child(QCoreApplication::applicationFilePath(), {"--x-child", "grab"})),
                     QByteArray("grabbed"));
        }
    }

    void f9FromAnotherClient_data()
    {
        QTest::addColumn<QString>("lock");   // xdotool key name of the lock turned on, or ""
        QTest::newRow("plain") << "";
        QTest::newRow("NumLock on") << "Num_Lock";
        QTest::newRow("CapsLock on") << "Caps_Lock";
    }
    void f9FromAnotherClient()
    {
        QFETCH(QString, lock);
        if (!onX11())
            QSKIP("needs an X server");
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs xdotool");
        start();
        QProcess* other = child(QCoreApplication::applicationFilePath(), {"--x-child", "focus"});
        const QByteArray id = childLine(other);
        QVERIFY(!id.isEmpty());
        QVERIFY(xdotool({"windowfocus", "--sync", QString::fromLatin1(id)}));
        QTRY_VERIFY(!QGuiApplication::focusWindow());   // another client has the focus
        if (!lock.isEmpty())
            QVERIFY(xdotool({"key", lock}));
        QVERIFY(xdotool({"key", "shift+F9"}));
        QTest::qWait(200);
        QVERIFY(form->isVisible());   // Shift+F9 is not F9
        QVERIFY(xdotool({"key", "F9"}));
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(tray->topForm->isVisible());
        QTest::qWait(200);
        QVERIFY(!QGuiApplication::focusWindow());   // the other program keeps the keyboard
        QVERIFY(xdotool({"key", "F9"}));
        QTRY_VERIFY(form->isVisible());
        QVERIFY(!tray->topForm->isVisible());
        if (!lock.isEmpty())
            QVERIFY(xdotool({"key", lock}));   // back off for the next case
    }

    // Another program holds F9: the till falls back to its own shortcut.
    void f9HeldByAnotherClient()
    {
        if (!onX11())
            QSKIP("needs an X server");
        QProcess* other = child(QCoreApplication::applicationFilePath(), {"--x-child", "grab"});
        QCOMPARE(childLine(other), QByteArray("grabbed"));
        start();
        QCOMPARE(tray->hotKey->mode(), platform::GlobalHotKey::Mode::AppShortcut);
        test::press(Qt::Key_F9);
        QTRY_VERIFY(!form->isVisible());
    }

    // A tray host: a click on the till's icon brings the sale screen back; minimising goes to
    // the tray without the floating icon.
    void clickInTrayHost()
    {
        if (!onX11())
            QSKIP("needs an X server");
        if (QStandardPaths::findExecutable("trayer").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs trayer and xdotool");
        child("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                         "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false"});
        QElapsedTimer wait;
        wait.start();
        while (!QSystemTrayIcon::isSystemTrayAvailable() && wait.elapsed() < 10000)
            QTest::qWait(100);
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("the tray host did not come up");
        start();
        QTRY_VERIFY_WITH_TIMEOUT(tray->trayIcon->geometry().isValid(), 10000);
        form->showMinimized();
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(!tray->topForm->isVisible());
        const QPoint at = tray->trayIcon->geometry().center();
        QVERIFY(xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
        QVERIFY(xdotool({"click", "1"}));
        QTRY_VERIFY(form->isVisible());
        QVERIFY(!form->isMinimized());
    }

    // No tray: minimising is an ordinary minimise, and the floating icon's menu brings it back.
    void noTray()
    {
        start();
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("a tray host is running");
        form->showMinimized();
        QTest::qWait(100);
        QVERIFY(form->isVisible());
        QVERIFY(!tray->topForm->isVisible());
        tray->hotKeyPressed();   // a minimised till comes back with F9
        QTRY_VERIFY(!form->isMinimized());
        form->close();
        QVERIFY(tray->topForm->isVisible());
        QCOMPARE(tray->topForm->menu, tray->menu);
        tray->showAction->trigger();
        QVERIFY(form->isVisible());
    }

    // A day's work by keys, the pole display reading along: a sale, the lock, the cash box.
    void endToEndByKeys()
    {
        start("guxian=1\ncom=0");
        db::Query q(form->dm().ZConnection);
        db::ExecQuerySQL(q, "update shop_info set needpsw=-1,viewpsw=:v", {{":v", password::hash("9999")}});
        pty->take(100);
        form->barcodeinputEdit->setFocus();
        for (const char* code : {"690001", "690002"}) {
            test::type(code);
            test::press(Qt::Key_Return);
        }
        test::press(Qt::Key_Return);   // goods done
        if (test::focused() == form->cardNoEdit)
            test::press(Qt::Key_Return);
        QCOMPARE(test::focused(), static_cast<QWidget*>(form->receivemoneyEdit));
        test::type("10");
        test::press(Qt::Key_Return);
        test::press(Qt::Key_PageDown);
        settle();
        const QByteArray sent = pty->take();
        const QByteArray expected = QByteArray("\x1bs2\x1bQA3.00\r\x1bs2\x1bQA7.50\r") + "\x1bs3\x1bQA1\r\x1bs3\x1bQA10\r" +
                                    "\x1bs4\x1bQA2.50\r";
        QVERIFY2(sent.startsWith(expected), sent.toHex(' ').constData());
        QVERIFY2(sent.endsWith("\x0c\x1bQA0.00\r"), sent.toHex(' ').constData());

        // Alt+L, a wrong password, then the right one.
        int logins = 0;
        auto login = [&](const QString& typed) {
            test::whenModalShown<till::TloginForm>([&, typed](till::TloginForm& d) {
                ++logins;
                QTest::keyClicks(d.Edit1, typed);
                QTest::keyClick(d.Edit1, Qt::Key_Return);
                if (d.isVisible())
                    d.BitBtn2->click();
            });
        };
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(till::TlockForm::current());
            QTRY_VERIFY(till::TlockForm::current()->isActiveWindow());
            login("000");
            QTest::keyClick(test::focused(), Qt::Key_A);
            QVERIFY(till::TlockForm::current());
            login(test::ProgramFolder::testUsers().cashierPassword);
            QTest::keyClick(test::focused(), Qt::Key_A);
        });
        test::press(Qt::Key_L, Qt::AltModifier);
        QVERIFY(!till::TlockForm::current());
        QCOMPARE(logins, 2);
        settle();

        // "钱箱" behind the view password: book 5, close with "确定"; reopened it is listed.
        test::whenModalShown<till::TFrmPassWord>([](till::TFrmPassWord&) {
            test::type("9999");
            test::press(Qt::Key_Return);
            test::press(Qt::Key_Return);
        });
        test::whenModalShown<till::TcashmgrForm>([](till::TcashmgrForm& box) {
            QCOMPARE(box.inList->topLevelItem(0)->text(1), QString("￥7.50"));
            test::type("5");
            test::press(Qt::Key_Return);
            test::press(Qt::Key_Return);   // to the closing button
            test::press(Qt::Key_Return);
        });
        QTest::mouseClick(form->cashboxBtn, Qt::LeftButton);
        settle();
        test::whenModalShown<till::TFrmPassWord>([](till::TFrmPassWord& d) {
            QTest::keyClicks(d.pswEdit, "9999");
            d.okBtn->click();
        });
        QString listed;
        test::whenModalShown<till::TcashmgrForm>([&](till::TcashmgrForm& box) {
            listed = box.outList->topLevelItem(1)->text(1);
            test::press(Qt::Key_Escape);
        });
        QTest::mouseClick(form->cashboxBtn, Qt::LeftButton);
        settle();
        QCOMPARE(listed, QString("￥5.00"));
        QVERIFY(messages->shown.isEmpty());
        db::OpenQuerySQL(q, "select jieyu from cashbox where date(cash_date)=:d",
                         {{":d", QDate::currentDate().toString("yyyy-MM-dd")}});
        QCOMPARE(q.number("jieyu"), 2.5);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--x-child")
        return runChild(QString::fromLatin1(argv[2]));
    TestTrayFlow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trayflow.moc"
