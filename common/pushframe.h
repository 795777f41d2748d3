#pragma once

// The one check of a push frame from the shop owner's phone (the till and the back office both
// use it). A frame acts only when it passes; everything else is "ignored" and changes nothing.
//
// What a frame must be to act:
// - a text of at most kMaxFrameBytes (UTF-8) holding one JSON object with a known `action`;
// - meant for this shop: with a `shopid` field, that field equals `shopId` exactly ("T-10" is not
//   "T-1"); without one, the text contains `shopId`; an empty `shopId` acts on nothing;
// - numbers are decimal texts (or JSON numbers) without an exponent; ids are whole numbers above 0.
//
// Per action:
// - "pc_wx_member": `card_id` required; `new` is "true" (or JSON true) or not.
// - "app_goods_add": `rows` is one goods object (or a text holding one); an empty or missing
//   `price`, `price2` or `amount` is 0, one that is not a number refuses the frame.
// - "pc_check_goods": `rows` is a non-empty array of {`goods_id`, `amount`}; one malformed row
//   refuses the whole frame.
// - "app_goods": `rows` is an array of {`goods_id`, `amount`}; rows whose id or quantity is not a
//   whole number above 0 are left out (the frame still acts on the others).
// Whether a goods id exists is for the caller to test against its database.

#include <QList>
#include <QString>

namespace tl::push {

inline constexpr qsizetype kMaxFrameBytes = 1024 * 1024;

enum class Action {
    Ignored,
    WxMember,     // pc_wx_member
    GoodsAdd,     // app_goods_add
    CheckGoods,   // pc_check_goods
    CartGoods,    // app_goods
};

struct WxMember {
    bool isNew = false;
    QString cardId;
    QString openId;
    QString nickName;
    QString headImgUrl;
};

struct NewGoods {
    QString barcode;
    QString name;
    QString goodsNo;
    QString guige;
    double price = 0;
    double price2 = 0;
    double amount = 0;
};

struct StockRow {
    qint64 goodsId = 0;
    double amount = 0;
};

struct CartRow {
    qint64 goodsId = 0;
    int amount = 0;
};

struct Frame {
    Action action = Action::Ignored;
    QString reason;              // why it was ignored (for tests and diagnostics; never shown)
    WxMember member;             // WxMember
    NewGoods goods;              // GoodsAdd
    QList<StockRow> stock;       // CheckGoods
    QList<CartRow> cart;         // CartGoods
};

// Checks one received text frame against the shop's id.
Frame CheckFrame(const QString& text, const QString& shopId);

// A decimal number without exponent ("12", "-3.5", " 7 "); false for anything else.
bool ParseDecimal(const QString& text, double* value);
// A whole number above 0 that fits in 63 bits.
bool ParseId(const QString& text, qint64* value);

const char* actionName(Action action);

}  // namespace tl::push
