/*
 * Asks the cashier for a price and a quantity for a named goods. ask() resets the edits (price
 * empty, quantity 1), runs the dialog modally and returns a PriceEntry only when it is accepted,
 * with the quantity as text. Enter moves from price to quantity and then to the button. okBtnClick
 * refuses a quantity not above 0 and a line amount that does not fit.
 */
#include "till/sale/inputpriceform.h"

#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/windowflags.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::till {

// The children go after this destructor; the price edit losing the focus then must not reach a
// handler of a window that is half gone.
TinputPriceForm::~TinputPriceForm() { disconnect(priceEdit, nullptr, this, nullptr); }

TinputPriceForm::TinputPriceForm(QWidget* parent) : QDialog(parent, ui::dialogFlags())
{
    setWindowTitle(QStringLiteral("输入价格/数量"));
    goodsLabel = new QLabel(this);
    priceEdit = new QLineEdit(this);
    ui::NumberRule priceRule;
    priceRule.what = QStringLiteral("价格");
    ui::limitNumber(priceEdit, priceRule);
    priceEdit->installEventFilter(this);
    numEdit = new QLineEdit(this);
    ui::limitNumber(numEdit, ui::quantityRule());
    numEdit->installEventFilter(this);
    okBtn = new QPushButton(QStringLiteral("确定"), this);
    connect(okBtn, &QPushButton::clicked, this, &TinputPriceForm::okBtnClick);

    // The price shows as money once the cashier has left it.
    connect(priceEdit, &QLineEdit::editingFinished, this, [this] {
        if (!priceEdit->text().isEmpty()) {
            const double v = price();
            // A typed "3.5" becomes "3.50", while any text that reads as 0 shows as "0".
            priceEdit->setText(v == 0 ? QStringLiteral("0") : num::FormatFloat(QStringLiteral("#0.00"), v));
        }
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("价格:"), priceEdit);
    form->addRow(QStringLiteral("数量:"), numEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn);
    auto* box = new QVBoxLayout(this);
    box->addWidget(goodsLabel);
    box->addLayout(form);
    box->addLayout(buttons);
}

void TinputPriceForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QWidget* p = parentWidget())
        move(p->window()->frameGeometry().topLeft() + QPoint(150, 90));
    priceEdit->setFocus();
}

// An empty or unreadable price counts as 0.
double TinputPriceForm::price() const { return num::StrToFloatDef(priceEdit->text(), 0); }

// An empty or unreadable quantity counts as 1, so okBtnClick lets an empty quantity through.
double TinputPriceForm::quantity() const { return num::StrToFloatDef(numEdit->text(), 1); }

std::optional<PriceEntry> TinputPriceForm::ask(const QString& goodsName)
{
    goodsLabel->setText(QStringLiteral("商品：") + goodsName);
    priceEdit->clear();
    // The quantity is reset to 1 on every call, so a reused dialog never keeps the previous
    // quantity.
    numEdit->setText(QStringLiteral("1"));
    priceEdit->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    PriceEntry e;
    e.price = price();
    e.quantity = num::FloatToStr(quantity());
    return e;
}

void TinputPriceForm::okBtnClick()
{
    if (quantity() <= 0) {
        msg::error(this, QStringLiteral("数量必须大于0，请重新填写"));
        numEdit->selectAll();
        numEdit->setFocus();
        return;
    }
    // The product is checked rather than either value alone: price 10 with quantity 3 checks 30.
    if (!num::AmountFits(price() * quantity())) {
        msg::error(this, lineTooLargeText());
        numEdit->selectAll();
        numEdit->setFocus();
        return;
    }
    accept();
}

bool TinputPriceForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == priceEdit || watched == numEdit) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == priceEdit) {
                numEdit->setFocus();
                numEdit->selectAll();
            } else {
                // Enter in the quantity edit only moves the focus, so that key press never accepts
                // the dialog; accepting goes through the button.
                okBtn->setFocus();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tl::till
