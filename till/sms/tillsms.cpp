/*
 * Database and text helpers behind the till's SMS: reading the kit account from `dx`, storing the
 * decided mode in `setting`, counting one day's orders, and building a sale's notices. saleNotices
 * is the main path. For each notice it checks the switch, the amount and the eleven-digit number.
 * It then queries today's totals or the member's balance. In kit mode it fills the full `text`;
 * otherwise it fills a cloud template id and `parm`, the template's values joined by "|&|".
 */
#include "till/sms/tillsms.h"

#include "common/numbers.h"
#include "platform/smskit.h"
#include "till/core/globals.h"

#include <cmath>

namespace tl::till::sms {

Account readAccount(db::Connection& conn)
{
    // Only the first row is read. An empty table leaves user and pass empty, and CheckSmsBalance
    // takes an empty user to mean there is no kit account.
    db::Query q(conn, QStringLiteral("select user,pass from dx limit 1"));
    q.open();
    Account a;
    if (!q.isEmpty()) {
        a.user = q.text(QStringLiteral("user")).trimmed();
        a.pass = q.text(QStringLiteral("pass"));
    }
    return a;
}

void storeMode(db::Connection& conn, int mode)
{
    // There is no where clause, so every row of `setting` receives the mode.
    db::Query q(conn, QStringLiteral("update setting set newsms=:m"));
    q.bind(QStringLiteral(":m"), mode);
    q.exec();
}

int currentMode()
{
    return tl::sms::effectiveMode(SmsMode, smskit::available());
}

QString dayStart(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The next day's date is the exclusive upper bound of dayTotals' `order_date<:d1`, so every time
// of day on `day` is counted and the next day is not.
QString dayEnd(const QDate& day)
{
    return day.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
}

DayTotals dayTotals(db::Connection& conn, const QDate& day)
{
    db::Query q(conn, QStringLiteral("select count(order_id) as bishu,total(total_money) as xiaoshou from orderlist "
                                     "where order_date>=:d0 and order_date<:d1"));
    q.bind(QStringLiteral(":d0"), dayStart(day));
    q.bind(QStringLiteral(":d1"), dayEnd(day));
    q.open();
    DayTotals t;
    t.bishu = QString::number(q.integer(QStringLiteral("bishu")));
    // Summed in cents so a day of many sales reads as its receipts add up.
    t.xiaoshou = num::FloatToStr(std::round(q.number(QStringLiteral("xiaoshou")) * 100) / 100);
    return t;
}

// Only the ASCII digits '0' to '9' pass, so a number with "+", spaces or dashes gets no notice.
bool isElevenDigits(const QString& phone)
{
    if (phone.size() != 11)
        return false;
    for (const QChar c : phone) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::vector<Notice> saleNotices(db::Connection& conn, const SaleNoticeInput& in)
{
    std::vector<Notice> out;
    const bool kit = in.mode == tl::sms::Kit;
    // The owner test works in whole cents rather than doubles. With morethan 100 the limit is
    // 10000 cents: a payable of 100.004 rounds to 10000 and sends nothing, while 100.01 gives
    // 10001 and sends.
    const qint64 payableCents = qint64(std::llround(in.payable * 100));
    if (in.ownerOn && payableCents > qint64(in.morethan) * 100 && isElevenDigits(in.ownerMobile)) {
        const DayTotals t = dayTotals(conn, in.now.date());
        Notice n;
        n.mobile = in.ownerMobile;
        if (kit) {
            n.text = QStringLiteral("订单通知:流水号") + in.orderNo + QStringLiteral("金额:") + in.payableText
                     + QStringLiteral(",收银员:") + in.cashier + QStringLiteral(",今天累计销售") + t.bishu
                     + QStringLiteral("笔,销售额") + t.xiaoshou;
        } else {
            n.templateId = QStringLiteral("8383");
            n.parm = QStringList{in.orderNo, in.payableText, in.cashier, t.bishu, t.xiaoshou}.join(QStringLiteral("|&|"));
        }
        out.push_back(n);
    }
    // The member notice needs a card payment of at least half a cent after rounding, plus an
    // eleven-digit member phone.
    if (in.memberOn && std::llround(in.card * 100) > 0 && isElevenDigits(in.memberTel)) {
        db::Query q(conn, QStringLiteral("select balance from member where card_id=:c"));
        q.bind(QStringLiteral(":c"), in.memberCardId);
        q.open();
        // A card id with no member row still sends, quoting a balance of 0.00.
        const QString balance = num::FormatMoney(QStringLiteral("￥"), QStringLiteral("0.00"),
                                                 q.isEmpty() ? 0.0 : q.number(QStringLiteral("balance")));
        const QString when = in.now.toString(QStringLiteral("yyyy-MM-dd,hh:mm"));
        Notice n;
        n.mobile = in.memberTel;
        if (kit) {
            n.text = QStringLiteral("会员消费提醒:您于") + when + QStringLiteral("用卡预充值消费了￥") + in.payableText
                     + QStringLiteral(",流水号为") + in.orderNo + QStringLiteral("卡余额为:") + balance + QStringLiteral(",(")
                     + in.shopName + QStringLiteral(")");
        } else {
            n.templateId = QStringLiteral("8384");
            n.parm = when + QStringLiteral("|&|￥") + in.payableText + QStringLiteral("|&|") + in.orderNo + QStringLiteral("|&|")
                     + balance + QStringLiteral("|&|(") + in.shopName + QStringLiteral(")");
        }
        out.push_back(n);
    }
    return out;
}

}  // namespace tl::till::sms
