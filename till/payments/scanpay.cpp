/*
 * Builds the cloud request bodies for scan payments, payment polls and refunds, and sorts the
 * cloud's raw reply text into outcomes. scanMode picks one of two fixed provider records by label,
 * and the body builders convert fen per provider. The judge functions parse a reply through
 * asObject and read fields as text through fieldText, so a boolean true and the string "true"
 * count alike.
 */
#include "till/payments/scanpay.h"

#include "common/numbers.h"
#include "till/core/globals.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tl::till {

namespace {

const ScanMode kWeChat{QStringLiteral("微信支付"),
                       QStringLiteral("请扫描顾客微信支付二维码："),
                       QStringLiteral("的微信支付订单"),
                       QStringLiteral("/pay/wx/scan"),
                       QStringLiteral("/pay/wx/query_order"),
                       QStringLiteral("/pay/wx/scan_refund"),
                       QStringLiteral("微信支付成功"),
                       QStringLiteral("已退款到客户微信上!"),
                       QStringLiteral("微信退款失败!是否要使用现金退款重新结账？"),
                       true};
const ScanMode kAlipay{QStringLiteral("支付宝支付"),
                       QStringLiteral("请扫描顾客支付宝支付二维码："),
                       QStringLiteral("的支付宝支付订单"),
                       QStringLiteral("/pay/ali/scan"),
                       QStringLiteral("/pay/ali/query_order"),
                       QStringLiteral("/pay/ali/scan_refund"),
                       QStringLiteral("支付宝支付成功"),
                       QStringLiteral("已退款到客户支付宝上!"),
                       QStringLiteral("支付宝退款失败!是否要使用现金退款重新结账？"),
                       false};

// The reply as a JSON object; false when it is none.
bool asObject(const QString& reply, QJsonObject* out)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &err);
    // Text that parses to an array or a bare value also fails here, and *out is left untouched on
    // any failure.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

// A field as text: strings as they are, booleans "true"/"false", numbers in the general format.
QString fieldText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A numeric success never formats as "true", so it judges as not paid or failed.
    if (v.isDouble())
        return num::FloatToStr(v.toDouble());
    // Missing keys, null, arrays and objects give empty text, which equals none of the compared
    // values.
    return {};
}

}  // namespace

// Only an exact label matches. The pointer is to one of the two file-level records, so it stays
// valid for the whole run.
const ScanMode* scanMode(const QString& caption)
{
    if (caption == kWeChat.caption)
        return &kWeChat;
    if (caption == kAlipay.caption)
        return &kAlipay;
    return nullptr;
}

JsonBody scanPayBody(const ScanMode& mode, qint64 fen, const ScanPayRequest& r)
{
    JsonBody body;
    body.add(QStringLiteral("product"), r.shopName + mode.productSuffix);
    // Example: 1234 fen goes out as the integer 1234 for WeChat and as the number 12.34 for
    // Alipay.
    if (mode.priceInFen)
        body.add(QStringLiteral("price"), fen);
    else
        body.addNumber(QStringLiteral("price"), double(fen) / 100.0);
    body.add(QStringLiteral("auth_code"), r.authCode)
        .add(QStringLiteral("shopid"), r.shopId)
        .add(QStringLiteral("fendian"), "0")
        .add(QStringLiteral("seller"), r.seller)
        .add(QStringLiteral("card_id"), r.cardId)
        .add(QStringLiteral("serial_number"), r.orderNo);
    return body;
}

JsonBody pollBody(const QString& tradeNo)
{
    JsonBody body;
    body.add(QStringLiteral("order_id"), tradeNo);
    return body;
}

JsonBody refundBody(const QString& shopId, const QString& scanPayNo, qint64 fen)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("serial_number"), scanPayNo)
        .addNumber(QStringLiteral("refund_fee"), double(fen) / 100.0);
    return body;
}

qint64 toFen(const QString& moneyText) { return num::ToCents(StrToFloatEx(moneyText)); }

ScanReply judgeScanReply(const QString& reply)
{
    // The checks run in this order, so an empty reply is Unknown before the ':' test could call it
    // Failed.
    if (reply.isEmpty())
        return {ScanReply::Unknown, {}};
    // Text without ':' cannot be an object with a member, so "{" alone is Failed here, while
    // {"a":1} gets past this test and is Unknown for lacking success.
    if (!reply.contains(QLatin1Char(':')))
        return {ScanReply::Failed, {}};
    QJsonObject o;
    if (!asObject(reply, &o) || !o.contains(QLatin1String("success")))
        return {ScanReply::Unknown, {}};
    if (fieldText(o, "success") == QLatin1String("true"))
        return {ScanReply::Paid, {}};
    // Any readable not-paid reply with another message is a refusal. Example:
    // {"success":false,"msg":"非免密","out_trade_no":" 42 "} gives Wait with trade number "42".
    if (fieldText(o, "msg") != QStringLiteral("非免密"))
        return {ScanReply::Failed, {}};
    const QString trade = fieldText(o, "out_trade_no").trimmed();
    if (trade.isEmpty())
        return {ScanReply::Unknown, {}};
    return {ScanReply::Wait, trade};
}

PollReply judgePollReply(const QString& reply)
{
    QJsonObject o;
    // Unlike judgeScanReply, an empty or colon-less reply is Unreadable here rather than a
    // refusal.
    if (!reply.contains(QLatin1Char(':')) || !asObject(reply, &o) || !o.contains(QLatin1String("success")))
        return PollReply::Unreadable;
    return fieldText(o, "success") == QLatin1String("true") ? PollReply::Paid : PollReply::NotPaid;
}

RefundReply judgeRefundReply(const QString& reply)
{
    if (reply.isEmpty())
        return RefundReply::Unknown;
    QJsonObject o;
    if (asObject(reply, &o))
        return fieldText(o, "success") == QLatin1String("true") ? RefundReply::Refunded : RefundReply::Failed;
    // Non-JSON text, or JSON that is not an object such as [true], counts as refunded when it
    // contains "true" anywhere.
    return reply.contains(QLatin1String("true")) ? RefundReply::Refunded : RefundReply::Failed;
}

}  // namespace tl::till
