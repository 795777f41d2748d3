#include "common/bandreport.h"

#include "common/livefile.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPen>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <algorithm>

#include "common/filedialog.h"
#include "common/msgbox.h"

namespace tl::report {

std::vector<Page> layoutPages(const Report& report)
{
    const QSizeF size = report.pageSize.size(QPageSize::Millimeter);
    const double top = report.margins.top();
    const double bottom = size.height() - report.margins.bottom();
    std::vector<Page> pages(1);
    auto place = [&report](Page& page, const Band& band, double y) {
        for (Item item : band.items) {
            item.rect.translate(report.margins.left(), y);
            page.push_back(item);
        }
    };
    const double headerHeight = report.pageHeader.height;
    double y = top;
    for (const Band& band : report.titleBands) {
        place(pages.back(), band, y);
        y += band.height;
    }
    place(pages.back(), report.pageHeader, y);
    y += headerHeight;
    double bodyTop = y;   // where the page's first band goes
    for (const Band& band : report.bands) {
        if (y + band.height > bottom && y > bodyTop) {
            pages.emplace_back();
            place(pages.back(), report.pageHeader, top);
            y = bodyTop = top + headerHeight;
        }
        place(pages.back(), band, y);
        y += band.height;
    }
    if (!report.pageFooter.items.empty()) {
        const QString count = QString::number(pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            Band footer = report.pageFooter;
            for (Item& item : footer.items) {
                item.text.replace(QStringLiteral("%PAGES%"), count);
                item.text.replace(QStringLiteral("%PAGE%"), QString::number(i + 1));
            }
            place(pages[i], footer, bottom);
        }
    }
    return pages;
}

void renderPage(QPainter& p, const Page& page, double dotsPerMm)
{
    p.save();
    p.scale(dotsPerMm, dotsPerMm);   // from here on one unit is one millimetre
    p.setPen(Qt::black);
    QString family;
    bool bold = false;
    QFont font;
    QFontMetricsF metrics(font);
    for (const Item& item : page) {
        switch (item.kind) {
        case Item::Text: {
            // The painter works in millimetres: the text is set at 100 pixels and scaled to its
            // point size, so glyph metrics keep their precision.
            if (item.text.isEmpty())
                break;
            if (item.family != family || item.bold != bold) {
                family = item.family;
                bold = item.bold;
                font = QFont(family);
                font.setPixelSize(100);
                font.setBold(bold);
                // Plain glyphs from the font's character map: shaped alternates (the CJK fonts'
                // digits after Latin letters) have no text behind them in a PDF, so copying or
                // searching the file would lose those characters.
                font.setStyleStrategy(QFont::PreferNoShaping);
                p.setFont(font);
                metrics = QFontMetricsF(font);
            }
            const double scale = item.points * 25.4 / 72.0 / 100.0;
            const QTransform base = p.transform();
            p.translate(item.rect.topLeft());
            p.scale(scale, scale);
            const QRectF r(0, 0, item.rect.width() / scale, item.rect.height() / scale);
            if (item.wrap || item.text.contains(QLatin1Char('\n'))) {
                p.drawText(r, item.align | Qt::TextWordWrap, item.text);
            } else {
                // One line: placed by its metrics, which is much cheaper than the formatted form.
                double x = 0;
                if (item.align & Qt::AlignRight)
                    x = r.width() - metrics.horizontalAdvance(item.text);
                else if (item.align & Qt::AlignHCenter)
                    x = (r.width() - metrics.horizontalAdvance(item.text)) / 2;
                double y = metrics.ascent();
                if (item.align & Qt::AlignBottom)
                    y = r.height() - metrics.descent();
                else if (item.align & Qt::AlignVCenter)
                    y = (r.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
                p.drawText(QPointF(x, y), item.text);
            }
            p.setTransform(base);
            break;
        }
        case Item::DottedRule: {
            QPen pen(Qt::black);
            pen.setWidthF(0.2);
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            const double y = item.rect.center().y();
            p.drawLine(QPointF(item.rect.left(), y), QPointF(item.rect.right(), y));
            p.setPen(Qt::black);
            break;
        }
        case Item::Bars: {
            // Each run of black modules as one filled rectangle, so the bars stay sharp.
            const int n = int(item.text.size());
            if (n == 0)
                break;
            const double module = item.rect.width() / n;
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            for (int i = 0; i < n;) {
                if (item.text[i] != QLatin1Char('1')) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < n && item.text[j] == QLatin1Char('1'))
                    ++j;
                p.drawRect(QRectF(item.rect.left() + i * module, item.rect.top(), (j - i) * module, item.rect.height()));
                i = j;
            }
            p.setBrush(Qt::NoBrush);
            p.setPen(Qt::black);
            break;
        }
        case Item::Picture: {
            QImageReader reader(item.text);
            const QImage image = reader.read();
            if (image.isNull())
                break;   // an undecodable picture is left out
            // Kept in proportion inside its rectangle, at the top left.
            const QSizeF fitted = QSizeF(image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(item.rect.topLeft(), fitted), image);
            break;
        }
        }
    }
    p.restore();
}

namespace {

// Where the layout's page goes on the printer's paper: scaled down (never up) so that it fits the
// paper, and its text inside its margins fits the printable part; offsets in millimetres from the
// paper's corner.
struct Placement {
    double scale = 1;
    QPointF offset;
};

Placement placeOnPaper(const Report& report, const QPageLayout& paper)
{
    const QSizeF layout = report.pageSize.size(QPageSize::Millimeter);
    const QRectF full = paper.fullRect(QPageLayout::Millimeter);
    const QRectF printable = paper.paintRect(QPageLayout::Millimeter);
    Placement place;
    if (layout.isEmpty() || full.isEmpty())
        return place;
    // A hair of tolerance: A4 in landscape is 297 x 210 give or take a rounding of the points.
    const double fits = 1.0 - 1e-3;
    place.scale = std::min({1.0, full.width() / layout.width(), full.height() / layout.height()});
    if (place.scale > fits)
        place.scale = 1;
    const double left = report.margins.left();
    const double width = layout.width() - left - report.margins.right();
    if (width > 0 && width * place.scale > printable.width() / fits)
        place.scale = printable.width() / width;
    if (left * place.scale < printable.left())
        place.offset.setX(printable.left() - left * place.scale);
    else if ((left + width) * place.scale > printable.right())
        place.offset.setX(printable.right() - (left + width) * place.scale);
    return place;
}

bool paintAll(const Report& report, const std::vector<Page>& pages, QPrinter& printer)
{
    if (livefile::refuseOutput(nullptr, printer))   // a PDF or print-to-file aimed at the database
        return false;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const double dotsPerMm = printer.resolution() / 25.4;
    // The painter's origin is the page's printable corner; the layout counts from the paper's edge.
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const Placement place = placeOnPaper(report, printer.pageLayout());
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !printer.newPage())
            return false;
        p.save();
        p.translate(paper.topLeft() - page.topLeft() + place.offset * dotsPerMm);
        p.scale(place.scale, place.scale);
        renderPage(p, pages[i], dotsPerMm);
        p.restore();
    }
    return p.end() && printer.printerState() != QPrinter::Error;
}

// Asks the printer for the layout's paper: one wider than tall as the standard paper it is, turned
// (297 x 210 mm is A4 in landscape), which a print queue has, where it has no custom sizes. A
// printer without that paper keeps its own, turned when the layout is wider than it and it stands
// upright; the pages are then scaled to fit (placeOnPaper).
void setUp(const Report& report, QPrinter& printer)
{
    const QSizeF mm = report.pageSize.size(QPageSize::Millimeter);
    QPageLayout wanted(report.pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    if (mm.width() > mm.height()) {
        const QPageSize upright(QSizeF(mm.height(), mm.width()), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        if (upright.id() != QPageSize::Custom)
            wanted = QPageLayout(upright, QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
    }
    if (printer.setPageLayout(wanted))
        return;
    // A printer whose least margins are above 0 takes the paper with its own margins.
    if (printer.setPageSize(wanted.pageSize()) && printer.setPageOrientation(wanted.orientation()))
        return;
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    if (mm.width() > mm.height() && paper.width() < paper.height() && mm.width() > paper.width())
        printer.setPageOrientation(QPageLayout::Landscape);
}

}  // namespace

bool printReport(const Report& report, QPrinter& printer)
{
    setUp(report, printer);
    return paintAll(report, layoutPages(report), printer);
}

bool exportPdf(const Report& report, const QString& file)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return printReport(report, printer);
}

QImage renderImage(const Report& report, int page, int dpi)
{
    const std::vector<Page> pages = layoutPages(report);
    const QSizeF mm = report.pageSize.size(QPageSize::Millimeter);
    const double dotsPerMm = dpi / 25.4;
    QImage image(int(mm.width() * dotsPerMm), int(mm.height() * dotsPerMm), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(dotsPerMm * 1000));
    image.setDotsPerMeterY(int(dotsPerMm * 1000));
    image.fill(Qt::white);
    if (page >= 0 && page < int(pages.size())) {
        QPainter p(&image);
        renderPage(p, pages[size_t(page)], dotsPerMm);
    }
    return image;
}

void previewReport(const Report& report, QPrinter& printer, QWidget* parent)
{
    setUp(report, printer);
    QPrintPreviewDialog dialog(&printer, parent);
    const std::vector<Page> pages = layoutPages(report);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report, &pages](QPrinter* target) { paintAll(report, pages, *target); });
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* pdf = bar->addAction(QStringLiteral("导出PDF"));
        pdf->setObjectName(QStringLiteral("exportPdfAct"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [&dialog, &report] {
            msg::FileRequest request;
            request.save = true;
            request.caption = QStringLiteral("导出PDF");
            request.filter = QStringLiteral("PDF文件 (*.pdf)");
            request.defaultSuffix = QStringLiteral("pdf");
            const QString file = msg::chooseFile(&dialog, request);
            if (file.isEmpty())
                return;
            if (!exportPdf(report, file))
                msg::error(&dialog, QStringLiteral("无法写入文件：") + file);
        });
    }
    dialog.exec();
}

}  // namespace tl::report
