/*
 * Builds the JSON bodies of the cloud uploads that follow a finished sale and posts them. The body
 * builders read the FinishedSale snapshot and the UploadContext, while stockBody and the member
 * bodies also query the goods and member tables on the given connection. startSaleUploads picks
 * the uploads that apply and hands each body to cloud::PostDetached in a fixed order. Numbers
 * computed here go out through general(), and columns read from the database go out as their
 * stored text.
 */
#include "till/cloud/saleuploads.h"

#include "common/cloudpost.h"
#include "common/numbers.h"
#include "store/db.h"
#include "till/core/globals.h"

namespace tl::till::online {

namespace {

// Every computed number in these bodies passes through this one formatter, so a change here
// changes all uploads at once.
QString general(double v) { return num::FloatToStr(v); }

// Whole cents of a money amount, back to yuan for the general format.
double centsOf(double v) { return double(num::ToCents(v)) / 100.0; }

}  // namespace

// One prepared statement serves every sale line and is rebound per line, so a goods that appears
// on two lines is read and sent twice.
JsonBody stockBody(db::Connection& conn, const FinishedSale& sale, const QString& shopId)
{
    db::Query q(conn, QStringLiteral("select amount,sold from goods where goods_id=:id"));
    QList<JsonBody> rows;
    for (const SaleLine& line : sale.list.lines) {
        const QString id = line[SaleLine::GoodsId];
        // Closing and clearing the bindings before each rebind keeps the previous line's result
        // and value from carrying over.
        q.close();
        q.clearBindings();
        q.bind(QStringLiteral(":id"), id);
        q.open();
        JsonBody r;
        // A goods id no longer in the table still gets a row, with empty amount and sold.
        r.add(QStringLiteral("goods_id"), id)
            .add(QStringLiteral("amount"), q.isEmpty() ? QString() : num::StoredText(q.value(0)))
            .add(QStringLiteral("sold"), q.isEmpty() ? QString() : num::StoredText(q.value(1)));
        rows.append(r);
    }
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("fendian"), "0").addArray(QStringLiteral("rows"), rows);
    return b;
}

JsonBody salesDataBody(const FinishedSale& sale, const UploadContext& ctx)
{
    const OrderData& o = sale.order;
    const QDateTime when = QDateTime::fromString(o.orderDate, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // An order date that does not parse in that exact format (an empty one, say) falls back to the
    // current time, so order_date and order_time are never empty.
    const QDateTime at = when.isValid() ? when : QDateTime::currentDateTime();
    // Only that exact pay mode text sends the other payment as union_pay; every other mode sends
    // "0".
    const bool unionPay = o.payMode == QStringLiteral("银联支付");
    QString extra = ctx.extraText;
    // Drops the last two characters whatever they are; an empty text stays empty.
    extra.chop(2);   // the last line's CR LF
    QList<JsonBody> rows;
    for (const SaleLine& line : sale.list.lines) {
        bool ok = false;
        double qty = line[SaleLine::Quantity].trimmed().toDouble(&ok);
        // A quantity that is blank, unreadable or zero counts as 1, so the price equals the line
        // amount; amount 12.50 on quantity 2.5 gives price 5.
        if (!ok || qty == 0)
            qty = 1;   // no quantity to divide by
        const double money = StrToFloatEx(line[SaleLine::Amount]);
        JsonBody r;
        r.add(QStringLiteral("name"), line[SaleLine::Name])
            .add(QStringLiteral("number"), line[SaleLine::Quantity])
            .add(QStringLiteral("price"), general(money / qty))
            .add(QStringLiteral("money"), line[SaleLine::Amount]);
        rows.append(r);
    }
    JsonBody b;
    b.add(QStringLiteral("shopid"), ctx.shopId)
        .add(QStringLiteral("fendian"), "0")
        .add(QStringLiteral("shopname"), ctx.shopName)
        .add(QStringLiteral("cashier"), ctx.cashier)
        .add(QStringLiteral("title"), ctx.printTitle)
        .add(QStringLiteral("order_id"), o.orderId)
        .add(QStringLiteral("order_date"), at.toString(QStringLiteral("yyyy-MM-dd")))
        .add(QStringLiteral("order_time"), at.toString(QStringLiteral("hh:mm:ss")))
        .add(QStringLiteral("normal_price"), general(StrToFloatEx(sale.listTotalText)))
        .add(QStringLiteral("current_price"), general(o.totalMoney))
        .add(QStringLiteral("union_pay"), unionPay ? general(o.other) : QStringLiteral("0"))
        .add(QStringLiteral("card_pay"), general(o.card))
        .add(QStringLiteral("cash"), general(StrToFloatEx(sale.cashText)))
        .add(QStringLiteral("change"), general(StrToFloatEx(sale.changeText)))
        .add(QStringLiteral("seller"), sale.salesName)
        .add(QStringLiteral("card_id"), o.cardId)
        .add(QStringLiteral("card_type"), sale.state.mtype)
        .add(QStringLiteral("current_jifen"), general(sale.state.jf_addup))
        .add(QStringLiteral("exchange_jifen"), general(sale.state.jifen + sale.state.jf_addup))
        .add(QStringLiteral("balance"), general(centsOf(sale.state.kayuE - o.card)))
        .add(QStringLiteral("welcome"), ctx.welcome)
        .add(QStringLiteral("additional"), extra)
        .add(QStringLiteral("openid"), sale.memberOpenId)
        .addArray(QStringLiteral("rows"), rows);
    return b;
}

namespace {

struct MemberRow {
    QString addup, discount, balance;
};

// A card with no member row yields three empty strings; a database error is left to the caller.
MemberRow memberRow(db::Connection& conn, const QString& cardId)
{
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select addup,discount,balance from member where card_id=:card"),
                     {{QStringLiteral(":card"), cardId}});
    if (q.isEmpty())
        return {};
    return {num::StoredText(q.value(0)), num::StoredText(q.value(1)), num::StoredText(q.value(2))};
}

}  // namespace

JsonBody memberOrderBody(db::Connection& conn, const FinishedSale& sale, const UploadContext& ctx)
{
    const MemberRow m = memberRow(conn, sale.order.cardId);
    JsonBody b;
    b.add(QStringLiteral("shopid"), ctx.shopId)
        .add(QStringLiteral("shopname"), ctx.shopName)
        .add(QStringLiteral("order_id"), sale.order.orderId)
        .add(QStringLiteral("card_id"), sale.order.cardId)
        .add(QStringLiteral("total_money"), sale.order.payableText.trimmed())
        .add(QStringLiteral("goods_num"), general(sale.quantity))
        .add(QStringLiteral("this_addup"), general(sale.state.jf_addup))
        .add(QStringLiteral("addup"), m.addup)
        .add(QStringLiteral("balance"), m.balance);
    return b;
}

JsonBody memberAddupBody(db::Connection& conn, const FinishedSale& sale, const QString& shopId)
{
    const MemberRow m = memberRow(conn, sale.order.cardId);
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("card_id"), sale.order.cardId)
        .add(QStringLiteral("addup"), m.addup)
        .add(QStringLiteral("discount"), m.discount)
        .add(QStringLiteral("balance"), m.balance);
    return b;
}

JsonBody orderNoticeBody(const FinishedSale& sale, const UploadContext& ctx)
{
    const OrderData& o = sale.order;
    // The difference is taken in whole cents: totalMoney 10.00 and totalCost 6.35 give 1000 - 635
    // = 365, sent as 3.65.
    const qint64 profit = num::ToCents(o.totalMoney) - num::ToCents(o.totalCost);
    JsonBody b;
    b.add(QStringLiteral("shopid"), ctx.shopId)
        .add(QStringLiteral("seller"), ctx.cashier)
        .add(QStringLiteral("sales_name"), sale.salesName)
        .add(QStringLiteral("order_id"), o.orderId)
        .add(QStringLiteral("fendian"), "0")
        .add(QStringLiteral("card_id"), o.cardId)
        .add(QStringLiteral("sale"), general(o.totalMoney))
        .add(QStringLiteral("profit"), general(double(profit) / 100.0));
    return b;
}

void startSaleUploads(db::Connection& conn, const FinishedSale& sale, const UploadContext& ctx)
{
    if (!ctx.online || ctx.shopId.isEmpty())
        return;
    // The lambda captures ctx by reference and is only called within this function.
    const auto post = [&ctx](const char* path, const JsonBody& body) {
        cloud::PostDetached(ctx.online, ctx.shopId, QString::fromLatin1(path), body);
    };
    // Both member bodies share one try, so a database error in the first also skips the addup
    // post.
    try {
        if (sale.order.member) {
            if (ctx.memberService)
                post("/wx/member/order", memberOrderBody(conn, sale, ctx));
            post("/common/member/update_member_addup", memberAddupBody(conn, sale, ctx.shopId));
        }
    } catch (const db::DbError&) {
        // The member row could not be read: its notices are left out.
    }
    // The order notice needs no database read and is posted whatever happened to the member
    // uploads.
    if (ctx.orderService)
        post("/wx/msg/order", orderNoticeBody(sale, ctx));
    try {
        post("/common/goods/batch_update_goods_number", stockBody(conn, sale, ctx.shopId));
    } catch (const db::DbError&) {
        // The stock could not be read: the cloud gets the numbers with the next sale of the goods.
    }
    // The e-receipt reads nothing from the database and is always posted last.
    post("/bill/wx/add", salesDataBody(sale, ctx));
}

}  // namespace tl::till::online
