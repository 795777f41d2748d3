// A small band renderer for printed layouts built into the programs (the till's A4 receipt, the
// back office's reports): a report is a list of bands, each a strip of fixed height holding
// texts, dotted rules and pictures placed in millimetres. Bands flow down the page and a band
// that does not fit starts a new page. The same pages go to a printer, a PDF, an image or the
// print preview.
#pragma once

#include "common/printfonts.h"

#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <vector>

class QImage;
class QPainter;
class QPrinter;
class QWidget;

namespace tl::report {

struct Item {
    enum Kind { Text, DottedRule, Picture, Bars };
    Kind kind = Text;
    QRectF rect;                 // millimetres from the band's top-left corner (inside the margins)
    QString text;                // Text: the text; Picture: the file; Bars: one character per
                                 // module of a barcode, '1' black, spread over the rectangle
    QString family = printfonts::serif();
    double points = 9;
    bool bold = false;
    int align = 0x0001 | 0x0080; // Qt::AlignLeft | Qt::AlignVCenter
    bool wrap = false;           // Text: broken into lines at word boundaries
};

struct Band {
    double height = 0;           // millimetres
    std::vector<Item> items;
};

struct Report {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QMarginsF margins{20, 15, 20, 20};   // millimetres: left, top, right, bottom
    std::vector<Band> bands;
    // Optional: a band at the top of every page (column titles), and one inside the bottom margin
    // of every page, whose texts have "%PAGE%" and "%PAGES%" replaced by the page's number and
    // the number of pages.
    Band pageHeader;
    Band pageFooter;
    // Optional: bands at the top of the first page, above its page header (a report's title).
    std::vector<Band> titleBands;
};

// Items placed on one page, their rectangles in millimetres from the page's top-left corner.
using Page = std::vector<Item>;

// Lays the bands out page by page.
std::vector<Page> layoutPages(const Report& report);

// Draws one page; the painter's device has `dotsPerMm` dots per millimetre. A picture that cannot
// be loaded is left out.
void renderPage(QPainter& painter, const Page& page, double dotsPerMm);

// Every page to a printer that is set up already (queue or PDF file); false when the job failed.
bool printReport(const Report& report, QPrinter& printer);
// Every page to a PDF file.
bool exportPdf(const Report& report, const QString& file);
// One page as a white image at `dpi`.
QImage renderImage(const Report& report, int page, int dpi);
// The print preview dialog of the report (printing happens from the dialog; its tool bar also
// has "导出PDF", which writes the report to a file chosen through the file dialog layer).
void previewReport(const Report& report, QPrinter& printer, QWidget* parent);

}  // namespace tl::report
