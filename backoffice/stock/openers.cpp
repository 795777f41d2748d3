/*
 * Opens the stock dialogs for one goods row. Each opener first reads the row through readRow,
 * which tells the user and stops on a read error or a deleted row. It then copies the fields it
 * needs into the dialog and runs exec. OpenSalesHistory checks full rights first and shows its
 * dialog only when the load succeeds. OpenRestock reports whether its dialog was accepted.
 */
#include "backoffice/stock/openers.h"

#include "backoffice/goods/inputfilters.h"
#include "backoffice/stock/jinhuosheet.h"
#include "backoffice/stock/packdialogs.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "store/db.h"

#include <QLabel>
#include <QLineEdit>

namespace tl::stock {

namespace {

// The goods row, or an empty query (told) when it is gone or cannot be read.
bool readRow(QWidget* parent, qint64 goodsId, db::Query& q)
{
    try {
        db::OpenReadOnlySQL(q, QStringLiteral("select * from goods where goods_id=:id"), {{QStringLiteral(":id"), goodsId}});
    } catch (const db::DbError& e) {
        msg::error(parent, db::failed(QStringLiteral("读取商品"), e));
        return false;
    }
    if (q.isEmpty()) {
        msg::warning(parent, QStringLiteral("此商品已被删除"));
        return false;
    }
    return true;
}

}  // namespace

void OpenPackSplit(const StockContext& c, QWidget* parent, qint64 goodsId)
{
    db::Query q(*c.conn);
    if (!readRow(parent, goodsId, q))
        return;
    // Only the big-pack side is filled from the row; the small side is entered in the dialog.
    TchailingForm f(c, parent);
    PackSide side;
    side.goodsId = goodsId;
    side.name = q.text(QStringLiteral("name"));
    side.guige = q.text(QStringLiteral("guige"));
    side.unit = q.text(QStringLiteral("unit"));
    side.price = q.number(QStringLiteral("price"));
    side.costprice = q.number(QStringLiteral("costprice"));
    side.ifaddup = int(q.integer(QStringLiteral("ifaddup")));
    side.ifdis = int(q.integer(QStringLiteral("ifdis")));
    f.setBigPack(side, q.text(QStringLiteral("barcode")));
    f.exec();
}

bool OpenRestock(const StockContext& c, QWidget* parent, qint64 goodsId)
{
    db::Query q(*c.conn);
    if (!readRow(parent, goodsId, q))
        return false;
    TbuhuoForm f(c, parent);
    f.goods_id = QString::number(goodsId);
    // old_amount and old_price hold the stored stock and cost as they were when the dialog opened.
    f.old_amount = q.number(QStringLiteral("amount"));
    f.old_price = q.number(QStringLiteral("costprice"));
    f.barcodeEdit->setText(q.text(QStringLiteral("barcode")));
    f.nameEdit->setText(q.text(QStringLiteral("name")));
    bo::setFieldNumber(f.priceEdit, q.number(QStringLiteral("price")));
    bo::setFieldNumber(f.price2Edit, q.number(QStringLiteral("price2")));
    return f.exec() == QDialog::Accepted;
}

void OpenSalesHistory(const StockContext& c, QWidget* parent, qint64 goodsId)
{
    // The rights check comes before any database read, so a refused user causes no query.
    if (!c.requireFullRights(parent))
        return;
    db::Query q(*c.conn);
    if (!readRow(parent, goodsId, q))
        return;
    TsalehisForm f(c, parent);
    f.goods_id = QString::number(goodsId);
    f.captionLabel->setText(QStringLiteral("条码：") + q.text(QStringLiteral("barcode")) + QStringLiteral(" 名称:")
                            + q.text(QStringLiteral("name")));
    // A failed load has already shown its error, so the dialog is not shown with empty rows.
    if (f.load())
        f.exec();
}

void OpenSuppliers(const StockContext& c, QWidget* parent)
{
    TjinhuoshangForm f(c, parent);
    f.exec();
}

}  // namespace tl::stock
