// Keys to whatever control has the focus, as a keyboard sends them: what the window tests type.
#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

namespace tl::test {

inline QWidget* focused() { return QApplication::focusWidget(); }
inline void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(focused(), key, mods); }
inline void type(const QString& text) { QTest::keyClicks(focused(), text); }

// The same, failing the test when no control has the focus (a key would otherwise go nowhere).
namespace checked {

inline void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = focused();
    QVERIFY2(w, "no control has the focus");
    QTest::keyClick(w, key, mods);
}
inline void typeText(const QString& text)
{
    QWidget* w = focused();
    QVERIFY2(w, "no control has the focus");
    QTest::keyClicks(w, text);
}

}  // namespace checked

}  // namespace tl::test
