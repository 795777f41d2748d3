// The first-run wizard: the three pages, the 22 shop types, the password checks, the database
// steps in one transaction, the cloud-service password request and the notice QR code with their
// exact bodies, a failed password request that keeps page 2, no password address configured (the
// wizard says so and goes on), 完成 with and without a shop name,
// and the login that accepts the new password.
#include "backoffice/app/globals.h"
#include "backoffice/app/wizardform.h"
#include "common/cloudpassword.h"
#include "common/cloudpost.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/password.h"
#include "store/datamodule.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QtTest>

using namespace tl;
using back::TwizardForm;

class TestWizard : public QObject {
    Q_OBJECT

    struct Opened {
        // Declared before dm, so the folder is built before the data module and destroyed after
        // it, as members are destroyed in reverse order.
        test::ProgramFolder folder;
        std::unique_ptr<store::TDM> dm;
        // Every test builds its own Opened, so the globals are reset and a fresh database is
        // opened first; qFatal ends the whole run, since no test can go on without an open data
        // module.
        Opened()
        {
            back::resetGlobals();
            dm = std::make_unique<store::TDM>(folder.path());
            if (dm->DataModuleCreate() != store::TDM::OpenResult::Ok)
                qFatal("data module did not open");
            back::AppPath = folder.path();
            back::IsOnline = true;
            // "S9" shows in shopidEdit and is the shopid of every request body checked below.
            back::ShopId = QStringLiteral("S9");
        }
        // First column of the first row, as text; reads the stored admin password and the
        // shop_info fields.
        QString scalar(const QString& sql)
        {
            db::Query q(dm->ZConnection, sql);
            q.open();
            return q.value(0).toString();
        }
    };
    // Points the password request at /cloud/setpwd; "QWXYZ" comes back as the "psw" field of the
    // body checked in passwordRequest.
    static void cloudPath(test::FakeCloud&)
    {
        cloud::Settings s = cloud::settings();
        s.cloudPasswordPath = QStringLiteral("/cloud/setpwd");
        s.cloudPasswordText = QStringLiteral("QWXYZ");
        cloud::setSettings(s);
    }
    // The window must be active so that typed keys and the focus checks reach the wizard's
    // widgets.
    static void activate(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // Both send keys to whatever has focus, so the tests also check where the wizard moved focus.
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

private slots:
    // Runs after each test function: no cloud task or post may still be pending when the next test
    // starts its own fake cloud.
    void cleanup()
    {
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(cloud::WaitForPosts(20000));
    }

    // Needs no cloud: only page 1's defaults are checked, with the shop id taken from the globals
    // and read-only.
    void firstPage()
    {
        Opened o;
        TwizardForm w(*o.dm);
        QCOMPARE(w.windowTitle(), QStringLiteral("初次使用，请先进行简短的三步设置"));
        QCOMPARE(w.height(), 320);
        QCOMPARE(w.PageControl1->currentWidget(), w.page1);
        QCOMPARE(w.shopidEdit->text(), QStringLiteral("S9"));
        QVERIFY(!w.shopidEdit->isEnabled());
        QCOMPARE(w.shopnameEdit->maxLength(), 36);
        QStringList types;
        for (int i = 0; i < w.shoptypeCBX->count(); ++i)
            types << w.shoptypeCBX->itemText(i);
        // The order matters: finish picks index 19, which in this list is "鞋店/箱包店", and expects
        // that text as industry_type.
        QCOMPARE(types, (QStringList{"超市/便利店", "化妆品店", "妇婴用品店", "礼品店", "文化用品店", "体育用品店",
                                     "书店", "烟酒茶", "保健品", "玩具店", "土特产", "电工电气", "电脑配件", "水暖卫浴",
                                     "五金电器", "水果生鲜", "甜品蛋糕", "咖啡饮品店", "服装店", "鞋店/箱包店", "药店",
                                     "其他"}));
        QCOMPARE(w.shoptypeCBX->currentIndex(), 0);
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    }

    // Leaving the confirmation with another text, and 下一步 without a password or with a mismatch.
    void passwordChecks()
    {
        Opened o;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        cloudPath(fake);
        test::MessageRecorder messages;
        TwizardForm w(*o.dm);
        activate(&w);
        QTest::mouseClick(w.next1Btn, Qt::LeftButton);
        QCOMPARE(w.PageControl1->currentWidget(), w.page2);
        QTest::mouseClick(w.next2Btn, Qt::LeftButton);
        // An empty password is refused before the two fields are compared.
        QCOMPARE(messages.texts(), QStringList{"密码不能为空!"});
        messages.shown.clear();
        w.passEdt->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w.passEdt);
        type("abc");
        press(Qt::Key_Return);   // Enter moves on
        QCOMPARE(QApplication::focusWidget(), w.pass2Edt);
        type("abd");
        press(Qt::Key_Return);
        // QTRY because the message may only come after pending events are handled.
        QTRY_COMPARE(messages.texts(), QStringList{"密码不一致，请返回重新输入"});
        // A mismatch clears only the confirmation, and focus returns to it.
        QCOMPARE(w.pass2Edt->text(), QString());
        QTRY_COMPARE(QApplication::focusWidget(), w.pass2Edt);
        messages.shown.clear();
        // The same mismatch check also runs from the button, with text set directly rather than
        // typed.
        w.pass2Edt->setText("abx");
        w.next2Btn->click();
        QCOMPARE(messages.texts(), QStringList{"密码不一致，请返回重新输入"});
        QCOMPARE(w.PageControl1->currentWidget(), w.page2);
        // No refusal sends anything to the cloud.
        QVERIFY(fake.requests().isEmpty());
        // No refusal stored a password: the admin row holds plain text, or a hash that does not
        // reject "adm1n".
        QVERIFY(!password::isHashed(o.scalar("select pass from seller where seller='admin'")) ||
                password::verify("adm1n", o.scalar("select pass from seller where seller='admin'")) !=
                    password::Verdict::Wrong);
    }

    // An empty reply registers no route for that path (see below), which makes the "no reply" row.
    // Page 3 is expected only when the password request answers {"result":"true"}, and the QR code
    // only when the image reply carries a url.
    void passwordRequest_data()
    {
        QTest::addColumn<QByteArray>("pwdReply");
        QTest::addColumn<QByteArray>("imageReply");
        QTest::addColumn<bool>("page3");
        QTest::addColumn<bool>("qr");
        QTest::newRow("both answer") << QByteArray(R"({"result":"true"})")
                                     << QByteArray("{\"result\":\"true\",\"url\":\"https://wx.example/q\"}") << true << true;
        QTest::newRow("no QR code") << QByteArray(R"({"result":"true"})") << QByteArray("false") << true << false;
        QTest::newRow("password refused") << QByteArray("false") << QByteArray() << false << false;
        QTest::newRow("no reply") << QByteArray() << QByteArray() << false << false;
    }
    void passwordRequest()
    {
        QFETCH(QByteArray, pwdReply);
        QFETCH(QByteArray, imageReply);
        QFETCH(bool, page3);
        QFETCH(bool, qr);
        Opened o;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        cloudPath(fake);
        if (!pwdReply.isEmpty())
            fake.on("/cloud/setpwd", pwdReply);
        if (!imageReply.isEmpty())
            fake.on(back::kWxImagePath, imageReply);
        test::MessageRecorder messages;
        TwizardForm w(*o.dm);
        activate(&w);
        // On activation, focus starts in the shop name field.
        QTRY_COMPARE(QApplication::focusWidget(), w.shopnameEdit);
        w.shopnameEdit->setText("小王超市");
        w.next1Btn->click();
        // The spaces matter: the stored hash is of the trimmed text, while the cloud digest is of
        // the text as typed.
        w.passEdt->setText("  秘密1 ");
        w.pass2Edt->setText("  秘密1 ");
        w.phoneEdt->setText("138-0000");
        w.next2Btn->click();
        // Waits for the password request.
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(cloud::WaitForTasks(20000));   // the QR request follows the first answer

        // Steps 2 and 3 are kept either way: the trimmed password hashed, the name and phone as typed.
        const QString stored = o.scalar("select pass from seller where seller='admin'");
        QVERIFY(password::isHashed(stored));
        QCOMPARE(password::verify("秘密1", stored), password::Verdict::Ok);
        QCOMPARE(o.scalar("select shop_name||'|'||tel from shop_info"), QStringLiteral("小王超市|138-0000"));
        QCOMPARE(back::ShopName, QStringLiteral("小王超市"));

        // Upper-case hex MD5 of the UTF-8 bytes of the untrimmed password; it must match
        // cloudPasswordDigest and the "pass" field.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QStringLiteral("  秘密1 ").toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
        QCOMPARE(back::cloudPasswordDigest("  秘密1 "), digest);
        // Exact body: shopid from the globals, psw from cloudPasswordText, the digest, and fendian
        // "0".
        QCOMPARE(QString::fromUtf8(fake.requests("/cloud/setpwd").value(0).body),
                 QStringLiteral(R"({"shopid":"S9","psw":"QWXYZ","pass":"%1","fendian":"0"})").arg(digest));
        QCOMPARE(w.PageControl1->currentWidget(), page3 ? w.page3 : w.page2);
        // On failure there is one Question message with only Ok, no QR request is made, and
        // next2Btn is enabled so the user can try again from page 2.
        if (!page3) {
            QCOMPARE(messages.texts(), QStringList{"云服务密码修改失败!"});
            QCOMPARE(messages.shown[0].icon, msg::Icon::Question);
            QCOMPARE(messages.shown[0].buttons, msg::Buttons::Ok);
            QVERIFY(fake.requests(back::kWxImagePath).isEmpty());
            QVERIFY(w.next2Btn->isEnabled());
            return;
        }
        // On success no message is shown; the QR request carries only the shop id, and the code
        // and its pixmap are set only when the reply holds a url.
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(QString::fromUtf8(fake.requests(back::kWxImagePath).value(0).body), QStringLiteral(R"({"shopid":"S9"})"));
        QCOMPARE(!w.qrCode.isNull(), qr);
        QCOMPARE(w.psBarcode1->pixmap().isNull(), !qr);
    }

    // The shop info is posted at 完成 only when a shop name was given.
    void finish_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sent");
        QTest::newRow("with a name") << "小王超市" << true;
        QTest::newRow("empty name") << "" << false;
    }
    // Index 19 gives industry_type "鞋店/箱包店", while industry is always "零售业" in the expected body;
    // tel is the phone typed on page 2.
    void finish()
    {
        QFETCH(QString, name);
        QFETCH(bool, sent);
        Opened o;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        cloudPath(fake);
        // A bare "true" is enough here to reach page 3, which the QTRY below waits for.
        fake.on("/cloud/setpwd", "true");
        fake.on(back::kWxShopInfoPath, "true");
        TwizardForm w(*o.dm);
        activate(&w);
        w.shopnameEdit->setText(name);
        w.shoptypeCBX->setCurrentIndex(19);
        w.next1Btn->click();
        w.passEdt->setText("p");
        w.pass2Edt->setText("p");
        w.phoneEdt->setText("13800000000");
        w.next2Btn->click();
        QTRY_COMPARE(w.PageControl1->currentWidget(), w.page3);
        QTest::mouseClick(w.finishBtn, Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // The post runs in the background and must finish before the requests are counted.
        QVERIFY(cloud::WaitForPosts(20000));
        const auto posted = fake.requests(back::kWxShopInfoPath);
        QCOMPARE(posted.size(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(QString::fromUtf8(posted[0].body),
                     QStringLiteral(R"({"shopid":"S9","shopname":"小王超市","tel":"13800000000","industry":"零售业",)"
                                    R"("industry_type":"鞋店/箱包店"})"));
    }

    // As shipped, "cloud.ini" names no cloud-password address: page 2 saves the password, says
    // that the cloud's was not set and goes on to the QR code instead of holding the user there.
    void noCloudPasswordAddress()
    {
        // The message names the missing "cloudpwd_path" key and shows before page 3; the QR
        // request still goes out and the password is still stored.
        Opened o;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        cloud::Settings s = cloud::settings();
        s.cloudPasswordPath.clear();
        cloud::setSettings(s);
        fake.on(back::kWxImagePath, "{\"result\":\"true\",\"url\":\"https://wx.example/q\"}");
        test::MessageRecorder messages;
        TwizardForm w(*o.dm);
        activate(&w);
        w.shopnameEdit->setText("小王超市");
        QTest::mouseClick(w.next1Btn, Qt::LeftButton);
        QTest::keyClicks(w.passEdt, "abc");
        QTest::keyClicks(w.pass2Edt, "abc");
        QTest::mouseClick(w.next2Btn, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{QString::fromUtf8(cloud::kNoCloudPasswordPath)});
        QVERIFY(messages.texts()[0].contains("cloudpwd_path"));
        QCOMPARE(w.PageControl1->currentWidget(), w.page3);
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(!w.qrCode.isNull());
        QCOMPARE(password::verify("abc", o.scalar("select pass from seller where seller='admin'")), password::Verdict::Ok);
        QCOMPARE(o.scalar("select shop_name from shop_info"), QStringLiteral("小王超市"));
        QTest::mouseClick(w.finishBtn, Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    // Without a user named admin nothing of page 2 is stored and nothing is sent.
    void noAdministrator()
    {
        // With admin renamed to boss, page 2 shows one Error message; shop_info keeps the fresh
        // database's "Tillora", and no task is started.
        Opened o;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        cloudPath(fake);
        {
            db::Query q(o.dm->ZConnection, "update seller set seller='boss' where seller='admin'");
            q.exec();
        }
        test::MessageRecorder messages;
        TwizardForm w(*o.dm);
        // Plain show is enough, as nothing is typed by key here.
        w.show();
        w.shopnameEdit->setText("店");
        w.next1Btn->click();
        w.passEdt->setText("p");
        w.pass2Edt->setText("p");
        w.next2Btn->click();
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].icon, msg::Icon::Error);
        QCOMPARE(o.scalar("select shop_name from shop_info"), QStringLiteral("Tillora"));
        QVERIFY(!w.task);
        QVERIFY(fake.requests().isEmpty());
    }
};

QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
