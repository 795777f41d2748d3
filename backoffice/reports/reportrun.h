// Running a printed report from a page: its figures on the statistics worker (the page's button
// disabled and a busy cursor meanwhile, the page's thread free), then its built-in layout in the
// print preview, from which the user prints or exports a PDF.
#pragma once

#include "backoffice/reports/statspages.h"
#include "backoffice/reports/statsworker.h"
#include "common/bandreport.h"

#include <QPointer>
#include <QPushButton>

#include <functional>

namespace tl::reports {

// The preview of a report on the default printer, with Qt's Chinese dialog texts.
void ShowReport(QWidget* parent, const report::Report& report);

// Request channels of the report buttons (apart from the pages' figures).
enum ReportChannel { DayReportChannel = 10, MonthReportChannel, RankReportChannel, YearReportChannel,
                     LowStockChannel, SalesRecordChannel };

template <class D>
void RunReport(StatsWorker* worker, QWidget* page, QPushButton* button, int channel, std::function<D(db::Connection&)> job,
               std::function<report::Report(const D&)> layout, std::function<void(const QString&)> failed)
{
    QPointer<QPushButton> b(button);
    if (b)
        b->setEnabled(false);
    page->setCursor(Qt::BusyCursor);
    QPointer<QWidget> p(page);
    worker->request<D>(
        page, channel, std::move(job),
        [b, p, layout](const D& data) {
            if (b)
                b->setEnabled(true);
            if (!p)
                return;
            p->unsetCursor();
            ShowReport(p, layout(data));
        },
        [b, p, failed](const QString& error) {
            if (b)
                b->setEnabled(true);
            if (p)
                p->unsetCursor();
            failed(error);
        });
}

// "查看销售记录" of the sales-staff page: the salesperson's orders of the range.
void ShowSalesRecord(StatsWorker* worker, QWidget* page, QPushButton* button, qint64 salesId, const QDate& from,
                     const QDate& to, const QString& currencySign);

}  // namespace tl::reports
