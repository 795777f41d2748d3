// A goods workbook as a shop exports it from a spreadsheet: the nine columns' titles, then three
// goods (6970001..6970003, "导入甲".."导入丙", 10..12 pieces at 2.50, sold at 4.00, class "饮料").
#pragma once

#include <QString>

namespace tl::test {

// Writes "进货单.xlsx" into `dir` and returns its path.
QString writeGoodsWorkbook(const QString& dir);

} // namespace tl::test
