// The typing rule of every money, price and quantity field of both programs: digits with at most
// one point, no more fraction digits than the field keeps, and no value above the field's limit.
// A key or a paste that would break the rule is refused as it is typed, so the field never holds
// what the program would then round ("12.345" typed stays "12.34"); a value above the limit is
// refused with a message saying the limit. Text the program writes into a field is never cut.
#pragma once

#include "common/numbers.h"

#include <QString>
#include <QValidator>

class QDoubleSpinBox;
class QLineEdit;

namespace tl::ui {

struct NumberRule {
    double max = num::kMaxAmount;          // the largest value (either sign)
    int decimals = 2;                      // fraction digits at most; 0: no point; -1: any
    bool negative = false;                 // a leading "-" may be typed
    bool grouped = false;                  // "," between digits is ignored ("1,234.50")
    int length = 0;                        // characters typed at most; 0: no limit
    QString what = QStringLiteral("金额"); // the field's name in the message
};

// The rule for quantities: up to 99,999,999 with any fraction.
NumberRule quantityRule();

enum class NumberCheck {
    Ok,        // a number by the rule, or a start of one ("", ".", "-")
    Invalid,   // not a number, too many fraction digits or characters
    TooLarge,  // a number above the limit
};
NumberCheck checkNumberText(const QString& text, const NumberRule& rule);

// The message for a value above the limit: "<what>不能超过<limit>".
QString tooLargeText(const NumberRule& rule);

// Accepts exactly the texts checkNumberText finds Ok.
class NumberValidator : public QValidator {
public:
    NumberValidator(const NumberRule& rule, QObject* parent);
    State validate(QString& input, int& pos) const override;
    const NumberRule& rule() const { return m_rule; }

private:
    NumberRule m_rule;
};

// Puts the rule on the field: its validator refuses what breaks the rule, and a typed key or a
// paste that would take the value above the limit is refused with the message (message layer).
void limitNumber(QLineEdit* edit, const NumberRule& rule);

// A money spin box refuses a third decimal and a value above its maximum by itself, silently:
// this adds the message for the value above the maximum.
void limitNumber(QDoubleSpinBox* spin, const QString& what = QStringLiteral("金额"));

}  // namespace tl::ui
