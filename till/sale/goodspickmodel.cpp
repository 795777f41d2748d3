/*
 * Holds the pick grid's goods as ready-made display strings, starting from the look-up's first
 * page. When the grid asks, fetchMore reads the next page of the same GoodsSearch after the last
 * loaded goods id and appends it. m_more stays true only while the last page read was full.
 * goodsId maps a grid row back to the goods to load.
 */
#include "till/sale/goodspickmodel.h"

#include "common/numbers.h"
#include "store/db.h"

namespace tl::till {

GoodsPickModel::GoodsPickModel(db::Connection& conn, GoodsSearch search, db::Query& firstRows,
                               QString currencySign, QObject* parent)
    : QAbstractTableModel(parent), m_conn(conn), m_search(std::move(search)), m_sign(std::move(currencySign))
{
    append(firstRows);
    // A full first page may have more behind it.
    m_more = !m_search.isNull() && firstRows.rowCount() >= kGoodsPage;
}

void GoodsPickModel::append(db::Query& q)
{
    // The caller's cursor position is restored after copying, so the look-up query is left as it
    // was found.
    const int keep = q.at();
    for (int i = 0; i < q.rowCount(); ++i) {
        q.seek(i);
        Row r;
        r.id = q.integer(QStringLiteral("goods_id"));
        r.barcode = q.text(QStringLiteral("barcode"));
        r.name = q.text(QStringLiteral("name"));
        r.unit = q.text(QStringLiteral("unit"));
        // The price is formatted once here; data() only hands out the stored text.
        r.price = m_sign + num::FormatFloat(QStringLiteral("#0.00"), q.number(QStringLiteral("price")));
        m_rows.push_back(std::move(r));
    }
    q.seek(keep);
}

int GoodsPickModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int GoodsPickModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant GoodsPickModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& r = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return r.barcode;
        case 1: return r.name;
        case 2: return r.unit;
        case 3: return r.price;
        }
    } else if (role == Qt::TextAlignmentRole && index.column() == 3) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    } else if (role == Qt::UserRole) {
        return r.id;
    }
    return {};
}

QVariant GoodsPickModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const captions[] = {"条码", "名称", "单位", "单价"};
    return section >= 0 && section < 4 ? QString::fromUtf8(captions[section]) : QVariant();
}

bool GoodsPickModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && m_more; }

void GoodsPickModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !m_more)
        return;
    // Cleared before reading, so a failed read stops all further fetching, as fetchFailed
    // promises.
    m_more = false;
    db::Query page(m_conn);
    try {
        // The cursor relies on rows arriving in ascending goods id order, which every page of
        // openGoodsPage keeps.
        openGoodsPage(page, m_search, m_rows.empty() ? 0 : m_rows.back().id, kGoodsPage);
    } catch (const db::DbError& e) {
        emit fetchFailed(QStringLiteral("读取商品资料失败：") + db::describe(e));
        return;
    }
    if (page.isEmpty())
        return;
    // With 200 rows loaded and a page of 200, rows 200 to 399 are announced.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()) + page.rowCount() - 1);
    append(page);
    endInsertRows();
    // A short page means the statement is exhausted.
    m_more = page.rowCount() >= kGoodsPage;
}

qint64 GoodsPickModel::goodsId(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : 0;
}

}  // namespace tl::till
