/*
 * Turns the report data structs into report::Report band descriptions for A4 pages. Table sets the
 * page and adds the title band, plus a head band when head text is given, both kept in titleBands.
 * It also builds a page header of bold column-title rows closed by a dotted rule, and a footer
 * with page-number placeholders. Each row(), line() and separator() call then appends one band in
 * print order, and take() hands back the finished Report. Each layout function lists its columns
 * in millimetres, usually filling the printable width exactly. It emits the rows, with order lines
 * indented 10 mm beneath their order, and finishes with a separator and a bold totals line.
 */
#include "backoffice/reports/reportlayouts.h"

#include "common/numbers.h"
#include "common/printfonts.h"

#include <QFont>
#include <QFontMetricsF>

namespace tl::reports {

namespace {

const QString kFamily = printfonts::sans();
constexpr double kPoints = 8;
// Each table row is 5 mm high. The page header is one such row per title row plus 1.5 mm.
constexpr double kRow = 5;   // millimetres a row

struct Col {
    QString title;
    double width;   // millimetres
    int align = Qt::AlignLeft | Qt::AlignVCenter;
};

constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;

QString elided(const QString& text, double points, double widthMm)
{
    static QFont font = [] {
        QFont f(kFamily);
        f.setPixelSize(100);
        f.setStyleStrategy(QFont::PreferNoShaping);   // measured as the band renderer draws
        return f;
    }();
    static const QFontMetricsF metrics(font);
    const double scale = points * 25.4 / 72.0 / 100.0;
    return metrics.elidedText(text, Qt::ElideRight, widthMm / scale);
}

report::Item textItem(const QRectF& r, const QString& s, double points = kPoints, int align = Qt::AlignLeft | Qt::AlignVCenter,
                      bool bold = false)
{
    report::Item i;
    i.rect = r;
    i.text = s;
    i.family = kFamily;
    i.points = points;
    i.align = align;
    i.bold = bold;
    return i;
}

// A dotted rule 0.4 mm high across the given width, starting at y.
report::Item rule(double y, double width)
{
    report::Item i;
    i.kind = report::Item::DottedRule;
    i.rect = QRectF(0, y, width, 0.4);
    return i;
}

// A table report on A4: title and head on the first page, column titles on every page.
class Table {
public:
    struct HeaderRow {
        std::vector<Col> cols;
        double indent = 0;
    };
    // The printable width is the page width less the 12 mm left and right margins: 210 − 24 = 186
    // mm upright, and 297 − 24 = 273 mm landscape. The column widths below sum to these, with
    // indent included.
    Table(const QString& title, const QString& head, const std::vector<HeaderRow>& headerRows, bool landscape = false)
    {
        m_report.pageSize = QPageSize(QPageSize::A4);
        if (landscape)
            m_report.pageSize = QPageSize(QSizeF(297, 210), QPageSize::Millimeter, QStringLiteral("A4横向"), QPageSize::ExactMatch);
        m_report.margins = QMarginsF(12, 12, 12, 15);
        m_width = m_report.pageSize.size(QPageSize::Millimeter).width() - 24;
        report::Band t;
        t.height = 10;
        t.items.push_back(textItem(QRectF(0, 0, m_width, 9), title, 15, Qt::AlignHCenter | Qt::AlignVCenter, true));
        m_report.titleBands.push_back(t);
        // An empty head adds no band, as in the year report.
        if (!head.isEmpty()) {
            report::Band h;
            h.height = 7;
            h.items.push_back(textItem(QRectF(0, 0, m_width, 6), head, 10));
            m_report.titleBands.push_back(h);
        }
        report::Band& header = m_report.pageHeader;
        header.height = kRow * double(headerRows.size()) + 1.5;
        double y = 0;
        for (const HeaderRow& hr : headerRows) {
            double x = hr.indent;
            for (const Col& c : hr.cols) {
                // Titles are inset 0.5 mm with 1 mm taken off the width, matching the body cells,
                // but they are not elided.
                header.items.push_back(textItem(QRectF(x + 0.5, y, c.width - 1, kRow), c.title, kPoints, c.align, true));
                x += c.width;
            }
            y += kRow;
        }
        header.items.push_back(rule(y + 0.5, m_width));
        m_report.pageFooter.height = 8;
        // The %PAGE% and %PAGES% placeholders are left in the text for the band renderer, which
        // shows them as "第n页 共m页".
        m_report.pageFooter.items.push_back(textItem(QRectF(0, 3, m_width, 5), QStringLiteral("第%PAGE%页 共%PAGES%页"), 8,
                                                     Qt::AlignHCenter | Qt::AlignVCenter));
    }

    // One row of cells under `cols`; `indent` millimetres from the left.
    void row(const std::vector<Col>& cols, const QStringList& cells, bool bold = false, double indent = 0)
    {
        report::Band b;
        b.height = kRow;
        double x = indent;
        for (size_t i = 0; i < cols.size(); ++i) {
            // Missing cells come back empty from value(). A shorter list, such as a subtotal row
            // of 8 cells under 10 columns, therefore leaves the trailing columns blank. Text is
            // cut to the same width as the item it fills.
            const QString s = elided(cells.value(int(i)), kPoints, cols[i].width - 1);
            b.items.push_back(textItem(QRectF(x + 0.5, 0, cols[i].width - 1, kRow), s, kPoints, cols[i].align, bold));
            x += cols[i].width;
        }
        m_report.bands.push_back(std::move(b));
    }

    // Spans the full width, one point larger and 1 mm taller than a row, and is not elided.
    void line(const QString& text, bool bold = false, int align = Qt::AlignLeft | Qt::AlignVCenter)
    {
        report::Band b;
        b.height = kRow + 1;
        b.items.push_back(textItem(QRectF(0, 0.5, m_width, kRow), text, kPoints + 1, align, bold));
        m_report.bands.push_back(std::move(b));
    }

    void separator()
    {
        report::Band b;
        b.height = 2;
        b.items.push_back(rule(1, m_width));
        m_report.bands.push_back(std::move(b));
    }

    // Moves the report out, so the Table must not be used afterwards.
    report::Report take() { return std::move(m_report); }
    double width() const { return m_width; }

private:
    report::Report m_report;
    double m_width = 0;
};

QString money(const QString& sign, double v) { return num::FormatMoney(sign, QStringLiteral("0.00"), v); }
// A null value, such as the price of a missing goods row or a null cost, prints as an empty cell
// rather than as 0.00.
QString money(const QString& sign, const QVariant& v) { return v.isNull() ? QString() : money(sign, v.toDouble()); }
QString qty(double v) { return num::FloatToStr(v); }
// A stored time of at least 19 characters, "yyyy-MM-dd hh:mm:ss", keeps only characters 11..18,
// for example "09:30:15". Shorter text is shown as it is.
QString timeOf(const QString& stored) { return stored.size() >= 19 ? stored.mid(11, 8) : stored; }

// The order and line columns of the day report.
std::vector<Col> dayOrderCols()
{
    return {{QStringLiteral("流水号"), 40}, {QStringLiteral("时间"), 22}, {QStringLiteral("会员卡"), 30},
            {QStringLiteral("收银员"), 28}, {QStringLiteral("销售人员"), 28}, {QStringLiteral("金额"), 38, kRight}};
}
std::vector<Col> dayLineCols()
{
    return {{QStringLiteral("条码"), 32},         {QStringLiteral("品名"), 44},
            {QStringLiteral("规格"), 20},         {QStringLiteral("数量"), 16, kRight},
            {QStringLiteral("单价"), 22, kRight}, {QStringLiteral("折扣%"), 14, kRight},
            {QStringLiteral("小计"), 28, kRight}};
}

}  // namespace

report::Report DayReportLayout(const DayReportData& data, const QString& sign)
{
    const auto orderCols = dayOrderCols();
    auto lineCols = dayLineCols();
    // The header holds two title rows: the order columns, then the line columns indented 10 mm,
    // matching the body rows below.
    Table t(QStringLiteral("详细日报表"), QStringLiteral("日期：") + data.riqi, {{orderCols, 0}, {lineCols, 10}});
    for (const ReportOrder& o : data.orders) {
        t.row(orderCols, {o.orderId, timeOf(o.time), o.cardId, o.seller, o.salesName, money(sign, o.money)}, true);
        for (const ReportLine& l : o.lines) {
            // A null discount stays empty. Otherwise it is printed with the "0" pattern.
            const QString discount = l.discount.isNull() ? QString() : num::FormatFloat(QStringLiteral("0"), l.discount.toDouble());
            t.row(lineCols, {l.barcode, l.goodsName, l.guige, qty(l.amount), money(sign, l.price), discount, money(sign, l.subtotal)},
                  false, 10);
        }
    }
    t.separator();
    t.line(QStringLiteral("单数：%1    合计：%2").arg(data.count).arg(money(sign, data.total)), true);
    return t.take();
}

report::Report MonthReportLayout(const MonthReportData& data, const QString& sign)
{
    const std::vector<Col> cols = {{QStringLiteral("时间"), 34},         {QStringLiteral("流水号"), 36},
                                   {QStringLiteral("会员卡"), 28},       {QStringLiteral("金额"), 26, kRight},
                                   {QStringLiteral("现金"), 26, kRight}, {QStringLiteral("银联"), 26, kRight},
                                   {QStringLiteral("成本"), 26, kRight}, {QStringLiteral("毛利"), 26, kRight},
                                   {QStringLiteral("收银员"), 22},       {QStringLiteral("销售人员"), 23}};
    // Landscape, because the ten columns need 273 mm.
    Table t(QStringLiteral("详细月报表"), QStringLiteral("月份：") + data.yue, {{cols, 0}}, true);
    for (const MonthDay& d : data.days) {
        t.line(d.day, true);
        for (const MonthOrder& o : d.orders)
            t.row(cols, {o.time, o.orderId, o.cardId, money(sign, o.money), money(sign, o.cash), money(sign, o.yinlian),
                         money(sign, o.cost), money(sign, o.profit), o.seller, o.salesName});
        // The subtotal label sits in the member-card column. The cashier and salesperson columns
        // are left blank.
        t.row(cols, {QString(), QString(), d.day + QStringLiteral(" 小计"), money(sign, d.money), money(sign, d.cash),
                     money(sign, d.yinlian), money(sign, d.cost), money(sign, d.profit)},
              true);
    }
    t.separator();
    t.row(cols, {QString(), QString(), QStringLiteral("合计"), money(sign, data.money), money(sign, data.cash),
                 money(sign, data.yinlian), money(sign, data.cost), money(sign, data.profit)},
          true);
    t.line(QStringLiteral("销售数量：%1    会员充值：%2").arg(qty(data.totalAmount), money(sign, data.chongzhi)), true);
    return t.take();
}

report::Report RankReportLayout(const RankReportData& data, const QString& sign)
{
    const std::vector<Col> cols = {{QStringLiteral("名次"), 12, kRight}, {QStringLiteral("条码"), 32},
                                   {QStringLiteral("品名"), 44},         {QStringLiteral("货号"), 20},
                                   {QStringLiteral("类别"), 20},         {QStringLiteral("零售价"), 20, kRight},
                                   {QStringLiteral("数量"), 18, kRight}, {QStringLiteral("金额"), 20, kRight}};
    Table t(QStringLiteral("月销售排行报表"), QStringLiteral("月份：") + data.yue, {{cols, 0}});
    for (const RankRow& r : data.rows)
        t.row(cols, {QString::number(r.rank), r.barcode, r.name, r.goodsNo, r.className, money(sign, r.price), qty(r.amount),
                     money(sign, r.money)});
    t.separator();
    // sum1 is labelled as the first 100 even when m_top100 is false and more rows are shown.
    t.line(QStringLiteral("前100名合计：%1    总销售额：%2").arg(money(sign, data.sum1), money(sign, data.sum2)), true);
    return t.take();
}

report::Report YearReportLayout(const YearReportData& data, const QString& sign)
{
    const std::vector<Col> cols = {{QStringLiteral("月份"), 40}, {QStringLiteral("销售额"), 50, kRight},
                                   {QStringLiteral("成本"), 50, kRight}, {QStringLiteral("毛利"), 46, kRight}};
    // The year text prefixes the title, and the empty head adds no head band.
    Table t(data.nian + QStringLiteral("销售报表"), QString(), {{cols, 0}});
    for (const YearMonthRow& m : data.months)
        t.row(cols, {m.month, money(sign, m.money), money(sign, m.cost), money(sign, m.profit)});
    t.separator();
    t.row(cols, {QStringLiteral("合计"), money(sign, data.money), money(sign, data.cost), money(sign, data.profit)}, true);
    t.line(QStringLiteral("销售数量：") + qty(data.totalAmount), true);
    return t.take();
}

report::Report LowStockReportLayout(const LowStockData& data, const QString& sign)
{
    const std::vector<Col> cols = {{QStringLiteral("条码"), 30}, {QStringLiteral("货号"), 18},
                                   {QStringLiteral("品名"), 40}, {QStringLiteral("规格"), 16},
                                   {QStringLiteral("库存"), 16, kRight}, {QStringLiteral("进价"), 20, kRight},
                                   {QStringLiteral("供货商"), 26}, {QStringLiteral("类别"), 20}};
    Table t(QStringLiteral("低库存报表"), QStringLiteral("库存不高于：") + qty(data.threshold), {{cols, 0}});
    for (const LowStockRow& r : data.rows)
        t.row(cols, {r.barcode, r.goodsNo, r.name, r.guige, qty(r.stock), money(sign, r.cost), r.supplier, r.className});
    t.separator();
    // The goods count is the number of rows read, since each goods row appears once.
    t.line(QStringLiteral("商品数：%1").arg(data.rows.size()), true);
    return t.take();
}

report::Report SalesRecordLayout(const SalesRecordData& data, const QString& sign)
{
    const std::vector<Col> orderCols = {{QStringLiteral("流水号"), 44}, {QStringLiteral("时间"), 40},
                                        {QStringLiteral("金额"), 36, kRight}, {QStringLiteral("收银员"), 36}};
    const std::vector<Col> lineCols = {{QStringLiteral("条码"), 36}, {QStringLiteral("品名"), 60},
                                       {QStringLiteral("数量"), 24, kRight}, {QStringLiteral("小计"), 30, kRight}};
    // The head is data.yue alone, with no label, and the order time is printed as stored, without
    // timeOf.
    Table t(QStringLiteral("销售记录"), data.yue, {{orderCols, 0}, {lineCols, 10}});
    for (const ReportOrder& o : data.orders) {
        t.row(orderCols, {o.orderId, o.time, money(sign, o.money), o.seller}, true);
        for (const ReportLine& l : o.lines)
            t.row(lineCols, {l.barcode, l.goodsName, qty(l.amount), money(sign, l.subtotal)}, false, 10);
    }
    t.separator();
    t.line(QStringLiteral("销售数量：") + qty(data.sumAmount), true);
    return t.take();
}

}  // namespace tl::reports
