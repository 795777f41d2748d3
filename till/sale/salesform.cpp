/*
 * Picks the salesperson of the sale in a modal dialog over the sale screen. Enter in the combo
 * box, or a name picked from its list, runs findSalesPerson, which tries the staff number before
 * the name; a hit is kept in found and query and shown in Label2. However the dialog ends, done()
 * runs FormClose once, which hands the result to the owner, the globals and the status panel.
 */
#include "till/sale/salesform.h"

#include "common/msgbox.h"
#include "common/windowflags.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/sale/mainform.h"
#include "till/core/tdm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::till {

namespace {

const QString kNameCaption = QStringLiteral("销售人员姓名：");

SalesPerson fromRow(const db::Query& q)
{
    SalesPerson p;
    p.id = int(q.integer(QStringLiteral("sales_id")));
    p.no = q.text(QStringLiteral("sales_No"));
    p.name = q.text(QStringLiteral("sales_name"));
    return p;
}

}  // namespace

// Uses the shared dm.ZQuery, so whatever it held before is replaced; for " 007 " both look-ups run
// with "007".
std::optional<SalesPerson> findSalesPerson(TDM& dm, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The staff number wins over a name that happens to read the same.
    db::OpenQuerySQL(dm.ZQuery, QStringLiteral("select * from sales where sales_No=:t"), {{QStringLiteral(":t"), t}});
    if (dm.ZQuery.isEmpty())
        db::OpenQuerySQL(dm.ZQuery, QStringLiteral("select * from sales where sales_name=:t"),
                         {{QStringLiteral(":t"), t}});
    if (dm.ZQuery.isEmpty())
        return std::nullopt;
    return fromRow(dm.ZQuery);
}

TsalesForm::TsalesForm(TDM& dm, TmainForm& owner) : QDialog(&owner, ui::dialogFlags()), m_dm(dm), m_owner(owner)
{
    setWindowTitle(QStringLiteral("销售人员"));
    setModal(true);
    resize(316, 134);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(150);
    Label2 = new QLabel(kNameCaption, this);
    Button1 = new QPushButton(QStringLiteral("确认"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("销售人员代码/姓名："), this));
    row->addWidget(ComboBox1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label2, 1);
    bottom->addWidget(Button1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(row);
    outer->addLayout(bottom);

    try {
        db::OpenReadOnlySQL(m_dm.tempQuery, QStringLiteral("select sales_name from sales"));
        for (db::Query& q = m_dm.tempQuery; !q.eof(); q.next())
            ComboBox1->addItem(q.text(QStringLiteral("sales_name")));
    } catch (const db::DbError&) {
        // Without the list the staff number or name can still be typed.
    }
    // The field starts empty: a name only counts once it was looked up.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->clearEditText();

    // Typed keys go to the line edit, which exists only because setEditable(true) came first, so
    // both it and the combo box are filtered.
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    // A name picked from the list is looked up at once, as if Enter had been pressed.
    connect(ComboBox1, &QComboBox::activated, this, [this] {
        // Posted rather than sent: the look-up runs from the event loop after the activation
        // handler returns, through the same filter as a typed Enter.
        QCoreApplication::postEvent(ComboBox1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    ComboBox1->setFocus();
}

TsalesForm::~TsalesForm() = default;

bool TsalesForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == ComboBox1 || watched == ComboBox1->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ComboBox1Enter();
            return true;   // Enter looks up; it must not close the dialog through the default button
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TsalesForm::ComboBox1Enter()
{
    const QString t = ComboBox1->currentText().trimmed();
    // Empty text is ignored and leaves an earlier hit in place.
    if (t.isEmpty())
        return;
    std::optional<SalesPerson> p;
    try {
        p = findSalesPerson(m_dm, t);
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("查找销售人员失败：") + db::describe(e));
        return;
    }
    if (!p) {
        msg::warning(this, QStringLiteral("无此销售人员，请重新输入"));
        ComboBox1->clearEditText();
        // found keeps the old person, but FormClose reads it only while query is true.
        query = false;
        Label2->setText(kNameCaption);
        return;
    }
    found = *p;
    query = true;
    Label2->setText(kNameCaption + found.name);
    // With focus on the button the next Enter is no longer caught by the filter and can confirm
    // the dialog.
    Button1->setFocus();
}

void TsalesForm::done(int result)
{
    // m_applied makes FormClose run once even if done is reached again; the result code is not
    // looked at, so rejecting applies the look-up just as accepting does.
    if (!m_applied) {
        m_applied = true;
        FormClose();
    }
    QDialog::done(result);
}

void TsalesForm::FormClose()
{
    if (query) {
        m_owner.sales_id = found.id;
        SalesName = found.name;
        SalesNo = found.no;
    } else {
        // Without a successful look-up the salesperson is cleared: sales_id becomes -1 and the
        // status panel shows the caption with no name.
        m_owner.sales_id = -1;
        SalesName.clear();
        SalesNo.clear();
    }
    m_owner.statusPanel3->setText(QStringLiteral("销售:") + SalesName);
    // The salesperson is named once the goods are in: the cash amount comes next.
    m_owner.focusCashField();
}

}  // namespace tl::till
