/*
 * Opens the print preview of a report on the default printer, and starts the sales-staff record
 * report through RunReport with the currency sign passed to its layout.
 */
#include "backoffice/reports/reportrun.h"

#include "backoffice/reports/reportlayouts.h"
#include "common/msgbox.h"
#include "common/qttranslation.h"
#include "platform/printers.h"

#include <QPrinter>

namespace tl::reports {

void ShowReport(QWidget* parent, const report::Report& report)
{
    installQtChineseOnce();
    QPrinter printer(QPrinter::HighResolution);
    const QString name = platform::defaultPrinterName();
    if (!name.isEmpty())
        platform::selectPrinter(printer, name);
    report::previewReport(report, printer, parent);
}

void ShowSalesRecord(StatsWorker* worker, QWidget* page, QPushButton* button, qint64 salesId, const QDate& from,
                     const QDate& to, const QString& currencySign)
{
    // A negative id returns before RunReport, so the button stays enabled and nothing is
    // requested.
    if (salesId < 0)
        return;
    // If the page is closed before a failure arrives, the QPointer turns null, so msg::error gets
    // no parent rather than a dangling one.
    QPointer<QWidget> p(page);
    RunReport<SalesRecordData>(
        worker, page, button, SalesRecordChannel,
        [=](db::Connection& c) { return SalesRecordReport(salesId, from, to).run(c); },
        [currencySign](const SalesRecordData& d) { return SalesRecordLayout(d, currencySign); },
        [p](const QString& error) { msg::error(p, QStringLiteral("统计出错：\n") + error); });
}

}  // namespace tl::reports
