// Adding goods to the sale list and changing its lines, without the window: each operation works
// on the sale (list, member state, data module) and returns what the sale screen must show. After
// a line was added or changed the screen recomputes the sale (GoodsCount) and clears the input.
#pragma once

#include "till/sale/goodslookup.h"
#include "till/sale/saleline.h"
#include "till/sale/scalecode.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace tl::db { class Query; }

namespace tl::till {

class TDM;
struct SaleState;

// The values of a goods row that a sale line takes.
struct GoodsRow {
    qint64 goods_id = 0;
    QString barcode;
    QString name;
    QString class_name;
    double price = 0;      // retail price; 0 when missing
    double price2 = 0;     // member price; 0 or less: none
    double amount = 0;     // stock
    double costprice = 0;
    QString costpriceText; // as stored
    QString ifdis;         // "-1" takes discounts, "0" never (as stored)
    QString ifaddup;       // "-1" earns points (as stored)
};

// The current row of a query over `goods`.
GoodsRow goodsRow(const db::Query& q);

// What the price dialog returns for goods without a price.
struct PriceEntry {
    double price = 0;
    QString quantity = QStringLiteral("1");   // a number above 0
};
// Shows the price dialog for the goods of this name; nothing when the cashier cancels it.
using PriceAsker = std::function<std::optional<PriceEntry>(const QString& goodsName)>;

// Everything adding goods works on. The screen builds one from its own state.
struct SaleContext {
    TDM& dm;
    SaleList& list;
    const SaleState& state;
    bool s4r5 = false;       // rounding option "金额0.0x四舍五入" (opt1) for a raised quantity
    ScaleLayout scale{};     // scale codes of "cash.ini"
    PriceAsker askPrice{};   // the price dialog; none: goods without a price are not added
};

// The stock message of a scanned goods: status "商品<code>库存:<stock>"; with `zeromsg` and no
// stock left, status "<code>负库存！" and a warning to show.
struct StockNotice {
    QString status;
    QString warning;
};
StockNotice stockNotice(const QString& code, double stock);

struct SaleResult {
    enum Kind {
        Nothing,     // nothing done (empty code, id or quantity of 0 or less, unknown id)
        Added,       // a new line, now selected
        Raised,      // the quantity of an existing line changed; the line is selected
        Cancelled,   // the price dialog was cancelled
        PickExact,   // several goods have this code: the pick grid shows `search` (first rows in
                     // dm.goodsQuery); keep the input
        PickFuzzy,   // fuzzy hits: the pick grid shows `search` (first rows in dm.goodsQuery)
        Unknown,     // no goods has this code; `warning` says so
        Refused,     // a scale code that cannot be sold; `error` says why
        NotScale,    // not a scale code (AddScaleGoods only): look it up as an ordinary code
    };
    Kind kind = Nothing;
    int line = -1;        // the added or raised line
    QString status;       // for status panel 1 when not empty
    QString warning;      // warning box (negative stock) when not empty
    QString error;        // error box when not empty
    GoodsSearch search;   // the look-up behind the pick grid (PickExact, PickFuzzy)

    bool changed() const { return kind == Added || kind == Raised; }
    // The goods input is cleared afterwards, except when the pick grid shows exact hits.
    bool clearsInput() const { return kind != PickExact && kind != Nothing && kind != NotScale; }
};

// Enter on the goods input with a non-empty code: a scale code adds a weighed line; else the
// exact look-up adds the goods (one hit) or offers the pick grid (several); else the fuzzy
// look-up offers the pick grid; else the code is unknown. A text too long for the fuzzy look-up's
// pattern is refused before any query. Throws db::DbError.
SaleResult enterGoodsCode(SaleContext& ctx, const QString& input);

// Adds a goods row: a goods already in the list gets one more; otherwise a new line, for which
// goods without a price ask the price dialog. The stock message comes back in the result (for goods
// without a price the screen shows it after the dialog). Throws db::DbError.
SaleResult addgoods(SaleContext& ctx, const GoodsRow& row);

// The pick grid's row: the goods on sale with this id, added as by addgoods.
SaleResult AddPickedGoods(SaleContext& ctx, qint64 goodsId);

// Puts `n` of the goods with this id into the sale (hidden goods too): a line already holding it
// gets quantity n; otherwise a new line of n, without the stock message and without the price
// dialog. Nothing for an id or n of 0 or less or an unknown id. Refused when the line would not
// fit (lineFits). Throws db::DbError.
SaleResult AddGoodsById(SaleContext& ctx, qint64 goodsId, int n);

// A scale code: always a new line with the decoded quantity and amount. With a member attached
// the line takes the rate of any new member line (pricing::newLineRate) and, unless the member
// price applies, its amount at that rate. Refused for an unknown goods code, a money code of goods
// priced 0, and a weight or money of 0. NotScale when the code is not a scale code of the layout.
// Throws db::DbError.
SaleResult AddScaleGoods(SaleContext& ctx, const QString& code);

// A repeated scan or a pushed quantity: quantity q, amount q x unit x rate / 100 (the member
// price without the rate when a member is attached and the line has one), rounded to tenths
// with `s4r5`; cost amount q x cost price.
void setScannedQuantity(SaleLine& line, double q, bool member, bool s4r5);

// A line whose amount and whose retail value (quantity x retail price) stay within the amount cap
// (num::kMaxAmount), so the payable and the stored order are the exact sum of the lines. Adding
// goods, a repeated scan, a pushed quantity and a scale code refuse a line beyond it with
// lineTooLargeText; the price and quantity dialogs keep the cashier's entry until it fits.
bool lineFits(const SaleLine& line);
QString lineTooLargeText();

// The quantity dialog: quantity q, amount scaled from the current amount so the line's
// effective unit price stays, cost amount q x cost price.
void setLineQuantity(SaleLine& line, double q);

// Removes a line; the last line becomes the selected one.
void deleteLine(SaleList& list, int index);

}  // namespace tl::till
