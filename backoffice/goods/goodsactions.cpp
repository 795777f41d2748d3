/*
 * Changes goods rows with direct SQL on the given connection. A sold-check against order_detail
 * decides between hiding and deleting a row; the file also resets all stock, reads the low-stock
 * threshold from setting and builds escaped LIKE patterns.
 */
#include "backoffice/goods/goodsactions.h"

namespace tl::bo {

bool goodsSold(db::Connection& conn, qint64 goodsId)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select goods_id from order_detail where goods_id=:id limit 1"),
                        {{QStringLiteral(":id"), goodsId}});
    return !q.isEmpty();
}

void deleteGoods(db::Connection& conn, const QList<qint64>& goodsIds)
{
    db::Query q(conn);
    for (qint64 id : goodsIds) {
        // One order_detail look-up per id. A sold row gets hide=-1 instead of being removed.
        if (goodsSold(conn, id))
            db::ExecQuerySQL(q, QStringLiteral("update goods set hide=-1 where goods_id=:id"), {{QStringLiteral(":id"), id}});
        else
            db::ExecQuerySQL(q, QStringLiteral("delete from goods where goods_id=:id"), {{QStringLiteral(":id"), id}});
    }
}

void zeroAllStock(db::Connection& conn)
{
    db::Query q(conn);
    db::ExecQuerySQL(q, QStringLiteral("update goods set amount=0"));
}

double lowStockThreshold(db::Connection& conn)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select low_warning from setting limit 1"));
    const QVariant v = q.value(QStringLiteral("low_warning"));
    // Null, blank or non-numeric text falls back to 3; for example "5" gives 5.0.
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return 3;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 3;
}

QString likePattern(const QString& text)
{
    QString escaped = text;
    // The backslash is escaped first so the escapes added next are not doubled. For example "a_b"
    // becomes "%a\_b%".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

}  // namespace tl::bo
