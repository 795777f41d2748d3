/*
 * Stores a finished order in one database transaction: the `orderlist` row, one `order_detail` row
 * per line with pack splitting after each, the member booking and the salesperson's total. The
 * outcome goes back as a SaveResult whose busy flag lets a caller retry. SaveOrderWithin caps the
 * connection's lock wait for one attempt, and SaveRetry repeats such attempts until a time limit.
 * The upload functions post the order to the cloud and set `send` to -1 only after the cloud
 * accepts it. Named points are reported to an optional hook along the way.
 */
#include "till/checkout/saveorder.h"

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/numbers.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/checkout/tender.h"
#include "till/members/booking.h"

#include <QScopeGuard>

#include <algorithm>
#include <atomic>

namespace tl::till {

namespace {

// A function-local static that stays empty until setCheckoutPointHook sets it, so reach does
// nothing by default.
CheckoutPointHook& pointHook()
{
    static CheckoutPointHook hook;
    return hook;
}

void reach(const char* point)
{
    if (pointHook())
        pointHook()(point);
}

// Opens big packs when the unit stock fell below 0 after a line of this goods.
void splitPacks(db::Connection& conn, const QString& goodsId)
{
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select goods_id1,multiple from goodsSplit where goods_id2=:id order by gid desc"),
                     {{QStringLiteral(":id"), goodsId}});
    if (q.isEmpty())
        return;
    // Only the split row with the highest gid is used.
    q.first();
    // A split row without a positive multiple cannot be divided by: it opens nothing.
    const qint64 m = q.isNull(QStringLiteral("multiple")) ? 0 : q.integer(QStringLiteral("multiple"));
    if (m <= 0)
        return;
    const QVariant big = q.value(QStringLiteral("goods_id1"));
    db::Query stock(conn);
    db::OpenQuerySQL(stock, QStringLiteral("select amount from goods where goods_id=:id"), {{QStringLiteral(":id"), goodsId}});
    if (stock.isEmpty())
        return;
    stock.first();
    // A fractional stock is truncated toward zero, so -0.5 becomes 0 and opens nothing.
    const qint64 s = num::Trunc(stock.number(QStringLiteral("amount")));
    if (s >= 0)
        return;
    // Opens just enough packs to bring the units to 0 or above. With multiple 10 and stock -3: k =
    // 0 + 1 = 1, the big goods loses 1 and the units gain 10, giving 7. With stock -10: k = 2, the
    // units gain 20, giving 10.
    const qint64 k = (-s) / m + 1;
    db::Query u(conn);
    db::ExecQuerySQL(u, QStringLiteral("update goods set amount=amount-(:bigamount) where goods_id=:id"),
                     {{QStringLiteral(":bigamount"), k}, {QStringLiteral(":id"), big}});
    db::ExecQuerySQL(u, QStringLiteral("update goods set amount=amount+:add where goods_id=:id"),
                     {{QStringLiteral(":add"), m * k}, {QStringLiteral(":id"), goodsId}});
}

// The member's points, visits, discount and balance. False (nothing written) when the card
// amount is above the stored balance, or the row is gone while the card pays.
bool bookMember(db::Connection& conn, const OrderMember& m, double* storedBalance)
{
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select ifnull(balance,0) as balance from member where card_id=:card"),
                     {{QStringLiteral(":card"), m.cardId}});
    *storedBalance = q.isEmpty() ? 0 : q.number(QStringLiteral("balance"));
    switch (bookMemberSale(conn, m.cardId, m.points, m.discount, m.cardAmount)) {
    case MemberBooking::Booked:
        return true;
    case MemberBooking::BalanceShort:
        return false;
    case MemberBooking::NoMember:
        // Without a member row the booking counts only when the card pays nothing, that is, 0 or
        // fewer cents.
        return num::ToCents(m.cardAmount) <= 0;
    }
    return false;
}

}  // namespace

const QString kTenderAbovePayable = QStringLiteral("其他和卡付金额不能大于实收金额");

// The cash column is what drawerCash leaves of the payable after the other and card amounts.
double OrderData::cash() const { return drawerCash(totalMoney, other, card); }

std::vector<OrderLine> orderLines(const SaleList& list)
{
    std::vector<OrderLine> out;
    out.reserve(list.lines.size());
    for (const SaleLine& l : list.lines)
        out.push_back({l.caption, num::StrToFloatDef(l[SaleLine::Quantity], 0), StrToFloatEx(l[SaleLine::Amount]),
                       l[SaleLine::GoodsId]});
    return out;
}

SaveResult SaveOrder(db::Connection& conn, const OrderData& o)
{
    SaveResult r;
    // Checked before the transaction begins, so a tender that does not fit writes nothing.
    if (!tenderFits(o.totalMoney, o.other, o.card)) {
        r.kind = SaveResult::TenderAbovePayable;
        r.error = kTenderAbovePayable;
        return r;
    }
    // payColumns decides from the pay mode which of the yinlian, weixin, zhifb or transfer columns
    // receive the other amount.
    const PayColumns cols = payColumns(o.payMode, o.other);
    try {
        reach("begin");
        db::Transaction tx(conn);
        db::Query q(conn);
        db::ExecQuerySQL(
            q,
            QStringLiteral("insert into orderlist(order_id,card_id,total_cost,total_money,seller,sales_id,order_date,yinlian,"
                           "cash,send,weixin,zhifb,wxtransfer,alitransfer) values(:order_id,:card_id,:total_cost,"
                           ":total_money,:seller,:sales_id,:order_date,:yinlian,:cash,:send,:weixin,:zhifb,:wxtransfer,"
                           ":alitransfer)"),
            {{QStringLiteral(":order_id"), o.orderId},
             {QStringLiteral(":card_id"), o.cardId},
             {QStringLiteral(":total_cost"), o.totalCost},
             {QStringLiteral(":total_money"), o.totalMoney},
             {QStringLiteral(":seller"), o.seller},
             {QStringLiteral(":sales_id"), o.salesId},
             {QStringLiteral(":order_date"), o.orderDate},
             {QStringLiteral(":yinlian"), cols.yinlian},
             {QStringLiteral(":cash"), o.cash()},
             {QStringLiteral(":send"), 0},
             {QStringLiteral(":weixin"), cols.weixin},
             {QStringLiteral(":zhifb"), cols.zhifb},
             {QStringLiteral(":wxtransfer"), cols.wxtransfer},
             {QStringLiteral(":alitransfer"), cols.alitransfer}});
        // One statement is prepared once and reused for every line; its bindings are cleared
        // before each line.
        q.setSql(QStringLiteral(
            "insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values(:order_id,:barcode,:amount,:subtotal,:goods_id)"));
        for (const OrderLine& line : o.lines) {
            q.clearBindings();
            q.bind(QStringLiteral(":order_id"), o.orderId)
                .bind(QStringLiteral(":barcode"), line.barcode)
                .bind(QStringLiteral(":amount"), line.amount)
                .bind(QStringLiteral(":subtotal"), line.subtotal)
                .bind(QStringLiteral(":goods_id"), line.goodsId);
            q.exec();
            r.quantity += line.amount;
            // Runs after each line inside the same transaction, so a rollback also undoes the
            // opened packs.
            splitPacks(conn, line.goodsId);
            reach("line");
        }
        if (o.member && !bookMember(conn, *o.member, &r.storedBalance)) {
            r.kind = SaveResult::CardAboveBalance;
            r.error = QStringLiteral("卡付不能大于卡余额");
            return r;   // the transaction rolls back
        }
        // A salesperson id of 0 or below means no salesperson; the total grows by the payable.
        if (o.salesId > 0)
            db::ExecQuerySQL(q, QStringLiteral("update sales set amount=ifnull(amount,0)+:thistime where sales_id=:id"),
                             {{QStringLiteral(":thistime"), o.totalMoney}, {QStringLiteral(":id"), o.salesId}});
        reach("commit");
        tx.commit();
        // The hook hears "begin", "line" after each line, "commit" and "committed"; the upload
        // functions add "uploaded".
        reach("committed");
        r.kind = SaveResult::Saved;
    } catch (const db::DbError& e) {
        r.kind = SaveResult::Failed;
        r.quantity = 0;
        r.error = db::describe(e);
        // Only a lock conflict sets busy; SaveRetry uses this flag to decide whether waiting again
        // makes sense.
        r.busy = e.isBusy();
    }
    return r;
}

namespace {
// Two minutes by default. It is atomic so it can be read and set from any thread, and
// setSaveWaitLimit clamps negative values to 0.
std::atomic<int> g_saveWaitLimitMs{120000};
}  // namespace

void setSaveWaitLimit(int ms) { g_saveWaitLimitMs = std::max(0, ms); }
int saveWaitLimit() { return g_saveWaitLimitMs; }

SaveRetry::SaveRetry(db::Connection& conn, const OrderData& order, const SaveResult& failed, int limitMs, int tryMs)
    : m_conn(conn), m_order(order), m_result(failed), m_limitMs(std::max(0, limitMs)), m_tryMs(std::max(0, tryMs))
{
    m_clock.start();
}

qint64 SaveRetry::waitedMs() const { return m_clock.elapsed(); }

// Stays due only while the last attempt failed as busy and less than the limit has passed. With
// 120000 ms it is still due at 119 s but no longer at 120 s.
bool SaveRetry::due() const { return m_result.busy && waitedMs() < m_limitMs; }

SaveResult SaveOrderWithin(db::Connection& conn, const OrderData& order, int waitMs)
{
    // Lowers the lock wait for this attempt only. With own 5000 and waitMs 300 the wait is 300;
    // with waitMs 10000 it stays 5000. The guard puts the old value back on any exit.
    const int own = conn.connectionBusyTimeout();
    conn.setBusyTimeout(std::min(own, waitMs));
    const auto restore = qScopeGuard([&] { conn.setBusyTimeout(own); });
    return SaveOrder(conn, order);
}

const SaveResult& SaveRetry::tryAgain()
{
    ++m_tries;
    m_result = SaveOrderWithin(m_conn, m_order, m_tryMs);
    return m_result;
}

// total_money goes up as the trimmed payable text as typed, not the parsed number; fendian is
// always "0".
JsonBody orderBody(const OrderData& o, const QString& shopId)
{
    const PayColumns cols = payColumns(o.payMode, o.other);
    JsonBody b;
    b.add(QStringLiteral("order_id"), o.orderId)
        .add(QStringLiteral("card_id"), o.cardId)
        .addNumber(QStringLiteral("total_cost"), o.totalCost)
        .add(QStringLiteral("total_money"), o.payableText.trimmed())
        .add(QStringLiteral("seller"), o.seller)
        .add(QStringLiteral("sales_id"), o.salesId)
        .add(QStringLiteral("order_date"), o.orderDate)
        .addNumber(QStringLiteral("yinlian"), o.other)
        .addNumber(QStringLiteral("cash"), o.cash())
        .add(QStringLiteral("fendian"), "0")
        .add(QStringLiteral("shopid"), shopId)
        .addNumber(QStringLiteral("wx"), cols.weixin)
        .addNumber(QStringLiteral("ali"), cols.zhifb)
        .addNumber(QStringLiteral("wx_transfer"), cols.wxtransfer)
        .addNumber(QStringLiteral("ali_transfer"), cols.alitransfer);
    return b;
}

bool UploadOrder(const OrderData& order, const QString& shopId)
{
    // The cloud files an order under the shop's id: without one nothing goes up, and the batch
    // upload sends the order once the shop has its id.
    if (shopId.isEmpty())
        return false;
    return cloud::ReplySaysTrue(cloud::PostApi(QStringLiteral("/common/order/add"), orderBody(order, shopId)));
}

void markOrderSent(db::Connection& conn, const QString& orderId)
{
    db::Query q(conn);
    db::ExecQuerySQL(q, QStringLiteral("update orderlist set send=-1 where order_id=:id"), {{QStringLiteral(":id"), orderId}});
}

bool uploadStoredOrder(const DbLocation& db, const OrderData& order, const QString& shopId)
{
    // Opens its own connection from the stored path and key, so it can run on a worker without
    // sharing the screen's connection.
    const bool accepted = UploadOrder(order, shopId);
    reach("uploaded");
    if (!accepted)
        return false;
    try {
        db::Connection conn;
        conn.open(db.path, db.key);
        markOrderSent(conn, order.orderId);
        return true;
    } catch (const db::DbError&) {
        return false;   // the batch upload sends it again and the cloud keeps one copy
    }
}

// The synchronous variant on the caller's connection. It uploads only after a successful save
// while online, and sets sent only once the mark is written.
StoreResult storeOrder(db::Connection& conn, const OrderData& order, bool online, const QString& shopId)
{
    StoreResult r;
    r.save = SaveOrder(conn, order);
    if (!r.save.ok() || !online)
        return r;
    const bool accepted = UploadOrder(order, shopId);
    reach("uploaded");
    if (!accepted)
        return r;
    try {
        markOrderSent(conn, order.orderId);
        r.sent = true;
    } catch (const db::DbError&) {
        // The order stays unsent; the batch upload sends it again and the cloud keeps one copy.
    }
    return r;
}

// Replaces any previous hook; passing an empty hook turns the reports off.
void setCheckoutPointHook(CheckoutPointHook hook) { pointHook() = std::move(hook); }

}  // namespace tl::till
