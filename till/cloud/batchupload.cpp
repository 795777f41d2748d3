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
    // The form the till stores: taken as it is, without parsing.
    if (s.size() == 19 && s[4] == u'-' && s[7] == u'-' && s[10] == u' ' && s[13] == u':' && s[16] == u':')
        return s;
    static const char* const forms[] = {"yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm",
                                        "yyyy-MM-dd"};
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
    // The columns the body sends, read row by row without keeping the result set.
    db::Query q(conn);
    q.setSql(QStringLiteral("select rowid,order_id,card_id,total_cost,total_money,seller,Sales_id,order_date,yinlian,cash,"
                            "weixin,zhifb from orderlist where ifnull(send,0)=0 order by rowid limit :n"));
    q.bind(QStringLiteral(":n"), maxRows);
    QList<UnsentOrder> out;
    out.reserve(std::min(maxRows, 5000));
    static const char* const keys[] = {"card_id", "total_cost", "total_money", "seller", "sales_id"};
    q.scan([&out](const db::RowReader& r) {
        UnsentOrder o;
        o.rowId = r.value(0).toLongLong();
        o.orderId = num::StoredText(r.value(1));
        o.row.add(QStringLiteral("order_id"), o.orderId);
        for (int i = 0; i < 5; ++i)
            o.row.add(QString::fromLatin1(keys[i]), num::StoredText(r.value(2 + i)));
        o.row.add(QStringLiteral("order_date"), orderDate(r.value(7)))
            .add(QStringLiteral("yinlian"), num::StoredText(r.value(8)))
            .add(QStringLiteral("cash"), num::StoredText(r.value(9)))
            .add(QStringLiteral("wx"), num::StoredText(r.value(10)))
            .add(QStringLiteral("ali"), num::StoredText(r.value(11)));
        out.append(std::move(o));
    });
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
        // A mark lost to a power cut only sends its orders again (the cloud keeps one copy of
        // each), so this connection's commits need not wait for the disk.
        db::Query(conn, QStringLiteral("pragma synchronous=NORMAL")).exec();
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
