/*
 * Turns goods rows into sale lines and puts them into the sale list, returning a SaleResult that
 * the screen acts on. An entered code first goes to AddScaleGoods; only a NotScale result goes on
 * to the exact look-up, then to the fuzzy one. addgoods raises a line already holding the goods or
 * builds a new one through lineFromRow and addNewLine. The data module's queries are shared:
 * goodsRow reads the current row of dm.ZQuery or dm.goodsQuery, and lineFromRow reuses
 * dm.tempQuery twice in a row. Every new or raised line must pass lineFits before it enters the
 * list.
 */
#include "till/sale/saleops.h"

#include "common/numbers.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/sale/goodslookup.h"
#include "till/sale/pricing.h"
#include "till/sale/salestate.h"
#include "till/core/tdm.h"

namespace tl::till {

namespace {

using L = SaleLine;

// Formats with two decimal places, the form of every Amount and MemberPrice sub-item.
QString money(double v) { return num::FormatFloat(QStringLiteral("0.00"), v); }

// Empty or unparsable rate text counts as 100, so multiplying by rate / 100 leaves the amount as
// it is; "90" turns 20.00 into 18.00.
double rateOf(const QString& text) { return text.isEmpty() ? 100 : num::StrToFloatDef(text, 100); }

// Money per point of the goods' category, or the shop's rate when the category has no row.
QString pointsRateOf(TDM& dm, const QString& className)
{
    // Reads dm.tempQuery at once, because applySpecialPrice reopens the same query right after.
    db::OpenReadOnlySQL(dm.tempQuery, QStringLiteral("select add_rate from class where class_name=:c"),
                        {{QStringLiteral(":c"), className}});
    // A category without a class row falls back to the global PointsRate.
    if (dm.tempQuery.isEmpty())
        return QString::number(PointsRate);
    return num::StoredText(dm.tempQuery.value(0));
}

// Special price of the goods: the flag, sub-item 2 and the marker.
void applySpecialPrice(TDM& dm, SaleLine& line, qint64 goodsId)
{
    db::OpenReadOnlySQL(dm.tempQuery, QStringLiteral("select tprice from tejia where goods_id=:id"),
                        {{QStringLiteral(":id"), goodsId}});
    // The special price overwrites the MemberPrice sub-item, so setScannedQuantity later prices a
    // member's line with it.
    if (dm.tempQuery.isEmpty()) {
        line[L::SpecialFlag] = QStringLiteral("0");
        line.marker = SaleLine::Normal;
    } else {
        line[L::SpecialFlag] = QStringLiteral("-1");
        line[L::MemberPrice] = money(dm.tempQuery.number(QStringLiteral("tprice")));
        line.marker = SaleLine::Special;
    }
}

// The sub-items every new line takes from its goods row.
SaleLine lineFromRow(TDM& dm, const GoodsRow& row, const QString& code, double price)
{
    // The caption is the code passed in: the barcode for ordinary goods, the decoded goods code
    // for a scale line.
    SaleLine line;
    line.caption = code;
    line[L::Name] = row.name;
    line[L::Price] = money(price);
    // Left empty when there is no member price; setScannedQuantity tests exactly this emptiness.
    line[L::MemberPrice] = row.price2 > 0 ? money(row.price2) : QString();
    line[L::CostPrice] = row.costpriceText;
    line[L::IfDis] = row.ifdis;
    line[L::IfAddup] = row.ifaddup;
    line[L::MoneyPerPoint] = pointsRateOf(dm, row.class_name);
    line[L::GoodsId] = QString::number(row.goods_id);
    // Runs after MemberPrice is set so a special price replaces it.
    applySpecialPrice(dm, line, row.goods_id);
    return line;
}

SaleResult refusedLine()
{
    SaleResult r;
    r.kind = SaleResult::Refused;
    r.error = lineTooLargeText();
    return r;
}

// A new line of `quantityText` at retail price `price`.
SaleResult addNewLine(SaleContext& ctx, const GoodsRow& row, double price, const QString& quantityText)
{
    // Unparsable quantity text counts as 0.
    const double q = num::StrToFloatDef(quantityText, 0);
    SaleLine line = lineFromRow(ctx.dm, row, row.barcode, price);
    const QString rate = pricing::newLineRate(row.ifdis, ctx.state, Setting);
    line[L::Rate] = rate;
    line[L::Quantity] = quantityText;
    // A member with a member price pays price2 × q, with no rate; otherwise price × q × rate /
    // 100, e.g. 10 × 2 × 90 / 100 = 18.00.
    if (ctx.state.ismember && row.price2 > 0)
        line[L::Amount] = money(row.price2 * q);
    else
        line[L::Amount] = money(price * q * rateOf(rate) / 100);
    // Cost amount is kept to three decimals here, unlike the two of setScannedQuantity.
    line[L::CostAmount] = num::FormatFloat(QStringLiteral("0.000"), q * row.costprice);
    SaleResult r;
    // Checked before append, so a refused line never enters the list.
    if (!lineFits(line))
        return refusedLine();
    r.kind = SaleResult::Added;
    r.line = ctx.list.append(line);
    return r;
}

SaleResult raise(SaleContext& ctx, int index, double q)
{
    // Works on a copy so that a refused quantity leaves the list's line untouched.
    SaleLine raised = ctx.list.at(index);
    setScannedQuantity(raised, q, ctx.state.ismember, ctx.s4r5);
    if (!lineFits(raised))
        return refusedLine();
    ctx.list.at(index) = raised;
    // The raised line becomes the selected one.
    ctx.list.selected = index;
    SaleResult r;
    r.kind = SaleResult::Raised;
    r.line = index;
    return r;
}

}  // namespace

GoodsRow goodsRow(const db::Query& q)
{
    GoodsRow g;
    g.goods_id = q.integer(QStringLiteral("goods_id"));
    g.barcode = q.text(QStringLiteral("barcode"));
    g.name = q.text(QStringLiteral("name"));
    g.class_name = q.text(QStringLiteral("class_name"));
    g.price = q.number(QStringLiteral("price"));
    g.price2 = q.number(QStringLiteral("price2"));
    g.amount = q.number(QStringLiteral("amount"));
    g.costprice = q.number(QStringLiteral("costprice"));
    // The cost price is kept both as a number for arithmetic and as stored text for the line's
    // CostPrice.
    g.costpriceText = num::StoredText(q.value(QStringLiteral("costprice")));
    g.ifdis = num::StoredText(q.value(QStringLiteral("ifdis")));
    g.ifaddup = num::StoredText(q.value(QStringLiteral("ifaddup")));
    return g;
}

StockNotice stockNotice(const QString& code, double stock)
{
    StockNotice n;
    const QString s = num::FloatToStr(stock);
    n.status = QStringLiteral("商品") + code + QStringLiteral("库存:") + s;
    // Zero stock counts as none left, so stock 0 also gets the negative-stock status and warning.
    if (stock <= 0 && Setting.zeromsg) {
        n.status = code + QStringLiteral("负库存！");
        n.warning = QStringLiteral("提示：此商品库存为") + s + QStringLiteral(",请及时补充库存");
    }
    return n;
}

void setScannedQuantity(SaleLine& line, double q, bool member, bool s4r5)
{
    // The member price applies only with a member attached and a non-empty MemberPrice.
    const bool memberPrice = member && !line[L::MemberPrice].isEmpty();
    const double unit = StrToFloatEx(memberPrice ? line[L::MemberPrice] : line[L::Price]);
    double amount = memberPrice ? q * unit : q * unit * rateOf(line[L::Rate]) / 100;
    // With s4r5 the amount goes through pricing::R1 before formatting.
    if (s4r5)
        amount = pricing::R1(amount);
    line[L::Quantity] = num::FloatToStr(q);
    line[L::Amount] = money(amount);
    line[L::CostAmount] = money(q * StrToFloatEx(line[L::CostPrice]));
}

bool lineFits(const SaleLine& line)
{
    const double q = num::StrToFloatDef(line[L::Quantity], 0);
    // Both the charged amount and the retail value must fit: quantity 3 at price 10 with amount 27
    // checks 27 and 30.
    return num::AmountFits(StrToFloatEx(line[L::Amount])) && num::AmountFits(q * StrToFloatEx(line[L::Price]));
}

QString lineTooLargeText()
{
    return QStringLiteral("一行商品的金额不能超过") + num::Format2n(num::kMaxAmount) + QStringLiteral("，请修改价格或数量");
}

void setLineQuantity(SaleLine& line, double q)
{
    // Scales the current amount by q / old quantity so the effective unit price stays: amount 18
    // at quantity 2 becomes 27 at quantity 3.
    const double b = num::StrToFloatDef(line[L::Quantity], 0);
    // A line of quantity 0 has no unit price to keep: price it from its retail price and rate.
    const double amount = b != 0 ? q * StrToFloatEx(line[L::Amount]) / b
                                 : q * StrToFloatEx(line[L::Price]) * rateOf(line[L::Rate]) / 100;
    line[L::Quantity] = num::FloatToStr(q);
    line[L::Amount] = money(amount);
    line[L::CostAmount] = money(q * StrToFloatEx(line[L::CostPrice]));
}

void deleteLine(SaleList& list, int index)
{
    if (index < 0 || index >= list.count())
        return;
    list.remove(index);
    // After removal the last line is selected; an emptied list gives -1.
    list.selected = list.count() - 1;
}

SaleResult addgoods(SaleContext& ctx, const GoodsRow& row)
{
    // Built first so that even a cancelled price dialog returns the stock message.
    const StockNotice notice = stockNotice(row.barcode, row.amount);
    SaleResult r;
    const int existing = ctx.list.findGoods(QString::number(row.goods_id));
    if (existing >= 0) {
        // A goods already in the list is raised by exactly one.
        const double q = num::StrToFloatDef(ctx.list.at(existing)[L::Quantity], 0) + 1;
        r = raise(ctx, existing, q);
    } else {
        double price = row.price;
        QString quantity = QStringLiteral("1");
        // A price of 0 asks the dialog; without an asker or on cancel nothing is added.
        if (price == 0) {
            const std::optional<PriceEntry> entry = ctx.askPrice ? ctx.askPrice(row.name) : std::nullopt;
            if (!entry) {
                r.kind = SaleResult::Cancelled;
                r.status = notice.status;
                r.warning = notice.warning;
                return r;
            }
            price = entry->price;
            quantity = entry->quantity;
        }
        r = addNewLine(ctx, row, price, quantity);
    }
    r.status = notice.status;
    r.warning = notice.warning;
    return r;
}

SaleResult AddPickedGoods(SaleContext& ctx, qint64 goodsId)
{
    // FindGoodsById leaves the found row in dm.ZQuery; an unknown id gives a Nothing result.
    if (!FindGoodsById(ctx.dm, goodsId))
        return {};
    return addgoods(ctx, goodsRow(ctx.dm.ZQuery));
}

SaleResult AddGoodsById(SaleContext& ctx, qint64 goodsId, int n)
{
    if (goodsId <= 0 || n <= 0)
        return {};
    db::OpenQuerySQL(ctx.dm.ZQuery, QStringLiteral("select * from goods where goods_id=:id"),
                     {{QStringLiteral(":id"), goodsId}});
    if (ctx.dm.ZQuery.isEmpty())
        return {};
    const GoodsRow row = goodsRow(ctx.dm.ZQuery);
    const int existing = ctx.list.findGoods(QString::number(row.goods_id));
    // Sets the existing line's quantity to n rather than adding n to it.
    if (existing >= 0)
        return raise(ctx, existing, n);
    // Uses row.price even when it is 0, with no dialog and no stock notice.
    return addNewLine(ctx, row, row.price, QString::number(n));
}

SaleResult AddScaleGoods(SaleContext& ctx, const QString& code)
{
    SaleResult r;
    // The trimmed code is decoded with the layout of ctx.scale.
    const ScaleCode sc = chengchuli(ctx.scale, code.trimmed());
    if (!sc.valid) {
        r.kind = SaleResult::NotScale;
        return r;
    }
    // Preset so that each early return below reports a refusal.
    r.kind = SaleResult::Refused;
    if (!FindScaleGoods(ctx.dm, sc.goodsCode)) {
        r.error = QStringLiteral("未找到此编号的商品！");
        return r;
    }
    const GoodsRow row = goodsRow(ctx.dm.ZQuery);
    const StockNotice notice = stockNotice(sc.goodsCode, row.amount);
    r.status = notice.status;
    r.warning = notice.warning;

    // The member price, when it applies, is the unit price used to turn a money code into a
    // quantity.
    const bool memberPrice = ctx.state.ismember && row.price2 > 0;
    const ScaleQuantity sq = scaleQuantity(ctx.scale.mode, sc.value, memberPrice ? row.price2 : row.price);
    if (!sq.ok) {
        r.error = QStringLiteral("此商品单价为0，无法按金额码计算数量！");
        return r;
    }
    if (sc.value == 0) {
        r.error = QStringLiteral("电子秤条码中的重量或金额为0！");
        return r;
    }

    SaleLine line = lineFromRow(ctx.dm, row, sc.goodsCode, row.price);
    // A member's line takes the member's rate as if the member had been attached after the scan.
    const QString rate = ctx.state.ismember ? pricing::newLineRate(row.ifdis, ctx.state, Setting) : QStringLiteral("100");
    line[L::Rate] = rate;
    line[L::Quantity] = num::FormatFloat(QStringLiteral("#0.000"), sq.quantity);
    line[L::Amount] = money(memberPrice ? sq.amount : sq.amount * rateOf(rate) / 100);
    line[L::CostAmount] = money(sq.quantity * row.costprice);
    if (!lineFits(line)) {
        r.error = lineTooLargeText();
        return r;
    }
    r.kind = SaleResult::Added;
    r.line = ctx.list.append(line);
    return r;
}

SaleResult enterGoodsCode(SaleContext& ctx, const QString& input)
{
    const QString x = input.trimmed();
    SaleResult r;
    if (x.isEmpty())
        return r;
    // Checked before AddScaleGoods or any look-up runs a query.
    if (!fitsLikePattern(ctx.dm, x)) {   // refused before any query
        r.kind = SaleResult::Refused;
        r.error = QStringLiteral("输入的内容太长，请重新输入商品编号或条码");
        return r;
    }
    // Anything but NotScale, refusals included, is the final answer for this code.
    r = AddScaleGoods(ctx, x);
    if (r.kind != SaleResult::NotScale)
        return r;
    GoodsSearch search;
    // One exact hit leaves its row current in dm.goodsQuery.
    const int n = FindGoodsExact(ctx.dm, x, &search);
    if (n == 1)
        return addgoods(ctx, goodsRow(ctx.dm.goodsQuery));
    // Cleared because r still holds the NotScale result.
    r = SaleResult{};
    if (n > 1) {
        r.kind = SaleResult::PickExact;
        r.search = search;
    } else if (FindGoodsLike(ctx.dm, x, &search) > 0) {
        r.kind = SaleResult::PickFuzzy;
        r.search = search;
    } else {
        // The screen offers the quick entry of the code.
        r.kind = SaleResult::Unknown;
        r.status = QStringLiteral("未找到商品：") + x;
    }
    return r;
}

}  // namespace tl::till
