// Checks on what a grid shows: whether every cell's text fits its column.
#pragma once

#include "common/footergrid.h"

#include <QFontMetrics>
#include <QStringList>

namespace tl::test {

// The texts of the shown cells (titles included) of `columns` (every column when empty) that
// are wider than their column, so the grid cuts them with "…"; empty when all show whole.
inline QStringList cutTexts(const ui::FooterGrid& grid, const QList<int>& columns = {})
{
    QStringList cut;
    const QTableView* view = grid.view();
    const QAbstractItemModel* model = view->model();
    if (!model)
        return cut;
    const QFontMetrics fm(view->font());
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view->isColumnHidden(c) || (!columns.isEmpty() && !columns.contains(c)))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        if (view->columnWidth(c) < fm.horizontalAdvance(title))
            cut << title;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = grid.cellText(r, c);
            if (view->columnWidth(c) < fm.horizontalAdvance(text) + 6)
                cut << text;
        }
    }
    return cut;
}

}  // namespace tl::test
