/*
 * Edits the quantity of one sale line in place. The dialog shows the line's name, price and
 * quantity, and Enter in the edit or 确认 runs okBtnClick. That turns a quantity of 0 into deletion
 * of the line and any other quantity into a checked copy of the line written back. The list
 * changes only just before accept(); a refusal leaves it untouched and the dialog open.
 */
#include "till/sale/goodsnumform.h"

#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/windowflags.h"
#include "till/sale/saleline.h"
#include "till/sale/saleops.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::till {

TgoodsNumForm::TgoodsNumForm(SaleList& list, int index, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()), m_list(list), m_index(index)
{
    setWindowTitle(QStringLiteral("商品数量"));
    // `m_index` must address an existing line; the reference is used only to fill the label.
    const SaleLine& line = m_list.at(m_index);

    infoLabel = new QLabel(QStringLiteral("商品：%1\n单价：%2\n数量：%3")
                               .arg(line[SaleLine::Name], line[SaleLine::Price], line[SaleLine::Quantity]),
                           this);
    numEdit = new QLineEdit(this);
    numEdit->setMaxLength(6);
    ui::limitNumber(numEdit, ui::quantityRule());
    numEdit->installEventFilter(this);
    okBtn = new QPushButton(QStringLiteral("确认"), this);
    okBtn->setAutoDefault(false);
    connect(okBtn, &QPushButton::clicked, this, &TgoodsNumForm::okBtnClick);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("修改数量为："), numEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn);
    auto* box = new QVBoxLayout(this);
    box->addWidget(infoLabel);
    box->addLayout(form);
    box->addLayout(buttons);
    numEdit->setFocus();
}

void TgoodsNumForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QWidget* p = parentWidget()) {
        const QRect owner = p->window()->frameGeometry();
        // Placed after the base showEvent so rect() has the dialog's real size; centred on the
        // owner's top-level frame.
        move(owner.center() - rect().center());
    }
    numEdit->setFocus();
}

bool TgoodsNumForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == numEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key is consumed so it reaches neither the edit nor the dialog's default-button
        // handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            okBtnClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TgoodsNumForm::okBtnClick()
{
    const QString text = numEdit->text().trimmed();
    if (text.isEmpty())
        return;
    bool ok = false;
    const double q = num::StrToFloatDef(text, 0, &ok);
    if (!ok) {
        msg::error(this, QStringLiteral("数量格式不对，请重新填写"));
        numEdit->clear();
        numEdit->setFocus();
        return;
    }
    // Any text that parses to exactly 0 ("0", "0.0") deletes the line; lineDeleted() then reports
    // it.
    if (q == 0) {
        deleteLine(m_list, m_index);
        m_deleted = true;
    } else {
        // Works on a copy so a quantity that makes the line too large leaves the list line
        // unchanged.
        SaleLine changed = m_list.at(m_index);
        setLineQuantity(changed, q);
        if (!lineFits(changed)) {
            msg::error(this, lineTooLargeText());
            numEdit->clear();
            numEdit->setFocus();
            return;
        }
        m_list.at(m_index) = changed;
    }
    accept();
}

}  // namespace tl::till
