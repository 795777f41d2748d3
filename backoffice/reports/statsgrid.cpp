/*
 * Shows statistics figures in a read-only table with a separate one-row table under it as the
 * footer, and writes both to .xlsx. setFigures keeps a copy of the raw Grid for the export and
 * fills the model with the formatted texts. setFooter sets the footer texts and, optionally, the
 * numbers behind them. syncFooter copies the view's column widths and left offset onto the footer,
 * and the view's horizontal scroll bar drives the footer's, so each footer cell stays under its
 * column. exportXlsx writes titles, rows and footer from the stored values rather than the shown
 * texts, so numbers stay numbers.
 */
#include "backoffice/reports/statsgrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <xlsxwriter.h>

namespace tl::reports {

namespace {

// Every format except Text counts as a number: it decides the right alignment here and the number
// cells of the export.
bool isNumeric(Show s) { return s != Show::Text; }

Qt::Alignment alignmentOf(Show s)
{
    // Numbers align right and text aligns left, both centred vertically, in the grid and in the
    // footer alike.
    return (isNumeric(s) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

} // namespace

StatsGrid::StatsGrid(const std::vector<Column>& columns, QWidget* parent)
    : QWidget(parent), m_columns(columns), m_view(new QTableView(this)), m_model(new QStandardItemModel(this)),
      m_footer(new QTableWidget(1, int(columns.size()), this))
{
    m_grid.columns = columns;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The view takes all spare height (stretch 1); the footer gets a fixed height below.
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    QStringList titles;
    for (const Column& c : columns)
        titles << c.title;
    m_model->setHorizontalHeaderLabels(titles);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setStyleSheet(QStringLiteral(
        "QTableView { selection-background-color: rgb(247,162,126); selection-color: black; }"));
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Each column starts 110 px wide; later width changes reach the footer through sectionResized.
    for (int c = 0; c < int(columns.size()); ++c)
        m_view->setColumnWidth(c, 110);

    m_footer->horizontalHeader()->hide();
    m_footer->verticalHeader()->hide();
    m_footer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_footer->setFocusPolicy(Qt::NoFocus);
    m_footer->setSelectionMode(QAbstractItemView::NoSelection);
    m_footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->verticalHeader()->setDefaultSectionSize(22);
    // A fixed height of 24 around rows of 22 leaves room for exactly one footer row and no scroll
    // bars.
    m_footer->setFixedHeight(24);
    m_footer->horizontalHeader()->setStretchLastSection(true);
    QFont bold = m_footer->font();
    bold.setBold(true);
    // One footer item is made per column up front, because setFooter and footerTexts call item(0,
    // c) without checking for null.
    for (int c = 0; c < int(columns.size()); ++c) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(alignmentOf(columns[size_t(c)].show));
        item->setFont(bold);
        m_footer->setItem(0, c, item);
    }
    // The footer cells stay under their columns.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { syncFooter(); });
    // The link runs one way, from the view to the footer; the footer's own scroll bars are hidden,
    // so the view's scroll position is the only source.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer->horizontalScrollBar(),
            &QScrollBar::setValue);
    syncFooter();
}

void StatsGrid::syncFooter()
{
    // The footer is indented by the width of the view's row header, when that header shows, so
    // that footer column 0 starts where view column 0 starts.
    const int left = m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0;
    m_footer->setContentsMargins(left, 0, 0, 0);
    for (int c = 0; c < int(m_columns.size()); ++c)
        m_footer->setColumnWidth(c, m_view->columnWidth(c));
}

void StatsGrid::setFigures(const Grid& grid, const QString& currencySign)
{
    // The raw values are kept for exportXlsx; the model below holds only the shown texts.
    m_grid = grid;
    m_model->removeRows(0, m_model->rowCount());
    const int n = int(m_columns.size());
    // Cells are read by this widget's column list, so `grid` must have the same columns in the
    // same order.
    for (int r = 0; r < int(grid.rows.size()); ++r) {
        QList<QStandardItem*> items;
        for (int c = 0; c < n; ++c) {
            auto* item = new QStandardItem(grid.shown(r, c, currencySign));
            item->setTextAlignment(alignmentOf(m_columns[size_t(c)].show));
            items << item;
        }
        m_model->appendRow(items);
    }
    // The first row is selected only when there is one; an empty result leaves no selection.
    if (m_model->rowCount() > 0)
        m_view->selectRow(0);
    syncFooter();
}

void StatsGrid::setFooter(const QStringList& texts, const QList<QVariant>& values)
{
    for (int c = 0; c < int(m_columns.size()); ++c)
        m_footer->item(0, c)->setText(texts.value(c));
    // With no values the export falls back to writing the footer texts as strings.
    m_footerValues = values;
}

void StatsGrid::clear()
{
    m_grid.rows.clear();
    m_model->removeRows(0, m_model->rowCount());
    // An empty list blanks every footer cell and drops the stored footer numbers.
    setFooter({});
}

int StatsGrid::rowCount() const { return m_model->rowCount(); }

QStringList StatsGrid::rowTexts(int row) const
{
    QStringList out;
    // These are the formatted texts from the model, such as a currency sign, not the raw values.
    for (int c = 0; c < m_model->columnCount(); ++c)
        out << m_model->index(row, c).data().toString();
    return out;
}

QStringList StatsGrid::footerTexts() const
{
    QStringList out;
    for (int c = 0; c < m_footer->columnCount(); ++c)
        out << m_footer->item(0, c)->text();
    return out;
}

QStringList StatsGrid::titles() const
{
    QStringList out;
    for (const Column& c : m_columns)
        out << c.title;
    return out;
}

bool StatsGrid::exportXlsx(const QString& path, QString* error) const
{
    // The UTF-8 bytes are held in `file` so that the pointer passed to workbook_new stays valid.
    const QByteArray file = path.toUtf8();
    lxw_workbook* book = workbook_new(file.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("无法创建文件 %1").arg(path);
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* money = workbook_add_format(book);
    // Money is written as a plain number with two decimals and no currency sign, so the cell stays
    // numeric.
    format_set_num_format(money, "0.00");
    lxw_format* percent = workbook_add_format(book);
    // The "%" is a literal suffix, not Excel's percent format, because the values are already
    // percentages: 12.5 shows as 12.50%, not 1250.00%.
    format_set_num_format(percent, "0.00\"%\"");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    auto formatOf = [&](Show s) -> lxw_format* {
        switch (s) {
        case Show::Money:
        case Show::MoneyField:
            return money;
        case Show::Percent:
            return percent;
        default:
            return nullptr;
        }
    };
    const int n = int(m_columns.size());
    for (int c = 0; c < n; ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), m_columns[size_t(c)].title.toUtf8().constData(), bold);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
    }
    // Row 0 holds the bold titles; data starts at row 1 and the footer follows the last data row.
    int row = 1;
    for (const auto& values : m_grid.rows) {
        for (int c = 0; c < n; ++c) {
            const Show s = m_columns[size_t(c)].show;
            const QVariant& v = values[size_t(c)];
            if (!isNumeric(s)) {
                if (!v.isNull())
                    worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            } else if (!v.isNull() || s == Show::MoneyField || s == Show::Percent) {
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c), v.toDouble(), formatOf(s));
            }
        }
        ++row;
    }
    const QStringList footer = footerTexts();
    for (int c = 0; c < n; ++c) {
        const QVariant v = m_footerValues.value(c);
        // A footer cell with a number behind it is written as that number in its column's format;
        // otherwise a non-empty label such as "合计:" goes in as bold text, and an empty cell is
        // skipped.
        if (v.isValid() && !v.isNull())
            worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c), v.toDouble(), formatOf(m_columns[size_t(c)].show));
        else if (!footer.value(c).isEmpty())
            worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(c), footer.value(c).toUtf8().constData(), bold);
    }
    // libxlsxwriter writes the file only when the workbook is closed, so errors such as an
    // unwritable path show up here rather than at workbook_new.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    return true;
}

} // namespace tl::reports
