// SMS code both programs share: the SMS mode, the status texts of the kit's send, the rules a
// mobile number must follow, the send log "dxinfo.txt", the balance decision at start and the
// kit's one-message send. The kit itself is platform/smskit.h; the cloud's template send is
// common/cloudops.h (SendShopSms).
#pragma once

#include "platform/smskit.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::sms {

// `newsms` of `setting`, held at run time as `SmsMode`.
enum SmsMode : int { Kit = -1, Undecided = 0, Cloud = 1 };

// The mode this run works in: a stored kit mode works as cloud SMS while the kit is unavailable
// (the stored value stays).
int effectiveMode(int stored, bool kitAvailable);

// ---- Mobile numbers ----------------------------------------------------------------------------
// A mobile number: exactly 11 characters, all digits, "1" first, and the second digit none of
// 0, 1, 2, 6 and 9 (so 13x, 14x, 15x, 17x and 18x pass).
bool isMobileNumber(const QString& number);

struct NumberCheck {
    bool blank = false;     // the whole text is blank: nothing to check
    int badLine = -1;       // index of the first line that is no mobile number; -1: all pass
    QString badText;        // that line as written
    bool ok() const { return !blank && badLine < 0; }
};
// Checks the lines of a number list (one number a line, CR LF, LF or CR) in order and stops at
// the first that fails; an empty line fails unless `skipBlankLines` (lines of blanks are then
// passed over, as numberLines drops them). `badLine` counts every line of the text.
NumberCheck checkNumbers(const QString& text, bool skipBlankLines = false);
// The lines of a number list that are not blank, as typed: what a send goes to.
QStringList numberLines(const QString& text);
// The line count shown by "共:" + n + "个手机号".
int numberLineCount(const QString& text);

// ---- Message text ------------------------------------------------------------------------------
constexpr int MessageLength = 60;
// Characters still free of the 60 (below zero when the text is longer; it is sent anyway).
int charsLeft(const QString& text);

// ---- Status texts of SkMultiSend ---------------------------------------------------------------
// The dialog's status: 0 "发送返回状态码：0,发送成功", 7061 ",部分号码或全部号码群发被拒绝",
// 7001 ",数据校验错误", -2 ",号码为空或发送内容为空", other codes the bare "发送返回状态码：%d".
QString dialogStatus(int code);
// The result of a single send: "发送成功" for 0, else as dialogStatus.
QString sendStatus(int code);

// ---- The send log "dxinfo.txt" -----------------------------------------------------------------
QString logTime(const QDateTime& when);   // "yyyy-MM-dd,hh:mm:ss"
QString logSeparator();                   // 36 hyphens
// The entry of the mass-SMS dialog.
QStringList dialogEntry(const QDateTime& when, const QString& user, const QString& text, const QString& status,
                        const QString& sent, const QString& failed);
// The entry of one send, six lines: the number under "发送成功号码：" when it went out, else
// under "发送失败号码：" in that line's place.
QStringList sendEntry(const QDateTime& when, const QString& text, const QString& status, const QString& mobile, bool sent);
// Puts the entry's lines before the file's (created when missing), under a file lock both programs
// honour; the file is written as UTF-8 with CR LF, atomically. False when it could not be written.
bool prependLog(const QString& path, const QStringList& entry);
// The log for the dialog's memo (any encoding); empty when the file is missing.
QString readLog(const QString& path);
// Empties the log.
bool clearLog(const QString& path);

// ---- Kit operations (block: run them on a worker thread) -----------------------------------------
struct Account {
    QString user;
    QString pass;   // never logged or shown
};

// The balance decision at start: the new mode, or nothing when it stays undecided. With an
// account: a failed login or an unfilled balance (-1) decides nothing, balance div 10 of at least
// 1 is the kit, less is cloud SMS. Without one: cloud SMS when the cloud answered at start and
// the shop has an id.
std::optional<int> decideMode(bool hasAccount, bool loginOk, int rawBalance, bool online, bool hasShopId);

// The balance check: logs in with the first gateway, reads the balance and logs out, holding the
// kit's lock throughout. When this process already holds a login it only reads the balance and
// leaves the login alone. Returns the raw balance (-1 unfilled) and whether the login worked.
struct BalanceCheck {
    bool loginOk = false;
    int rawBalance = -1;
};
BalanceCheck checkBalance(const Account& account);

// One message through the kit (both programs' `sendMsg`). Without a login (`*loggedIn` false)
// it logs in with the first gateway; an empty account user or a failed login sends nothing and
// returns an empty text. Otherwise SkMultiSend with 100-byte buffers; the entry goes to the log
// at `logPath`; returns the result text (sendStatus).
QString sendOne(const Account& account, bool* loggedIn, const QString& mobile, const QString& text, const QString& logPath);

// The kit's settings from "cloud.ini" in the program folder: `sms_kit` (relative to the folder),
// `sms_gateways` (";"-separated) and `sms_timeout` (seconds, default 30). No file: no kit.
smskit::Config kitConfig(const QString& programFolder);

}  // namespace tl::sms
