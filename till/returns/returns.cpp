/*
 * Reads a sold receipt and goods for the returns window, reprices the lines the cashier edits, and
 * turns ticked lines into negative sale lines; it also keeps the text list of receipts already
 * returned. loadReceipt gives capped lines whose sold quantity and amount become their bases,
 * while enteredLine gives a ticked, uncapped line whose bases are the typed values. setQuantity
 * reprices any line from those bases, totalsOf sums the ticked lines, and saleLineOf converts each
 * one for the sale list. Money is compared and summed in whole cents throughout. noteStoredReturn
 * appends receipt numbers only for a stored sale holding returned lines, and wasReturned reads
 * them back.
 */
#include "till/returns/returns.h"

#include "common/numbers.h"
#include "common/textfile.h"
#include "store/db.h"
#include "till/core/globals.h"

#include <QFile>
#include <cmath>

namespace tl::till::returns {

namespace {

using R = ReturnLine;

// Money as text with two decimals, as every amount and price sub-item is kept.
QString money(double v) { return num::Format2f(v); }

// A text that is no number gives 0, with `ok` set false when asked for.
double number(const QString& text, bool* ok = nullptr) { return num::StrToFloatDef(text, 0.0, ok); }

// Points rate, special marker and special (or member) price of a goods row read with the columns
// hasclass, crate, hastejia, tprice and price2.
void fillGoodsPart(ReturnLine& line, const db::Query& q)
{
    line[R::CostPrice] = num::StoredText(q.value(QStringLiteral("costprice")));
    line[R::IfDis] = num::StoredText(q.value(QStringLiteral("ifdis")));
    line[R::IfAddup] = num::StoredText(q.value(QStringLiteral("ifaddup")));
    // The class's add_rate when the goods class has a row in class, else the till-wide PointsRate.
    line[R::PointsRate] = q.integer(QStringLiteral("hasclass")) != 0 ? num::StoredText(q.value(QStringLiteral("crate")))
                                                                     : QString::number(PointsRate);
    const bool special = q.integer(QStringLiteral("hastejia")) != 0;
    line[R::SpecialFlag] = special ? QStringLiteral("-1") : QStringLiteral("0");
    const double price2 = q.number(QStringLiteral("price2"));
    // Precedence: the tejia price, else price2 when above 0; otherwise the sub-item keeps its
    // empty default.
    if (special)
        line[R::SpecialPrice] = money(q.number(QStringLiteral("tprice")));
    else if (price2 > 0)
        line[R::SpecialPrice] = money(price2);
}

// The class and special-price columns every goods read of this file adds.
const char* const kGoodsExtras =
    ",exists(select 1 from class where class.class_name=goods.class_name) as hasclass"
    ",(select add_rate from class where class.class_name=goods.class_name limit 1) as crate"
    ",exists(select 1 from tejia where tejia.goods_id=goods.goods_id) as hastejia"
    ",(select tprice from tejia where tejia.goods_id=goods.goods_id limit 1) as tprice";

}  // namespace

int payStateOf(double totalMoney, double weixin, double zhifb)
{
    // Compared in cents so float noise cannot split equal amounts: total 12.30 and weixin 12.30
    // give 1230 == 1230, so 2. WeChat Pay is tested first.
    const qint64 total = num::ToCents(totalMoney);
    if (num::ToCents(weixin) > 0 && num::ToCents(weixin) == total)
        return 2;
    if (num::ToCents(zhifb) > 0 && num::ToCents(zhifb) == total)
        return 3;
    return 1;
}

Receipt loadReceipt(db::Connection& conn, const QString& number)
{
    Receipt r;
    r.orderId = number;
    // Held for both queries below, the detail rows and the order row.
    db::ReadTransaction read(conn);
    db::Query q(conn);
    db::OpenReadOnlySQL(
        q,
        QStringLiteral("SELECT goods.goods_id as gid,goods.barcode as goods_code,name,price,price2,costprice,ifdis,ifaddup,"
                       "class_name,order_detail.amount as goods_amount,subtotal,guige,unit") +
            QLatin1String(kGoodsExtras) +
            QStringLiteral(" FROM order_detail INNER JOIN goods ON goods.goods_id=order_detail.goods_id"
                           " where order_detail.order_id=:n order by order_detail.detail_id"),
        {{QStringLiteral(":n"), number}});
    // Each detail row, in detail_id order, becomes an unticked line capped at its sold quantity.
    for (q.first(); !q.eof(); q.next()) {
        ReturnLine line;
        line.caption = q.text(QStringLiteral("goods_code"));
        line[R::Name] = q.text(QStringLiteral("name"));
        line[R::Guige] = q.text(QStringLiteral("guige"));
        line[R::Unit] = q.text(QStringLiteral("unit"));
        const double quantity = q.number(QStringLiteral("goods_amount"));
        const double amount = q.number(QStringLiteral("subtotal"));
        line[R::Quantity] = num::FloatToStr(quantity);
        line[R::Amount] = money(amount);
        line[R::Price] = money(q.number(QStringLiteral("price")));
        line[R::CostTotal] = money(quantity * q.number(QStringLiteral("costprice")));
        line[R::GoodsId] = QString::number(q.integer(QStringLiteral("gid")));
        fillGoodsPart(line, q);
        line.baseQuantity = quantity;
        // Taken from the formatted text, so the base equals the shown amount to the cent.
        line.baseAmount = num::StrToFloatDef(line[R::Amount], 0);
        line.capped = true;
        r.lines.push_back(line);
    }
    // With no lines the order row is not read, so orderFound stays false even when the order
    // exists.
    if (r.lines.empty())
        return r;

    db::OpenReadOnlySQL(
        q,
        QStringLiteral("SELECT order_id,card_id,Sales_No,total_money,yinlian,cash,weixin,zhifb,wxtransfer,alitransfer,"
                       "orderlist.Sales_id as sid FROM orderlist left join sales on sales.sales_id=orderlist.sales_id"
                       " where order_id=:n"),
        {{QStringLiteral(":n"), number}});
    // Lines without an order row: orderFound false, card, salesperson and kafu left at their
    // defaults.
    if (q.isEmpty())
        return r;
    r.orderFound = true;
    r.cardId = q.text(QStringLiteral("card_id"));
    r.salesNo = q.text(QStringLiteral("Sales_No"));
    // The left join leaves sid null when no salesperson row matches; that is kept as -1.
    r.salesId = q.isNull(QStringLiteral("sid")) ? -1 : q.integer(QStringLiteral("sid"));
    const auto cents = [&q](const char* column) { return num::ToCents(q.number(QLatin1String(column))); };
    // What the other payment columns leave of the total, in cents: total 100.00, cash 30.00,
    // weixin 20.00 gives 5000, so kafu 50.00.
    const qint64 kafu = cents("total_money") - cents("yinlian") - cents("cash") - cents("weixin") - cents("zhifb") -
                        cents("wxtransfer") - cents("alitransfer");
    r.kafu = double(kafu) / 100.0;
    r.payState = payStateOf(q.number(QStringLiteral("total_money")), q.number(QStringLiteral("weixin")),
                            q.number(QStringLiteral("zhifb")));
    return r;
}

BarcodeHits findBarcode(db::Connection& conn, const QString& code)
{
    BarcodeHits hits;
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select goods_id,hide from goods where barcode=:c order by goods_id"),
                        {{QStringLiteral(":c"), code}});
    // Counts hidden rows too; visible collects only rows with hide 0, in goods_id order.
    hits.all = q.rowCount();
    for (q.first(); !q.eof(); q.next())
        if (q.integer(QStringLiteral("hide")) == 0)
            hits.visible.push_back(q.integer(QStringLiteral("goods_id")));
    return hits;
}

std::optional<GoodsPick> goodsById(db::Connection& conn, qint64 goodsId)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QStringLiteral("select goods_id,barcode,name,guige,unit,price from goods where goods_id=:id"),
                        {{QStringLiteral(":id"), goodsId}});
    if (q.isEmpty())
        return std::nullopt;
    GoodsPick g;
    g.goodsId = q.integer(QStringLiteral("goods_id"));
    g.barcode = q.text(QStringLiteral("barcode"));
    g.name = q.text(QStringLiteral("name"));
    g.guige = q.text(QStringLiteral("guige"));
    g.unit = q.text(QStringLiteral("unit"));
    g.price = q.number(QStringLiteral("price"));
    return g;
}

QString amountFor(const QString& quantityText, double price)
{
    bool ok = false;
    double q = number(quantityText, &ok);
    // A quantity that is no number counts 1: "abc" at 3.50 gives "3.50".
    if (!ok)
        q = 1;
    return money(q * price);
}

std::optional<ReturnLine> enteredLine(db::Connection& conn, qint64 goodsId, const QString& guige, const QString& unit,
                                      const QString& quantity, const QString& amount)
{
    bool ok = false;
    const double q = number(quantity, &ok);
    // Only the quantity is checked; the amount text is taken as typed.
    if (!ok || q <= 0)
        return std::nullopt;
    db::Query g(conn);
    db::OpenReadOnlySQL(g,
                        QStringLiteral("select goods_id,barcode,name,price,price2,costprice,ifdis,ifaddup,class_name") +
                            QLatin1String(kGoodsExtras) + QStringLiteral(" from goods where goods_id=:id"),
                        {{QStringLiteral(":id"), goodsId}});
    if (g.isEmpty())
        return std::nullopt;
    ReturnLine line;
    line.caption = g.text(QStringLiteral("barcode"));
    line[R::Name] = g.text(QStringLiteral("name"));
    line[R::Guige] = guige;
    line[R::Unit] = unit;
    line[R::Quantity] = quantity;
    line[R::Amount] = amount;
    line[R::Price] = money(g.number(QStringLiteral("price")));
    line[R::CostTotal] = money(q * g.number(QStringLiteral("costprice")));
    line[R::GoodsId] = QString::number(goodsId);
    fillGoodsPart(line, g);
    // Entered lines start ticked and uncapped, with the typed quantity and amount as their bases.
    line.checked = true;
    line.baseQuantity = q;
    line.baseAmount = number(amount);
    line.capped = false;
    return line;
}

QuantityEdit setQuantity(ReturnLine& line, const QString& text)
{
    bool ok = false;
    const double n = number(text, &ok);
    // A base quantity of 0 or less is refused here because the new amount below divides by it.
    if (!ok || n <= 0 || line.baseQuantity <= 0)
        return QuantityEdit::Unchanged;
    // Quantities are compared at the thousandths the till shows.
    if (line.capped && std::llround(n * 1000) > std::llround(line.baseQuantity * 1000))
        return QuantityEdit::AboveSold;
    // Scaled from the bases, not from the current amount: base 3 for 9.00, typed 2 gives 6.00, and
    // 3 again gives 9.00 back. The cost total uses the stored cost price.
    line[R::Amount] = money(n * line.baseAmount / line.baseQuantity);
    line[R::Quantity] = num::FloatToStr(n);
    line[R::CostTotal] = money(n * number(line[R::CostPrice]));
    return QuantityEdit::Changed;
}

Totals totalsOf(const std::vector<ReturnLine>& lines)
{
    Totals t;
    for (const ReturnLine& line : lines) {
        // Unticked lines count for nothing.
        if (!line.checked)
            continue;
        t.quantity += number(line[R::Quantity]);
        // Each line is rounded to cents before adding, so the total matches the sum of the shown
        // amounts.
        t.cents += num::ToCents(number(line[R::Amount]));
    }
    return t;
}

// No money shows as "0", not "0.00".
QString moneyText(qint64 cents) { return cents == 0 ? QStringLiteral("0") : money(double(cents) / 100.0); }

SaleLine saleLineOf(const ReturnLine& line)
{
    const double quantity = number(line[R::Quantity]);
    const double amount = number(line[R::Amount]);
    double price = number(line[R::Price]);
    // No retail price: the unit price comes from the amount, 6.00 for 2 gives 3.00; a zero
    // quantity gives 0.
    if (num::ToCents(price) == 0)
        price = quantity != 0 ? amount / quantity : 0;
    QString rate = QStringLiteral("100");
    // Rate is the amount as a rounded percent of quantity × price, at least two digits with the
    // sign ahead: 8.50 of 1 × 10.00 gives "85", 5.00 of 100.00 gives "05". With no such product it
    // stays "100".
    if (num::ToCents(quantity * price) != 0) {
        const qint64 r = std::llround(amount * 100 / (quantity * price));
        rate = (r < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("%1").arg(std::llabs(r), 2, 10, QLatin1Char('0'));
    }
    SaleLine s;
    s.marker = SaleLine::Returned;
    s.caption = line.caption;
    s[SaleLine::Name] = line[R::Name];
    s[SaleLine::Price] = money(price);
    s[SaleLine::MemberPrice] = line[R::SpecialPrice];
    s[SaleLine::Rate] = rate;
    // A zero quantity is written as 0 rather than negated.
    s[SaleLine::Quantity] = num::FloatToStr(quantity == 0 ? 0.0 : -quantity);
    s[SaleLine::Amount] = money(-amount);
    s[SaleLine::CostPrice] = line[R::CostPrice];
    // The cost total is negated like the amount so the returned line takes cost back out.
    s[SaleLine::CostAmount] = money(-number(line[R::CostTotal]));
    s[SaleLine::IfDis] = line[R::IfDis];
    s[SaleLine::IfAddup] = line[R::IfAddup];
    s[SaleLine::MoneyPerPoint] = line[R::PointsRate];
    s[SaleLine::GoodsId] = line[R::GoodsId];
    s[SaleLine::SpecialFlag] = line[R::SpecialFlag];
    return s;
}

namespace {
// The program folder path is joined as given, so it must already end with a separator.
QString listPath(const QString& appPath) { return appPath + QStringLiteral("returned.txt"); }
}  // namespace

bool wasReturned(const QString& appPath, const QString& number)
{
    const QString n = number.trimmed();
    // A blank number or no list file means not returned.
    if (n.isEmpty() || !QFile::exists(listPath(appPath)))
        return false;
    // Lines are matched trimmed, so stray spaces or a CR in the file do not hide a number.
    for (const QString& line : textfile::readLines(listPath(appPath)))
        if (line.trimmed() == n)
            return true;
    return false;
}

bool noteReturned(const QString& appPath, const QStringList& numbers)
{
    QStringList lines;
    // Existing entries are trimmed and blank lines dropped, so a rewrite also tidies the file.
    if (QFile::exists(listPath(appPath)))
        for (const QString& line : textfile::readLines(listPath(appPath)))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
    bool added = false;
    for (const QString& n : numbers) {
        const QString t = n.trimmed();
        if (!t.isEmpty() && !lines.contains(t)) {
            lines << t;
            added = true;
        }
    }
    // Nothing new to add: no write, and success.
    if (!added)
        return true;
    // The whole list is rewritten with CRLF after every entry, the last included.
    return textfile::writeAtomic(listPath(appPath), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

bool noteStoredReturn(const QString& appPath, const SaleList& sale, const QStringList& receipts)
{
    // The first returned line is enough to note the receipts; a sale with none writes nothing and
    // reports success.
    for (const SaleLine& line : sale.lines)
        if (line.marker == SaleLine::Returned)
            return noteReturned(appPath, receipts);
    return true;
}

}  // namespace tl::till::returns
