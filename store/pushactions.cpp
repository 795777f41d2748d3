/*
 * Carries out the database side of the phone's push frames on a connection the caller owns,
 * binding every value as a named parameter. The member functions read and write the member table
 * by card number. The goods functions insert a row, read a row back as the cloud copy body by the
 * id the insert returned, set stock amounts in one transaction, and keep only the cart rows whose
 * goods id exists.
 */
#include "store/pushactions.h"

#include "common/numbers.h"
#include "common/pinyin.h"
#include "store/db.h"

namespace tl::push {

namespace {

// Member dates are stored as day text in yyyy-MM-dd form, the form both fromdate and enddate get.
QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

bool MemberExists(db::Connection& conn, const QString& cardId)
{
    db::Query q(conn);
    // The limit stops at the first match; an empty result means no member has this card number.
    db::OpenQuerySQL(q, QStringLiteral("select 1 from member where card_id=:card limit 1"), {{QStringLiteral(":card"), cardId}});
    return !q.isEmpty();
}

void insertWxMember(db::Query& q, const QString& cardId, const QString& openId, const QString& nickName,
                    const QByteArray& headPicture, const QDate& today)
{
    // The end date is today plus 730 days (defaultEndDate), exchange starts at 0, and a null
    // bitmap is bound as an empty, non-null byte array instead.
    db::ExecQuerySQL(q,
                     QStringLiteral("insert into member(card_id,fromdate,enddate,exchange,openid,wxnickname,wxheadpic)\r\n"
                                    "values(:card_id,:fromdate,:enddate,:exchange,:openid,:wxnickname,:wxheadpic)"),
                     {{QStringLiteral(":card_id"), cardId},
                      {QStringLiteral(":fromdate"), dayText(today)},
                      {QStringLiteral(":enddate"), dayText(defaultEndDate(today))},
                      {QStringLiteral(":exchange"), 0},
                      {QStringLiteral(":openid"), openId},
                      {QStringLiteral(":wxnickname"), nickName},
                      {QStringLiteral(":wxheadpic"), headPicture.isNull() ? QByteArray("") : headPicture}});
}

void storeHeadPicture(db::Query& q, const QString& cardId, const QByteArray& headPicture)
{
    // A card number that matches no row updates nothing; the shown code raises no error for that.
    db::ExecQuerySQL(q, QStringLiteral("update member set wxheadpic=:wxheadpic where card_id=:card_id"),
                     {{QStringLiteral(":wxheadpic"), headPicture}, {QStringLiteral(":card_id"), cardId}});
}

qint64 AppAddGoods(db::Connection& conn, const NewGoods& g)
{
    db::Query q(conn);
    // in_date comes from SQLite's local clock, not a bound value; class_name is empty, ifdis and
    // ifaddup are -1, hide is 0, and shortname is the upper-cased pinyin initials of the name.
    db::ExecQuerySQL(
        q,
        QStringLiteral("insert into goods(barcode,goods_no,guige,name,price,price2,amount,class_name,in_date,ifdis,ifaddup,hide,"
                       "shortname)values(:barcode,:goods_no,:guige,:name,:price,:price2,:amount,:class_name,"
                       "datetime('now','localtime'),:ifdis,:ifaddup,:hide,:shortname)"),
        {{QStringLiteral(":barcode"), g.barcode},
         {QStringLiteral(":goods_no"), g.goodsNo},
         {QStringLiteral(":guige"), g.guige},
         {QStringLiteral(":name"), g.name},
         {QStringLiteral(":price"), g.price},
         {QStringLiteral(":price2"), g.price2},
         {QStringLiteral(":amount"), g.amount},
         {QStringLiteral(":class_name"), QString(QLatin1String(""))},
         {QStringLiteral(":ifdis"), -1},
         {QStringLiteral(":ifaddup"), -1},
         {QStringLiteral(":hide"), 0},
         {QStringLiteral(":shortname"), PinyinInitials(g.name).toUpper()}});
    // The id of the row just inserted, which goodsCopyBody then looks up as goods_id.
    return conn.lastInsertId();
}

JsonBody goodsCopyBody(db::Connection& conn, qint64 goodsId, const QString& shopId)
{
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select * from goods where goods_id=:id"), {{QStringLiteral(":id"), goodsId}});
    JsonBody b;
    // fendian is always "0" in this body.
    b.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("fendian"), "0");
    // The keys are added in this fixed order; when no row matches, every key is still added with
    // an empty value, so the body keeps the same keys.
    for (const char* key : {"goods_id", "barcode", "goods_no", "name", "costprice", "price", "guige", "amount", "class_name",
                            "price2", "sold", "ifaddup", "ifdis", "in_date", "hide"}) {
        const QString k = QString::fromLatin1(key);
        b.add(k, q.isEmpty() ? QString() : num::StoredText(q.value(k)));
    }
    return b;
}

int AppCheckGoods(db::Connection& conn, const QList<StockRow>& rows)
{
    // An exception from exec leaves before commit, so none of the updates is committed.
    db::Transaction tx(conn);
    db::Query q(conn, QStringLiteral("update goods set amount=:amount where goods_id=:id"));
    // One prepared statement serves every row; its bindings are cleared and set again each time.
    q.keepPrepared();
    int changed = 0;
    for (const StockRow& r : rows) {
        q.clearBindings();
        q.bind(QStringLiteral(":amount"), r.amount).bind(QStringLiteral(":id"), r.goodsId);
        q.exec();
        // changes() is 0 for a goods id with no row, so unknown goods add nothing: ids 1, 2 and a
        // missing 99 return 2.
        changed += conn.changes();
    }
    tx.commit();
    return changed;
}

QList<CartRow> knownCartRows(db::Connection& conn, const QList<CartRow>& rows)
{
    QList<CartRow> out;
    db::Query q(conn, QStringLiteral("select 1 from goods where goods_id=:id"));
    for (const CartRow& r : rows) {
        // The reused statement is closed before each new open; rows are appended in input order.
        q.close();
        q.clearBindings();
        q.bind(QStringLiteral(":id"), r.goodsId);
        q.open();
        if (!q.isEmpty())
            out << r;
    }
    return out;
}

}  // namespace tl::push
