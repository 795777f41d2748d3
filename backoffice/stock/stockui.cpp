/*
 * Writes a footer grid to an .xlsx file and tells the user how it went through message boxes. A
 * save dialog asks for the path only when none is given. A cancelled dialog or a failed write
 * returns false.
 */
#include "backoffice/stock/stockui.h"

#include "common/filedialog.h"
#include "common/footergrid.h"
#include "common/msgbox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace tl::stock {

bool ExportGrid(QWidget* parent, const ui::FooterGrid& grid, bool askOpen, const QString& givenPath)
{
    QString path = givenPath;
    if (path.isEmpty()) {
        msg::FileRequest r;
        r.save = true;
        r.caption = QStringLiteral("导出为Excel");
        r.filter = QStringLiteral("Excel电子表格 (*.xlsx)");
        r.defaultSuffix = QStringLiteral("xlsx");
        r.suffixRequired = true;
        path = msg::chooseFile(parent, r);
        if (path.isEmpty())
            return false;
    }
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = grid.exportXlsx(path, &error);
    // The wait cursor is restored before any message box, so the error or success box shows the
    // normal cursor.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        msg::error(parent, QStringLiteral("导出失败：") + error);
        return false;
    }
    // With askOpen the question replaces the plain notice, and the file is opened in its
    // associated program only on a yes.
    if (!askOpen)
        msg::info(parent, QStringLiteral("数据已成功导出"));
    else if (msg::ask(parent, QStringLiteral("数据已成功导出，是否打开Excel文件？")))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return true;
}

}  // namespace tl::stock
