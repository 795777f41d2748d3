/*
 * Puts a number rule on Qt input fields. checkNumberText sorts a text into Ok, Invalid or
 * TooLarge, and every other piece asks it about the text a key would leave. NumberValidator
 * refuses any text that is not Ok, silently. LimitFilter looks only for TooLarge and then shows
 * the limit message and swallows the key. limitNumber installs both on a line edit, but only the
 * filter on a spin box, whose own range check stays silent.
 */
#include "common/numberedit.h"

#include "common/msgbox.h"

#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace tl::ui {

// Fraction digits are not limited (decimals -1) and the limit is the whole 99999999, so
// tooLargeText prints it through FloatToStr as "99999999".
NumberRule quantityRule()
{
    NumberRule r;
    r.max = 99999999;
    r.decimals = -1;
    r.what = QStringLiteral("数量");
    return r;
}

NumberCheck checkNumberText(const QString& text, const NumberRule& rule)
{
    // The length limit counts the text as typed, commas included, before they are removed.
    if (rule.length > 0 && text.size() > rule.length)
        return NumberCheck::Invalid;
    QString t = text;
    if (rule.grouped)
        t.remove(QLatin1Char(','));
    qsizetype i = 0;
    if (rule.negative && t.startsWith(QLatin1Char('-')))
        ++i;
    qsizetype point = -1;
    for (qsizetype k = i; k < t.size(); ++k) {
        const QChar c = t[k];
        if (c == QLatin1Char('.')) {
            if (point >= 0)
                return NumberCheck::Invalid;
            point = k;
        } else if (!(c.unicode() < 128 && c.isDigit())) {
            return NumberCheck::Invalid;
        }
    }
    // Example: "12.345" under decimals 2 has its point at 2, and 6 - 2 - 1 = 3 fraction digits, so
    // it is Invalid. Decimals 0 refuses any point and -1 takes any count.
    if (point >= 0 && (rule.decimals == 0 || (rule.decimals > 0 && t.size() - point - 1 > rule.decimals)))
        return NumberCheck::Invalid;
    const QString digits = t.mid(i);
    // An empty text, a lone "-" or a lone "." is the start of a number, so it must stay Ok or the
    // user could not begin typing.
    if (digits.isEmpty() || digits == QStringLiteral("."))
        return NumberCheck::Ok;
    bool ok = false;
    const double v = num::StrToFloatDef(digits.endsWith(QLatin1Char('.')) ? digits + QLatin1Char('0') : digits, 0, &ok);
    // Digits only by now: a text that does not convert has more digits than a double holds.
    return !ok || v > rule.max ? NumberCheck::TooLarge : NumberCheck::Ok;
}

QString tooLargeText(const NumberRule& rule)
{
    // Example: a max of 99999999.99 with two decimals reads "99,999,999.99"; other rules print the
    // plain general form.
    const QString limit = rule.decimals == 2 ? num::Format2n(rule.max) : num::FloatToStr(rule.max);
    return rule.what + QStringLiteral("不能超过") + limit;
}

NumberValidator::NumberValidator(const NumberRule& rule, QObject* parent) : QValidator(parent), m_rule(rule) {}

QValidator::State NumberValidator::validate(QString& input, int&) const
{
    return checkNumberText(input, m_rule) == NumberCheck::Ok ? Acceptable : Invalid;
}

namespace {

// Says why a key or a paste that would take the value above the limit does nothing.
// The keys go to `target` (the field, or the spin box around it); `edit` holds the text.
class LimitFilter : public QObject {
public:
    LimitFilter(QWidget* target, QLineEdit* edit, const NumberRule& rule)
        : QObject(target), m_target(target), m_edit(edit), m_rule(rule)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_target || event->type() != QEvent::KeyPress || m_edit->isReadOnly())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QString typed;
        if (key->matches(QKeySequence::Paste))
            typed = QGuiApplication::clipboard()->text();
        else if (!key->text().isEmpty() && key->text()[0].isPrint())
            typed = key->text();
        if (typed.isEmpty())
            return false;
        QString after = m_edit->text();
        int at = m_edit->cursorPosition();
        // Builds the text as it would stand after the key: a selection is replaced, otherwise the
        // typed text goes in at the cursor.
        if (m_edit->hasSelectedText()) {
            at = m_edit->selectionStart();
            after.remove(at, m_edit->selectedText().size());
        }
        after.insert(at, typed);
        if (checkNumberText(after, m_rule) != NumberCheck::TooLarge)
            return false;   // the validator refuses what is not a number by the rule
        // Example: max 99999999.99, text "99999999", typing "9" gives "999999999", which is
        // TooLarge, so the message shows and returning true swallows the key.
        msg::warning(m_target, tooLargeText(m_rule));
        return true;
    }

private:
    QWidget* m_target;
    QLineEdit* m_edit;
    NumberRule m_rule;
};

}  // namespace

void limitNumber(QLineEdit* edit, const NumberRule& rule)
{
    edit->setValidator(new NumberValidator(rule, edit));
    edit->installEventFilter(new LimitFilter(edit, edit, rule));
}

void limitNumber(QDoubleSpinBox* spin, const QString& what)
{
    NumberRule rule;
    rule.max = spin->maximum();
    rule.decimals = spin->decimals();
    rule.grouped = true;
    rule.what = what;
    // With no line edit inside, no filter is installed. The filter watches the spin box itself,
    // where the keys arrive.
    if (auto* edit = spin->findChild<QLineEdit*>())
        spin->installEventFilter(new LimitFilter(spin, edit, rule));
}

}  // namespace tl::ui
