/*
 * Holds the database side of pack splitting and restocking. LookupBigPack and LookupSmallUnit read
 * a goods row by barcode into a PackSide through sideOf. SaveSplit checks its input, creates the
 * small unit when it has no id, and records the pair in goodsSplit, all in one transaction.
 * Restock checks its input, updates the goods row's fields and adds to its stock, averaging the
 * cost through AverageCost when asked. SalesHistorySql gives the query that the sales-history
 * dialog runs.
 */
#include "backoffice/stock/packs.h"

#include "common/numbers.h"
#include "common/pinyin.h"

#include <algorithm>

namespace tl::stock {

namespace {

// Copies the goods columns of the current row. Both look-ups use it, so big and small sides carry
// the same fields.
PackSide sideOf(const db::Query& q)
{
    PackSide s;
    s.goodsId = q.integer(QStringLiteral("goods_id"));
    s.name = q.text(QStringLiteral("name"));
    s.guige = q.text(QStringLiteral("guige"));
    s.unit = q.text(QStringLiteral("unit"));
    s.price = q.number(QStringLiteral("price"));
    s.costprice = q.number(QStringLiteral("costprice"));
    s.ifaddup = int(q.integer(QStringLiteral("ifaddup")));
    s.ifdis = int(q.integer(QStringLiteral("ifdis")));
    return s;
}

}  // namespace

bool LookupBigPack(db::Connection& conn, const QString& barcode, PackSide& out)
{
    db::Query q(conn);
    // When several rows share a barcode, ordering by goods_id with limit 1 picks the lowest id.
    db::OpenReadOnlySQL(q, QStringLiteral("select * from goods where barcode=:code order by goods_id limit 1"),
                        {{QStringLiteral(":code"), barcode.trimmed()}});
    if (q.isEmpty())
        return false;
    out = sideOf(q);
    return true;
}

bool LookupSmallUnit(db::Connection& conn, qint64 bigPackId, const QString& barcode, PackSide& out)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select * from goods where goods_id<>:id and barcode=:code order by goods_id limit 1"),
                        {{QStringLiteral(":id"), bigPackId}, {QStringLiteral(":code"), barcode.trimmed()}});
    if (q.isEmpty())
        return false;
    out = sideOf(q);
    return true;
}

SplitResult SaveSplit(db::Connection& conn, const SplitInput& in, qint64* smallId)
{
    if (in.multiple <= 0)
        return SplitResult::NoMultiple;
    if (num::CompareMoney(in.smallPrice, in.big.price) > 0)
        return SplitResult::DearerUnit;
    // A pair needs a known big pack, plus either an existing small unit or a barcode to create
    // one. All checks run before the transaction, so rejected input never touches the database.
    if (in.big.goodsId == 0 || (in.smallId == 0 && in.smallBarcode.trimmed().isEmpty()))
        return SplitResult::Incomplete;
    db::Transaction tx(conn);
    db::Query q(conn);
    qint64 id = in.smallId;
    if (id == 0) {
        // The new unit starts with stock 0 and takes ifaddup and ifdis from the big pack. Its cost
        // is the big cost divided by multiple, e.g. 24.00 over 12 gives 2.00. Its shortname is the
        // upper-cased pinyin initials of the name, cut to 20 characters.
        db::ExecQuerySQL(q,
                         QStringLiteral("insert into goods(barcode,name,guige,unit,price,costprice,ifaddup,ifdis,amount,shortname)"
                                        "values(:barcode,:name,:guige,:unit,:price,:costprice,:ifaddup,:ifdis,:amount,:shortname)"),
                         {{QStringLiteral(":barcode"), in.smallBarcode.trimmed()},
                          {QStringLiteral(":name"), in.smallName},
                          {QStringLiteral(":guige"), in.smallGuige},
                          {QStringLiteral(":unit"), in.smallUnit.trimmed()},
                          {QStringLiteral(":price"), in.smallPrice},
                          {QStringLiteral(":costprice"), in.big.costprice / in.multiple},
                          {QStringLiteral(":ifaddup"), in.big.ifaddup},
                          {QStringLiteral(":ifdis"), in.big.ifdis},
                          {QStringLiteral(":amount"), 0},
                          {QStringLiteral(":shortname"), PinyinInitials(in.smallName.trimmed()).toUpper().left(20)}});
        // lastInsertId is read right after the insert, before any other statement runs on the
        // connection.
        id = conn.lastInsertId();
    }
    db::ExecQuerySQL(q, QStringLiteral("insert into goodsSplit(goods_id1,goods_id2,multiple)values(:goods_id1,:goods_id2,:multiple)"),
                     {{QStringLiteral(":goods_id1"), in.big.goodsId},
                      {QStringLiteral(":goods_id2"), id},
                      {QStringLiteral(":multiple"), in.multiple}});
    tx.commit();
    // smallId is optional; when it is given, it receives the id of the created or existing small
    // unit.
    if (smallId)
        *smallId = id;
    return SplitResult::Saved;
}

double AverageCost(double storedStock, double storedCost, double amount, double cost)
{
    // Negative stored stock counts as 0. Example: 10 in stock at 5.00 plus 30 at 6.00 gives
    // (50+180)/40 = 5.75, while -4 in stock at 5.00 plus 10 at 6.00 gives 60/10 = 6.00.
    const double stock = std::max(0.0, storedStock);
    const double divisor = stock + amount;
    // A zero divisor (e.g. nothing in stock and 0 added) returns the typed cost unchanged.
    if (divisor == 0)
        return cost;
    return (storedCost * stock + cost * amount) / divisor;
}

RestockResult Restock(db::Connection& conn, const RestockInput& in, const QDateTime& now)
{
    if (in.barcode.trimmed().isEmpty())
        return RestockResult::NoBarcode;
    if (in.name.trimmed().isEmpty())
        return RestockResult::NoName;
    bool ok = false;
    const double amount = num::StrToFloatDef(in.amountText, 0, &ok);
    if (in.amountText.trimmed().isEmpty() || !ok)
        return RestockResult::NoAmount;
    db::Transaction tx(conn);
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select amount,costprice from goods where goods_id=:id"), {{QStringLiteral(":id"), in.goodsId}});
    if (q.isEmpty())
        return RestockResult::GoodsGone;
    const double storedStock = q.number(QStringLiteral("amount"));
    const QVariant storedCost = q.value(QStringLiteral("costprice"));
    // cost starts as the stored value and is written back unchanged when no cost text was typed.
    QVariant cost = storedCost;
    if (!in.costText.trimmed().isEmpty()) {
        // Cost text that cannot be parsed counts as 0.
        const double chosen = num::StrToFloatDef(in.costText, 0);
        cost = in.average ? AverageCost(storedStock, storedCost.toDouble(), amount, chosen) : chosen;
    }
    const int changed = db::ExecQuerySQL(
        q,
        QStringLiteral("update goods set barcode=:barcode,name=:name,costprice=:costprice,price=:price,price2=:price2,"
                       "amount=amount+:amount,in_date=:in_date,hide=:hide where goods_id=:goods_id"),
        {{QStringLiteral(":barcode"), in.barcode},
         {QStringLiteral(":name"), in.name},
         {QStringLiteral(":costprice"), cost},
         {QStringLiteral(":price"), in.price},
         {QStringLiteral(":price2"), in.price2},
         {QStringLiteral(":amount"), amount},
         {QStringLiteral(":in_date"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
         {QStringLiteral(":hide"), 0},
         {QStringLiteral(":goods_id"), in.goodsId}});
    // A count of 0 means the row disappeared between the select and the update; returning before
    // commit keeps nothing.
    if (changed == 0)
        return RestockResult::GoodsGone;
    tx.commit();
    return RestockResult::Saved;
}

QString SalesHistorySql()
{
    // The left joins keep order lines whose order or salesperson row is missing; rows come newest
    // order first.
    return QStringLiteral("select order_detail.order_id,order_date,seller,sales_name,order_detail.amount,subtotal from "
                          "(order_detail LEFT JOIN orderlist ON order_detail.order_id = orderlist.order_id) "
                          "LEFT JOIN sales ON sales.sales_id=orderlist.Sales_id where goods_id=:goods_id order by order_date desc");
}

}  // namespace tl::stock
