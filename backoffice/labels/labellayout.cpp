#include "backoffice/labels/labellayout.h"

#include "common/numbers.h"
#include "common/printfonts.h"
#include "common/qrbitmap.h"

#include <QFont>
#include <QFontMetricsF>

namespace tl::labels {

namespace {

const QString kFamily = printfonts::sans();

// `text` cut with "…" to fit `widthMm` at `points` (the band renderer sets text at 100 pixels
// and scales it, so the measure is taken the same way).
QString elided(const QString& text, double points, double widthMm)
{
    static const QFontMetricsF metrics([] {
        QFont font(kFamily);
        font.setPixelSize(100);
        font.setStyleStrategy(QFont::PreferNoShaping);   // measured as the band renderer draws
        return font;
    }());
    const double scale = points * 25.4 / 72.0 / 100.0;
    return metrics.elidedText(text, Qt::ElideRight, widthMm / scale);
}

report::Item text(const QRectF& rect, const QString& s, double points, int align = Qt::AlignLeft | Qt::AlignVCenter,
                  bool bold = false)
{
    report::Item item;
    item.kind = report::Item::Text;
    item.rect = rect;
    item.text = s;
    item.family = kFamily;
    item.points = points;
    item.align = align;
    item.bold = bold;
    return item;
}

// The barcode with its text below in `rect`; text alone when Code 128 cannot carry it.
void addCode(std::vector<report::Item>& items, const QRectF& rect, const QString& code, bool setB, double textPoints,
             bool centred)
{
    const double textHeight = textPoints * 25.4 / 72.0 * 1.25;
    const QString modules = Code128Modules(code, setB);
    const int align = (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    if (modules.isEmpty()) {
        items.push_back(text(rect, elided(code, textPoints + 1, rect.width()), textPoints + 1, align));
        return;
    }
    // Ten modules of quiet zone on each side; the module width as large as fits, at most 0.33 mm.
    const double module = qMin(0.33, rect.width() / (modules.size() + 20));
    const double barsWidth = module * modules.size();
    const double left = centred ? rect.left() + (rect.width() - barsWidth) / 2 : rect.left() + 10 * module;
    report::Item bars;
    bars.kind = report::Item::Bars;
    bars.rect = QRectF(left, rect.top(), barsWidth, qMax(1.0, rect.height() - textHeight));
    bars.text = modules;
    items.push_back(bars);
    items.push_back(text(QRectF(left, bars.rect.bottom(), barsWidth, textHeight), code, textPoints, Qt::AlignHCenter | Qt::AlignVCenter));
}

}  // namespace

QList<QueuedLabel> ReadQueue(db::Connection& conn)
{
    QList<QueuedLabel> out;
    db::forEachRow(conn, QStringLiteral("select aid,goods_No,goods_Name,price from barcode order by aid"), {},
                   [&out](const std::vector<QVariant>& r) {
                       QueuedLabel l;
                       l.aid = r[0].toLongLong();
                       l.code = r[1].toString();
                       l.name = r[2].toString();
                       l.price = r[3].isNull() ? 0 : r[3].toDouble();
                       out << l;
                   });
    return out;
}

SheetLayout SheetLayoutOf(int number)
{
    switch (number) {
    case 2: return {5, 15, 38, 18};
    case 3: return {6, 19, 30, 14};
    default: return {4, 11, 48, 24};
    }
}

QString LabelPrice(const QString& currencySign, double price)
{
    const QString digits = num::Format2n(price);
    if (digits.startsWith(QLatin1Char('-')))
        return QLatin1Char('-') + currencySign + digits.mid(1);
    return currencySign + digits;
}

report::Report SheetReport(const QList<QueuedLabel>& labels, int layoutNumber, const QString& currencySign)
{
    const SheetLayout s = SheetLayoutOf(layoutNumber);
    report::Report r;
    r.pageSize = QPageSize(QPageSize::A4);
    const QSizeF a4 = r.pageSize.size(QPageSize::Millimeter);
    const double left = (a4.width() - s.columns * s.width) / 2;
    const double top = (a4.height() - s.rows * s.height) / 2;
    // The bottom margin a hair below the top one, so exactly `rows` bands fit a sheet.
    r.margins = QMarginsF(left, top, left, top - 0.01);
    // Sizes in proportion to the label: name, price, then the code over the lower half.
    const double pad = s.height * 0.06;
    const double namePt = s.height >= 20 ? 8 : (s.height >= 16 ? 6.5 : 5.5);
    const double pricePt = namePt + 1;
    const double codePt = s.height >= 20 ? 6 : 4.5;
    const double lineName = namePt * 25.4 / 72.0 * 1.3;
    const double linePrice = pricePt * 25.4 / 72.0 * 1.3;
    for (qsizetype first = 0; first < labels.size(); first += s.columns) {
        report::Band band;
        band.height = s.height;
        for (int c = 0; c < s.columns && first + c < labels.size(); ++c) {
            const QueuedLabel& l = labels[first + c];
            const double x = c * s.width + pad;
            const double w = s.width - 2 * pad;
            double y = pad;
            band.items.push_back(text(QRectF(x, y, w, lineName), elided(l.name, namePt, w), namePt, Qt::AlignHCenter | Qt::AlignVCenter));
            y += lineName;
            band.items.push_back(text(QRectF(x, y, w, linePrice), LabelPrice(currencySign, l.price), pricePt,
                                      Qt::AlignHCenter | Qt::AlignVCenter, true));
            y += linePrice;
            addCode(band.items, QRectF(x, y, w, s.height - pad - y), l.code, false, codePt, true);
        }
        r.bands.push_back(std::move(band));
    }
    return r;
}

report::Report LabelPrinterReport(const QList<QueuedLabel>& labels, double widthMm, double heightMm,
                                  const QString& currencySign)
{
    report::Report r;
    r.pageSize = QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    const double side = 2;
    r.margins = QMarginsF(side, 5, side, 0);
    const double w = qMax(1.0, widthMm - 2 * side);
    // One band a page: as high as the page below the top margin, so each label starts a page.
    const double bandHeight = qMax(1.0, heightMm - 5);
    for (const QueuedLabel& l : labels) {
        report::Band band;
        band.height = bandHeight;
        band.items.push_back(text(QRectF(0, 0, w, 4), elided(l.name, 9, w), 9));
        band.items.push_back(text(QRectF(0, 4.6, w, 4.2), LabelPrice(currencySign, l.price), 9, Qt::AlignLeft | Qt::AlignVCenter, true));
        addCode(band.items, QRectF(0, 9.1, w, 12), l.code, true, 7, false);
        r.bands.push_back(std::move(band));
    }
    return r;
}

double LabelSize(const QString& text, double fallback)
{
    bool ok = false;
    const double v = num::StrToFloatDef(text.trimmed(), 0, &ok);
    return ok && v > 0 ? v : fallback;
}

}  // namespace tl::labels
