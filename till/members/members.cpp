/*
 * Free helpers for the member dialogs. They find member rows by card, WeChat card, name or phone,
 * and turn a row into a MemberCard. They decide the discount rate, card problems and birthdays,
 * and reprice a sale for a member. They also insert, bind and exchange points on member rows,
 * posting the changes to the cloud without waiting for a reply. The rest fetch the WeChat card QR
 * picture and format the printable member text. No state is shared between them beyond the Query
 * the caller passes in.
 */
#include "till/members/members.h"

#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/getandpost.h"
#include "common/qrbitmap.h"
#include "common/jsonbody.h"
#include "common/numbers.h"
#include "store/db.h"
#include "till/members/lunar.h"

#include <QDir>
#include <QFile>

namespace tl::till {

using L = SaleLine;

namespace {

// jifen is addup less exchange, with nulls counted as 0. memberFromRow reads it into points.
const QString kSelect = QStringLiteral("select *,(ifnull(addup,0)-ifnull(exchange,0)) as jifen from member where ");

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// A stored day: "yyyy-MM-dd", with or without a time, or the short forms "yyyy-M-d", "yyyy/M/d".
QDate storedDay(const QString& text)
{
    // A time after a space or a 'T' is cut off. The day part is then tried against the three
    // formats in order, and none matching gives an invalid date.
    const QString t = text.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('T'), 0, 0);
    for (const QString& f : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return d;
    }
    return {};
}

}  // namespace

// Backslash, '%' and '_' get a backslash in front, to match the "escape '\\'" in findMember's LIKE
// steps. For example, "5_1" becomes "%5\_1%".
QString containsPattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Tries the steps in order and stops at the first that finds rows, leaving q open on them. Card
// and WeChat card numbers match without regard to case, and exact name or phone is tried before a
// substring. Empty text closes q and returns 0. A database error is not caught here.
int findMember(db::Query& q, const QString& text)
{
    const QString x = text.trimmed();
    if (x.isEmpty()) {
        q.close();
        return 0;
    }
    const db::Params exact{{QStringLiteral(":x"), x}};
    const db::Params like{{QStringLiteral(":x"), containsPattern(x)}};
    const std::pair<QString, const db::Params*> steps[] = {
        {QStringLiteral("(card_id=:x COLLATE NOCASE)\r\nor (wxcardid=:x COLLATE NOCASE)"), &exact},
        {QStringLiteral("name=:x"), &exact},
        {QStringLiteral("tel=:x"), &exact},
        {QStringLiteral("name like :x escape '\\'"), &like},
        {QStringLiteral("tel like :x escape '\\'"), &like},
    };
    for (const auto& [where, params] : steps) {
        db::OpenQuerySQL(q, kSelect + where, *params);
        if (!q.isEmpty())
            return q.rowCount();
    }
    return 0;
}

int MemberCard::jifen() const { return int(num::Trunc(points)); }

MemberCard memberFromRow(const db::Query& q)
{
    MemberCard m;
    for (auto [field, column] : {std::pair{&m.card_id, "card_id"}, {&m.wxcardid, "wxcardid"}, {&m.openid, "openid"},
                                 {&m.name, "name"}, {&m.tel, "tel"}, {&m.addr, "addr"}, {&m.email, "email"},
                                 {&m.mtype, "mtype"}, {&m.birthday, "birthday"}, {&m.fromdate, "fromdate"},
                                 {&m.enddate, "enddate"}, {&m.remark, "remark"}})
        *field = q.text(QString::fromLatin1(column));
    m.points = q.number(QStringLiteral("jifen"));
    m.addup = q.number(QStringLiteral("addup"));
    m.exchange = int(q.integer(QStringLiteral("exchange")));
    m.discount = int(q.integer(QStringLiteral("discount")));
    // A stored discount of 0, or null, is read as 100, no discount.
    if (m.discount == 0)
        m.discount = 100;
    m.balance = q.number(QStringLiteral("balance"));
    m.status = int(q.integer(QStringLiteral("status")));
    m.lunar = int(q.integer(QStringLiteral("lunar")));
    return m;
}

// With discount_policy on, the card's own discount is ignored. The result is the last row in query
// order whose jifen threshold the points reach. With rows (0,100), (500,95), (1000,90) and 700
// points, the result is 95. The caller's row position is restored afterwards, which is why the
// const query is cast for seek.
int memberRate(const MemberCard& m, const SettingValues& s, const db::Query& steps)
{
    int rate = m.discount;
    if (s.discount_policy) {
        rate = 100;
        db::Query& rows = const_cast<db::Query&>(steps);
        const int keep = rows.at();
        for (int i = 0; i < rows.rowCount(); ++i) {
            rows.seek(i);
            if (rows.number(QStringLiteral("jifen")) <= m.points)
                rate = int(rows.integer(QStringLiteral("discount_rate")));
        }
        rows.seek(keep);
    }
    return rate == 0 ? 100 : rate;
}

CardProblem cardProblem(const MemberCard& m, const QDate& today)
{
    if (!m.valid())
        return CardProblem::Invalid;
    // An end date that cannot be parsed never counts as expired. An end date of today is still
    // good.
    const QDate end = storedDay(m.enddate);
    if (end.isValid() && end < today)
        return CardProblem::Expired;
    return CardProblem::None;
}

QString cardProblemText(CardProblem p)
{
    switch (p) {
    case CardProblem::Invalid: return QStringLiteral("此会员卡目前状态为无效!");
    case CardProblem::Expired: return QStringLiteral("此会员卡已超过有效期!");
    case CardProblem::None: break;
    }
    return {};
}

// lunarFlag 0 compares against the civil month and day, and -1 against the lunar ones. Any other
// flag is never a birthday. Both sides use "M月D日" without leading zeros.
bool isBirthday(const QString& birthday, int lunarFlag, const QDate& today)
{
    const QString b = birthday.trimmed();
    if (b.isEmpty())
        return false;
    if (lunarFlag == 0)
        return b == QStringLiteral("%1月%2日").arg(today.month()).arg(today.day());
    if (lunarFlag == -1) {
        const QString text = lunar::birthdayText(today);
        return !text.isEmpty() && b == text;
    }
    return false;
}

// Each line's rate is rewritten even when its quantity does not parse. A member with a positive
// member price pays that price times the quantity. Otherwise the amount is price × quantity × rate
// / 100, so price 10, quantity 3 and rate "90" give 27 before rounding. A rate that is not a
// number counts as 100.
void repriceForMember(SaleList& list, const SaleState& state, const PricingOptions& opts)
{
    for (SaleLine& line : list.lines) {
        // A returned line gives back what was paid for it, whoever the member is now.
        if (line.marker == SaleLine::Returned)
            continue;
        const QString rate = pricing::newLineRate(line[L::IfDis], state, opts.setting);
        line[L::Rate] = rate;
        bool ok = false;
        const double q = num::StrToFloatDef(line[L::Quantity], 0.0, &ok);
        if (!ok)
            continue;   // the recount reports the quantity
        const double price = num::StrToFloatEx(line[L::Price], opts.currencySign);
        const double special =
            line[L::MemberPrice].isEmpty() ? 0.0 : num::StrToFloatEx(line[L::MemberPrice], opts.currencySign);
        double amount = 0;
        if (state.ismember && special > 0 && line.marker != SaleLine::Returned)
            amount = special * q;
        else
            amount = price * q * num::StrToFloatDef(rate, 100.0) / 100.0;
        line[L::Amount] = num::Format2f(pricing::applyRounding(amount, opts.rounding));
    }
}

// A failed count passes straight through. Line amounts are summed in cents so the comparison with
// the payable field is exact, and moneyopt runs only when the two differ.
std::optional<QString> recountForMember(SaleList& list, SaleState& state, const PricingOptions& opts,
                                        SaleFields& fields)
{
    std::optional<QString> count = pricing::GoodsCount(list, state, opts, fields);
    if (!count)
        return count;
    qint64 sum = 0;
    for (const SaleLine& line : list.lines)
        sum += num::ToCents(num::StrToFloatEx(line[L::Amount], opts.currencySign));
    if (sum != num::ToCents(num::StrToFloatEx(fields.text(SaleFields::Field::Payable), opts.currencySign)))
        pricing::moneyopt(list, opts, fields);
    return count;
}

// Only the card, its dates, exchange 0 and the WeChat card id are written. Every other column
// takes the table's default.
void insertBareMember(db::Query& q, const QString& cardId, const QString& wxCardId, const QDate& today)
{
    db::ExecQuerySQL(q,
                     QStringLiteral("insert into member(card_id,fromdate,enddate,exchange,wxcardid)\r\n"
                                    "values(:card_id,:fromdate,:enddate,:exchange,:wxcardid)"),
                     {{QStringLiteral(":card_id"), cardId},
                      {QStringLiteral(":fromdate"), dayText(today)},
                      {QStringLiteral(":enddate"), dayText(defaultEndDate(today))},
                      {QStringLiteral(":exchange"), 0},
                      {QStringLiteral(":wxcardid"), wxCardId}});
}

// Every member field is sent, the unknown ones as empty strings. The dates are sent as days with "
// 00:00:00" appended.
void postBareMember(const QString& shopId, const QString& cardId, const QDate& today)
{
    const QString empty;
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("card_id"), cardId);
    for (const char* key : {"name", "tel", "email", "addr", "birthday", "lunar", "mtype", "discount", "buy_times"})
        body.add(QString::fromLatin1(key), empty);
    body.add(QStringLiteral("exchange"), QStringLiteral("0"))
        .add(QStringLiteral("addup"), empty)
        .add(QStringLiteral("fromdate"), dayText(today) + QStringLiteral(" 00:00:00"))
        .add(QStringLiteral("enddate"), dayText(defaultEndDate(today)) + QStringLiteral(" 00:00:00"))
        .add(QStringLiteral("remark"), empty)
        .add(QStringLiteral("status"), empty);
    // Nobody reads the reply: the post runs on its own thread.
    cloud::PostDetached(true, shopId, QStringLiteral("/common/member/update"), body);
}

// A null picture is written as an empty byte array.
void bindWxCard(db::Query& q, const QString& cardId, const QString& wxCardId, const QString& nickName,
                const QByteArray& headPicture)
{
    db::ExecQuerySQL(q,
                     QStringLiteral("update member set wxcardid=:wxcardid,wxnickname=:wxnickname,wxheadpic=:wxheadpic "
                                    "where card_id=:card_id"),
                     {{QStringLiteral(":wxcardid"), wxCardId},
                      {QStringLiteral(":wxnickname"), nickName},
                      {QStringLiteral(":wxheadpic"), headPicture.isNull() ? QByteArray("") : headPicture},
                      {QStringLiteral(":card_id"), cardId}});
}

// Adds n to the exchanged total, counting null as 0, which lowers jifen by n. The cloud post
// follows the local update, so a failed update throws before anything is posted.
void exchangePoints(db::Query& q, const QString& shopId, const QString& cardId, int n)
{
    db::ExecQuerySQL(q, QStringLiteral("update member set exchange=ifnull(exchange,0)+:thistime where card_id=:card_id"),
                     {{QStringLiteral(":thistime"), n}, {QStringLiteral(":card_id"), cardId}});
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("card_id"), cardId)
        .add(QStringLiteral("exchange"), QString::number(n));
    cloud::PostDetached(true, shopId, QStringLiteral("/common/member/update_memeber_exchange"), body);
}

// The old bitmap is deleted first, so a failed run leaves no stale picture behind. appPath is
// joined to the file name with no separator added. The run fails on an empty URL, a reply that is
// not true, a success field other than "true", an empty qrcode, or a bitmap that cannot be made.
bool wxCardQrCode(const QString& appPath, QString& picture, QString& caption)
{
    picture.clear();
    caption.clear();
    QDir(appPath).mkpath(QStringLiteral("qrcode"));
    const QString file = appPath + QStringLiteral("qrcode/qrcodewxc.bmp");
    QFile::remove(file);
    const QString url = cloud::ApiUrl(QStringLiteral("/wx/card/qrcode"));
    if (url.isEmpty())
        return false;
    const QString reply = HttpGetText(url);
    if (!cloud::ReplySaysTrue(reply))
        return false;
    const cloud::ReplyFields fields(reply);
    const QString success = fields.str(QStringLiteral("success"));
    const QString qrcode = fields.str(QStringLiteral("qrcode"));
    if (success != QLatin1String("true") || qrcode.isEmpty() || !MakeQrBitmap(qrcode, file))
        return false;
    picture = file;
    caption = QStringLiteral("微信扫一扫获取微信会员卡");
    return true;
}

ExchangeRequest exchangeRequest(const QString& typed, double pointsShown)
{
    bool ok = false;
    const double v = num::StrToFloatDef(typed, 0.0, &ok);
    if (!ok)
        return {ExchangeRequest::NotANumber, 0};
    if (v <= 0)
        return {ExchangeRequest::Nothing, 0};
    // Fractions are cut off: 0.7 becomes 0 and is Nothing, while 12.9 books 12. TooMany carries
    // the whole number asked for.
    const qint64 n = num::Trunc(v);
    if (n <= 0)
        return {ExchangeRequest::Nothing, 0};
    if (pointsShown < double(n))
        return {ExchangeRequest::TooMany, int(n)};
    return {ExchangeRequest::Book, int(n)};
}

// The lines are framed by two 30-dash rules, each one as "caption:  value". A print-date line and
// trailing blank lines follow, one of them holding a single space. The lines are joined with CRLF
// and end with one.
QString memberInfoText(const QList<QPair<QString, QString>>& rows, const QDate& today)
{
    const QString rule(30, QLatin1Char('-'));
    QStringList lines{QStringLiteral("会员信息"), rule};
    for (const auto& [caption, value] : rows)
        lines << caption + QStringLiteral(":  ") + value;
    lines << rule << QStringLiteral("打印日期：") + dayText(today) << QString() << QString() << QStringLiteral(" ")
          << QString() << QString();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

}  // namespace tl::till
