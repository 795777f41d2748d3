#include "backoffice/goods/inputfilters.h"

#include "common/numbers.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace tl::bo {

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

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
        if (event->type() == QEvent::KeyPress && onKey)
            return onKey(watched, static_cast<QKeyEvent*>(event));
        return QObject::eventFilter(watched, event);
    }
};

KeyFilter* addFilter(QWidget* w, std::function<bool(QObject*, QKeyEvent*)> fn)
{
    auto* f = new KeyFilter(w);
    f->onKey = std::move(fn);
    w->installEventFilter(f);
    return f;
}

}  // namespace

void numberOnly(QLineEdit* edit)
{
    addFilter(edit, [edit](QObject*, QKeyEvent* e) {
        if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut)
            || e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::Undo))
            return false;
        if (isNavigation(e->key()))
            return false;
        const QString t = e->text();
        if (t.isEmpty())
            return false;
        if (t == QStringLiteral(".")) {
            const QString rest = edit->text().remove(edit->selectionStart() >= 0 ? edit->selectionStart() : 0,
                                                     edit->selectedText().size());
            return rest.contains(QLatin1Char('.'));   // one point at most
        }
        return !(t.size() == 1 && t[0].isDigit() && t[0].unicode() < 128);
    });
    // Pasted text: keep the digits and the first point, drop the rest.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString clean;
        bool point = false;
        for (QChar c : text) {
            if (c.unicode() < 128 && c.isDigit())
                clean += c;
            else if (c == QLatin1Char('.') && !point) {
                clean += c;
                point = true;
            }
        }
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
        const qsizetype after = edit->text().size() - edit->selectedText().size() + t.size();
        return after > limit && after > edit->text().size();
    });
}

void shortNameKeys(QLineEdit* edit)
{
    addFilter(edit, [edit](QObject*, QKeyEvent* e) {
        const QString t = e->text();
        if (t == QStringLiteral("."))
            return true;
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

double fieldNumber(const QLineEdit* edit)
{
    return num::StrToFloatEx(edit->text(), QString());
}

}  // namespace tl::bo
