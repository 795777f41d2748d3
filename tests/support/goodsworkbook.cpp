/*
 * Writes the test goods workbook with libxlsxwriter: one sheet whose first row holds the nine
 * titles and whose next three rows hold one item each.
 */
#include "tests/support/goodsworkbook.h"

#include <QByteArray>

#include <xlsxwriter.h>

namespace tl::test {

QString writeGoodsWorkbook(const QString& dir)
{
    const QString path = dir + "/进货单.xlsx";
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    const char* titles[] = {"条码", "名称", "货号", "数量", "进价", "售价", "会员价", "规格", "类别"};
    for (int c = 0; c < 9; ++c)
        worksheet_write_string(ws, 0, c, titles[c], nullptr);
    const char* names[] = {"导入甲", "导入乙", "导入丙"};
    for (int r = 0; r < 3; ++r) {
        // Item r (0 to 2) sits on sheet row r + 1, with barcode 6970001 + r written as a string; r
        // = 2 gives 6970003.
        worksheet_write_string(ws, r + 1, 0, QByteArray::number(6970001 + r).constData(), nullptr);
        worksheet_write_string(ws, r + 1, 1, names[r], nullptr);
        worksheet_write_string(ws, r + 1, 2, QByteArray("H").append(QByteArray::number(r)).constData(), nullptr);
        // Columns 6 and 7 stay empty; the count is 10 + r.
        worksheet_write_number(ws, r + 1, 3, 10 + r, nullptr);
        worksheet_write_number(ws, r + 1, 4, 2.5, nullptr);
        worksheet_write_number(ws, r + 1, 5, 4, nullptr);
        worksheet_write_string(ws, r + 1, 8, "饮料", nullptr);
    }
    // Closing the workbook writes the file.
    workbook_close(wb);
    return path;
}

} // namespace tl::test
