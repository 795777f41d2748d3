/*
 * Searches the local goods table and lets the cashier pick a result back into the sale's goods
 * input. RunGoodsQuery leaves its result in the data module's goodsQuery. fillGrid copies it into
 * the grid, keeping each cell's raw field text beside its shown text. Enter or a double click on a
 * cell writes that raw text into the goods input and posts an Enter to it.
 */
#include "till/query/goodsquery.h"

#include "common/keys.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/goodslookup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tl::till {

namespace {

enum class Cell { Text, Money, Check };

struct Column {
    const char* caption;
    const char* field;
    Cell kind;
};

// The grid columns follow this order and read the row by these field names. Money cells get "￥"
// and two decimals, and Check cells show -1 as checked.
const Column kColumns[] = {
    {"条码", "barcode", Cell::Text},      {"货号", "goods_no", Cell::Text},  {"名称", "name", Cell::Text},
    {"规格", "guige", Cell::Text},        {"类别", "class_name", Cell::Text}, {"库存", "amount", Cell::Text},
    {"已卖出", "sold", Cell::Text},       {"会员价", "price2", Cell::Money}, {"零售价", "price", Cell::Money},
    {"打折", "ifdis", Cell::Check},       {"积分", "ifaddup", Cell::Check},  {"更新", "in_date", Cell::Text},
};

using ui::isEnter;

}  // namespace

int RunGoodsQuery(TDM& dm, const QString& text, bool fuzzy)
{
    const QString x = text.trimmed();
    // Blank text returns 0 without a query, so goodsQuery keeps its previous contents.
    if (x.isEmpty())
        return 0;
    // Columns are tried in this order and the first with any hit wins. Example: for exact text
    // "A1", a barcode miss followed by a goods_no hit on "a1" returns 1 without searching names.
    static const char* const columns[] = {"barcode", "goods_no", "name"};
    const QString value = fuzzy ? likeContains(x) : x;
    int n = 0;
    for (const char* column : columns) {
        // Only fixed column names go into the SQL, and the typed text is always bound as :x. Fuzzy
        // search matches the likeContains pattern with backslash as the escape character. Both
        // forms skip hidden goods.
        const QString sql = fuzzy ? QStringLiteral("select * from goods where hide=0 and %1 like :x escape '\\'")
                                  : QStringLiteral("select * from goods where hide=0 and %1=:x COLLATE NOCASE");
        db::OpenQuerySQL(dm.goodsQuery, sql.arg(QLatin1String(column)), {{QStringLiteral(":x"), value}});
        // When all three columns miss, goodsQuery is left on the empty name result and 0 is
        // returned.
        n = dm.goodsQuery.rowCount();
        if (n > 0)
            break;
    }
    return n;
}

TgoodsqueryForm::TgoodsqueryForm(TDM& dm, QLineEdit* goodsInput, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_goodsInput(goodsInput)
{
    setWindowTitle(QStringLiteral("商品查询"));
    setModal(true);
    resize(820, 420);

    Edit1 = new QLineEdit(this);
    CheckBox1 = new QCheckBox(QStringLiteral("模糊查询"), this);
    // Fuzzy search is the default in each new window.
    CheckBox1->setChecked(true);
    Button1 = new QPushButton(QStringLiteral("查询"), this);
    Button1->setAutoDefault(false);
    Label2 = new QLabel(this);

    DBGrid1 = new QTableWidget(0, int(std::size(kColumns)), this);
    QStringList captions;
    for (const Column& c : kColumns)
        captions << QString::fromUtf8(c.caption);
    DBGrid1->setHorizontalHeaderLabels(captions);
    // Whole rows are selected, but the current cell still decides which value a pick returns.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setStyleSheet(QStringLiteral("QTableView::item:selected { background: rgb(247,162,126); color: black; }"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("商品条形码/货号/名称："), this));
    top->addWidget(Edit1, 1);
    top->addWidget(CheckBox1);
    top->addWidget(Button1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(DBGrid1, 1);
    outer->addWidget(Label2);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { DBGrid1DblClick(); });
    Edit1->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

TgoodsqueryForm::~TgoodsqueryForm() = default;

void TgoodsqueryForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

bool TgoodsqueryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        // Enter must not reach the dialog's default button (which would close the window).
        if (watched == Edit1) {
            Button1Click();
            return true;
        }
        if (watched == DBGrid1) {
            DBGrid1DblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TgoodsqueryForm::Button1Click()
{
    const QString x = Edit1->text().trimmed();
    // Blank text leaves the grid and the count label as they were.
    if (x.isEmpty())
        return;
    int n = 0;
    try {
        n = RunGoodsQuery(m_dm, x, CheckBox1->isChecked());
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return;
    }
    fillGrid();
    Label2->setText(QString::number(n) + QStringLiteral("项结果符合查询要求"));
    DBGrid1->setFocus();
    // Making cell (0, 0) current puts the focus on the barcode column, so an immediate Enter picks
    // the barcode.
    if (n > 0)
        DBGrid1->setCurrentCell(0, 0);
}

void TgoodsqueryForm::fillGrid()
{
    db::Query& q = m_dm.goodsQuery;
    // Setting the count to 0 first drops every old item before the new rows are built.
    DBGrid1->setRowCount(0);
    DBGrid1->setRowCount(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r) {
        q.seek(r);
        for (int c = 0; c < int(std::size(kColumns)); ++c) {
            const QString field = QString::fromLatin1(kColumns[c].field);
            const QString raw = q.text(field);
            auto* item = new QTableWidgetItem;
            // The raw text is kept under UserRole so that a pick returns the field value, not the
            // "￥" text shown.
            item->setData(Qt::UserRole, raw);
            switch (kColumns[c].kind) {
            case Cell::Text:
                item->setText(raw);
                break;
            case Cell::Money:
                // A null price leaves the cell text blank.
                if (!q.isNull(field))
                    item->setText(QStringLiteral("￥") + num::FormatFloat(QStringLiteral("#0.00"), q.number(field)));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                break;
            case Cell::Check:
                // The box is display only. -1 is what InsertQuickGoods stores for an enabled flag.
                item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
                item->setCheckState(raw.trimmed() == QLatin1String("-1") ? Qt::Checked : Qt::Unchecked);
                break;
            }
            DBGrid1->setItem(r, c, item);
        }
    }
    // Rewinds the shared query after the per-row seeks.
    q.first();
    DBGrid1->resizeColumnsToContents();
}

void TgoodsqueryForm::DBGrid1DblClick()
{
    QTableWidgetItem* item = DBGrid1->currentItem();
    // With no current item, as in an empty grid, the window stays open.
    if (!item)
        return;
    // The current column supplies the value, so a name cell puts the name into the goods input.
    const QString value = item->data(Qt::UserRole).toString();
    // Without a goods input a pick only closes the window. The Enter below is posted, not sent, so
    // it is handled from the event queue after this handler, including accept(), has returned.
    if (m_goodsInput) {
        m_goodsInput->setText(value);
        m_goodsInput->setFocus();
        // Opening this window moved the focus off the goods input, which counts as tendering;
        // the code coming back is goods entry again.
        InputState = 1;
        // Looked up as if the cashier had typed the code and pressed Enter.
        QCoreApplication::postEvent(m_goodsInput, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    }
    accept();
}

}  // namespace tl::till
