/*
 * Ties the sale screen's payable, cash and change fields to the pole display.
 */
#include "till/display/displayscreen.h"

#include "common/numbers.h"
#include "till/display/poledisplay.h"
#include "till/sale/mainform.h"

#include <QLineEdit>

namespace tl::till::display {

void attachSaleScreen(TmainForm& form)
{
    PoleDisplay& pole = PoleDisplay::instance();
    // The form is the connection context, so the handlers go with it; the display they hold lives
    // for the whole program.
    QObject::connect(form.realmoneyEdit, &QLineEdit::textChanged, &form,
                     [&pole](const QString& text) { pole.showTotal(text); });
    QObject::connect(form.receivemoneyEdit, &QLineEdit::textChanged, &form,
                     [&pole](const QString& text) { pole.showReceived(text); });
    QLineEdit* change = form.changeMoneyEdit;
    QObject::connect(change, &QLineEdit::textChanged, &form, [&pole, change](const QString& text) {
        const qint64 cents = num::ToCents(num::StrToFloatDef(text, 0));
        if (cents < 0) {
            change->setText(QStringLiteral("0"));   // runs this handler again with 0
            return;
        }
        // A change of exactly 0 cents, including the reset from a negative value, shows nothing.
        if (cents > 0)
            pole.showChange(text);
    });
}

}  // namespace tl::till::display
