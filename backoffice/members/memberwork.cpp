/*
 * Holds the data work of the member dialogs as free functions over a db::Connection, keeping no
 * state between calls. Each function builds SQL with named parameters, reads through
 * db::OpenReadOnlySQL or writes through db::ExecQuerySQL. The writing ones open a db::Transaction
 * first and reach commit only after every statement succeeded. Money comes in as integer cents and
 * is divided by 100 only where it is bound or reported. topUpCard returns the stored card number
 * and balance, which are the inputs the SMS text, the template parameter and the two JSON report
 * builders take as plain values.
 */
#include "backoffice/members/memberwork.h"

#include "common/numbers.h"

namespace tl::members {

namespace {

// The format has no AP marker, so hh is the 24-hour hour: 2:05:07 in the afternoon is stored as
// 14:05:07.
const QString kDateTime = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The columns the editor may write; anything else is refused (the names become SQL text).
bool editorColumn(const QString& c)
{
    // Built once on first use. The match is exact and case-sensitive, so "Name" or "card_id" is
    // refused.
    static const QStringList allowed{"name",    "tel",       "email", "addr",     "birthday", "lunar",  "mtype",
                                     "discount", "buy_times", "addup", "exchange", "fromdate", "enddate", "remark",
                                     "status"};
    return allowed.contains(c);
}

// A comma sits between date and time and there are no seconds. The SMS text and the template
// parameter both use it, so they show the same moment.
QString smsMoment(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy-MM-dd,hh:mm"));
}

}  // namespace

// Each change becomes "column=:column" with a parameter of the same name. For example, {tel, name}
// gives "update member set name=:name,tel=:tel where card_id=:card_id__", because std::map
// iterates its keys in sorted order.
int saveMemberChanges(db::Connection& conn, const QString& card, const MemberChanges& changes)
{
    db::Query q(conn);
    // With nothing to write, a read-only select answers whether the card exists, which keeps the
    // 1-or-0 result without opening a transaction.
    if (changes.empty()) {
        db::OpenReadOnlySQL(q, QStringLiteral("select 1 from member where card_id=:card_id"),
                            {{QStringLiteral(":card_id"), card}});
        return q.isEmpty() ? 0 : 1;
    }
    QStringList sets;
    db::Params params;
    for (const auto& [column, value] : changes) {
        // The check runs inside the loop before any SQL is executed, so one unknown column throws
        // and nothing reaches the database.
        if (!editorColumn(column))
            throw db::DbError(QStringLiteral("no such member column: ") + column);
        sets << column + QStringLiteral("=:") + column;
        params.emplace_back(QLatin1Char(':') + column, value);
    }
    // The trailing underscores keep the key's parameter name apart from every ":column" parameter
    // built above.
    params.emplace_back(QStringLiteral(":card_id__"), card);
    db::Transaction t(conn);
    // n is the count of rows the update touched, so 0 means no row carried that card number.
    const int n = db::ExecQuerySQL(q, QStringLiteral("update member set ") + sets.join(QLatin1Char(','))
                                          + QStringLiteral(" where card_id=:card_id__"),
                                   params);
    t.commit();
    return n;
}

// Matches the trimmed text exactly, so " 1001 " finds card 1001. It returns nullopt on no row and
// otherwise fills the result from the row the query stands on.
std::optional<MemberCardInfo> lookUpCard(db::Connection& conn, const QString& cardText)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("SELECT card_id,name,totalrecharge,balance,tel FROM member where card_id=:card_id"),
                        {{QStringLiteral(":card_id"), cardText.trimmed()}});
    if (q.isEmpty())
        return std::nullopt;
    MemberCardInfo m;
    m.card = q.text(QStringLiteral("card_id"));
    m.name = q.text(QStringLiteral("name"));
    m.tel = q.text(QStringLiteral("tel"));
    m.totalRecharge = q.number(QStringLiteral("totalrecharge"));
    m.balance = q.number(QStringLiteral("balance"));
    return m;
}

TopUpResult topUpCard(db::Connection& conn, const QString& cardText, qint64 amountCents, qint64 giftCents,
                      const QString& seller, const QString& remark, const QDateTime& now)
{
    const QString card = cardText.trimmed();
    // This is the combined credit in yuan: 5000 cents paid plus 500 cents gift gives 55.0, and
    // that sum goes into both totalrecharge and balance.
    const double s = double(amountCents + giftCents) / 100.0;
    TopUpResult r;
    db::Transaction t(conn);
    db::Query q(conn);
    // ifnull treats a NULL total or balance as 0, so the first top-up of a fresh card stores 55.0
    // rather than NULL.
    const int n = db::ExecQuerySQL(q,
                                   QStringLiteral("update member set totalrecharge=ifnull(totalrecharge,0)+:s,"
                                                  "balance=ifnull(balance,0)+:s where card_id=:card_id"),
                                   {{QStringLiteral(":s"), s}, {QStringLiteral(":card_id"), card}});
    if (n == 0)
        return r;   // the card is gone: the transaction rolls back
    // The row is read back inside the same transaction, so the balance returned already includes
    // this top-up. The history row then uses the card number as stored, not as typed.
    std::optional<MemberCardInfo> after = lookUpCard(conn, card);
    // found stays false and commit is never reached, so the caller sees the same outcome as a
    // missing card.
    if (!after)
        return r;
    // Paid and gift amounts are stored apart in yuan (5000 and 500 cents give 50.0 and 5.0), while
    // the member row received their sum.
    db::ExecQuerySQL(q,
                     QStringLiteral("insert into recharge_his(card_id,recharge,gifts,seller,recharge_date,remark)"
                                    "values(:card_id,:recharge,:gifts,:seller,:recharge_date,:remark)"),
                     {{QStringLiteral(":card_id"), after->card},
                      {QStringLiteral(":recharge"), double(amountCents) / 100.0},
                      {QStringLiteral(":gifts"), double(giftCents) / 100.0},
                      {QStringLiteral(":seller"), seller},
                      {QStringLiteral(":recharge_date"), now.toString(kDateTime)},
                      {QStringLiteral(":remark"), remark}});
    // The commit comes only after the history insert, so the balance change and its history row
    // land together.
    t.commit();
    r.found = true;
    r.after = *after;
    return r;
}

QString topUpSmsText(const QString& card, const QString& amountShown, const QString& giftShown,
                     const QString& currencySign, double balance, const QDateTime& now)
{
    // With sign ¥ and balance 55, the balance part reads "卡余额为:¥55.00". The amount and gift appear
    // exactly as the caller formatted them.
    return QStringLiteral("您的会员卡:") + card + QStringLiteral("成功充值:") + amountShown + QStringLiteral(",赠送:") + giftShown
        + QStringLiteral("\n卡余额为:") + currencySign + num::FormatFloat(QStringLiteral("0.00"), balance)
        + QStringLiteral("。") + smsMoment(now);
}

QString topUpSmsParm(const QString& card, const QString& amountShown, const QString& giftShown,
                     const QString& currencySign, double balance, const QDateTime& now)
{
    const QString sep = QStringLiteral("|&|");
    // The sign is glued to the balance, so there are five fields: card, amount, gift, sign plus
    // balance, and moment.
    return card + sep + amountShown + sep + giftShown + sep + currencySign
        + num::FormatFloat(QStringLiteral("0.00"), balance) + sep + smsMoment(now);
}

JsonBody addRechargeBody(const QString& shopId, const QString& card, qint64 cents, const QString& seller,
                         const QString& remark)
{
    JsonBody b;
    // Card and remark are trimmed but the seller is not. Cents become yuan as a number (12345
    // gives 123.45), and fendian is always the text "0".
    b.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("card_id"), card.trimmed())
        .add(QStringLiteral("fendian"), QStringLiteral("0"))
        .addNumber(QStringLiteral("recharge"), double(cents) / 100.0)
        .add(QStringLiteral("seller"), seller)
        .add(QStringLiteral("remark"), remark.trimmed());
    return b;
}

JsonBody wxRechargeBody(const QString& shopId, const QString& shopName, const QString& card, qint64 cents,
                        double balance, const QString& seller)
{
    JsonBody b;
    // The amount goes as a number, but the balance goes as text with two decimals, so 55 is sent
    // as "55.00".
    b.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("shopname"), shopName)
        .add(QStringLiteral("card_id"), card.trimmed())
        .addNumber(QStringLiteral("this_excharge"), double(cents) / 100.0)
        .add(QStringLiteral("balance"), num::FormatFloat(QStringLiteral("0.00"), balance))
        .add(QStringLiteral("seller"), seller);
    return b;
}

QString secondHostUrl(const QString& secondHost, const QString& path)
{
    QString host = secondHost.trimmed();
    if (host.isEmpty())
        return QString();
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (!host.contains(QStringLiteral("://")))
        host = QStringLiteral("http://") + host;
    return host + path;
}

std::optional<MemberPoints> findMemberForPoints(db::Connection& conn, const QString& text)
{
    // A blank or whitespace-only text returns nullopt without touching the database.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    db::Query q(conn);
    const QString head = QStringLiteral("select card_id,mtype,buy_times,addup,exchange from member where ");
    const QString steps[] = {
        // Any case; the card typed exactly wins over another that differs only in case.
        QStringLiteral("card_id=:t COLLATE NOCASE order by card_id=:t desc,aid limit 1"),
        QStringLiteral("name=:t order by aid limit 1"),
        QStringLiteral("tel=:t order by aid limit 1"),
    };
    // The steps run in order on one reused query and the first step that yields a row wins. So a
    // card number beats a name equal to it, and a name beats a phone; "order by aid limit 1" picks
    // the lowest aid when several members share the value.
    for (const QString& step : steps) {
        db::OpenReadOnlySQL(q, head + step, {{QStringLiteral(":t"), t}});
        if (q.isEmpty())
            continue;
        MemberPoints m;
        m.card = q.text(QStringLiteral("card_id"));
        m.mtype = q.text(QStringLiteral("mtype"));
        m.buyTimes = q.number(QStringLiteral("buy_times"));
        m.addup = q.number(QStringLiteral("addup"));
        m.exchange = q.number(QStringLiteral("exchange"));
        // Here addup is taken as stored, whereas exchangePoints passes addup through num::RoundTo
        // before comparing.
        m.available = m.addup - m.exchange;
        return m;
    }
    return std::nullopt;
}

QList<GiftItem> giftItemsByBarcode(db::Connection& conn, const QString& barcode)
{
    QList<GiftItem> items;
    db::Query q(conn);
    // Only goods with hide=0 are listed, and the barcode is matched as given, without trimming.
    // Several goods may share one barcode, so the list can hold more than one item, or none.
    db::OpenReadOnlySQL(q, QStringLiteral("select goods_id,barcode,name,guige,unit from goods where hide=0 and barcode=:barcode"),
                        {{QStringLiteral(":barcode"), barcode}});
    for (q.first(); !q.eof(); q.next())
        items << GiftItem{q.integer(QStringLiteral("goods_id")), q.text(QStringLiteral("name")),
                          q.text(QStringLiteral("guige")), q.text(QStringLiteral("unit"))};
    return items;
}

ExchangeOutcome exchangePoints(db::Connection& conn, const QString& card, qint64 n, std::optional<qint64> giftId)
{
    db::Transaction t(conn);
    db::Query q(conn);
    // The select runs inside the transaction, so the points checked are the same points the
    // following update raises.
    db::OpenQuerySQL(q, QStringLiteral("select addup,exchange from member where card_id=:card_id"),
                     {{QStringLiteral(":card_id"), card}});
    // The function returns before any write, and commit is never reached.
    if (q.isEmpty())
        return ExchangeOutcome::NoMember;
    const double available = num::RoundTo(q.number(QStringLiteral("addup")), 0) - q.number(QStringLiteral("exchange"));
    // An equal amount is allowed: with 100 available, n=100 passes and n=101 gives Short.
    if (double(n) > available)
        return ExchangeOutcome::Short;
    db::ExecQuerySQL(q, QStringLiteral("update member set exchange=ifnull(exchange,0)+:thistime where card_id=:card_id"),
                     {{QStringLiteral(":thistime"), n}, {QStringLiteral(":card_id"), card}});
    // Without a gift only the member's exchange changes. With one, the goods row loses one from
    // amount and gains one in sold, inside the same commit.
    if (giftId)
        db::ExecQuerySQL(q, QStringLiteral("update goods set amount=ifnull(amount,0)-1,sold=ifnull(sold,0)+1 where goods_id=:id"),
                         {{QStringLiteral(":id"), *giftId}});
    t.commit();
    return ExchangeOutcome::Done;
}

QList<HistoryLine> purchaseHistory(db::Connection& conn, const QString& card)
{
    QList<HistoryLine> lines;
    // An empty card returns an empty list without a query.
    if (card.isEmpty())
        return lines;
    // Rows come newest first. The LEFT JOIN keeps lines whose goods row is gone; their name
    // arrives as NULL and toString turns it into an empty text.
    db::forEachRow(conn,
                   QStringLiteral("SELECT order_detail.order_id,goods_no,name,order_detail.amount,order_detail.subtotal,"
                                  "order_date,seller FROM (order_detail INNER JOIN orderlist ON order_detail.order_id = "
                                  "orderlist.order_id) LEFT JOIN goods ON order_detail.goods_id = goods.goods_id "
                                  "where card_id=:card_id order by order_date desc"),
                   {{QStringLiteral(":card_id"), card}}, [&lines](const std::vector<QVariant>& r) {
                       // The indexes follow the select list: 0 order_id, 1 goods_no, 2 name, 3
                       // amount, 4 subtotal, 5 order_date, 6 seller.
                       lines << HistoryLine{num::StoredText(r[0]), num::StoredText(r[1]), r[2].toString(),
                                            r[3].toDouble(), r[4].toDouble(), r[5].toString(), r[6].toString()};
                   });
    return lines;
}

QList<QPair<QString, QString>> discountSteps(db::Connection& conn)
{
    QList<QPair<QString, QString>> steps;
    db::Query q(conn);
    // An empty table gives an empty list, and more than four rows are cut to four.
    db::OpenReadOnlySQL(q, QStringLiteral("select jifen,discount_rate from discount limit 4"));
    for (q.first(); !q.eof(); q.next())
        steps << qMakePair(num::StoredText(q.value(0)), num::StoredText(q.value(1)));
    return steps;
}

}  // namespace tl::members
