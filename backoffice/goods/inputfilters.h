// Key rules of the goods forms, as event filters on plain widgets.
#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

namespace tl::bo {

// Digits and at most one "." (typed or pasted); Backspace, Enter and the cursor keys pass.
void numberOnly(QLineEdit* edit);
// Typing stops at `limit` characters, while a longer text put in by the program loads whole.
void typingLimit(QLineEdit* edit, int limit);
// A typed "." is refused and letters are made upper case.
void shortNameKeys(QLineEdit* edit);
// Enter moves the focus to the next control and is swallowed.
void enterMovesOn(QWidget* widget);
// Every key but Enter (and Tab) is refused.
void enterOnly(QComboBox* box);

// A money or number field on top of numberOnly, by the shared typing rule (common/numberedit.h):
// more than `decimals` fraction digits are refused as typed or pasted, a value above `max` with
// the message "<what>不能超过<max>". With `shown` the field shows its value with
// `decimals` places ("12.50", grouped "1,234.50") once it is left or filled by setFieldNumber.
// Money fields of the goods forms take 0 to 999999; stock and sold counts up to 99,999,999
// (eight digits, the width of the amount field).
inline constexpr double kMaxMoney = 999999;
inline constexpr double kMaxCount = 99999999;

struct NumberRule {
    double max = 999999;
    int decimals = 2;
    bool grouped = false;
    bool shown = true;
    QString what = QStringLiteral("金额");
};
void numberField(QLineEdit* edit, const NumberRule& rule);

// Fills a field with a value in the field's format. The exact value (a cost kept to four places)
// is what fieldNumber reads back while the shown text is not changed.
void setFieldNumber(QLineEdit* edit, double value);

// The number in a money or number field ("1,234.50" reads as 1234.5); 0 when there is none.
double fieldNumber(const QLineEdit* edit);

}  // namespace tl::bo
