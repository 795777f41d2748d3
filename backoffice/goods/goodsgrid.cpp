/*
 * Builds the columns, model, formats and low-stock colour of the goods grids on the browse and
 * query pages, and the WHERE conditions with bound parameters for the browse filter and the query
 * searches. makeGoodsModel takes its columns from goodsColumns, and setupGoodsGrid finds columns
 * by field name in that model, so a field renamed here must be renamed in both places. isLowStock
 * and the filter's ifnull(amount,0)<=:low apply the same test, with a NULL stock counted as 0, so
 * red cells and filtered rows agree. Every condition starts with hide=0, so hidden rows never
 * appear.
 */
#include "backoffice/goods/goodsgrid.h"

#include "backoffice/goods/goodsactions.h"

namespace tl::bo {

QList<db::ModelColumn> goodsColumns(GoodsGridKind kind)
{
    // The column order is the grid order. The two kinds differ only in the caption of "sold" and
    // in the unit column that Browse alone gets after it.
    QList<db::ModelColumn> c{
        {QStringLiteral("barcode"), QStringLiteral("条码")},
        {QStringLiteral("goods_no"), QStringLiteral("货号")},
        {QStringLiteral("name"), QStringLiteral("名称")},
        {QStringLiteral("guige"), QStringLiteral("规格")},
        {QStringLiteral("class_name"), QStringLiteral("类别")},
        {QStringLiteral("amount"), QStringLiteral("库存")},
        {QStringLiteral("sold"), kind == GoodsGridKind::Browse ? QStringLiteral("售出") : QStringLiteral("已卖出")},
    };
    if (kind == GoodsGridKind::Browse)
        c << db::ModelColumn{QStringLiteral("unit"), QStringLiteral("单位")};
    c << db::ModelColumn{QStringLiteral("price2"), QStringLiteral("会员价")}
      << db::ModelColumn{QStringLiteral("price"), QStringLiteral("零售价")}
      << db::ModelColumn{QStringLiteral("costprice"), QStringLiteral("进价")}
      << db::ModelColumn{QStringLiteral("ifdis"), QStringLiteral("打折")}
      << db::ModelColumn{QStringLiteral("ifaddup"), QStringLiteral("积分")}
      << db::ModelColumn{QStringLiteral("in_date"), QStringLiteral("更新")}
      << db::ModelColumn{QStringLiteral("remark"), QStringLiteral("备注")};
    return c;
}

db::KeyedTableModel* makeGoodsModel(db::Connection& conn, GoodsGridKind kind, QObject* parent)
{
    return new db::KeyedTableModel(conn, QStringLiteral("goods"), QStringLiteral("goods_id"), goodsColumns(kind), parent);
}

bool isLowStock(const QVariant& amount, double threshold)
{
    bool ok = false;
    // A NULL stock counts as 0. A value that does not convert leaves ok false and is never low.
    // With threshold 5: NULL gives true, 5 gives true, 6 gives false, and "abc" gives false.
    const double v = amount.isNull() ? 0 : amount.toDouble(&ok);
    return (amount.isNull() || ok) && v <= threshold;
}

void setupGoodsGrid(ui::FooterGrid& grid, db::KeyedTableModel& model, const GoodsState& state, double threshold)
{
    grid.setModel(&model);
    const ui::ColumnFormat stock{ui::ColumnKind::Number, 1, {}};
    const ui::ColumnFormat money{ui::ColumnKind::Money, 2, state.CurrencySign};
    const ui::ColumnFormat check{ui::ColumnKind::Check, 0, {}};
    for (const QString& f : {QStringLiteral("amount"), QStringLiteral("sold")})
        grid.setColumnFormat(model.columnOf(f), stock);
    for (const QString& f : {QStringLiteral("price2"), QStringLiteral("price"), QStringLiteral("costprice")})
        grid.setColumnFormat(model.columnOf(f), money);
    for (const QString& f : {QStringLiteral("ifdis"), QStringLiteral("ifaddup")})
        grid.setColumnFormat(model.columnOf(f), check);
    // The cost column stays in the model and is only hidden from users without full rights.
    grid.setColumnHidden(model.columnOf(QStringLiteral("costprice")), !state.FullRights);
    // The column number is captured by value, so the colour callback never has to look it up in
    // the model again. An invalid QColor means the default colour.
    const int amountColumn = model.columnOf(QStringLiteral("amount"));
    grid.setCellColour([amountColumn, threshold](const QModelIndex& index) {
        // EditRole tests the raw stored value, not the formatted text with its decimals.
        if (index.column() == amountColumn && isLowStock(index.data(Qt::EditRole), threshold))
            return QColor(Qt::red);
        return QColor();
    });
}

void browseFilter(const QString& category, bool lowStock, double threshold, QString* where, db::Params* params)
{
    QString w = QStringLiteral("hide=0");
    db::Params p;
    // "未分组" matches both NULL and an empty class. An empty category or "所有类别" adds no class
    // condition, and any other category is bound as a parameter.
    if (category == kNoClass) {
        w += QStringLiteral(" and (class_name is null or class_name='')");
    } else if (!category.isEmpty() && category != kAllClasses) {
        w += QStringLiteral(" and class_name=:class_name");
        p.emplace_back(QStringLiteral(":class_name"), category);
    }
    if (lowStock) {
        // ifnull gives the same NULL-as-0 rule as isLowStock, so a row with no stock passes the
        // filter whenever the threshold is 0 or more.
        w += QStringLiteral(" and ifnull(amount,0)<=:low");
        p.emplace_back(QStringLiteral(":low"), threshold);
    }
    *where = w;
    *params = p;
}

QList<SearchStep> searchSteps(const QString& text, bool fuzzy)
{
    QList<SearchStep> steps;
    // The steps run in the order barcode, goods number, name. Fuzzy steps use a LIKE pattern with
    // backslash as the escape character. Exact steps compare case-insensitively through COLLATE
    // NOCASE.
    for (const char* field : {"barcode", "goods_no", "name"}) {
        const QString f = QString::fromLatin1(field);
        if (fuzzy)
            steps << SearchStep{QStringLiteral("hide=0 and ") + f + QStringLiteral(" like :t escape '\\'"),
                                {{QStringLiteral(":t"), likePattern(text)}}};
        else
            steps << SearchStep{QStringLiteral("hide=0 and ") + f + QStringLiteral("=:t COLLATE NOCASE"),
                                {{QStringLiteral(":t"), text}}};
    }
    return steps;
}

SearchStep dateSearch(const QDate& from, const QDate& to)
{
    // date() drops the time part of in_date, so both bounds take in whole days: a row stamped late
    // on the `to` day still matches. The yyyy-MM-dd text compares correctly against date()'s
    // output.
    return {QStringLiteral("hide=0 and date(in_date)>=:from and date(in_date)<=:to"),
            {{QStringLiteral(":from"), from.toString(QStringLiteral("yyyy-MM-dd"))},
             {QStringLiteral(":to"), to.toString(QStringLiteral("yyyy-MM-dd"))}}};
}

}  // namespace tl::bo
