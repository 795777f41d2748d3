// The goods grids of the browse and query pages: their columns, formats and low-stock colour,
// and the SQL conditions of the browse filters and the query searches.
#pragma once

#include "backoffice/goods/goodsstate.h"
#include "common/footergrid.h"
#include "store/tablemodel.h"

#include <QDate>

namespace tl::bo {

enum class GoodsGridKind { Browse, Query };

QList<db::ModelColumn> goodsColumns(GoodsGridKind kind);

// A model over the goods table with the columns of the page.
db::KeyedTableModel* makeGoodsModel(db::Connection& conn, GoodsGridKind kind, QObject* parent);

// Column formats, the cost column hidden without full rights, the low-stock colour of the
// stock column (red at or below `threshold`, the same test as the low-stock filter).
void setupGoodsGrid(ui::FooterGrid& grid, db::KeyedTableModel& model, const GoodsState& state, double threshold);

inline const QString kAllClasses = QStringLiteral("所有类别");
inline const QString kNoClass = QStringLiteral("未分组");
inline const QString kAllStock = QStringLiteral("所有库存");
inline const QString kLowStock = QStringLiteral("低库存");

// The browse filter: visible rows, of a category ("未分组": none, NULL or empty), with low stock.
void browseFilter(const QString& category, bool lowStock, double threshold, QString* where, db::Params* params);

// A NULL stock counts as 0.
bool isLowStock(const QVariant& amount, double threshold);

// The three searches of the query page, in the order they are tried.
struct SearchStep {
    QString where;
    db::Params params;
};
QList<SearchStep> searchSteps(const QString& text, bool fuzzy);
SearchStep dateSearch(const QDate& from, const QDate& to);

}  // namespace tl::bo
