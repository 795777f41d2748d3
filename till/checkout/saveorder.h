// Storing a finished sale: the order row, its lines in list order (the stock falls through the
// database trigger), the split-pack correction, the member and the salesperson, all in one
// transaction; then the upload of the stored order to the cloud. Plain functions over a
// connection, so the checkout, its tests and the benchmark run them without a window.
#pragma once

#include "common/jsonbody.h"
#include "till/sale/saleline.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tl::db { class Connection; }

namespace tl::till {

struct OrderLine {
    QString barcode;    // line caption
    double amount = 0;  // quantity
    double subtotal = 0;
    QString goodsId;
};

// The member part of a sale: the row chosen by card number.
struct OrderMember {
    QString cardId;     // MemberCardId
    double points = 0;  // jf_addup, unrounded
    QString discount;   // the member discount edit
    double cardAmount = 0;
};

struct OrderData {
    QString orderId;
    QString cardId;
    double totalCost = 0;
    double totalMoney = 0;    // the payable
    QString payableText;      // the payable as shown (sent trimmed)
    QString seller;
    int salesId = -1;
    QString orderDate;        // "yyyy-MM-dd hh:mm:ss", local time; stored and sent
    QString payMode;          // the mode label
    double other = 0;
    double card = 0;
    std::vector<OrderLine> lines;
    std::optional<OrderMember> member;

    double cash() const;      // payable - other - card
};

// The lines of the sale list in list order (quantity as a number, amount through the money parser).
std::vector<OrderLine> orderLines(const SaleList& list);

struct SaveResult {
    enum Kind {
        Saved,
        Failed,            // a statement failed; everything rolled back; `error` holds the database's text
        CardAboveBalance,  // the card amount is above the member's stored balance, or the member row is gone
        TenderAbovePayable,// the other and card amounts do not fit the payable (tenderFits); nothing written
    };
    Kind kind = Failed;
    double quantity = 0;      // total quantity of the sale
    QString error;
    double storedBalance = 0; // with CardAboveBalance: the member's balance as stored (0 when gone)
    bool busy = false;        // Failed only because another program held the file past the busy time-out
    bool ok() const { return kind == Saved; }
};

// Stores the order with `send` 0 in one BEGIN IMMEDIATE transaction (refused, with nothing
// written, when the other and card amounts do not fit the payable); nothing of it stays when
// any step fails. A split row of the unit goods (newest first) with multiple m > 0 opens
// k = (-s) div m + 1 big packs when the unit stock s (truncated) fell below 0.
SaveResult SaveOrder(db::Connection& conn, const OrderData& order);
// The text of TenderAbovePayable.
extern const QString kTenderAbovePayable;

// SaveOrder waiting for another program's lock at most `waitMs` (never longer than the
// connection's own busy time-out, which is restored afterwards).
SaveResult SaveOrderWithin(db::Connection& conn, const OrderData& order, int waitMs);
// How long a checkout's first try waits for the file with the screen as it is: a longer wait
// shows the waiting window.
constexpr int kFirstSaveTryMs = 1000;

// How long a checkout waits for a file that another program holds before it refuses the sale:
// 120000 ms. Tests shorten it; 0 refuses at once.
void setSaveWaitLimit(int ms);
int saveWaitLimit();

// A save that failed only because another program holds the file (a long write of the back
// office: clearing old sales, an import, the text conversion), tried again until it is stored,
// the cashier stops waiting or the wait limit passes, counted from the failed save. Each try is
// the same all-or-nothing SaveOrder of the same order (its number and date unchanged). A try
// waits for the lock only `tryMs` and the connection's own busy time-out is restored after it,
// so the window that shows the wait keeps painting between tries.
class SaveRetry {
public:
    SaveRetry(db::Connection& conn, const OrderData& order, const SaveResult& failed, int limitMs = saveWaitLimit(),
              int tryMs = 250);

    // The last try was refused by the lock and the limit has not passed: another try may follow.
    bool due() const;
    // One more try; its result, also kept as result().
    const SaveResult& tryAgain();
    const SaveResult& result() const { return m_result; }
    int tries() const { return m_tries; }
    qint64 waitedMs() const;

private:
    db::Connection& m_conn;
    OrderData m_order;
    SaveResult m_result;
    int m_limitMs;
    int m_tryMs;
    int m_tries = 0;
    QElapsedTimer m_clock;
};

// The order body of "/common/order/add", keys in the cloud's order.
JsonBody orderBody(const OrderData& order, const QString& shopId);

// Posts the order; true when the reply says "true". Blocks for the length of the call. Without a
// shop id nothing is posted (false).
bool UploadOrder(const OrderData& order, const QString& shopId);

// Where a worker thread finds the database: the file and the key that opened it.
struct DbLocation {
    QString path;
    QByteArray key;
};

// The upload after a checkout, for a worker thread: UploadOrder, then the mark on a connection of
// its own to `db`. True when the order was accepted and marked; a failure is silent (the order
// stays unsent for the batch upload).
bool uploadStoredOrder(const DbLocation& db, const OrderData& order, const QString& shopId);

// The cloud accepted the stored order: `send` -1. Throws db::DbError.
void markOrderSent(db::Connection& conn, const QString& orderId);

struct StoreResult {
    SaveResult save;
    bool sent = false;   // uploaded and marked
};

// The data path of a checkout: SaveOrder, then, when online and saved, UploadOrder and the
// mark. A failed upload or mark is silent (the batch upload sends the order later).
StoreResult storeOrder(db::Connection& conn, const OrderData& order, bool online, const QString& shopId);

// Named points of the data path ("begin", "line", "commit", "committed", "uploaded"); a test
// installs a hook to stop the process there. Nothing happens without a hook.
using CheckoutPointHook = std::function<void(const char* point)>;
void setCheckoutPointHook(CheckoutPointHook hook);

}  // namespace tl::till
