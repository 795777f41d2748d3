/*
 * Gives the member browse page its data as free functions over a db::Connection. These cover the
 * grid columns and model, an exact search that settles on one column, one aggregate for the
 * footer, and bulk updates that each run a single statement inside a transaction. After a change,
 * the announce functions read members back from the same connection and hand the body to a
 * detached thread. That happens only when online with a shop id that is neither blank nor "utf8";
 * a failed read returns false and posts nothing.
 */
#include "backoffice/members/memberbrowse.h"

#include "common/cloudops.h"
#include "common/cloudsettings.h"
#include "common/cloudpost.h"
#include "common/getandpost.h"
#include "common/memberbody.h"

namespace tl::members {

namespace {

// An id that is blank after trimming, and the literal id "utf8", both count as unusable even when
// online.
bool cloudUsable(bool isOnline, const QString& shopId)
{
    return isOnline && !shopId.trimmed().isEmpty() && shopId != QLatin1String("utf8");
}

// One statement over every member in its own transaction.
int runBulk(db::Connection& conn, const QString& sql, const db::Params& params = {})
{
    // The query is declared after the transaction, so it is destroyed first. If ExecQuerySQL
    // throws, commit is never reached and the exception leaves this function.
    db::Transaction t(conn);
    db::Query q(conn);
    const int n = db::ExecQuerySQL(q, sql, params);
    t.commit();
    return n;
}

// The returned lambda holds q by reference, so it may only be called while q is alive and on the
// row to read, as inside memberRecord.
MemberColumn columnsOf(const db::Query& q)
{
    return [&q](const QString& column) { return q.value(column); };
}

}  // namespace

// The order must follow MemberCol. card_id is column 0 (ColCard) and wxnickname is column 19
// (ColWxNick), 20 in all, which is ColCount; inserting an entry means shifting the enum too. The
// 可用积分 entry is an expression, not a stored column.
QList<db::ModelColumn> memberColumns()
{
    return {
        {QStringLiteral("card_id"), QStringLiteral("卡号"), false},
        {QStringLiteral("name"), QStringLiteral("姓名")},
        {QStringLiteral("tel"), QStringLiteral("电话")},
        {QStringLiteral("email"), QStringLiteral("邮箱")},
        {QStringLiteral("addr"), QStringLiteral("地址")},
        {QStringLiteral("birthday"), QStringLiteral("生日")},
        {QStringLiteral("mtype"), QStringLiteral("卡类型")},
        {QStringLiteral("discount"), QStringLiteral("折扣")},
        {QStringLiteral("buy_times"), QStringLiteral("消费次数"), false},
        {QStringLiteral("addup"), QStringLiteral("积分"), false},
        {QStringLiteral("ifnull(addup,0)-ifnull(exchange,0)"), QStringLiteral("可用积分"), false},
        {QStringLiteral("exchange"), QStringLiteral("已兑积分"), false},
        {QStringLiteral("totalrecharge"), QStringLiteral("累计充值"), false},
        {QStringLiteral("balance"), QStringLiteral("卡余额"), false},
        {QStringLiteral("fromdate"), QStringLiteral("开始日期")},
        {QStringLiteral("enddate"), QStringLiteral("过期")},
        {QStringLiteral("remark"), QStringLiteral("备注")},
        {QStringLiteral("status"), QStringLiteral("有效")},
        {QStringLiteral("wxcardid"), QStringLiteral("微信卡号")},
        {QStringLiteral("wxnickname"), QStringLiteral("微信昵称")},
    };
}

db::KeyedTableModel* makeMemberModel(db::Connection& conn, QObject* parent)
{
    return new db::KeyedTableModel(conn, QStringLiteral("member"), QStringLiteral("aid"), memberColumns(), parent);
}

bool titleSorts(int column)
{
    // Telephone, e-mail, address, available points, total recharge, balance, remark and both
    // WeChat columns fall to the default and do not sort.
    switch (column) {
    case ColCard: case ColName: case ColBirthday: case ColType: case ColDiscount: case ColBuyTimes: case ColAddup:
    case ColExchange: case ColFromDate: case ColEndDate: case ColStatus:
        return true;
    default:
        return false;
    }
}

MemberFilter searchMembers(db::Connection& conn, const QString& text)
{
    if (text.isEmpty())
        return {};
    MemberFilter f;
    // The probes run in this order and f keeps the last one tried. Text matching a phone but no
    // card stops at tel=:t. Text matching nothing leaves name=:t, which the caller then applies
    // and which shows no rows.
    for (const char* field : {"card_id", "tel", "name"}) {
        f.where = QString::fromLatin1(field) + QStringLiteral("=:t");
        f.params = {{QStringLiteral(":t"), text}};
        db::Query q(conn);
        db::OpenReadOnlySQL(q, QStringLiteral("select 1 from member where ") + f.where + QStringLiteral(" limit 1"), f.params);
        if (!q.isEmpty())
            break;
    }
    return f;
}

MemberFooter memberFooter(db::Connection& conn, const MemberFilter& filter)
{
    // SQLite's total() gives 0.0 rather than NULL over no rows, so a filter matching nothing
    // yields zero figures; the filter's own parameters serve the appended where clause.
    QString sql = QStringLiteral("select count(*),total(buy_times),total(addup),total(ifnull(addup,0)-ifnull(exchange,0)),"
                                 "total(exchange) from member");
    if (!filter.where.isEmpty())
        sql += QStringLiteral(" where ") + filter.where;
    db::Query q(conn);
    db::OpenReadOnlySQL(q, sql, filter.params);
    MemberFooter f;
    f.count = q.value(0).toLongLong();
    f.buyTimes = q.value(1).toDouble();
    f.addup = q.value(2).toDouble();
    f.remain = q.value(3).toDouble();
    f.exchange = q.value(4).toDouble();
    return f;
}

int toggleAllStatuses(db::Connection& conn)
{
    // Only a status of exactly 0 becomes -1; every other value, including -1, NULL and any other
    // number, becomes 0.
    return runBulk(conn, QStringLiteral("update member set status=CASE WHEN status=0 THEN -1 ELSE 0 END"));
}

int zeroAllPoints(db::Connection& conn)
{
    return runBulk(conn, QStringLiteral("update member set addup=0,exchange=0"));
}

int setAllEndDates(db::Connection& conn, const QDate& endDate)
{
    return runBulk(conn, QStringLiteral("update member set enddate=:enddate"),
                   {{QStringLiteral(":enddate"), endDate.toString(QStringLiteral("yyyy-MM-dd"))}});
}

std::optional<int> pointsIntoBalance(db::Connection& conn, const QString& rText)
{
    const QString t = rText.trimmed();
    // At most nine characters keeps r below one billion.
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    // Digits only: a sign, a decimal point or an inner space refuses the whole text.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qint64 r = t.toLongLong();
    if (r < 1)
        return std::nullopt;
    // k is written three times. In an UPDATE every right-hand side sees the row's old values, so
    // balance gets the same k as exchange. With r = 100, addup 250 and exchange 30: k = 220/100
    // truncated = 2, exchange becomes 230 and balance rises by 2. A member with 80 available gets
    // k = 0 and is skipped by the where clause.
    const QString k = QStringLiteral("cast((ifnull(addup,0)-ifnull(exchange,0))/:r as integer)");
    return runBulk(conn,
                   QStringLiteral("update member set exchange=ifnull(exchange,0)+") + k + QStringLiteral("*:r,balance=ifnull(balance,0)+")
                       + k + QStringLiteral(" where ") + k + QStringLiteral(">=1"),
                   {{QStringLiteral(":r"), r}});
}

std::optional<QByteArray> memberListSnapshot(db::Connection& conn, const QString& shopId)
{
    // Every row of "select * from member" in its order, only the columns the list sends.
    const QStringList& keys = MemberRowKeys();
    MemberListBody body(shopId);
    db::Query q(conn, QStringLiteral("select ") + keys.join(QLatin1Char(',')) + QStringLiteral(" from member"));
    q.scan([&](const db::RowReader& r) {
        body.addRow([&r](int i) {
            MemberListBody::Cell c;
            // A NULL cell is returned as a default Cell; any other is tagged Real for floating
            // values or Bytes with its raw bytes.
            if (r.isNull(i))
                return c;
            if (r.isReal(i)) {
                c.kind = MemberListBody::Cell::Real;
                c.real = r.number(i);
            } else {
                c.kind = MemberListBody::Cell::Bytes;
                c.bytes = r.bytes(i);
            }
            return c;
        });
    });
    // No rows means nothing to post, which announceMemberList reports as no post started.
    if (body.rows() == 0)
        return std::nullopt;
    return body.finish();
}

bool announceMemberList(db::Connection& conn, bool isOnline, const QString& shopId)
{
    if (!cloudUsable(isOnline, shopId))
        return false;
    std::optional<QByteArray> body;
    try {
        body = memberListSnapshot(conn, shopId);
    } catch (const db::DbError&) {
        return false;
    }
    if (!body)
        return false;
    const QString url = cloud::ApiUrl(QString::fromLatin1(kMemberBatchPath));
    if (url.isEmpty())
        return false;
    // The body is converted to a QString and captured by value with the url, so the detached
    // thread holds its own copies after this returns; the result is whatever RunDetached reports.
    return cloud::RunDetached([url, text = QString::fromUtf8(*body)] { HttpPostText(url, text); });
}

std::optional<JsonBody> memberRecord(db::Connection& conn, const QString& shopId, const QString& cardId)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select * from member where card_id=:card_id"),
                        {{QStringLiteral(":card_id"), cardId.trimmed()}});
    if (q.isEmpty())
        return std::nullopt;
    return MemberRecordBody(shopId, cardId, columnsOf(q));
}

bool announceMember(db::Connection& conn, bool isOnline, const QString& shopId, const QString& cardId)
{
    if (!cloudUsable(isOnline, shopId))
        return false;
    std::optional<JsonBody> body;
    try {
        body = memberRecord(conn, shopId, cardId);
    } catch (const db::DbError&) {
        return false;
    }
    // An empty optional, meaning the card is gone, yields false without calling PostDetached.
    return body && cloud::PostDetached(isOnline, shopId, QString::fromLatin1(kMemberUpdatePath), *body);
}

}  // namespace tl::members
