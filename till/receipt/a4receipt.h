// The A4 receipt: the order's lines and the sale's values laid out on an A4 page by the band
// renderer. The prepared receipt is kept as "prev_a4.json" (values, rows, moment, picture paths)
// and drawn again for the reprint.
#pragma once

#include "common/bandreport.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <vector>

namespace tl::db {
class Connection;
}

namespace tl::till {

struct A4Receipt {
    struct Row {
        QString name;
        double amount = 0;   // quantity
        double price = 0;    // the goods' current price
        double total = 0;
    };
    // The report variables answered by the sale screen: "小票标题", "syy", "dh", "ysje", "ssje",
    // "kf", "yl", "xj", "zl", "xsy", "hy", "lx", "bcjf", "kdjf", "kye", "底部欢迎词", "附加文本".
    QMap<QString, QString> values;
    std::vector<Row> rows;
    QDateTime moment;   // [Date] and [Time]
    QString logo;       // picture files; a missing one takes no room
    QString qrcode;
};

// The order's lines (order_detail joined with goods, the order id bound as a parameter).
std::vector<A4Receipt::Row> orderRows(db::Connection& conn, const QString& orderNo);

// Writes the prepared receipt atomically; false when it could not be written.
bool saveA4Receipt(const QString& path, const A4Receipt& receipt);
// Reads a prepared receipt; false when the file is missing or not one of ours.
bool loadA4Receipt(const QString& path, A4Receipt& receipt);

// The page layout: header (logo, title, order, cashier, date, member, salesperson, column heads),
// one row per line, footer (总数, payments, points, welcome, extra text, QR).
report::Report A4Report(const A4Receipt& receipt);

}  // namespace tl::till
