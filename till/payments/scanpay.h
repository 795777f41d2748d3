// Scan payments and refunds without the window: the texts and paths of each provider, the
// request bodies, and how a reply of the cloud is read. The sale screen and the wait window
// call these; tests call them directly.
#pragma once

#include "common/jsonbody.h"

#include <QString>

namespace tl::till {

// Texts and paths of one scan mode ("微信支付" or "支付宝支付").
struct ScanMode {
    QString caption;        // the mode label
    QString prompt;         // input box prompt
    QString productSuffix;  // after the shop name in `product`
    QString scanPath;
    QString pollPath;
    QString refundPath;
    QString paidStatus;     // status panel text after payment
    QString refundedStatus; // status panel text after a refund
    QString refundFailedQuestion;
    bool priceInFen = false;
};

// The texts of a scan mode; nullptr for any other label.
const ScanMode* scanMode(const QString& caption);

// The request of a scan payment; `fen` is the amount in fen (WeChat sends fen, Alipay yuan).
struct ScanPayRequest {
    QString shopName;
    QString authCode;
    QString shopId;
    QString seller;
    QString cardId;
    QString orderNo;
};
JsonBody scanPayBody(const ScanMode& mode, qint64 fen, const ScanPayRequest& request);

// The poll of a payment waiting for the customer.
JsonBody pollBody(const QString& tradeNo);

// The refund of `fen` of the order `scanPayNo` (sent in yuan).
JsonBody refundBody(const QString& shopId, const QString& scanPayNo, qint64 fen);

// The other amount in whole fen, rounded half away from zero (1.005 gives 101).
qint64 toFen(const QString& moneyText);

// What a reply to a scan payment says.
struct ScanReply {
    enum Outcome {
        Paid,     // `success` is "true" (text or boolean)
        Wait,     // "非免密" with a trade number: the customer confirms on the phone
        Unknown,  // empty (no answer), unreadable, or "非免密" without a trade number: ask
        Failed,   // a readable refusal, or text without ":"
    };
    Outcome outcome = Failed;
    QString tradeNo;
};
ScanReply judgeScanReply(const QString& reply);

// What a poll reply says: paid, readable and not paid, or nothing readable (poll again).
enum class PollReply { Paid, NotPaid, Unreadable };
PollReply judgePollReply(const QString& reply);

// What a refund reply says. A JSON object answers by its `success`; other text by containing
// "true"; an empty reply leaves it unknown.
enum class RefundReply { Refunded, Failed, Unknown };
RefundReply judgeRefundReply(const QString& reply);

}  // namespace tl::till
