// The kept payment: a scan payment or refund of the sale on screen, kept in "scanpay.json" in the
// program folder from just before its request goes out until the sale is stored. Whatever the
// network or the machine does, the till finds the money it took or gave back here, with the sale
// it belongs to, and never asks the cloud a second time for the same sale.
#pragma once

#include "till/sale/saleline.h"
#include "till/sale/salestate.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tl::till {

// The sale as the screen showed it when the payment was kept: lines, tender fields, member and
// salesperson, and the program-wide values of the sale.
struct KeptSale {
    std::vector<SaleLine> lines;
    int selected = -1;
    QString listTotal;     // sum of the lines
    QString totalLabel;    // "应收:" + sign + amount
    QString payable;       // "实收:"
    QString goodsCount;
    QString cash, card, other, payMode, change;
    // The member edits.
    QString cardNo, points, discount, memberType, memberName, memberTel, balance, voucher;
    bool cardFieldEnabled = false;
    SaleState state;
    QString memberCardId, memberOpenId;
    int salesId = -1;
    QString salesName, salesNo;
    int payState = 0;
    QString scanPayNo;
};

struct KeptPayment {
    enum class Kind { Pay, Refund };
    enum class State { Sent, Waiting, Paid, Refunded };
    Kind kind = Kind::Pay;
    QString mode;        // "微信支付" or "支付宝支付"
    qint64 fen = 0;      // amount in fen, positive
    QString orderNo;     // the sale's order number: the cloud knows the payment by it
    QString tradeNo;     // the cloud's trade number of a payment waiting for the customer
    State state = State::Sent;
    KeptSale sale;

    // The money moved for certain: the checkout stores the sale under orderNo and asks nothing.
    bool settled() const { return state == State::Paid || state == State::Refunded; }
};

// The file's name in the program folder.
QString keptPaymentPath(const QString& appPath);

QByteArray keptPaymentJson(const KeptPayment& kept);
std::optional<KeptPayment> keptPaymentFromJson(const QByteArray& json);

// Writes the record: a temporary file beside it is written and synced, then renamed over the old
// record, and the folder is synced, so a crash leaves the old record or the new one, whole.
// False (with the system's reason) when any step failed; the old record is then unchanged.
bool writeKeptPayment(const QString& appPath, const KeptPayment& kept, QString* error = nullptr);

// The record, or nothing when there is none. A file that cannot be read back as a record counts
// as none, but is moved aside rather than lost: to "scanpay.bad", or, when an earlier one is kept
// there, to "scanpay.2.bad", "scanpay.3.bad", ... `damaged` then holds the path it went to (the
// record's own path when it could not be moved), so the cashier can be told.
std::optional<KeptPayment> readKeptPayment(const QString& appPath, QString* damaged = nullptr);

// Removes the record (and syncs the folder); true when none is left.
bool removeKeptPayment(const QString& appPath);

// Writes the bytes to the file and syncs it, nothing more: the yardstick of the benchmark.
bool writeSyncedRaw(const QString& path, const QByteArray& bytes);

}  // namespace tl::till
