/*
 * Backs goods entry by barcode: it looks a code up locally and, when online with no local match,
 * in the cloud; it switches to restocking an existing row or to adding a new one; it saves the row
 * and an optional purchase batch in one transaction; and it posts the result to the cloud. State
 * passes between the calls. lookupLocal resets the restock state, restock sets RestockMode,
 * RestockGoodsId and the old cost and amount, save uses them to update or insert and leaves
 * RestockGoodsId naming the saved row, and uploadSaved reads that id and clears it.
 * CloudBarcodeHit, set by takeCloudName, stops uploadSaved from posting a cloud-supplied name
 * back.
 */
#include "backoffice/goods/goodsentry.h"

#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/cloudreply.h"
#include "common/jsonbody.h"
#include "common/numbers.h"

#include <QDate>
#include <QRegularExpression>

namespace tl::bo {

namespace {

// Only codes of exactly thirteen ASCII digits match. For example, a 12-digit code, or one with a
// letter or an inner space, is not sent to the shared code list.
bool isThirteenDigits(const QString& code)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{13}$"));
    return re.match(code).hasMatch();
}

}  // namespace

// A flag stored as -1 means yes, and any other value means no. Only the cost is rounded, to four
// places.
GoodsRowInfo GoodsEntry::rowFrom(const db::Query& q)
{
    GoodsRowInfo r;
    r.goodsId = q.integer(QStringLiteral("goods_id"));
    r.barcode = q.text(QStringLiteral("barcode"));
    r.name = q.text(QStringLiteral("name"));
    r.goodsNo = q.text(QStringLiteral("goods_no"));
    r.className = q.text(QStringLiteral("class_name"));
    r.unit = q.text(QStringLiteral("unit"));
    r.guige = q.text(QStringLiteral("guige"));
    r.remark = q.text(QStringLiteral("remark"));
    r.shortName = q.text(QStringLiteral("shortname"));
    r.costPrice = num::RoundHalfAway(q.number(QStringLiteral("costprice")), 4);
    r.price = q.number(QStringLiteral("price"));
    r.price2 = q.number(QStringLiteral("price2"));
    r.amount = q.number(QStringLiteral("amount"));
    r.ifdis = q.integer(QStringLiteral("ifdis")) == -1;
    r.ifaddup = q.integer(QStringLiteral("ifaddup")) == -1;
    return r;
}

void GoodsEntry::clearRestock()
{
    RestockMode = false;
    RestockGoodsId.clear();
    old_price = 0;
    old_amount = 0;
}

// The local lookup runs first. Only when it set askCloud is the code posted, and this waits for
// the reply; any name found is taken and askCloud is cleared.
GoodsEntry::Lookup GoodsEntry::lookup(const QString& barcodeText)
{
    Lookup result = lookupLocal(barcodeText);
    if (!result.askCloud.isEmpty())
        takeCloudName(result, cloudBarcodeName(result.askCloud));
    return result;
}

GoodsEntry::Lookup GoodsEntry::lookupLocal(const QString& barcodeText)
{
    Lookup result;
    const QString code = barcodeText.trimmed();
    // Every lookup starts afresh: the cloud flag and the restock state are reset first, even for
    // an empty code.
    CloudBarcodeHit = false;
    clearRestock();
    if (code.isEmpty())
        return result;
    db::Query q(m_conn);
    // Hidden rows are left out. Several rows may share a barcode, and all of them are returned in
    // goods_id order.
    db::OpenReadOnlySQL(q, QStringLiteral("select * from goods where hide=0 and barcode=:code order by goods_id"),
                        {{QStringLiteral(":code"), code}});
    for (q.first(); !q.eof(); q.next())
        result.rows << rowFrom(q);
    // The cloud is asked only when nothing local matched and the shop is online. askCloud then
    // carries the trimmed code.
    if (result.rows.isEmpty() && m_state.IsOnline)
        result.askCloud = code;
    return result;
}

QString GoodsEntry::cloudBarcodeName(const QString& code)
{
    JsonBody body;
    body.add(QStringLiteral("barcode"), code);
    const QString reply = cloud::PostApi(QStringLiteral("/sh/code/search"), body);
    // A reply that does not say true, or whose fields fail to read, gives an empty name, which
    // takeCloudName treats as no hit.
    if (!cloud::ReplySaysTrue(reply))
        return {};
    const cloud::ReplyFields fields(reply);
    const QString name = fields.str(QStringLiteral("name"));
    if (!fields.ok())
        return {};
    return name;   // a positive reply without a name gives nothing to enter
}

void GoodsEntry::takeCloudName(Lookup& found, const QString& name)
{
    found.askCloud.clear();
    if (name.isEmpty())
        return;
    found.cloudName = name;
    CloudBarcodeHit = true;
}

QString GoodsEntry::restock(const GoodsRowInfo& row)
{
    RestockMode = true;
    RestockGoodsId = QString::number(row.goodsId);
    // The old cost and amount feed averageCost. A negative stock counts as 0, so an oversold item
    // does not pull the average.
    old_price = row.costPrice;
    old_amount = row.amount < 0 ? 0 : row.amount;
    db::Query q(m_conn);
    // The newest purchase batch of this row, by in_date, gives the supplier name. With no batch
    // the result is an empty string.
    db::OpenReadOnlySQL(q,
                        QStringLiteral("select t.*,t1.sup_name from goodsIn t left join supplier t1 on t.pifa_id=t1.sup_id "
                                       "where t.goods_id=:id order by in_date desc limit 1"),
                        {{QStringLiteral(":id"), row.goodsId}});
    return q.isEmpty() ? QString() : q.text(QStringLiteral("sup_name"));
}

void GoodsEntry::addNew()
{
    clearRestock();
}

QString GoodsEntry::savedMessage(const QString& barcodeText, const QString& name)
{
    return QStringLiteral("条码为：") + barcodeText + QStringLiteral("名称为\"") + name + QStringLiteral("\"的商品已入库。");
}

double GoodsEntry::averageCost(double oldPrice, double oldAmount, double chosenCost, double amount)
{
    // The result is the old and new cost weighted by quantity, rounded to two places through text.
    // For example, 10 at 2.00 plus 5 at 3.00 gives 35 / 15 = 2.333…, stored as 2.33. When the
    // total is 0, the chosen cost comes back unrounded.
    const double total = oldAmount + amount;
    if (total == 0)
        return chosenCost;
    const double mean = (oldPrice * oldAmount + chosenCost * amount) / total;
    return num::StrToFloatDef(num::FormatFloat(QStringLiteral("#0.00"), mean), chosenCost);
}

bool GoodsEntry::parseAmount(const QString& text, double* value)
{
    // The text must be digits with at most one dot, and either side may be empty. "5", "5." and
    // ".5" pass; signs, inner spaces, commas and exponents do not.
    static const QRegularExpression re(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QStringLiteral(".") || !re.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = num::StrToFloatDef(t, 0, &ok);
    // value may be null to check the text only. On failure it is left untouched.
    if (ok && value)
        *value = v;
    return ok;
}

double GoodsEntry::storedCost(const EntryInput& input) const
{
    double chosen = input.cost;
    // Without full rights, a cost of 0 means none was entered, and the hidden cost is used
    // instead. With full rights a 0 is kept as is.
    if (!m_state.FullRights && input.cost == 0)
        chosen = input.hiddenCost;
    // For a new row old_amount is 0, so averaging returns the chosen cost rounded to two places
    // (unrounded when the amount is 0).
    if (!input.average)
        return chosen;
    double amount = 0;
    parseAmount(input.amountText, &amount);
    return averageCost(old_price, old_amount, chosen, amount);
}

GoodsEntry::Result GoodsEntry::save(const EntryInput& input)
{
    double amount = 0;
    // The checks run in order: amount, then barcode, then that restock mode names a row. None of
    // them touches the database.
    if (!parseAmount(input.amountText, &amount))
        return Result::NoAmount;
    const QString code = input.barcode.trimmed();
    if (code.isEmpty())
        return Result::NoBarcode;
    if (RestockMode && RestockGoodsId.isEmpty())
        return Result::GoodsError;

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    try {
        // The goods row and the purchase batch share this transaction, and every failure return
        // below comes before commit(). A DbError thrown outside the inner tries, such as from the
        // transaction's start, is caught at the end.
        db::Transaction t(m_conn);
        db::Query q(m_conn);
        const db::Params values{
            {QStringLiteral(":barcode"), code},
            {QStringLiteral(":name"), input.name},
            {QStringLiteral(":costprice"), storedCost(input)},
            {QStringLiteral(":price"), input.price},
            {QStringLiteral(":price2"), input.price2},
            {QStringLiteral(":amount"), amount},
            {QStringLiteral(":class_name"), input.className},
            {QStringLiteral(":goods_no"), input.goodsNo},
            {QStringLiteral(":in_date"), today},
            {QStringLiteral(":guige"), input.size},
            {QStringLiteral(":unit"), input.unit},
            {QStringLiteral(":remark"), input.remark},
            {QStringLiteral(":ifdis"), input.ifdis ? -1 : 0},
            {QStringLiteral(":ifaddup"), input.ifaddup ? -1 : 0},
            {QStringLiteral(":hide"), 0},
            {QStringLiteral(":shortname"), input.shortName.trimmed()},
        };
        qint64 goodsId = 0;
        try {
            if (RestockMode) {
                // A restock overwrites every descriptive field, the barcode included, with the
                // values entered.
                db::Params p = values;
                goodsId = RestockGoodsId.toLongLong();
                p.emplace_back(QStringLiteral(":goods_id"), goodsId);
                // Stock is added in the statement, so a sale booked meanwhile is kept.
                const int changed = db::ExecQuerySQL(
                    q,
                    QStringLiteral("update goods set barcode=:barcode,name=:name,costprice=:costprice,price=:price,"
                                   "price2=:price2,amount=ifnull(amount,0)+:amount,class_name=:class_name,goods_no=:goods_no,"
                                   "in_date=:in_date,remark=:remark,guige=:guige,unit=:unit,ifdis=:ifdis,ifaddup=:ifaddup,"
                                   "hide=:hide,shortname=:shortname where goods_id=:goods_id"),
                    p);
                if (changed == 0)
                    return Result::GoodsError;   // the row was deleted meanwhile
            } else {
                db::ExecQuerySQL(
                    q,
                    QStringLiteral("insert into goods(barcode,name,costprice,price,price2,amount,class_name,goods_no,in_date,"
                                   "guige,unit,remark,ifdis,ifaddup,hide,shortname) values(:barcode,:name,:costprice,:price,"
                                   ":price2,:amount,:class_name,:goods_no,:in_date,:guige,:unit,:remark,:ifdis,:ifaddup,:hide,"
                                   ":shortname)"),
                    values);
                // lastInsertId gives the new row's id to the batch row and, through
                // RestockGoodsId, to uploadSaved.
                goodsId = m_conn.lastInsertId();
            }
        } catch (const db::DbError&) {
            return Result::GoodsError;
        }

        const QString batch = input.batch.trimmed();
        if (!batch.isEmpty()) {
            try {
                // Without a supplier name, the batch stores "0" as pifa_id.
                QVariant supplierKey = QStringLiteral("0");
                if (!input.supplier.isEmpty()) {
                    db::OpenReadOnlySQL(q, QStringLiteral("select sup_id from supplier where sup_name=:name"),
                                        {{QStringLiteral(":name"), input.supplier}});
                    if (q.isEmpty())
                        return Result::PurchaseError;   // the supplier was deleted meanwhile
                    supplierKey = q.text(QStringLiteral("sup_id"));
                }
                // The batch records the cost as entered, while the goods row got storedCost, which
                // may be the hidden or the averaged cost.
                db::ExecQuerySQL(q,
                                 QStringLiteral("insert into goodsIn(in_no,barcode,costprice,amount,in_date,pifa_id,goods_id)"
                                                "values(:in_no,:barcode,:costprice,:amount,:in_date,:pifa_id,:goods_id)"),
                                 {{QStringLiteral(":in_no"), batch},
                                  {QStringLiteral(":barcode"), code},
                                  {QStringLiteral(":costprice"), input.cost},
                                  {QStringLiteral(":amount"), amount},
                                  {QStringLiteral(":in_date"), today},
                                  {QStringLiteral(":pifa_id"), supplierKey},
                                  {QStringLiteral(":goods_id"), goodsId}});
            } catch (const db::DbError&) {
                return Result::PurchaseError;
            }
        }
        try {
            t.commit();
        } catch (const db::DbError&) {
            return Result::GoodsError;
        }
        // From here RestockGoodsId names the saved row, whether new or restocked, for uploadSaved.
        // RestockMode keeps its value.
        RestockGoodsId = QString::number(goodsId);
    } catch (const db::DbError&) {
        return Result::GoodsError;   // the transaction could not begin
    }
    // The old cost and amount are cleared only after a successful save. A repeated save then
    // averages against 0 and stores the chosen cost rounded to two places.
    old_price = 0;
    old_amount = 0;
    return Result::Saved;
}

void GoodsEntry::uploadSaved(const EntryInput& input)
{
    const QString code = input.barcode.trimmed();
    // Code and name go to the shared list only for a 13-digit code whose name did not come from
    // the cloud lookup.
    if (m_state.IsOnline && !CloudBarcodeHit && isThirteenDigits(code)) {
        JsonBody body;
        body.add(QStringLiteral("barcode"), code)
            .add(QStringLiteral("name"), input.name.trimmed())
            .add(QStringLiteral("unit"), QString())
            .add(QStringLiteral("guige"), input.size.trimmed())
            .add(QStringLiteral("pym"), input.shortName.trimmed());
        cloud::PostDetached(QStringLiteral("/sh/code/add"), body);   // nobody reads the reply
    }
    // The row is read again after the save, so the shop copy gets the stored values, sold
    // included, each sent as text.
    if (m_state.IsOnline && !m_state.ShopId.isEmpty() && !RestockGoodsId.isEmpty()) {
        try {
            db::Query q(m_conn);
            db::OpenReadOnlySQL(q, QStringLiteral("select * from goods where goods_id=:id"),
                                {{QStringLiteral(":id"), RestockGoodsId.toLongLong()}});
            if (!q.isEmpty()) {
                JsonBody body;
                body.add(QStringLiteral("shopid"), m_state.ShopId)
                    .add(QStringLiteral("fendian"), QStringLiteral("0"))
                    .add(QStringLiteral("goods_id"), RestockGoodsId)
                    .add(QStringLiteral("barcode"), code);
                for (const char* field : {"goods_no", "name", "costprice", "price", "guige", "amount", "class_name",
                                          "price2", "sold", "ifaddup", "ifdis", "in_date", "hide"})
                    body.add(QString::fromLatin1(field), num::StoredText(q.value(QString::fromLatin1(field))));
                cloud::PostDetached(true, m_state.ShopId, QStringLiteral("/common/goods/add_one_goods"), body);
            }
        } catch (const db::DbError&) {
            // The row is stored; the cloud copy follows with the next goods upload.
        }
    }
    // The id is cleared in every case, so a later call without a new save posts nothing for the
    // shop.
    RestockGoodsId.clear();
}

}  // namespace tl::bo
