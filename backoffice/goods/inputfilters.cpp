/*
 * Attaches key rules to Qt edit widgets through a small KeyFilter event filter, owned by the
 * widget, whose callback sees each key press and returns true to swallow it. numberOnly also
 * connects two text signals: one remembers the last text that was a number, and one restores that
 * text after an edit that is not a number. numberField puts the shared limit from
 * common/numberedit on top of numberOnly and stores its rule as a dynamic property. setFieldNumber
 * and fieldNumber keep an exact value beside its formatted text, so a value with more places
 * survives while the text is untouched.
 */
#include "backoffice/goods/inputfilters.h"

#include "common/keys.h"
#include "common/numberedit.h"
#include "common/numbers.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace tl::bo {

namespace {

using ui::isEnter;

// These are keys that edit, move or change focus rather than insert text; passing them keeps
// editing and Enter/Tab handling working.
bool isNavigation(int key)
{
    switch (key) {
    case Qt::Key_Backspace: case Qt::Key_Delete: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home:
    case Qt::Key_End: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

class KeyFilter : public QObject {
public:
    std::function<bool(QObject*, QKeyEvent*)> onKey;   // true: swallow
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses reach the callback; every other event goes to the base filter.
        if (event->type() == QEvent::KeyPress && onKey)
            return onKey(watched, static_cast<QKeyEvent*>(event));
        return QObject::eventFilter(watched, event);
    }
};

KeyFilter* addFilter(QWidget* w, std::function<bool(QObject*, QKeyEvent*)> fn)
{
    // The filter is a child of the widget and is deleted with it. Each call adds another filter,
    // and Qt runs the most recently installed filter first.
    auto* f = new KeyFilter(w);
    f->onKey = std::move(fn);
    w->installEventFilter(f);
    return f;
}

}  // namespace

void numberOnly(QLineEdit* edit)
{
    addFilter(edit, [edit](QObject*, QKeyEvent* e) {
        // Clipboard and undo shortcuts pass; pasted text is then checked by the textEdited handler
        // below.
        if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut)
            || e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::Undo))
            return false;
        if (isNavigation(e->key()))
            return false;
        const QString t = e->text();
        if (t.isEmpty())
            return false;
        if (t == QStringLiteral(".")) {
            // The point is judged against the text that would remain once the selection is
            // replaced. In "12.5" with ".5" selected, "12" is left, so the point is allowed.
            const QString rest = edit->text().remove(edit->selectionStart() >= 0 ? edit->selectionStart() : 0,
                                                     edit->selectedText().size());
            return rest.contains(QLatin1Char('.'));   // one point at most
        }
        // Only ASCII digits pass; full-width digits, letters and signs are swallowed.
        return !(t.size() == 1 && t[0].isDigit() && t[0].unicode() < 128);
    });
    // Pasted (or otherwise edited) text: a number, group separators and surrounding blanks
    // dropped, is kept; anything else ("1.2.3", "12kg") is refused and the field goes back to
    // its text before, as a typed key would be refused.
    static const char* const kLastNumber = "tlLastNumberText";
    edit->setProperty(kLastNumber, edit->text());
    auto isNumberText = [](const QString& t) {
        int points = 0;
        for (QChar c : t) {
            if (c == QLatin1Char('.'))
                ++points;
            else if (!(c.unicode() < 128 && c.isDigit()))
                return false;
        }
        return points <= 1;
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, isNumberText](const QString& text) {
        QString t = text;
        // textChanged fires for program changes as well as typing. Commas are ignored in the
        // check, so "1,234.50" is remembered as written.
        if (isNumberText(t.remove(QLatin1Char(','))))
            edit->setProperty(kLastNumber, text);
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, isNumberText](const QString& text) {
        QString clean = text.trimmed();
        clean.remove(QLatin1Char(','));
        if (!isNumberText(clean)) {
            const QString before = edit->property(kLastNumber).toString();
            // The cursor goes back by the number of characters the edit added, clamped to the old
            // text. For example, with "12" before and a paste giving "12ab" with the cursor at 4:
            // 4 − (4 − 2) = 2.
            const int pos = std::min(int(before.size()), std::max(0, edit->cursorPosition() - int(text.size() - before.size())));
            edit->setText(before);
            edit->setCursorPosition(pos);
            return;
        }
        // Cleaned text replaces the typed text. Pasting " 1,234 " leaves "1234", with the cursor
        // moved back by the 3 removed characters; setText then also updates the remembered number.
        if (clean != text) {
            const int pos = edit->cursorPosition() - int(text.size() - clean.size());
            edit->setText(clean);
            edit->setCursorPosition(std::max(0, pos));
        }
    });
}

void typingLimit(QLineEdit* edit, int limit)
{
    addFilter(edit, [edit, limit](QObject*, QKeyEvent* e) {
        QString t = e->text();
        if (e->matches(QKeySequence::Paste))
            t = QGuiApplication::clipboard()->text();
        else if (t.isEmpty() || isNavigation(e->key()) || e->modifiers().testFlag(Qt::ControlModifier))
            return false;
        // Length after the key = current length − selected + inserted. With limit 5 and "abcd",
        // typing "x" gives 5 and passes; pasting "xy" gives 6 and is swallowed.
        const qsizetype after = edit->text().size() - edit->selectedText().size() + t.size();
        // A key that does not lengthen the text passes even above the limit, so a longer text
        // loaded by the program can still be edited in place.
        return after > limit && after > edit->text().size();
    });
}

void shortNameKeys(QLineEdit* edit)
{
    addFilter(edit, [edit](QObject*, QKeyEvent* e) {
        const QString t = e->text();
        if (t == QStringLiteral("."))
            return true;
        // Lower-case ASCII letters are swallowed and inserted again in upper case; other text
        // passes unchanged.
        if (t.size() == 1 && t[0].isLetter() && t[0].isLower() && t[0].unicode() < 128) {
            edit->insert(t.toUpper());
            return true;
        }
        return false;
    });
}

void enterMovesOn(QWidget* widget)
{
    addFilter(widget, [widget](QObject*, QKeyEvent* e) {
        if (!isEnter(e->key()))
            return false;
        QWidget* next = widget->nextInFocusChain();
        // The walk follows the focus chain and skips widgets that are not tab-focusable, enabled
        // and visible. It stops when it comes back to the widget itself, and Enter is swallowed
        // even when no target is found.
        while (next && next != widget && !(next->focusPolicy() & Qt::TabFocus && next->isEnabled() && next->isVisible()))
            next = next->nextInFocusChain();
        if (next && next != widget)
            next->setFocus(Qt::TabFocusReason);
        return true;
    });
}

void enterOnly(QComboBox* box)
{
    addFilter(box, [](QObject*, QKeyEvent* e) {
        return !(isEnter(e->key()) || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab);
    });
}

namespace {

const char* const kExactValue = "tlExactValue";
const char* const kExactText = "tlExactText";
const char* const kRule = "tlNumberRule";

QString shownText(const NumberRule& rule, double v)
{
    // Grouping applies only with two decimals. Otherwise the pattern is "0." followed by that many
    // zeros, or "0" for none.
    if (rule.grouped && rule.decimals == 2)
        return num::Format2n(v);
    return num::FormatFloat(rule.decimals > 0 ? QStringLiteral("0.") + QString(rule.decimals, QLatin1Char('0'))
                                              : QStringLiteral("0"),
                            v);
}

}  // namespace

void numberField(QLineEdit* edit, const NumberRule& rule)
{
    numberOnly(edit);
    ui::NumberRule limit;
    limit.max = rule.max;
    limit.decimals = rule.decimals;
    // Commas are always accepted while typing; rule.grouped affects only how the value is shown.
    limit.grouped = true;
    limit.what = rule.what;
    ui::limitNumber(edit, limit);
    // The rule is stored as a four-item list that setFieldNumber checks by size; `what` is not
    // stored.
    edit->setProperty(kRule, QVariant::fromValue(QList<QVariant>{rule.max, rule.decimals, rule.grouped, rule.shown}));
    // A typed change replaces the exact value kept for the shown text.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] { edit->setProperty(kExactText, QVariant()); });
    if (!rule.shown)
        return;
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] {
        // Left unchanged: the exact value stays; typed: the typed value in the field's format.
        if (edit->property(kExactText).toString() == edit->text())
            return;
        if (edit->text().isEmpty())
            return;
        setFieldNumber(edit, num::StrToFloatEx(edit->text(), QString()));
    });
}

void setFieldNumber(QLineEdit* edit, double value)
{
    const QList<QVariant> r = edit->property(kRule).toList();
    QString text;
    // A field without a stored rule, or with `shown` off, gets the plain FloatToStr text.
    if (r.size() == 4 && r[3].toBool())
        text = shownText(NumberRule{r[0].toDouble(), r[1].toInt(), r[2].toBool(), true}, value);
    else
        text = num::FloatToStr(value);
    edit->setText(text);
    edit->setProperty(kExactValue, value);
    edit->setProperty(kExactText, text);
}

double fieldNumber(const QLineEdit* edit)
{
    // While the text is still the one setFieldNumber wrote, the stored value is returned rather
    // than the parse of the shorter shown text.
    if (!edit->text().isEmpty() && edit->property(kExactText).toString() == edit->text())
        return edit->property(kExactValue).toDouble();
    return num::StrToFloatEx(edit->text(), QString());
}

}  // namespace tl::bo
