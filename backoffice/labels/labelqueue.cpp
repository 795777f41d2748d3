/*
 * Turns stock or purchased amounts into label counts and writes one row per label into the
 * `barcode` queue table. The two page actions first read the rows that supply barcode, name and
 * price. For each row they compute the count and call QueueLabels, which runs its own transaction.
 * A database error therefore stops the loop while the rows queued before it stay committed. Both
 * actions show errors in a message box and return how many labels were queued up to that point.
 */
#include "backoffice/labels/labelqueue.h"

#include "common/msgbox.h"
#include "common/numbers.h"

#include <cmath>
#include <limits>

namespace tl::labels {

int LabelCount(double amount)
{
    // NaN and the infinities give 0 before rounding, so the int conversion below never sees them.
    if (!std::isfinite(amount))
        return 0;
    // The amount is rounded before the checks, so 0.4 rounds to 0 and queues nothing.
    const double r = num::RoundTo(amount, 0);
    if (r <= 0)
        return 0;
    // Values at or above INT_MAX are clamped to INT_MAX, because converting a larger double to int
    // is undefined.
    return r >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(r);
}

void QueueLabels(db::Connection& conn, const QString& barcode, const QString& name, double price, int count)
{
    if (count <= 0)
        return;
    // Nothing is committed until the commit call below; an exception out of exec leaves the
    // function before reaching it.
    db::Transaction t(conn);
    db::Query q(conn, QStringLiteral("insert into barcode(goods_No,goods_Name,price)values(:goods_No,:goods_Name,:price)"));
    // The statement stays prepared across the loop, so each pass only rebinds and executes; this
    // is turned off again before the commit.
    q.keepPrepared();
    for (int i = 0; i < count; ++i) {
        q.bind(QStringLiteral(":goods_No"), barcode);
        q.bind(QStringLiteral(":goods_Name"), name);
        q.bind(QStringLiteral(":price"), price);
        q.exec();
    }
    q.keepPrepared(false);
    t.commit();
}

QList<GoodsLabel> ReadGoodsLabels(db::Connection& conn, const QList<qint64>& goodsIds)
{
    QList<GoodsLabel> out;
    // One query serves every id; only the bound id changes on each pass.
    db::Query q(conn, QStringLiteral("select goods_id,barcode,name,price,amount from goods where goods_id=:id"));
    for (qint64 id : goodsIds) {
        q.bind(QStringLiteral(":id"), id);
        q.open();
        if (q.isEmpty())
            continue;
        GoodsLabel g;
        g.goodsId = id;
        g.barcode = q.text(QStringLiteral("barcode"));
        g.name = q.text(QStringLiteral("name"));
        g.price = q.number(QStringLiteral("price"));
        g.stock = q.number(QStringLiteral("amount"));
        out << g;
    }
    return out;
}

namespace {

const QString kCaption = QStringLiteral("加入到待打印条码中 ");
const QString kPrompt = QStringLiteral("请输入打印条数：            ");

// The count typed in the input box: a whole number, else false.
bool askCount(QWidget* parent, int* count)
{
    // The rounded stock is the text shown in the box, so OK with no edit keeps it.
    QString value = QString::number(*count);
    if (!msg::input(parent, kCaption, kPrompt, value))
        return true;   // Cancel keeps the default
    bool ok = false;
    // toInt also accepts 0 and negative numbers; these pass here, and QueueLabels then queues
    // nothing for that row.
    const int typed = value.trimmed().toInt(&ok);
    if (!ok) {
        msg::warning(parent, QStringLiteral("数量输入不正确，请返回"));
        // A false return makes the caller stop the whole run, not just this row, so later rows
        // queue nothing.
        return false;
    }
    *count = typed;
    return true;
}

void showDbError(QWidget* parent, const db::DbError& e)
{
    msg::error(parent, db::failed(QStringLiteral("加入待打印条码"), e));
}

}  // namespace

int QueueGoodsLabelsAction(QWidget* parent, db::Connection& conn, const QList<qint64>& goodsIds, bool ask,
                           bool endMessage)
{
    int queued = 0;
    try {
        const QList<GoodsLabel> rows = ReadGoodsLabels(conn, goodsIds);
        for (const GoodsLabel& g : rows) {
            int count = LabelCount(g.stock);
            if (ask && !askCount(parent, &count))
                return queued;
            QueueLabels(conn, g.barcode, g.name, g.price, count);
            // A typed negative count queued nothing; qMax keeps it from lowering the total, so -3
            // adds 0.
            queued += qMax(count, 0);
        }
    } catch (const db::DbError& e) {
        showDbError(parent, e);
        // An error skips the end message and returns only what was already committed.
        return queued;
    }
    if (endMessage)
        msg::info(parent, kQueuedMessage);
    return queued;
}

int QueuePurchaseLabelsAction(QWidget* parent, db::Connection& conn, const QList<qint64>& inIds)
{
    int queued = 0;
    try {
        // Because of the left join, a purchase line whose goods row is missing still yields a row,
        // with name and price taken from NULL columns.
        db::Query q(conn, QStringLiteral("select goodsIn.barcode as barcode,goodsIn.amount as amount,goods.name as name,"
                                         "goods.price as price from goodsIn left join goods on goods.goods_id=goodsIn.goods_id "
                                         "where goodsIn.in_id=:id"));
        for (qint64 id : inIds) {
            q.bind(QStringLiteral(":id"), id);
            q.open();
            if (q.isEmpty())
                continue;
            // LabelCount never returns a negative number, so the plain sum below stays correct.
            const int count = LabelCount(q.number(QStringLiteral("amount")));
            QueueLabels(conn, q.text(QStringLiteral("barcode")), q.text(QStringLiteral("name")),
                        q.number(QStringLiteral("price")), count);
            queued += count;
        }
    } catch (const db::DbError& e) {
        showDbError(parent, e);
        return queued;
    }
    // Unlike the goods action, this message is shown on every run that has no error, even when
    // nothing was queued.
    msg::info(parent, kQueuedMessage);
    return queued;
}

}  // namespace tl::labels
