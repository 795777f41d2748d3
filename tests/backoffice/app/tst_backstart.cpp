// Start-up of the back office: the splash and its online test, the login with its tries and the
// password reset, and the whole start in a program folder as run.sh lays it out, with every item of
// the navigation bar clicked: after each the program has ended its reads, and another program can
// empty the write-ahead log while it stays open.
#include "backoffice/app/app.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/loginform.h"
#include "backoffice/app/mainform.h"
#include "backoffice/app/navigation.h"
#include "backoffice/app/splashform.h"
#include "backoffice/app/toolforms.h"
#include "backoffice/app/version.h"
#include "backoffice/reports/statsworker.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/password.h"
#include "store/datamodule.h"
#include "tests/support/backoffice.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tools/oldshape.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include "tests/support/dialogs.h"

using namespace tl;
using back::TloginForm;

namespace {

// Opens `sql` and returns the first column of the row the query stands on after open(), as text;
// the tests use it only for single-value selects such as a count or one seller's pass.
QString scalar(db::Connection& c, const QString& sql)
{
    db::Query q(c, sql);
    q.open();
    return q.value(0).toString();
}

// A folder with an older file (scrambled passwords: admin "admin", level-1 "经理" and level-0 "店员"
// "123") opened by the back office's data module.
struct Opened {
    test::ProgramFolder folder{false};
    std::unique_ptr<store::TDM> dm;
    // Writes an old-shape file with every step marked done and no legacy key, then lets `prepare`
    // change it through a connection of its own, which goes out of scope before the data module
    // opens the file.
    explicit Opened(const std::function<void(db::Connection&)>& prepare = {})
    {
        tools::OldShapeOptions o;
        o.done = tools::AllSteps;
        o.legacyKey = false;
        tools::writeOldShape(folder.dbPath(), o);
        if (prepare) {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            prepare(c);
        }
        // Reset before the module opens, so login, online and shop values left by an earlier row
        // cannot reach this one.
        back::resetGlobals();
        dm = std::make_unique<store::TDM>(folder.path());
        // qFatal ends the whole run: no case can go on without an open data module.
        if (dm->DataModuleCreate() != store::TDM::OpenResult::Ok)
            qFatal("no data module");
        back::loadProgramValues(*dm);
    }
};

}  // namespace

class TestBackStart : public QObject {
    Q_OBJECT

private slots:
    // Each row picks a user, types the listed passwords one after another, and states whether the
    // login ends accepted, with full rights, and which label text follows the last try. An empty
    // message leaves the label unchecked. "空" is a seller the test itself inserts with a NULL
    // password at level 2.
    void loginCases_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("passwords");   // typed in turn
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("fullRights");
        QTest::addColumn<QString>("message");
        QTest::newRow("administrator") << "admin" << QStringList{"admin"} << true << true << "";
        QTest::newRow("level 1") << "经理" << QStringList{"123"} << true << false << "";
        QTest::newRow("second try") << "admin" << QStringList{"x", "admin"} << true << true << "密码错误第1次，请重新输入";
        QTest::newRow("three wrong") << "admin" << QStringList{"a", "b", "c"} << false << false << "密码错误第3次，请重新输入";
        QTest::newRow("empty stored password") << "空" << QStringList{""} << true << true << "";
    }
    void loginCases()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, passwords);
        QFETCH(bool, ok);
        QFETCH(bool, fullRights);
        QFETCH(QString, message);
        // The inserted seller has a NULL pass and level 2, so it is listed last and, in the "empty
        // stored password" row, an empty entry logs in with full rights.
        Opened o([](db::Connection& c) { c.execScript("insert into seller values ('空',NULL,2)"); });
        TloginForm form(*o.dm);
        QCOMPARE(form.windowTitle(), QString("后台管理登陆"));
        QStringList listed;
        for (int i = 0; i < form.UserCbx->count(); ++i)
            listed << form.UserCbx->itemText(i);
        // The list keeps the seller table's order; the old file's level-0 seller is left out.
        QCOMPARE(listed, (QStringList{"admin", "经理", "空"}));   // level 0 is not listed
        QString shownMessage;
        // The handler runs once exec() shows the form modally. It types each password with Return,
        // records the label after every try, and stops as soon as the form hides, whether the
        // login was accepted or refused for good.
        test::whenModalShown<TloginForm>([&](TloginForm& f) {
            f.UserCbx->setCurrentIndex(f.UserCbx->findText(user));
            for (const QString& p : passwords) {
                // After each failed try the form must have put the focus back on the password
                // edit.
                QVERIFY(f.Edit1->hasFocus());
                QTest::keyClicks(f.Edit1, p);
                QTest::keyClick(f.Edit1, Qt::Key_Return);
                shownMessage = f.Label3->text();
                if (!f.isVisible())
                    break;
                QCOMPARE(f.Edit1->text(), QString());   // emptied for the next try
            }
        });
        form.exec();
        QCOMPARE(back::LoginOk, ok);
        QCOMPARE(back::FullRights, fullRights);
        // CurrentUser is set only when the login succeeds, so a refused row expects it empty.
        QCOMPARE(back::CurrentUser, ok ? user : QString());
        if (!message.isEmpty())
            QCOMPARE(shownMessage, message);
        if (ok) {
            // A NULL password became the empty text; an old scrambled one is now hashed.
            QCOMPARE(scalar(o.dm->ZConnection, "select count(*) from seller where pass is null"), QString("0"));
            // Only a typed, non-empty password is checked for hashing; the row with an empty
            // stored password types nothing.
            if (!passwords.last().isEmpty())
                QVERIFY(password::isHashed(scalar(o.dm->ZConnection, "select pass from seller where seller='" + user + "'")));
        }
    }

    void onlyTillUsersListNobody()
    {
        // Every seller at level 0 leaves the list empty; pressing the button then counts no failed
        // try (PassTime stays 0) and logs nobody in.
        Opened o([](db::Connection& c) { c.execScript("update seller set admin=0"); });
        TloginForm form(*o.dm);
        QCOMPARE(form.UserCbx->count(), 0);
        form.BitBtn1->click();
        QCOMPARE(form.PassTime, 0);
        QVERIFY(!back::LoginOk);
    }

    // Columns: whether the program is online, the phone stored in shop_info, the chosen user, the
    // phone typed at the prompt, the cloud's reply body, the single message expected (empty: none)
    // and whether a request reaches the cloud. Each row up to "not an administrator" breaks one
    // condition and stops before sending; a seven-digit phone counts as none.
    void passwordReset_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent");
        QTest::newRow("offline") << false << "13800000000" << "admin" << "13800000000" << QByteArray("true")
                                 << "网络不通，无法取回密码!" << false;
        QTest::newRow("no phone") << true << "" << "admin" << "13800000000" << QByteArray("true")
                                  << "没有填写电话资料，无法取回密码!" << false;
        QTest::newRow("short phone") << true << "1380000" << "admin" << "1380000" << QByteArray("true")
                                     << "没有填写电话资料，无法取回密码!" << false;
        QTest::newRow("no answer") << true << "13800000000" << "admin" << "" << QByteArray("true")
                                   << "未填写手机号码，无法取回密码!" << false;
        QTest::newRow("wrong phone") << true << "13800000000" << "admin" << "13900000000" << QByteArray("true")
                                     << "店主手机号码不正确，无法取回密码!" << false;
        QTest::newRow("not an administrator") << true << "13800000000" << "经理" << "13800000000" << QByteArray("true")
                                              << "只能重置管理员密码!" << false;
        QTest::newRow("sent") << true << "13800000000" << "admin" << "13800000000" << QByteArray("{\"result\":\"true\"}")
                              << "重置管理员密码已发送到管理员手机!请查收!" << true;
        // The cloud answers "false": the request is sent, no message is shown and the stored
        // password stays as it was.
        QTest::newRow("cloud refuses") << true << "13800000000" << "admin" << "13800000000" << QByteArray("false")
                                       << "" << true;
    }
    void passwordReset()
    {
        QFETCH(bool, online);
        QFETCH(QString, tel);
        QFETCH(QString, user);
        QFETCH(QString, answer);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on("/sms/msg/update_password", reply);
        Opened o([&](db::Connection& c) {
            c.execScript(QString("update shop_info set tel='%1', shopid='S-1'").arg(tel));
        });
        // Set after Opened, because its constructor resets the globals and would clear these.
        back::IsOnline = online;
        back::ShopId = "S-1";
        const QString storedBefore = scalar(o.dm->ZConnection, "select pass from seller where seller='admin'");
        TloginForm form(*o.dm);
        form.UserCbx->setCurrentIndex(form.UserCbx->findText(user));
        test::MessageRecorder messages;
        // Queued as the answer to the phone prompt that the link opens.
        messages.inputs << answer;
        form.forgetLink->linkActivated("#");
        // The request runs as a cloud task; waiting up to 10 s lets its reply be handled before
        // the messages and the stored password are read.
        QVERIFY(cloud::WaitForTasks(10000));
        QStringList texts = messages.texts();
        // The prompt itself is recorded too; removing it leaves only the outcome message.
        texts.removeAll("请填写店主手机号码:");
        QCOMPARE(texts, message.isEmpty() ? QStringList() : QStringList{message});
        const auto requests = cloud.requests("/sms/msg/update_password");
        QCOMPARE(requests.size(), sent ? 1 : 0);
        const QString storedAfter = scalar(o.dm->ZConnection, "select pass from seller where seller='admin'");
        if (!sent)
            return;
        // The body must hold exactly these keys in this order, with no spaces, and a password of
        // six digits, which group 1 captures.
        const QRegularExpression body("^\\{\"shopid\":\"S-1\",\"tel\":\"13800000000\",\"password\":\"(\\d{6})\",\"username\":\"admin\"\\}$");
        const auto m = body.match(QString::fromUtf8(requests[0].body));
        QVERIFY2(m.hasMatch(), requests[0].body.constData());
        // Of the two rows that send, only `{"result":"true"}` contains "true": then the stored
        // value must verify against the six digits sent; after "false" it must be unchanged.
        if (reply.contains("true"))
            QCOMPARE(password::verify(m.captured(1), storedAfter), password::Verdict::Ok);
        else
            QCOMPARE(storedAfter, storedBefore);
    }

    void resetPasswordsAreSixDigits()
    {
        QSet<QString> seen;
        bool leadingZero = false;
        // Over 2000 draws each result must be six characters. A leading zero has a one-in-ten
        // chance per draw, so missing it in all 2000 is practically impossible. Among a million
        // values, 2000 draws give about 2000·1999/2/1000000 ≈ 2 expected repeats, so more than
        // 1990 distinct allows up to nine.
        for (int i = 0; i < 2000; ++i) {
            const QString p = back::newResetPassword();
            QCOMPARE(p.size(), 6);
            QVERIFY(p.toInt() >= 0);
            leadingZero |= p.startsWith('0');
            seen << p;
        }
        QVERIFY(leadingZero);       // 000000..099999 occur (one in ten)
        QVERIFY(seen.size() > 1990);
    }

    void splash_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("offline") << "offline";
        QTest::newRow("online") << "online";
        QTest::newRow("slow") << "slow";
        QTest::newRow("failing") << "failing";
    }
    void splash()
    {
        QFETCH(QString, mode);
        test::FakeCloud cloud;
        std::optional<cloud::Settings> saved;
        // Offline starts no server, so any request at all would show up in the check below.
        if (mode != "offline") {
            QVERIFY(cloud.startTls());
            cloud::Settings s = cloud::settings();
            s.shopIdPath = "/shop/issue";
            s.edition = "V1";
            cloud::setSettings(s);
            // "failing" answers with HTTP status 500; "slow" answers the network check after 1200
            // ms.
            if (mode == "failing")
                cloud.on("/common/shop/check_network", "1", 500);
            else
                cloud.on("/common/shop/check_network", {.body = "1", .delayMs = mode == "slow" ? 1200 : 0});
            // The issued id becomes the shop id and its "from" date becomes setting.setupdate when
            // the splash is online.
            cloud.on("/shop/issue", "{\"result\":\"true\",\"id\":\"S-77\",\"from\":\"2026-12-01\",\"end\":\"2027-11-30\"}");
        }
        Opened o;
        // Cleared after Opened so the splash has to fetch an id from the cloud.
        back::ShopId.clear();
        back::TFrmSplash splash(*o.dm);
        QCOMPARE(splash.windowTitle(), QString("欢迎使用Merivo收银系统,程序启动中,请稍候……"));
        QCOMPARE(splash.size(), QSize(800, 562));
        QElapsedTimer t;
        t.start();
        int phaseSeen = -1;
        // Samples the dot animation 600 ms into exec(), while the slow check is still waiting.
        QTimer::singleShot(600, &splash, [&] { phaseSeen = splash.dotPhase(); });
        splash.exec();
        QVERIFY(back::SplashDone);
        // A slow answer still counts as online: the splash waits for it.
        const bool online = mode == "online" || mode == "slow";
        QCOMPARE(bool(back::IsOnline), online);
        QCOMPARE(back::ShopId, online ? QString("S-77") : QString());
        QCOMPARE(scalar(o.dm->ZConnection, "select shopid from shop_info"), online ? QString("S-77") : QString());
        if (online)
            QCOMPARE(scalar(o.dm->ZConnection, "select setupdate from setting"), QString("2026-12-01"));
        QCOMPARE(cloud.requests("/shop/issue").size(), online ? 1 : 0);
        if (mode == "offline")
            QVERIFY(cloud.requests().isEmpty());
        if (mode == "slow") {
            // At least 1100 ms shows the splash stayed up through most of the 1200 ms delay.
            QVERIFY(t.elapsed() >= 1100);
            QVERIFY(phaseSeen > 3);   // the dots moved while waiting
        }
    }

    // The start writes the currency sign and the first-start date back once; a file that refuses
    // the write (here a trigger) is told in Chinese, naming the column, and the start goes on.
    void refusedSettingWriteIsToldAndTheStartGoesOn()
    {
        test::ProgramFolder folder;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            // With setupdate NULL the start wants to write the first-start date, and the trigger
            // aborts that update with its own text.
            c.execScript("update setting set setupdate=NULL;"
                         "create trigger keepdate before update of setupdate on setting "
                         "begin select raise(abort,'setupdate is locked'); end;");
        }
        test::MessageRecorder messages;
        back::BackApp app;
        back::StartOptions options;
        // Without splash and login the start goes straight to the main form, where the refused
        // write is reported.
        options.splash = false;
        options.login = false;
        QCOMPARE(back::startBackOffice(folder.path(), app, options), back::StartResult::Started);
        QCOMPARE(messages.texts(),
                 QStringList{"无法保存启用日期（setting 表的 setupdate）：数据库的触发器拒绝了这次修改（setupdate is locked）"});
        QCOMPARE(messages.shown[0].icon, msg::Icon::Warning);
        QVERIFY(app.mainForm->isVisible());
        app.mainForm->autoexit = true;
    }

    void endToEnd()
    {
        // A folder laid out as run.sh does: resources and a fresh file of the maker.
        test::ProgramFolder folder;
        test::copyBackOfficeResources(folder.path());
        test::MessageRecorder messages;
        QStringList started;
        // Records each program the back office would launch and reports it as started, so nothing
        // is really run.
        back::setProcessStarter([&](const QString& program, const QStringList&, const QString&) {
            started << program;
            return true;
        });
        const QString adminPassword = test::ProgramFolder::testUsers().adminPassword;
        // The first handler logs in as admin with the folder's test password, which the combobox
        // must already show selected; the second one clicks BitBtn2.
        test::whenModalShown<TloginForm>(
            [&](TloginForm& f) {
                QCOMPARE(f.UserCbx->currentText(), QString("admin"));
                QTest::keyClicks(f.Edit1, adminPassword);
                QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
            },
            [](TloginForm& f) { f.BitBtn2->click(); });
        back::BackApp app;
        QCOMPARE(back::startBackOffice(folder.path(), app), back::StartResult::Started);
        auto* form = app.mainForm.get();
        QVERIFY(form->isVisible());
        QVERIFY(back::FullRights);
        // The home page is decided after the start returns; QTRY waits for it.
        QTRY_VERIFY(form->homePageDecided());
        // The two dialogs of "正版服务" and the dialogs of the bar are closed as soon as they show.
        // After each page or dialog the program's connection has ended its reads (the statistics
        // worker logs a task that did not).
        QTest::failOnWarning(QRegularExpression("left a read open|COMMIT failed|ROLLBACK failed"));
        test::ModalCloser closeDialogs;
        // Opens every section of the bar and clicks each of its tool buttons; qWait(1) lets
        // pending events run between clicks.
        for (int s = 0; s < form->ButtonsBar->count(); ++s) {
            form->ButtonsBar->setCurrentIndex(s);
            for (QToolButton* b : form->ButtonsBar->widget(s)->findChildren<QToolButton*>()) {
                QTest::qWait(1);
                QTest::mouseClick(b, Qt::LeftButton);
                // On failure the message names the button and the reads its connection left open.
                QVERIFY2(app.dm->ZConnection.idle(), qPrintable(b->text() + ": " + app.dm->ZConnection.leftOpen().join("; ")));
            }
        }
        // drain lets each statistics worker finish, so no read of theirs holds the log when the
        // other program checkpoints.
        for (auto* worker : form->findChildren<reports::StatsWorker*>())
            worker->drain();
        // With the back office still open, another program empties the write-ahead log.
        QCOMPARE(folder.readByOtherProgram("PRAGMA wal_checkpoint(TRUNCATE)"), QString("0"));
        QCOMPARE(QFileInfo(folder.file("dat.db-wal")).size(), qint64(0));
        QVERIFY(form->isVisible());
        QCOMPARE(messages.texts(), QStringList{"已经是最新版本"});   // offline update item; no gate warnings
        // Only the cash program was asked to start during the walk.
        QCOMPARE(started, QStringList{folder.file("cash")});
        back::setProcessStarter({});
        QCOMPARE(form->currentPage(), form->page("AddServicesSht"));   // the last item with a page
        // Queued as the answer to the question the main form asks when it closes.
        messages.answers << msg::Answer::Yes;
        QVERIFY(form->close());
    }
};

QTEST_MAIN(TestBackStart)
#include "tst_backstart.moc"
