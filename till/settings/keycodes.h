// Hot-key codes of "cash.ini" are Windows virtual-key codes written as decimal text (106 is the
// keypad's "*", 117 is F6, 65 is "A"), so files written by the Windows versions keep working.
// One table maps them to and from Qt keys; keypad keys are told apart by Qt::KeypadModifier.
// Symbol keys of the main keyboard map as on a US layout.
#pragma once

#include <Qt>
#include <QString>

class QKeyEvent;

namespace tl::till::keys {

// A code that matches no key: what a configured code that is not a number stands for.
constexpr int NoKey = 255;

struct QtKey {
    int key = 0;          // Qt::Key, 0 when the code has no key in the table
    bool keypad = false;  // the key lies on the numeric keypad
};

// The virtual-key code of a Qt key; 0 for a key the table does not know.
int vkFromQt(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
int vkFromEvent(const QKeyEvent& event);

// The Qt key of a code (the first of the table when several Qt keys share it).
QtKey qtFromVk(int vk);

// The name of the key of a code: "F6", "*", "A", "Insert", "PageDown"; empty when unknown.
QString vkCaption(int vk);

// A code as written in "cash.ini": a decimal number from 1 to 254, else NoKey.
int vkFromText(const QString& text);

// Whether a key press is the key of a configured code (text as in "cash.ini").
bool matches(const QKeyEvent& event, const QString& codeText);

// Keys the sale screen or every input field needs for itself, which no configurable hot key may
// take: Enter, Up, Down, Insert, Delete, Home, End, PageDown, the keypad's "/", F1 to F5, F9, F11,
// F12, and Backspace, Tab, Esc and the modifier keys.
bool isReservedKey(int vk);

// True for Shift, Ctrl, Alt and the Windows keys, which are held with other keys.
bool isModifierKey(int vk);

}  // namespace tl::till::keys
