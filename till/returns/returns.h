// The arithmetic and the reads of a return, without the window: the lines of a sold receipt with
// their prices, goods entered by barcode, the quantity edit of a line, the totals, the refund
// state of the returned order, the sale line a returned line becomes, and the list of receipts
// that were already returned ("returned.txt").
#pragma once

#include "till/sale/saleline.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

namespace tl::db { class Connection; }

namespace tl::till::returns {

// One line of the return list: the caption is the barcode, the sub-items are the texts shown
// and kept by position.
struct ReturnLine {
    enum Index {
        Name = 0,
        Guige = 1,
        Unit = 2,
        Quantity = 3,      // quantity to return
        Amount = 4,        // amount to refund, "0.00"
        Price = 5,         // retail price, "0.00"
        CostPrice = 6,     // as stored
        CostTotal = 7,     // quantity x cost price, "0.00"
        IfDis = 8,
        IfAddup = 9,
        PointsRate = 10,
        GoodsId = 11,
        SpecialFlag = 12,  // "-1" when the goods has a special price
        SpecialPrice = 13, // special price, else member price above 0, else empty
        SubItemCount = 14
    };
    QString caption;
    std::array<QString, SubItemCount> sub;
    bool checked = false;
    // The quantity and amount the line came with (sold on the receipt, or typed): a new quantity
    // is priced from them, so lowering and raising again gives the amounts back.
    double baseQuantity = 0;
    double baseAmount = 0;
    // A line of a receipt: its quantity cannot rise above the sold quantity.
    bool capped = false;

    QString& operator[](int i) { return sub[size_t(i)]; }
    const QString& operator[](int i) const { return sub[size_t(i)]; }
};

// A sold order as the return window loads it.
struct Receipt {
    QString orderId;
    std::vector<ReturnLine> lines;   // unticked, in the order's line order
    bool orderFound = false;         // the order row exists
    QString cardId;
    QString salesNo;
    qint64 salesId = -1;
    double kafu = 0;                 // the part paid from the member card
    int payState = 1;                // how the return is refunded (see payStateOf)
};

// The lines (with their goods) and the order row of the receipt `number`; no lines when the
// number is unknown. Throws db::DbError.
Receipt loadReceipt(db::Connection& conn, const QString& number);

// 2: the order was paid wholly by WeChat Pay (weixin above 0 and equal to the total in cents);
// 3: likewise by Alipay; 1 otherwise (the return is settled in cash).
int payStateOf(double totalMoney, double weixin, double zhifb);

// The goods rows with this barcode: every row's count, and the visible rows to pick from.
struct BarcodeHits {
    int all = 0;                   // rows of any visibility
    std::vector<qint64> visible;   // goods ids of the visible rows
};
BarcodeHits findBarcode(db::Connection& conn, const QString& code);

// A goods row for the barcode page: what the page shows once it is taken.
struct GoodsPick {
    qint64 goodsId = 0;
    QString barcode;
    QString name;
    QString guige;
    QString unit;
    double price = 0;
};
std::optional<GoodsPick> goodsById(db::Connection& conn, qint64 goodsId);

// The ticked line for goods entered by barcode with the typed size (规格), unit, quantity and
// amount; nothing for an unknown goods id or a quantity that is no number above 0.
std::optional<ReturnLine> enteredLine(db::Connection& conn, qint64 goodsId, const QString& guige, const QString& unit,
                                      const QString& quantity, const QString& amount);

// The amount of `quantityText` of goods at `price` ("0.00"); a text that is no number counts 1.
QString amountFor(const QString& quantityText, double price);

// A new quantity typed over a line.
enum class QuantityEdit {
    Unchanged,   // no number, 0 or less, or a line whose quantity is 0 or less
    AboveSold,   // above the sold quantity of a receipt line: refused
    Changed,
};
QuantityEdit setQuantity(ReturnLine& line, const QString& text);

// Quantity and amount (in cents) of the ticked lines.
struct Totals {
    double quantity = 0;
    qint64 cents = 0;
};
Totals totalsOf(const std::vector<ReturnLine>& lines);
// The amount total as the window shows it: "0" for nothing, else two decimals.
QString moneyText(qint64 cents);

// The sale line a ticked return line becomes: marker "returned", negative quantity, amount and
// cost total, the unit price and the discount rate that keep the refunded amount.
SaleLine saleLineOf(const ReturnLine& line);

// "returned.txt" in the program folder: the receipts whose return was stored.
bool wasReturned(const QString& appPath, const QString& number);
// Adds the numbers not yet listed; false when the file could not be written.
bool noteReturned(const QString& appPath, const QStringList& numbers);
// A stored sale with returned lines notes the receipts they came from (`receipts`); false when
// the file could not be written.
bool noteStoredReturn(const QString& appPath, const SaleList& sale, const QStringList& receipts);

}  // namespace tl::till::returns
