// The label queue (table `barcode`): one row per label to print. Every page that queues labels
// (goods browse and query pages, purchases page, the two label dialogs) goes through here.
#pragma once

#include "store/db.h"

#include <QList>
#include <QString>

class QWidget;

namespace tl::labels {

// The number of labels for a stock or purchased amount: rounded to a whole number, ties to the
// even number (2.5 gives 2, 3.5 gives 4). A count of 0 or less queues nothing.
int LabelCount(double amount);

// Queues `count` labels of one barcode, name and price in one transaction: either all of them
// are queued or, when an insert fails, none (DbError is thrown). A count of 0 or less does nothing.
void QueueLabels(db::Connection& conn, const QString& barcode, const QString& name, double price, int count);

// One goods row's barcode, name, retail price and stock (NULL stock counts as 0).
struct GoodsLabel {
    qint64 goodsId = 0;
    QString barcode, name;
    double price = 0;
    double stock = 0;
};
// The rows in the order of `goodsIds`; ids without a row are left out. Throws DbError.
QList<GoodsLabel> ReadGoodsLabels(db::Connection& conn, const QList<qint64>& goodsIds);

// "打印条码" of the goods browse and query pages: queues labels of the goods rows `goodsIds`,
// LabelCount(stock) each. When `ask` (the browse page with one selected row, the query page) the
// count is asked first with the rounded stock as default: Cancel keeps the default, a text that is
// not a whole number shows "数量输入不正确，请返回" and queues nothing. A failing insert shows the
// database error and stops (that row queues nothing, earlier rows stay queued). With `endMessage`
// (browse page) a successful run ends with "已添加到待打印条码中，请在“条码打印”中打印出来".
// Returns the number of labels queued.
int QueueGoodsLabelsAction(QWidget* parent, db::Connection& conn, const QList<qint64>& goodsIds, bool ask,
                           bool endMessage);

// "打印条码" of the purchases page: for every purchase line `goodsIn.in_id` in `inIds` (in that
// order) LabelCount(purchased amount) labels with the line's barcode and the name and retail price
// of its goods row; no question. A failing insert shows the database error and stops; a
// successful run ends with "已添加到待打印条码中，请在“条码打印”中打印出来". Returns the
// number of labels queued.
int QueuePurchaseLabelsAction(QWidget* parent, db::Connection& conn, const QList<qint64>& inIds);

// The end message of the page actions.
inline const QString kQueuedMessage = QStringLiteral("已添加到待打印条码中，请在“条码打印”中打印出来");

}  // namespace tl::labels
