/*
 * Helpers for the SMS features: mode choice, number checks, status texts, the send log, and the
 * kit's balance check and single send. Log entries are lists of lines that prependLog places
 * before the existing file. prependLog and clearLog both take the lock file at path plus ".lock".
 * checkBalance and sendOne go through smskit. sendOne keeps the caller's login flag between calls,
 * so a run of sends logs in once and reuses the login.
 */
#include "common/sms.h"

#include "common/inifile.h"
#include "common/textfile.h"
#include "platform/smskit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace tl::sms {

int effectiveMode(int stored, bool kitAvailable)
{
    // Only a stored kit mode is downgraded, and the stored value is never changed here.
    if (stored == Kit && !kitAvailable)
        return Cloud;
    return stored;
}

bool isMobileNumber(const QString& number)
{
    // The length and leading "1" are checked before the digit scan, so at(1) below always exists.
    // A number starting "13" passes, while one starting "12" fails on its second digit.
    if (number.size() != 11 || number.at(0) != QLatin1Char('1'))
        return false;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const QChar second = number.at(1);
    return second != QLatin1Char('0') && second != QLatin1Char('1') && second != QLatin1Char('2')
           && second != QLatin1Char('6') && second != QLatin1Char('9');
}

NumberCheck checkNumbers(const QString& text, bool skipBlankLines)
{
    NumberCheck check;
    // Blank text returns with badLine -1; ok() is still false because `blank` is set.
    if (text.trimmed().isEmpty()) {
        check.blank = true;
        return check;
    }
    const QStringList lines = textfile::splitLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        // Skipped lines still count toward the index, so badLine refers to the line in the full
        // text. Without skipping, an empty line fails because its length is not 11.
        if (skipBlankLines && lines.at(i).trimmed().isEmpty())
            continue;
        if (!isMobileNumber(lines.at(i))) {
            check.badLine = i;
            check.badText = lines.at(i);
            break;
        }
    }
    return check;
}

QStringList numberLines(const QString& text)
{
    QStringList out;
    for (const QString& line : textfile::splitLines(text))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

int numberLineCount(const QString& text)
{
    // Every line is counted, blank ones included, unlike numberLines.
    return text.isEmpty() ? 0 : int(textfile::splitLines(text).size());
}

int charsLeft(const QString& text)
{
    // Characters are counted as code points through toUcs4, so a character outside the BMP counts
    // once. A 62-character text gives -2.
    return MessageLength - int(text.toUcs4().size());
}

QString dialogStatus(int code)
{
    QString s = QStringLiteral("发送返回状态码：%1").arg(code);
    switch (code) {
    case 0:
        return s + QStringLiteral(",发送成功");
    case 7061:
        return s + QStringLiteral(",部分号码或全部号码群发被拒绝");
    case 7001:
        return s + QStringLiteral(",数据校验错误");
    case -2:
        return s + QStringLiteral(",号码为空或发送内容为空");
    default:
        return s;
    }
}

QString sendStatus(int code)
{
    return code == 0 ? QStringLiteral("发送成功") : dialogStatus(code);
}

QString logTime(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd,hh:mm:ss"));
}

QString logSeparator()
{
    return QString(36, QLatin1Char('-'));
}

QStringList dialogEntry(const QDateTime& when, const QString& user, const QString& text, const QString& status,
                        const QString& sent, const QString& failed)
{
    QStringList e;
    e << QStringLiteral("发送时间：") + logTime(when) << QStringLiteral("发送账号：") + user
      << QStringLiteral("发送内容：") + text << QStringLiteral("发送状态：") + status << QStringLiteral("发送成功号码：");
    // The sent and failed lists are split so that each number sits on its own log line.
    e << textfile::splitLines(sent);
    e << QStringLiteral("发送失败号码：");
    e << textfile::splitLines(failed);
    e << logSeparator();
    return e;
}

QStringList sendEntry(const QDateTime& when, const QString& text, const QString& status, const QString& mobile, bool sent)
{
    QStringList e;
    e << QStringLiteral("发送时间：") + logTime(when) << QStringLiteral("发送内容：") + text
      << QStringLiteral("发送状态：") + status
      << (sent ? QStringLiteral("发送成功号码：") : QStringLiteral("发送失败号码：")) << mobile << logSeparator();
    return e;
}

bool prependLog(const QString& path, const QStringList& entry)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock older than 30 seconds counts as stale and is taken over. The function waits up to 10
    // seconds for the lock, then gives up with false and writes nothing.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000))
        return false;
    // The new entry goes first, so the log reads newest entry first.
    QStringList lines = entry;
    if (QFile::exists(path)) {
        bool ok = false;
        const QStringList old = textfile::readLines(path, &ok);
        if (!ok)
            return false;   // never overwrite a log that could not be read
        lines << old;
    }
    // Lines are joined with CR LF, and a final CR LF ends the file.
    return textfile::writeAtomic(path, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

QString readLog(const QString& path)
{
    if (!QFile::exists(path))
        return QString();
    // The log's lines are joined with LF for display.
    return textfile::readLines(path).join(QLatin1Char('\n'));
}

bool clearLog(const QString& path)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000))
        return false;
    // Clearing writes an empty file under the same lock used for prepending.
    return textfile::writeAtomic(path, QString());
}

std::optional<int> decideMode(bool hasAccount, bool loginOk, int rawBalance, bool online, bool hasShopId)
{
    if (hasAccount) {
        if (!loginOk || rawBalance == -1)
            return std::nullopt;
        // The balance is divided by 10 with integer division: 9 gives 0 and chooses cloud SMS, 10
        // gives 1 and chooses the kit.
        return rawBalance / 10 >= 1 ? Kit : Cloud;
    }
    if (online && hasShopId)
        return Cloud;
    return std::nullopt;
}

BalanceCheck checkBalance(const Account& account)
{
    BalanceCheck check;
    // With no user or no kit, the result stays at loginOk false and balance -1.
    if (account.user.isEmpty() || !smskit::available())
        return check;
    // The kit's lock is held until the function returns, across both branches.
    smskit::Hold hold;
    if (smskit::loggedIn()) {
        // The program holds a login: read the balance on it and leave it alone.
        check.loginOk = true;
        check.rawBalance = smskit::queryAccu(-1);
        return check;
    }
    // A return value of 0 from init means the login succeeded. Logout only follows a login made
    // here, so an existing login is left untouched.
    check.loginOk = smskit::init(smskit::firstGateway(), account.user, account.pass) == 0;
    if (check.loginOk) {
        check.rawBalance = smskit::queryAccu(-1);
        smskit::logout();
    }
    return check;
}

QString sendOne(const Account& account, bool* loggedIn, const QString& mobile, const QString& text, const QString& logPath)
{
    // When a login is made here, its outcome is stored in *loggedIn, so later calls with the same
    // flag skip the login.
    if (!*loggedIn) {
        if (account.user.isEmpty())
            return QString();
        *loggedIn = smskit::init(smskit::firstGateway(), account.user, account.pass) == 0;
    }
    if (!*loggedIn)
        return QString();
    const smskit::SendResult r = smskit::multiSend(mobile, text, 100);
    const QString status = sendStatus(r.code);
    // The log entry is written whatever the send result is.
    prependLog(logPath, sendEntry(QDateTime::currentDateTime(), text, status, mobile, r.code == 0));
    return status;
}

smskit::Config kitConfig(const QString& programFolder)
{
    smskit::Config config;
    const QString iniPath = QDir(programFolder).filePath(QStringLiteral("cloud.ini"));
    if (QFileInfo::exists(iniPath)) {
        IniFile ini(iniPath);
        const QString section = QStringLiteral("cloud");
        const QString file = ini.readString(section, QStringLiteral("sms_kit"), QString()).trimmed();
        if (!file.isEmpty())
            config.library = QFileInfo(file).isAbsolute() ? file : QDir(programFolder).filePath(file);
        // Gateways are split on ";" with blanks trimmed and empty parts dropped, keeping the
        // file's order; the first gateway is the one used for logins.
        for (const QString& g : ini.readString(section, QStringLiteral("sms_gateways"), QString()).split(QLatin1Char(';'))) {
            if (!g.trimmed().isEmpty())
                config.gateways << g.trimmed();
        }
        const int seconds = ini.readInteger(section, QStringLiteral("sms_timeout"), 30);
        // A timeout of zero or less falls back to 30 seconds. Without cloud.ini, the Config
        // defaults are returned unchanged.
        config.timeoutMs = seconds > 0 ? seconds * 1000 : 30000;
    }
    return config;
}

}  // namespace tl::sms
