/*
 * Turns spreadsheet rows into goods records. runImportRows opens one transaction and has a writer
 * factory prepare its statements inside it. It then feeds each data row to the writer, logging,
 * counting and reporting progress, and commits unless it is only testing. importGoods supplies the
 * goods writer, which looks up each barcode, updates the found item or inserts a new one, and can
 * add a purchase record for each row. The writer fills the shared RowPosition as it reads cells,
 * so the runner's error line can name the row, key and column.
 */
#include "backoffice/imports/goodsimport.h"

#include "common/numbers.h"

#include <memory>

namespace tl::bo::imports {

namespace {

// The fields as the dialog names them, for the log.
const char* const kGoodsNames[GoodsFieldCount] = {"商品条码", "商品名称", "商品货号", "商品数量", "商品进价",
                                                  "零售价格", "会员价格", "商品规格", "商品类别"};
// The import.ini keys, indexed by GoodsField like the other two tables, so all three must keep the
// enum's order and GoodsFieldCount entries.
const char* const kGoodsKeys[GoodsFieldCount] = {"barcode", "name", "goods_no", "amount", "costprice", "price", "price2", "guige", "typeEdit"};
const char* const kGoodsMessages[GoodsFieldCount] = {
    "商品条码对应列未填写！", "商品名称对应列未填写！", "商品货号对应列未填写！", "商品数量对应列未填写！", "商品进价对应列未填写！",
    "零售价格对应列未填写！", "会员价格对应列未填写！", "商品型号对应列未填写！", "商品类别对应列未填写！"};

}  // namespace

// Indexes the table directly, so `f` must be a real field and not GoodsFieldCount.
QString goodsFieldKey(GoodsField f) { return QString::fromLatin1(kGoodsKeys[f]); }
QString goodsFieldMessage(GoodsField f) { return QString::fromUtf8(kGoodsMessages[f]); }

// A cell whose trimmed text is empty gets the "empty" wording; any other text is quoted back as
// not being a number, so callers pass only cells the parse refused.
QString keptCellLine(const RowPosition& at, const QString& field, const QString& text)
{
    const QString where = QStringLiteral("第%1行第%2列（%3）").arg(at.row).arg(at.column).arg(field);
    if (text.trimmed().isEmpty())
        return where + QStringLiteral("为空，保留原值。");
    return where + QStringLiteral("“%1”不是数字，保留原值。").arg(text.trimmed());
}

// A field counts only when it is `always` or ticked. For example, with always = Barcode and a
// ticked Name typed as "abc", number() is 0 and Name's message is returned. An unticked field with
// an empty column is ignored. `fields` must hold at least `count` entries.
QString firstMappingGap(const FieldColumn* fields, int count, int always, const std::function<QString(int)>& message)
{
    for (int f = 0; f < count; ++f) {
        const bool used = f == always || fields[f].on;
        if (used && fields[f].number() == 0)
            return message(f);
    }
    return {};
}

QString checkGoodsMapping(const GoodsImportOptions& o)
{
    // Barcode is passed as `always`, so its column must be valid even if its box reads unticked.
    return firstMappingGap(o.fields.data(), GoodsFieldCount, Barcode, [](int f) { return goodsFieldMessage(GoodsField(f)); });
}

ImportRun runImportRows(db::Connection& conn, const QList<QStringList>& sheet, bool testOnly, const ImportCallbacks& cb,
                        const QString& what, const std::function<RowWriter()>& makeWriter)
{
    ImportRun run;
    cb.say(testOnly ? QStringLiteral("===测试导入开始===") : QStringLiteral("===%1批量导入开始===-").arg(what));
    // Row 0 holds the titles. With a 5-row sheet, a test gives last = 1 and a full run gives last
    // = 4. A sheet of titles only (size 1) gives last = 0, and an empty one gives -1; in both
    // cases the loop runs no row.
    const int last = testOnly ? qMin(1, int(sheet.size()) - 1) : int(sheet.size()) - 1;
    RowPosition at;
    int row = 0;
    try {
        // Everything up to commit() runs inside this transaction, so any return or throw before
        // commit undoes every row written so far.
        db::Transaction tx(conn);
        // The writer is made after the transaction opens, so its prepared statements and any
        // lookups it does belong to this run.
        const RowWriter write = makeWriter();
        for (row = 1; row <= last; ++row) {
            // The flag is polled before each row. Returning here leaves ok false and drops `tx`
            // uncommitted.
            if (cb.cancel && cb.cancel->load()) {
                run.cancelled = true;
                cb.say(QStringLiteral("导入已取消，所有改动已撤销。"));
                return run;
            }
            // at.row is the sheet index, so it matches the preview's numbering where the title row
            // is 0.
            at.row = row;
            const RowResult result = write(sheet.at(row), at);
            // Only Refused rows are counted as refused; Skipped rows leave no count and no log
            // line.
            if (result == RowResult::Refused)
                ++run.refused;
            if (result != RowResult::Written)
                continue;
            ++run.rows;
            cb.say(QStringLiteral("成功导入%1：%2").arg(what, at.key));
            // Progress is reported only for written rows, so `done` jumps over skipped and refused
            // row numbers.
            if (cb.progress)
                cb.progress(row, last);
        }
        if (!testOnly)
            tx.commit();   // a test run rolls back when `tx` ends
        run.ok = true;
    } catch (const db::DbError& e) {
        // at.key and at.column are whatever the writer last stored. `row` is 0 if the failure came
        // before the loop, for example while preparing the writer.
        cb.say(QStringLiteral("导入%1“%2”失败，错误发生在第%3行,第%4列。").arg(what, at.key).arg(row).arg(at.column));
        run.error = db::describe(e);
        cb.say(run.error);
        run.ok = false;
        // The rollback undid every row, so the counts are reset to match the database.
        run.rows = 0;
        run.refused = 0;
    }
    return run;
}

ImportRun importGoods(db::Connection& conn, const QList<QStringList>& sheet, const GoodsImportOptions& o, bool testOnly,
                      const ImportCallbacks& cb)
{
    // Reads only the tick, so a field's value comes from the sheet only when its box is on.
    const auto on = [&](GoodsField f) { return o.fields[f].on; };
    const QString today = o.today.toString(QStringLiteral("yyyy-MM-dd"));
    const QString batch = o.batch.trimmed();
    // A purchase record is written only when purchase management is ticked and the trimmed batch
    // is not empty.
    const bool booking = o.purchase && !batch.isEmpty();
    const QVariant null;
    // The factory and the writer capture importGoods' locals by reference. This holds because
    // runImportRows calls both before importGoods returns.
    return runImportRows(conn, sheet, testOnly, cb, QStringLiteral("商品"), [&]() -> RowWriter {
        auto find = std::make_shared<db::Query>(
            conn, QStringLiteral("select amount,costprice,goods_id from goods where barcode=:b order by price desc"));
        find->keepPrepared();
        auto update = std::make_shared<db::Query>(conn, QStringLiteral(
            "update goods set barcode=:barcode,name=ifnull(:name,name),costprice=ifnull(:costprice,costprice),"
            "price=ifnull(:price,price),price2=ifnull(:price2,price2),amount=ifnull(amount,0)+:amount,"
            "class_name=ifnull(:class_name,class_name),goods_no=ifnull(:goods_no,goods_no),in_date=:in_date,"
            "remark=ifnull(:remark,remark),guige=ifnull(:guige,guige),ifdis=ifnull(:ifdis,ifdis),"
            "ifaddup=ifnull(:ifaddup,ifaddup),hide=:hide where goods_id=:goods_id"));
        update->keepPrepared();
        auto insert = std::make_shared<db::Query>(conn, QStringLiteral(
            "insert into goods(barcode,name,costprice,price,price2,amount,class_name,goods_no,in_date,guige,remark,ifdis,"
            "ifaddup,hide)values(:barcode,:name,:costprice,:price,:price2,:amount,:class_name,:goods_no,:in_date,:guige,"
            ":remark,:ifdis,:ifaddup,:hide)"));
        insert->keepPrepared();
        auto purchase = std::make_shared<db::Query>(conn, QStringLiteral(
            "insert into goodsIn(in_no,barcode,costprice,amount,in_date,pifa_id,goods_id)values(:in_no,:barcode,:costprice,"
            ":amount,:in_date,:pifa_id,:goods_id)"));
        purchase->keepPrepared();

        // "0" is bound when no supplier is looked up. A supplier name with no match gives a null
        // QString, which is bound as SQL null instead.
        QString supplierKey = QStringLiteral("0");
        if (booking && !o.supplier.isEmpty()) {
            // The supplier is looked up once per run, inside the transaction, not once per row.
            db::Query supplier(conn, QStringLiteral("select sup_id from supplier where sup_name=:n"));
            supplier.bind(QStringLiteral(":n"), o.supplier);
            supplier.open();
            supplierKey = supplier.isEmpty() ? QString() : supplier.value(0).toString();
        }

        // The queries are held by shared_ptr, so they live as long as the writer copy that
        // runImportRows keeps.
        return [&, find, update, insert, purchase, supplierKey](const QStringList& cells, RowPosition& at) {
            // Each read stores its column in `at` before the value is fetched, so a failure names
            // the last column touched. An unusable column gives number() 0, and cells.value(-1)
            // returns an empty string.
            const auto cell = [&](GoodsField f) {
                at.column = o.fields[f].number();
                return cells.value(at.column - 1);
            };
            const QString code = at.key = cell(Barcode).trimmed();
            // A row with no barcode is skipped silently; it is neither logged nor counted.
            if (code.isEmpty())
                return RowResult::Skipped;
            find->bind(QStringLiteral(":b"), code);
            find->open();
            const bool existing = !find->isEmpty();
            const double oldStock = existing ? find->number(QStringLiteral("amount")) : 0;
            const double oldCost = existing ? find->number(QStringLiteral("costprice")) : 0;
            const qint64 goodsId = existing ? find->integer(QStringLiteral("goods_id")) : 0;
            if (existing)
                cb.say(QStringLiteral("已有条码：") + code);

            // The checked fields are read in the order of the mapping, so a failing row names the
            // column of the last one (the category's when it is mapped). A value left null keeps
            // the stored one: an update must not wipe what the sheet does not hold.
            QVariant value[GoodsFieldCount];
            // Barcode (index 0) is read above, so the loop starts at Name. Unticked fields stay
            // null.
            for (int f = Name; f < GoodsFieldCount; ++f) {
                if (!on(GoodsField(f)))
                    continue;
                const QString t = cell(GoodsField(f)).trimmed();
                // Only the amount, cost and two price fields are parsed. The other fields keep
                // their trimmed text.
                const bool isNumber = f == Amount || f == Costprice || f == Price || f == Price2;
                bool isValue = !t.isEmpty();
                // isValue starts as "the cell has text"; for number fields the parse is given it
                // to update, so a failed parse can mark the cell as having no value.
                const double n = isNumber ? num::StrToFloatDef(t, 0, &isValue) : 0;
                // A new item stores whatever was read: empty text, or 0 from a failed number,
                // since isNumber still wraps n.
                if (existing && !isValue) {
                    cb.say(keptCellLine(at, QString::fromUtf8(kGoodsNames[f]), t));
                    continue;
                }
                value[f] = isNumber ? QVariant(n) : QVariant(t);
            }
            const auto text = [&](GoodsField f) { return value[f]; };
            const double amount = value[Amount].toDouble();
            // A kept cost books the purchase at the stored one.
            const double cost = on(Costprice) && value[Costprice].isNull() ? oldCost : value[Costprice].toDouble();
            QVariant costValue = null;
            if (!value[Costprice].isNull()) {
                const double total = oldStock + amount;
                // Example: 10 in stock at 5 plus 30 at 7 gives (50 + 210) / 40 = 6.5. With a total
                // of 0, or averaging off, the new cost is stored as it is. A null costValue leaves
                // the stored cost through ifnull.
                costValue = o.averageCost && total != 0 ? (oldStock * oldCost + amount * cost) / total : cost;
            }
            // Both statements use the same parameter names, so one set of binds serves either.
            // Only the update has :goods_id.
            db::Query& q = existing ? *update : *insert;
            q.bind(QStringLiteral(":barcode"), code);
            q.bind(QStringLiteral(":name"), text(Name));
            q.bind(QStringLiteral(":costprice"), costValue);
            q.bind(QStringLiteral(":price"), value[Price]);
            q.bind(QStringLiteral(":price2"), value[Price2]);
            // Without a mapped amount an update keeps the stock and a new item starts at 0.
            q.bind(QStringLiteral(":amount"), amount);
            q.bind(QStringLiteral(":class_name"), text(ClassName));
            q.bind(QStringLiteral(":goods_no"), text(GoodsNo));
            q.bind(QStringLiteral(":in_date"), today);
            q.bind(QStringLiteral(":guige"), text(Guige));
            q.bind(QStringLiteral(":remark"), null);
            // Both flags are stored as -1 when ticked and 0 when not.
            q.bind(QStringLiteral(":ifdis"), o.discountable ? -1 : 0);
            q.bind(QStringLiteral(":ifaddup"), o.points ? -1 : 0);
            q.bind(QStringLiteral(":hide"), 0);
            if (existing)
                q.bind(QStringLiteral(":goods_id"), goodsId);
            q.exec();
            // This must follow q.exec(), so that lastInsertId() refers to the goods row just
            // inserted.
            if (booking) {
                purchase->bind(QStringLiteral(":in_no"), batch);
                purchase->bind(QStringLiteral(":barcode"), code);
                // `cost` is the row's own cost, not the averaged costValue written to the goods
                // row.
                purchase->bind(QStringLiteral(":costprice"), cost);
                purchase->bind(QStringLiteral(":amount"), amount);
                purchase->bind(QStringLiteral(":in_date"), today);
                // supplierKey "0" is bound as text. A lookup that found no supplier binds null.
                purchase->bind(QStringLiteral(":pifa_id"), supplierKey.isNull() ? null : QVariant(supplierKey));
                purchase->bind(QStringLiteral(":goods_id"), existing ? goodsId : conn.lastInsertId());
                purchase->exec();
            }
            return RowResult::Written;
        };
    });
}

}  // namespace tl::bo::imports
