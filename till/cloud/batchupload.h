// The upload of the orders still marked unsent ("/common/order/batch_add"), on a worker thread
// with a connection of its own, as the checkout's own upload does.
//
// One list per start: at most `maxRows` unsent rows in row order, sent in requests of
// `perRequest` orders. A request's orders are marked sent (`send` -1) only after its reply says
// "true", in one transaction, each matched by its row id and `order_id` and only while still
// unsent, so an order stored meanwhile or marked by the checkout's upload is left alone. The
// first failed request ends the batch; the rest wait for the next start. A mark held up by a
// busy database is retried until it is written or `stop` is set.
//
// A process killed between a reply and its mark sends that request again at the next start: the
// cloud keeps one order per `order_id`, as it must for the checkout's upload.
#pragma once

#include "common/jsonbody.h"
#include "till/checkout/saveorder.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace tl::db { class Connection; }

namespace tl::till::online {

struct BatchOptions {
    int maxRows = 5000;
    int perRequest = 500;
    int markRetryMs = 200;   // pause between attempts at a mark the database refused as busy
};

struct BatchResult {
    int unsent = 0;      // rows in the list
    int requests = 0;    // requests made
    int accepted = 0;    // requests the cloud accepted
    int marked = 0;      // rows marked sent
    bool complete = false;   // every request of the list was accepted and marked
};

// One unsent order as the batch sends it.
struct UnsentOrder {
    qint64 rowId = 0;
    QString orderId;
    JsonBody row;
};

// The list of unsent orders (at most `maxRows`, row order). Throws db::DbError.
QList<UnsentOrder> readUnsentOrders(db::Connection& conn, int maxRows);
// The request body for these orders.
JsonBody batchBody(const QString& shopId, const QList<UnsentOrder>& orders, int from, int count);
// Marks these orders sent in one transaction; returns how many rows changed. Throws db::DbError.
int markBatchSent(db::Connection& conn, const QList<UnsentOrder>& orders, int from, int count);

// The whole batch. Never throws; returns what happened.
BatchResult UploadUnsentOrders(const DbLocation& db, const QString& shopId, const std::atomic<bool>& stop,
                               const BatchOptions& options = {});

// A named point of the batch ("replied": a request was accepted, its mark not yet written) with
// the request's number from 1; tests stop the process there. Nothing happens without a hook.
using BatchPointHook = std::function<void(const char* point, int request)>;
void setBatchPointHook(BatchPointHook hook);

}  // namespace tl::till::online
