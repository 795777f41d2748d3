/*
 * Writes the tejia table of special prices. Each function opens one db::Transaction and commits it
 * only after all of its statements have run. setSpecialPrices copies each goods row's retail price
 * in with REPLACE, so a goods id already present gets a new row.
 */
#include "backoffice/goods/tejiaprices.h"

#include <QRegularExpression>

namespace tl::bo {

void setSpecialPrices(db::Connection& conn, const QList<qint64>& goodsIds)
{
    db::Transaction t(conn);
    db::Query q(conn);
    // The price is read through a second query, so the query that runs the REPLACE is left free
    // for writing.
    db::Query price(conn);
    for (qint64 id : goodsIds) {
        db::OpenReadOnlySQL(price, QStringLiteral("select price from goods where goods_id=:id"), {{QStringLiteral(":id"), id}});
        db::ExecQuerySQL(q, QStringLiteral("REPLACE INTO tejia(goods_id,tprice)values(:goods_id,:tprice)"),
                         {{QStringLiteral(":goods_id"), id}, {QStringLiteral(":tprice"), price.value(QStringLiteral("price"))}});
    }
    t.commit();
}

QString setSpecialPrice(db::Connection& conn, qint64 goodsId, const QString& text)
{
    // The pattern allows 1 to 9 integer digits and an optional point with up to two decimals: "5."
    // and "5.25" pass, while ".5" and "-1" do not.
    static const QRegularExpression money(QStringLiteral("^\\d{1,9}(\\.\\d{0,2})?$"));
    const QString t = text.trimmed();
    if (!money.match(t).hasMatch())
        return QStringLiteral("特价须为不小于0的金额，最多两位小数");
    db::Transaction tr(conn);
    db::Query q(conn);
    // This changes only an existing tejia row; goods without one are left unchanged, and the empty
    // result is returned all the same.
    db::ExecQuerySQL(q, QStringLiteral("update tejia set tprice=:tprice where goods_id=:id"),
                     {{QStringLiteral(":tprice"), t.toDouble()}, {QStringLiteral(":id"), goodsId}});
    tr.commit();
    return {};
}

int applyUniformDiscount(db::Connection& conn, int percent)
{
    db::Transaction t(conn);
    db::Query q(conn);
    const int n = db::ExecQuerySQL(
        q,
        QStringLiteral("update tejia set tprice=round((select price from goods where goods.goods_id=tejia.goods_id)*:p/100.0,1) "
                       "where exists(select 1 from goods where goods.goods_id=tejia.goods_id and goods.price is not null)"),
        {{QStringLiteral(":p"), percent}});
    t.commit();
    return n;
}

void deleteSpecialPrices(db::Connection& conn, const QList<qint64>& goodsIds)
{
    db::Transaction t(conn);
    db::Query q(conn);
    for (qint64 id : goodsIds)
        db::ExecQuerySQL(q, QStringLiteral("delete from tejia where goods_id=:id"), {{QStringLiteral(":id"), id}});
    t.commit();
}

}  // namespace tl::bo
