// The built-in layouts of the printed reports on the band renderer: a title, the report's head
// line, column titles at the top of every page, the rows, the totals and "第n页 共m页" at the
// foot of every page. Money shows the currency sign and two decimals, quantities the general
// number format.
#pragma once

#include "backoffice/reports/printedreports.h"
#include "common/bandreport.h"

namespace tl::reports {

report::Report DayReportLayout(const DayReportData& data, const QString& currencySign);
report::Report MonthReportLayout(const MonthReportData& data, const QString& currencySign);
report::Report RankReportLayout(const RankReportData& data, const QString& currencySign);
report::Report YearReportLayout(const YearReportData& data, const QString& currencySign);
report::Report LowStockReportLayout(const LowStockData& data, const QString& currencySign);
report::Report SalesRecordLayout(const SalesRecordData& data, const QString& currencySign);

}  // namespace tl::reports
