// The grid export the stock pages share.
#pragma once

#include <QString>

class QWidget;

namespace tl::ui { class FooterGrid; }

namespace tl::stock {

// Asks for a file name (.xlsx) and writes the grid; `askOpen`: offers to open the file after,
// else tells "数据已成功导出". `path` given: no dialog. False when cancelled or failed (told).
bool ExportGrid(QWidget* parent, const ui::FooterGrid& grid, bool askOpen, const QString& path = QString());

}  // namespace tl::stock
