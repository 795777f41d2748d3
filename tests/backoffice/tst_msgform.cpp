// "短信群发" through the fake kit: the automatic login with three gateways, a number list with a
// refused number, the result panel and the send log, the counters, the number check, the
// password dialog, the log-out on close; and `sendMsg` logging in on demand.
#include "backoffice/messaging/msgform.h"
#include "common/textfile.h"
#include "platform/smskit.h"
#include "tests/support/backoffice.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakesmskit.h"
#include "tests/support/messages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using namespace tl::back;

class TestMsgForm : public QObject {
    Q_OBJECT

private slots:
    // Drives the whole form while it is shown modally. The account, member rows and fake-kit
    // script must all be in place before navigation opens the form, because the form logs in and
    // loads members as soon as it is shown.
    void massSendWithARefusedNumber()
    {
        test::FakeSmsKit fake;
        test::BackOfficeAfterLogin bo;
        test::MessageRecorder messages;
        // Three members are inserted, but the list is expected to show only two of them. The third
        // member's number is ten digits long and begins with 0.
        bo.dm->ZConnection.execScript(
            "delete from dx; insert into dx(user,pass) values('shop','s3cret');"
            "insert into member(card_id,name,tel,status,addup,exchange,balance) values('M1','甲','13800000000',-1,12,2,5),"
            "('M2','乙','15800000000',-1,0,0,0),('M3','丙','0800000000',-1,0,0,0);");
        SmsMode = -1;
        // The scripted kit reports a value of 95 for the account query, which the status bar shows
        // as 9 remaining messages. It also refuses 15800000000 on the mass send, which produces
        // the partial-refusal status code.
        fake.script({"SkQueryAccu value=95", "SkMultiSend refuse=15800000000"});
        bo.form->show();
        // The callback is registered before the navigate call below, because that call opens the
        // form and only returns once the modal run, including this callback, has ended.
        test::whenModalShown<messaging::TmsgForm>([&](messaging::TmsgForm& f) {
            QTRY_COMPARE(f.statusLogin->text(), QStringLiteral("登录状态：已登录"));
            QCOMPARE(f.statusUser->text(), QStringLiteral("账号：shop"));
            QCOMPARE(f.statusBalance->text(), QStringLiteral("剩余条数：9"));
            QVERIFY(SmsLoggedIn);
            QCOMPARE(fake.calls("SkInit").value(0).arg(0), QByteArray("gw1.test:9900;gw2.test:9900;gw3.test:9900"));
            QCOMPARE(f.memberList->topLevelItemCount(), 2);
            // Column 3 is derived from addup minus exchange: for M1 that is 12 − 2 = 10. Column 4
            // formats the balance of 5 as ￥5.00.
            QCOMPARE(f.memberList->topLevelItem(0)->text(3), QStringLiteral("10"));
            QCOMPARE(f.memberList->topLevelItem(0)->text(4), QStringLiteral("￥5.00"));
            f.allCheck->click();
            QCOMPARE(f.memberCount->text(), QStringLiteral("共:2"));
            // Sending from the member tab copies the checked numbers, one per line, into the
            // number tab and switches to it.
            QTest::mouseClick(f.memberSendBtn, Qt::LeftButton);
            QCOMPARE(f.tabs->currentIndex(), 1);
            QCOMPARE(f.numberMemo->toPlainText(), QStringLiteral("13800000000\n15800000000"));
            QCOMPARE(f.numberCount->text(), QStringLiteral("共:2个手机号"));
            // Sixty-one characters leave "-1" characters to type, so the limit is 60. The counter
            // goes negative instead of stopping at zero.
            f.textMemo->setPlainText(QString(61, QChar(0x597d)));
            QCOMPARE(f.textCount->text(), QStringLiteral("还可以输入-1个字"));
            f.textMemo->setPlainText(QStringLiteral("周末会员日"));
            QTest::mouseClick(f.checkNumbersBtn, Qt::LeftButton);
            QCOMPARE(messages.texts().last(), QStringLiteral("检查完成，所有手机号合法"));
            QTest::mouseClick(f.sendBtn, Qt::LeftButton);
            // The send completes asynchronously, so the result panel is polled for rather than
            // checked straight away.
            QTRY_VERIFY(f.resultPanel->isVisible());
            QCOMPARE(f.statusSend->text(), QStringLiteral("发送返回状态码：7061,部分号码或全部号码群发被拒绝"));
            QCOMPARE(f.okMemo->toPlainText(), QStringLiteral("13800000000"));
            QCOMPARE(f.failMemo->toPlainText(), QStringLiteral("15800000000"));
            QCOMPARE(f.textHint->text(), QStringLiteral("短信内容合法"));
            const auto send = fake.calls("SkMultiSend").value(0);
            // The kit receives the numbers joined by CRLF, while the memo shows them joined by LF.
            // The text is sent GBK-encoded.
            QCOMPARE(send.arg(3), QByteArray("13800000000\r\n15800000000"));
            QCOMPARE(textfile::fromGbk(send.arg(4)), QStringLiteral("周末会员日"));
            QCOMPARE(send.arg(5), QByteArray("48"));
            // The form is waited on until it is idle before the log tab is refreshed, so the send
            // entry has been written by then.
            QTRY_VERIFY(!f.busy());
            f.tabs->setCurrentIndex(2);
            QTest::mouseClick(f.refreshBtn, Qt::LeftButton);
            const QString log = f.logMemo->toPlainText();
            QVERIFY(log.contains("发送账号：shop\n发送内容：周末会员日\n发送状态：发送返回状态码：7061,部分号码或全部号码群发被拒绝\n"
                                 "发送成功号码：\n13800000000\n发送失败号码：\n15800000000\n"));
            // The account password is never written into the send log.
            QVERIFY(!log.contains("s3cret"));
            // A bad number stops the check at its line.
            f.numberMemo->setPlainText("13800000000\n12800000000\n1");
            QTest::mouseClick(f.checkNumbersBtn, Qt::LeftButton);
            QCOMPARE(messages.texts().last(), QStringLiteral("发现非法手机号:12800000000"));
            QCOMPARE(f.numberMemo->textCursor().selectedText(), QStringLiteral("12800000000"));
        });
        QVERIFY(bo.form->navigate(QStringLiteral("增值服务"), QStringLiteral("短信群发")));
        // Closing the form logs out of the kit. The logout is the last kit call and clears the
        // global login flag.
        QTRY_COMPARE(fake.functions().last(), QStringLiteral("SkLogout"));
        QVERIFY(!SmsLoggedIn);
    }

    // In each row the stored old password is "old". An empty message means the change is accepted
    // and no message box appears.
    void passwordDialog_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("mismatch") << "old" << "a" << "b" << "两次输入的密码不相同，请重新输入";
        QTest::newRow("wrong old") << "x" << "a" << "a" << "原密码不正确，请重新输入";
        QTest::newRow("empty new") << "old" << "" << "" << "新密码不能为空，请重新输入";
        QTest::newRow("changed") << "old" << "new1" << "new1" << "";
    }

    void passwordDialog()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        test::MessageRecorder messages;
        messaging::TpsweditForm f;
        f.oldpsw = "old";
        f.oldEdit->setText(oldText);
        f.newEdit->setText(newText);
        f.confirmEdit->setText(confirm);
        f.okBtnClick();
        // value(0) yields an empty string when no message was shown, which is what the "changed"
        // row expects.
        QCOMPARE(messages.texts().value(0), message);
        // newpsw is filled only when the change is accepted, and it stays empty on every refusal.
        QCOMPARE(f.newpsw, message.isEmpty() ? newText : QString());
    }

    // `sendMsg` logs in on demand; without an account nothing is sent or logged.
    void sendMsgOnDemand()
    {
        test::FakeSmsKit fake;
        test::BackOfficeAfterLogin bo;
        // With the dx table empty there is no account, so the callback is expected to receive an
        // empty result.
        bo.dm->ZConnection.execScript("delete from dx;");
        QString result = "unset";
        bo.form->sendMsg("13800000000", "充值提醒", [&](const QString& r) { result = r; });
        QTRY_VERIFY(result != "unset");
        QCOMPARE(result, QString());
        // Without an account the kit is never touched and no dxinfo.txt log file is created.
        QVERIFY(fake.calls().isEmpty());
        QVERIFY(!QFile::exists(bo.folder.file("dxinfo.txt")));
        bo.dm->ZConnection.execScript("insert into dx(user,pass) values('shop','pw');");
        result = "unset";
        bo.form->sendMsg("13800000000", "充值提醒", [&](const QString& r) { result = r; });
        QTRY_COMPARE(result, QStringLiteral("发送成功"));
        QVERIFY(SmsLoggedIn);
        // An on-demand send only initialises the kit and sends. It makes no balance query.
        QCOMPARE(fake.functions(), (QStringList{"SkInit", "SkMultiSend"}));
        // The file log written by sendMsg uses CRLF line breaks.
        QVERIFY(textfile::read(bo.folder.file("dxinfo.txt")).contains("发送成功号码：\r\n13800000000\r\n"));
    }
};

QTEST_MAIN(TestMsgForm)
#include "tst_msgform.moc"
