// A fresh database for the back office's goods tests, with a few helpers to add and read rows.
#pragma once

#include "store/db.h"
#include "tests/support/programfolder.h"

#include <memory>

namespace tl::test {

class GoodsDb {
public:
    GoodsDb();
    ~GoodsDb();

    ProgramFolder folder;
    db::Connection conn;

    // Inserts a goods row; returns its goods_id.
    qint64 addGoods(const QString& barcode, const QString& name, const QVariant& amount = 10,
                    const QVariant& className = QVariant(), int hide = 0, double price = 5, double cost = 2);
    void sell(qint64 goodsId, double amount = 1);   // an order line for the row (the trigger lowers stock)
    qint64 addSupplier(const QString& name);
    void exec(const QString& sql, const db::Params& params = {});
    QVariant value(const QString& sql, const db::Params& params = {});
    int count(const QString& table, const QString& where = QString(), const db::Params& params = {});
};

}  // namespace tl::test
