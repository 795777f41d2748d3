#include "till/cloud/batchupload.h"

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/numbers.h"
#include "store/db.h"

#include <QDateTime>

#include <algorithm>

#include <chrono>
#include <mutex>
#include <thread>

namespace tl::till::online {

namespace {

std::mutex g_hookMutex;
BatchPointHook g_hook;

void reach(const char* point, int request)
{
    BatchPointHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        hook(point, request);
}

// The stored moment as "yyyy-MM-dd hh:mm:ss"; a text in no known form goes as stored.
QString orderDate(const QVariant& v)
{
    const QString s = num::StoredText(v);
    static const char* const forms[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz",
                                        "yyyy-MM-dd hh:mm", "yyyy-MM-dd"};
    for (const char* form : forms) {
        const QDateTime t = QDateTime::fromString(s, QString::fromLatin1(form));
        if (t.isValid())
            return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return s;
}

}  // namespace

void setBatchPointHook(BatchPointHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

QList<UnsentOrder> readUnsentOrders(db::Connection& conn, int maxRows)
{
    db::Query q(conn);
    db::OpenQuerySQL(q,
                     QStringLiteral("select rowid as batch_rowid,* from orderlist where ifnull(send,0)=0 "
                                    "order by rowid limit :n"),
                     {{QStringLiteral(":n"), maxRows}});
    QList<UnsentOrder> out;
    out.reserve(q.rowCount());
    const auto text = [&q](const char* column) { return num::StoredText(q.value(QString::fromLatin1(column))); };
    for (q.first(); !q.eof(); q.next()) {
        UnsentOrder o;
        o.rowId = q.integer(QStringLiteral("batch_rowid"));
        o.orderId = text("order_id");
        o.row.add(QStringLiteral("order_id"), o.orderId)
            .add(QStringLiteral("card_id"), text("card_id"))
            .add(QStringLiteral("total_cost"), text("total_cost"))
            .add(QStringLiteral("total_money"), text("total_money"))
            .add(QStringLiteral("seller"), text("seller"))
            .add(QStringLiteral("sales_id"), text("sales_id"))
            .add(QStringLiteral("order_date"), orderDate(q.value(QStringLiteral("order_date"))))
            .add(QStringLiteral("yinlian"), text("yinlian"))
            .add(QStringLiteral("cash"), text("cash"))
            .add(QStringLiteral("wx"), text("weixin"))
            .add(QStringLiteral("ali"), text("zhifb"));
        out.append(std::move(o));
    }
    return out;
}

JsonBody batchBody(const QString& shopId, const QList<UnsentOrder>& orders, int from, int count)
{
    QList<JsonBody> rows;
    rows.reserve(count);
    for (int i = from; i < from + count && i < orders.size(); ++i)
        rows.append(orders[i].row);
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("fendian"), "0").addArray(QStringLiteral("rows"), rows);
    return b;
}

int markBatchSent(db::Connection& conn, const QList<UnsentOrder>& orders, int from, int count)
{
    db::Transaction tx(conn);
    // One row a statement: no statement binds more than a few parameters.
    db::Query q(conn, QStringLiteral("update orderlist set send=-1 where rowid=:rid and order_id=:oid and ifnull(send,0)=0"));
    q.keepPrepared();
    int changed = 0;
    for (int i = from; i < from + count && i < orders.size(); ++i) {
        q.clearBindings();
        q.bind(QStringLiteral(":rid"), orders[i].rowId).bind(QStringLiteral(":oid"), orders[i].orderId);
        q.exec();
        changed += conn.changes();
    }
    tx.commit();
    return changed;
}

BatchResult UploadUnsentOrders(const DbLocation& where, const QString& shopId, const std::atomic<bool>& stop,
                               const BatchOptions& options)
{
    BatchResult r;
    if (shopId.isEmpty() || options.perRequest <= 0)
        return r;
    db::Connection conn;
    QList<UnsentOrder> orders;
    try {
        conn.open(where.path, where.key);
        orders = readUnsentOrders(conn, options.maxRows);
    } catch (const db::DbError&) {
        return r;   // the next start tries again
    }
    r.unsent = int(orders.size());
    for (int from = 0; from < orders.size(); from += options.perRequest) {
        if (stop)
            return r;
        const int count = std::min<int>(options.perRequest, int(orders.size()) - from);
        ++r.requests;
        const QString reply = cloud::PostApi(QStringLiteral("/common/order/batch_add"), batchBody(shopId, orders, from, count));
        if (!cloud::ReplySaysTrue(reply))
            return r;   // the first failure ends the batch
        ++r.accepted;
        reach("replied", r.requests);
        for (;;) {
            try {
                r.marked += markBatchSent(conn, orders, from, count);
                break;
            } catch (const db::DbError& e) {
                if (!e.isBusy() || stop)
                    return r;   // left unsent: sent again next start, the cloud keeps one copy
                std::this_thread::sleep_for(std::chrono::milliseconds(options.markRetryMs));
            }
        }
        reach("marked", r.requests);
    }
    r.complete = true;
    return r;
}

}  // namespace tl::till::online
