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

// The number in a money or number field ("1,234.50" reads as 1234.5); 0 when there is none.
double fieldNumber(const QLineEdit* edit);

}  // namespace tl::bo
