// The shared SMS rules: status texts by code, the mobile-number rules, the character counter,
// the balance decision, the mode while the kit is unavailable, and the send log's entries.
#include "common/sms.h"
#include "common/textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

class TestSms : public QObject {
    Q_OBJECT

private slots:
    // The dialog text always shows "发送返回状态码：" and the code, with the meaning after a comma for
    // known codes; the single-send text differs only for 0, where it is just "发送成功".
    void statusTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("single");
        QTest::newRow("0") << 0 << "发送返回状态码：0,发送成功" << "发送成功";
        QTest::newRow("7061") << 7061 << "发送返回状态码：7061,部分号码或全部号码群发被拒绝"
                              << "发送返回状态码：7061,部分号码或全部号码群发被拒绝";
        QTest::newRow("7001") << 7001 << "发送返回状态码：7001,数据校验错误" << "发送返回状态码：7001,数据校验错误";
        QTest::newRow("-2") << -2 << "发送返回状态码：-2,号码为空或发送内容为空" << "发送返回状态码：-2,号码为空或发送内容为空";
        QTest::newRow("5") << 5 << "发送返回状态码：5" << "发送返回状态码：5";
    }

    void statusTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, dialog);
        QFETCH(QString, single);
        QCOMPARE(sms::dialogStatus(code), dialog);
        QCOMPARE(sms::sendStatus(code), single);
    }

    // Columns: whether the input counts as blank, the zero-based index of the first bad line (-1
    // for none), that line's text, and the skipBlank argument passed to checkNumbers.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");
        QTest::addColumn<int>("badLine");
        QTest::addColumn<QString>("badText");
        QTest::addColumn<bool>("skipBlank");
        // Eleven digits starting with 1 and a second digit of 3, 4, 5, 7 or 8 pass, for example
        // "13012345678".
        for (const char* second : {"3", "4", "5", "7", "8"})
            QTest::newRow(qPrintable(QStringLiteral("second digit %1").arg(second)))
                << QString(QStringLiteral("1") + second + "012345678") << false << -1 << QString() << false;
        for (const char* second : {"0", "1", "2", "6", "9"})
            QTest::newRow(qPrintable(QStringLiteral("second digit %1 fails").arg(second)))
                << QString(QStringLiteral("13800000000\r\n1") + second + "012345678\r\n1x") << false << 1
                << QString(QStringLiteral("1") + second + "012345678") << false;
        QTest::newRow("10 characters") << "13800000000\n1380000000" << false << 1 << "1380000000" << false;
        QTest::newRow("12 characters") << "138000000001" << false << 0 << "138000000001" << false;
        // Without skipping, an empty line between numbers is bad, reported with index 1 and empty
        // text.
        QTest::newRow("an empty line") << "13800000000\r\n\r\n13900000000" << false << 1 << "" << false;
        QTest::newRow("a letter") << "1380000000a\r\n12" << false << 0 << "1380000000a" << false;
        QTest::newRow("a sign") << "+3800000000" << false << 0 << "+3800000000" << false;
        // Input made only of spaces and line breaks is blank rather than bad.
        QTest::newRow("blank") << " \r\n " << true << -1 << QString() << false;
        // A trailing CR LF does not produce an empty bad line at the end.
        QTest::newRow("trailing line break") << "13800000000\r\n15800000000\r\n" << false << -1 << QString() << false;
        // The cloud SMS list drops blank lines; the line index still counts them.
        QTest::newRow("blank lines skipped") << "\r\n13800000000\r\n  \r\n13900000000\r\n" << false << -1 << QString() << true;
        // The bad number is reported at index 2 because the skipped empty line is still counted.
        QTest::newRow("bad after a skipped blank") << "13800000000\n\n1290000000" << false << 2 << "1290000000" << true;
        QTest::newRow("blank when skipping") << "\n \n" << true << -1 << QString() << true;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, blank);
        QFETCH(int, badLine);
        QFETCH(QString, badText);
        QFETCH(bool, skipBlank);
        const sms::NumberCheck c = sms::checkNumbers(text, skipBlank);
        QCOMPARE(c.blank, blank);
        QCOMPARE(c.badLine, badLine);
        QCOMPARE(c.badText, badText);
    }

    // The counter allows 60 characters: 61 gives -1, and one character outside the BMP, two UTF-16
    // units, counts once, leaving 59.
    void counters()
    {
        QCOMPARE(sms::charsLeft(QString()), 60);
        QCOMPARE(sms::charsLeft(QString(61, QChar(0x751f))), -1);
        QCOMPARE(sms::charsLeft(QStringLiteral("𠀀")), 59);   // one character outside the BMP
        QCOMPARE(sms::numberLineCount(QStringLiteral("13800000000\r\n13900000000")), 2);
        QCOMPARE(sms::numberLineCount(QString()), 0);
        // numberLines drops empty and whitespace-only lines but returns the others unchanged,
        // spaces included, as " 139 " shows.
        QCOMPARE(sms::numberLines(QStringLiteral("\r\n13800000000\r\n \r\n 139 \n")), (QStringList{"13800000000", " 139 "}));
        QCOMPARE(sms::numberLines(QStringLiteral("\n\n")), QStringList{});
    }

    // The mode column expects 1 or -1, with 0 standing for no decision; with a working login,
    // balance 9 or 0 gives 1 and balance 10 or 95 gives -1, even offline and without a shop id.
    void decision_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("loginOk");
        QTest::addColumn<int>("balance");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("shopId");
        QTest::addColumn<int>("mode");   // 0: stays undecided
        QTest::newRow("balance unfilled") << true << true << -1 << true << true << 0;
        QTest::newRow("balance 9") << true << true << 9 << true << true << 1;
        QTest::newRow("balance 10") << true << true << 10 << false << false << -1;
        QTest::newRow("balance 95") << true << true << 95 << false << false << -1;
        QTest::newRow("balance 0") << true << true << 0 << false << false << 1;
        QTest::newRow("failed login") << true << false << 95 << true << true << 0;
        QTest::newRow("no account, online") << false << false << -1 << true << true << 1;
        QTest::newRow("no account, online, no shop id") << false << false << -1 << true << false << 0;
        // Without an account the mode is 1 only when online with a shop id; any other case stays
        // undecided.
        QTest::newRow("no account, offline") << false << false << -1 << false << true << 0;
    }

    void decision()
    {
        QFETCH(bool, account);
        QFETCH(bool, loginOk);
        QFETCH(int, balance);
        QFETCH(bool, online);
        QFETCH(bool, shopId);
        QFETCH(int, mode);
        // value_or(0) turns an empty optional into the 0 the table uses for no decision.
        QCOMPARE(sms::decideMode(account, loginOk, balance, online, shopId).value_or(0), mode);
    }

    // Mode -1 becomes 1 when the second argument is false and stays -1 when it is true; modes 0
    // and 1 are returned as given.
    void unavailableKit()
    {
        QCOMPARE(sms::effectiveMode(-1, false), 1);
        QCOMPARE(sms::effectiveMode(-1, true), -1);
        QCOMPARE(sms::effectiveMode(0, false), 0);
        QCOMPARE(sms::effectiveMode(1, true), 1);
    }

    // Entries go before the old ones; an old GBK file is read as such and the whole file comes
    // back as UTF-8 with CR LF. A failed single send names its number as failed only.
    void sendLog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dxinfo.txt"));
        // A log file that does not exist yet reads as an empty string.
        QCOMPARE(sms::readLog(path), QString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The old entry is written in GBK so the next prepend must decode it and rewrite the whole
        // file as UTF-8.
        f.write(textfile::toGbk(QStringLiteral("发送时间：旧\r\n------------------------------------\r\n")));
        f.close();
        // This fixed time prints as "2026-03-04,05:06:07" in every entry.
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
        // The final true lists the number under the success heading; the later call with false
        // lists it under the failure heading only.
        QVERIFY(sms::prependLog(path, sms::sendEntry(when, QStringLiteral("生日快乐"), QStringLiteral("发送成功"),
                                                     QStringLiteral("13800000000"), true)));
        // A dialog entry also names the account and lists the first numbers as sent and the
        // second, multi-line list as failed.
        QVERIFY(sms::prependLog(path, sms::dialogEntry(when, QStringLiteral("shop"), QStringLiteral("你好"),
                                                       sms::dialogStatus(7061), QStringLiteral("13800000000"),
                                                       QStringLiteral("15800000000\r\n17800000000"))));
        QVERIFY(sms::prependLog(path, sms::sendEntry(when, QStringLiteral("x"), sms::sendStatus(7001),
                                                     QStringLiteral("13900000000"), false)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Each entry ends with a line of 36 dashes and the newest entry comes first, so the old
        // GBK entry is last.
        const QString sep = QString(36, QLatin1Char('-'));
        QCOMPARE(text, QStringLiteral("发送时间：2026-03-04,05:06:07\r\n发送内容：x\r\n发送状态：发送返回状态码：7001,数据校验错误\r\n"
                                      "发送失败号码：\r\n13900000000\r\n")
                           + sep + QStringLiteral("\r\n发送时间：2026-03-04,05:06:07\r\n发送账号：shop\r\n发送内容：你好\r\n"
                                                  "发送状态：发送返回状态码：7061,部分号码或全部号码群发被拒绝\r\n"
                                                  "发送成功号码：\r\n13800000000\r\n发送失败号码：\r\n15800000000\r\n17800000000\r\n")
                           + sep + QStringLiteral("\r\n发送时间：2026-03-04,05:06:07\r\n发送内容：生日快乐\r\n发送状态：发送成功\r\n"
                                                  "发送成功号码：\r\n13800000000\r\n")
                           + sep + QStringLiteral("\r\n发送时间：旧\r\n") + sep + QStringLiteral("\r\n"));
        // After clearLog the log reads as empty again, just as when no file existed.
        QVERIFY(sms::clearLog(path));
        QCOMPARE(sms::readLog(path), QString());
    }
};

QTEST_MAIN(TestSms)
#include "tst_sms.moc"
