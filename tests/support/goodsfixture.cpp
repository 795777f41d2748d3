/*
 * Sets up a database in a new temporary program folder for goods tests and wraps the statements
 * those tests need. The folder is declared before the connection, so dat.db exists when the
 * constructor opens it with the folder's current key. addGoods, sell and addSupplier all write
 * through exec, and count reads its single number through value.
 */
#include "tests/support/goodsfixture.h"

namespace tl::test {

GoodsDb::GoodsDb()
{
    conn.open(folder.dbPath(), folder.currentKey());
}

GoodsDb::~GoodsDb() { conn.close(); }

qint64 GoodsDb::addGoods(const QString& barcode, const QString& name, const QVariant& amount,
                         const QVariant& className, int hide, double price, double cost)
{
    // Binds :p to both price and price2, so the two prices start equal; the other columns get
    // fixed values so every row is complete.
    exec(QStringLiteral("insert into goods(barcode,name,amount,class_name,hide,price,price2,costprice,ifdis,ifaddup,"
                        "sold,in_date,unit,guige) values(:b,:n,:a,:c,:h,:p,:p,:cost,-1,-1,0,'2020-01-01','个','500ml')"),
         {{":b", barcode}, {":n", name}, {":a", amount}, {":c", className}, {":h", hide}, {":p", price}, {":cost", cost}});
    return conn.lastInsertId();
}

void GoodsDb::sell(qint64 goodsId, double amount)
{
    // The barcode is looked up from the goods row with the same :id, so the caller passes only the
    // id.
    exec(QStringLiteral("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) "
                        "values('X1',(select barcode from goods where goods_id=:id),:a,1,:id)"),
         {{":id", goodsId}, {":a", amount}});
}

qint64 GoodsDb::addSupplier(const QString& name)
{
    exec(QStringLiteral("insert into supplier(sup_name) values(:n)"), {{":n", name}});
    return conn.lastInsertId();
}

void GoodsDb::exec(const QString& sql, const db::Params& params)
{
    db::Query q(conn);
    db::ExecQuerySQL(q, sql, params);
}

QVariant GoodsDb::value(const QString& sql, const db::Params& params)
{
    db::Query q(conn);
    db::OpenQuerySQL(q, sql, params);
    return q.value(0);
}

int GoodsDb::count(const QString& table, const QString& where, const db::Params& params)
{
    // The WHERE part is added only for a non-empty `where`: count("goods", "hide=1") runs "select
    // count(*) from goods where hide=1".
    return value(QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where),
                 params).toInt();
}

}  // namespace tl::test
