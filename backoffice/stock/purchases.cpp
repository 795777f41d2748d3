/*
 * These functions build the purchases page's searches as a condition on goodsIn with bound values,
 * total the lines a search selects, and edit or delete one line. Each builder returns a default
 * PurchaseSearch, of kind None and invalid, for empty input or a kind it does not handle.
 * SearchTotals appends the condition after "where", so it expects a valid search. Dates are stored
 * and compared as yyyy-MM-dd text.
 */
#include "backoffice/stock/purchases.h"

#include "common/numbers.h"

namespace tl::stock {

namespace {
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
}

int PurchaseSearch::queryType() const
{
    // Barcode, Today, Month and Year all fall to the default case and give 3.
    switch (kind) {
    case PurchaseSearchKind::Batch: return 1;
    case PurchaseSearchKind::Supplier: return 2;
    case PurchaseSearchKind::None: return 0;
    default: return 3;
    }
}

PurchaseSearch BatchSearch(const QString& batch)
{
    if (batch.isEmpty())
        return {};
    // With COLLATE NOCASE the batch number matches regardless of letter case, for ASCII letters in
    // SQLite.
    return {PurchaseSearchKind::Batch, QStringLiteral("goodsIn.in_no=:in_no COLLATE NOCASE"), {{QStringLiteral(":in_no"), batch}}};
}

PurchaseSearch BarcodeSearch(const QString& barcode)
{
    if (barcode.isEmpty())
        return {};
    return {PurchaseSearchKind::Barcode, QStringLiteral("goodsIn.barcode=:barcode"), {{QStringLiteral(":barcode"), barcode}}};
}

PurchaseSearch SupplierSearch(db::Connection& conn, const QString& supplierName)
{
    if (supplierName.isEmpty())
        return {};
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select sup_id from supplier where sup_name=:n"), {{QStringLiteral(":n"), supplierName}});
    // A missing supplier binds NULL, and pifa_id=NULL is never true in SQL.
    const QVariant id = q.isEmpty() ? QVariant() : q.value(0);
    // No supplier of that name: a condition no line meets.
    return {PurchaseSearchKind::Supplier, QStringLiteral("goodsIn.pifa_id=:pifa_id"), {{QStringLiteral(":pifa_id"), id}}};
}

PurchaseSearch PeriodSearch(PurchaseSearchKind kind, const QDate& today)
{
    QDate from, to;
    switch (kind) {
    case PurchaseSearchKind::Today:
        from = today;
        // Each range is half-open: a text like "yyyy-MM-dd hh:mm" on the last day still sorts
        // below the next day's "yyyy-MM-dd".
        to = today.addDays(1);
        break;
    case PurchaseSearchKind::Month:
        from = QDate(today.year(), today.month(), 1);
        // addMonths carries the range over into the next year, so a December range ends on the
        // first of January.
        to = from.addMonths(1);
        break;
    case PurchaseSearchKind::Year:
        from = QDate(today.year(), 1, 1);
        to = QDate(today.year() + 1, 1, 1);
        break;
    default:
        return {};
    }
    return {kind, QStringLiteral("goodsIn.in_date>=:from and goodsIn.in_date<:to"),
            {{QStringLiteral(":from"), day(from)}, {QStringLiteral(":to"), day(to)}}};
}

PurchaseTotals SearchTotals(db::Connection& conn, const PurchaseSearch& search)
{
    db::Query q(conn);
    // Aggregates always return one row. total() gives 0.0 over no lines, where sum() would give
    // NULL.
    db::OpenReadOnlySQL(q, QStringLiteral("select count(*),total(costprice*amount),total(amount) from goodsIn where ") + search.where,
                        search.params);
    PurchaseTotals t;
    t.lines = q.value(0).toInt();
    t.cost = q.value(1).toDouble();
    t.amount = q.value(2).toDouble();
    return t;
}

QString PurchaseListTable()
{
    // LEFT JOINs keep purchase lines whose goods or supplier row no longer exists.
    return QStringLiteral("(goodsIn LEFT JOIN goods ON goods.goods_id=goodsIn.goods_id) "
                          "LEFT JOIN supplier ON goodsIn.pifa_id=supplier.sup_id");
}

QStringList SupplierNames(db::Connection& conn)
{
    QStringList names;
    db::forEachRow(conn, QStringLiteral("select sup_name from supplier order by sup_id"), {},
                   [&names](const std::vector<QVariant>& r) { names << r[0].toString(); });
    return names;
}

PurchaseEditResult SavePurchaseEdit(db::Connection& conn, const PurchaseEdit& e)
{
    if (e.supplierName.isEmpty())
        return PurchaseEditResult::NoSupplier;
    if (e.amountText.trimmed().isEmpty())
        return PurchaseEditResult::NoAmount;
    bool ok = false;
    // Whitespace-only text was already rejected as NoAmount; text that cannot be parsed gives
    // BadAmount.
    const double amount = num::StrToFloatDef(e.amountText, 0, &ok);
    if (!ok)
        return PurchaseEditResult::BadAmount;
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select sup_id from supplier where sup_name=:n"), {{QStringLiteral(":n"), e.supplierName}});
    // A supplier name not found stores pifa_id 0.
    const qint64 supId = q.isEmpty() ? 0 : q.value(0).toLongLong();
    const int changed = db::ExecQuerySQL(
        q, QStringLiteral("update goodsIn set pifa_id=:pifa_id,costprice=:costprice,amount=:amount,in_date=:in_date where in_id=:in_id"),
        {{QStringLiteral(":pifa_id"), supId},
         {QStringLiteral(":costprice"), e.cost},
         {QStringLiteral(":amount"), amount},
         {QStringLiteral(":in_date"), day(e.date)},
         {QStringLiteral(":in_id"), e.inId}});
    // No changed row means no line with this in_id exists any more.
    return changed > 0 ? PurchaseEditResult::Saved : PurchaseEditResult::LineGone;
}

void DeletePurchaseLine(db::Connection& conn, qint64 inId)
{
    db::Query q(conn);
    db::ExecQuerySQL(q, QStringLiteral("delete from goodsIn where in_id=:id"), {{QStringLiteral(":id"), inId}});
}

}  // namespace tl::stock
