#include "till/settings/keycodes.h"

#include <QKeyEvent>

namespace tl::till::keys {

namespace {

struct Entry {
    int vk;
    int qtKey;
    bool keypad;
    const char* caption;
};

// Codes of the Windows key table. Where several Qt keys give one code (a shifted symbol, the
// keypad with NumLock off) the first row of a code is its canonical Qt key.
constexpr Entry kTable[] = {
    {8, Qt::Key_Backspace, false, "Backspace"},
    {9, Qt::Key_Tab, false, "Tab"},
    {9, Qt::Key_Backtab, false, "Tab"},
    {12, Qt::Key_Clear, true, "Clear"},
    {13, Qt::Key_Return, false, "Enter"},
    {13, Qt::Key_Enter, true, "Enter"},
    {16, Qt::Key_Shift, false, "Shift"},
    {17, Qt::Key_Control, false, "Ctrl"},
    {18, Qt::Key_Alt, false, "Alt"},
    {19, Qt::Key_Pause, false, "Pause"},
    {20, Qt::Key_CapsLock, false, "CapsLock"},
    {27, Qt::Key_Escape, false, "Esc"},
    {32, Qt::Key_Space, false, "Space"},
    {33, Qt::Key_PageUp, false, "PageUp"},
    {34, Qt::Key_PageDown, false, "PageDown"},
    {35, Qt::Key_End, false, "End"},
    {36, Qt::Key_Home, false, "Home"},
    {37, Qt::Key_Left, false, "Left"},
    {38, Qt::Key_Up, false, "Up"},
    {39, Qt::Key_Right, false, "Right"},
    {40, Qt::Key_Down, false, "Down"},
    {44, Qt::Key_Print, false, "PrintScreen"},
    {45, Qt::Key_Insert, false, "Insert"},
    {46, Qt::Key_Delete, false, "Delete"},
    // Digits, and the symbols Shift gives on them.
    {48, Qt::Key_0, false, "0"},
    {48, Qt::Key_ParenRight, false, "0"},
    {49, Qt::Key_1, false, "1"},
    {49, Qt::Key_Exclam, false, "1"},
    {50, Qt::Key_2, false, "2"},
    {50, Qt::Key_At, false, "2"},
    {51, Qt::Key_3, false, "3"},
    {51, Qt::Key_NumberSign, false, "3"},
    {52, Qt::Key_4, false, "4"},
    {52, Qt::Key_Dollar, false, "4"},
    {53, Qt::Key_5, false, "5"},
    {53, Qt::Key_Percent, false, "5"},
    {54, Qt::Key_6, false, "6"},
    {54, Qt::Key_AsciiCircum, false, "6"},
    {55, Qt::Key_7, false, "7"},
    {55, Qt::Key_Ampersand, false, "7"},
    {56, Qt::Key_8, false, "8"},
    {56, Qt::Key_Asterisk, false, "8"},
    {57, Qt::Key_9, false, "9"},
    {57, Qt::Key_ParenLeft, false, "9"},
    // Letters: Qt and Windows share the ASCII codes of the capitals.
    {65, Qt::Key_A, false, "A"}, {66, Qt::Key_B, false, "B"}, {67, Qt::Key_C, false, "C"},
    {68, Qt::Key_D, false, "D"}, {69, Qt::Key_E, false, "E"}, {70, Qt::Key_F, false, "F"},
    {71, Qt::Key_G, false, "G"}, {72, Qt::Key_H, false, "H"}, {73, Qt::Key_I, false, "I"},
    {74, Qt::Key_J, false, "J"}, {75, Qt::Key_K, false, "K"}, {76, Qt::Key_L, false, "L"},
    {77, Qt::Key_M, false, "M"}, {78, Qt::Key_N, false, "N"}, {79, Qt::Key_O, false, "O"},
    {80, Qt::Key_P, false, "P"}, {81, Qt::Key_Q, false, "Q"}, {82, Qt::Key_R, false, "R"},
    {83, Qt::Key_S, false, "S"}, {84, Qt::Key_T, false, "T"}, {85, Qt::Key_U, false, "U"},
    {86, Qt::Key_V, false, "V"}, {87, Qt::Key_W, false, "W"}, {88, Qt::Key_X, false, "X"},
    {89, Qt::Key_Y, false, "Y"}, {90, Qt::Key_Z, false, "Z"},
    {91, Qt::Key_Meta, false, "Win"},
    {93, Qt::Key_Menu, false, "Menu"},
    // Numeric keypad with NumLock on.
    {96, Qt::Key_0, true, "0"}, {97, Qt::Key_1, true, "1"}, {98, Qt::Key_2, true, "2"},
    {99, Qt::Key_3, true, "3"}, {100, Qt::Key_4, true, "4"}, {101, Qt::Key_5, true, "5"},
    {102, Qt::Key_6, true, "6"}, {103, Qt::Key_7, true, "7"}, {104, Qt::Key_8, true, "8"},
    {105, Qt::Key_9, true, "9"},
    {106, Qt::Key_Asterisk, true, "*"},
    {107, Qt::Key_Plus, true, "+"},
    {109, Qt::Key_Minus, true, "-"},
    {110, Qt::Key_Period, true, "."},
    {110, Qt::Key_Comma, true, "."},   // layouts with a decimal comma
    {111, Qt::Key_Slash, true, "/"},
    // Function keys.
    {112, Qt::Key_F1, false, "F1"}, {113, Qt::Key_F2, false, "F2"}, {114, Qt::Key_F3, false, "F3"},
    {115, Qt::Key_F4, false, "F4"}, {116, Qt::Key_F5, false, "F5"}, {117, Qt::Key_F6, false, "F6"},
    {118, Qt::Key_F7, false, "F7"}, {119, Qt::Key_F8, false, "F8"}, {120, Qt::Key_F9, false, "F9"},
    {121, Qt::Key_F10, false, "F10"}, {122, Qt::Key_F11, false, "F11"}, {123, Qt::Key_F12, false, "F12"},
    {124, Qt::Key_F13, false, "F13"}, {125, Qt::Key_F14, false, "F14"}, {126, Qt::Key_F15, false, "F15"},
    {127, Qt::Key_F16, false, "F16"}, {128, Qt::Key_F17, false, "F17"}, {129, Qt::Key_F18, false, "F18"},
    {130, Qt::Key_F19, false, "F19"}, {131, Qt::Key_F20, false, "F20"}, {132, Qt::Key_F21, false, "F21"},
    {133, Qt::Key_F22, false, "F22"}, {134, Qt::Key_F23, false, "F23"}, {135, Qt::Key_F24, false, "F24"},
    {144, Qt::Key_NumLock, false, "NumLock"},
    {145, Qt::Key_ScrollLock, false, "ScrollLock"},
    // Symbol keys of the main keyboard (US layout), unshifted and shifted.
    {186, Qt::Key_Semicolon, false, ";"},
    {186, Qt::Key_Colon, false, ";"},
    {187, Qt::Key_Equal, false, "="},
    {187, Qt::Key_Plus, false, "="},
    {188, Qt::Key_Comma, false, ","},
    {188, Qt::Key_Less, false, ","},
    {189, Qt::Key_Minus, false, "-"},
    {189, Qt::Key_Underscore, false, "-"},
    {190, Qt::Key_Period, false, "."},
    {190, Qt::Key_Greater, false, "."},
    {191, Qt::Key_Slash, false, "/"},
    {191, Qt::Key_Question, false, "/"},
    {192, Qt::Key_QuoteLeft, false, "`"},
    {192, Qt::Key_AsciiTilde, false, "`"},
    {219, Qt::Key_BracketLeft, false, "["},
    {219, Qt::Key_BraceLeft, false, "["},
    {220, Qt::Key_Backslash, false, "\\"},
    {220, Qt::Key_Bar, false, "\\"},
    {221, Qt::Key_BracketRight, false, "]"},
    {221, Qt::Key_BraceRight, false, "]"},
    {222, Qt::Key_Apostrophe, false, "'"},
    {222, Qt::Key_QuoteDbl, false, "'"},
};

const Entry* byVk(int vk)
{
    for (const Entry& e : kTable)
        if (e.vk == vk)
            return &e;
    return nullptr;
}

}  // namespace

int vkFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // With NumLock off the keypad sends Home, End, arrows...: Windows gives those the codes of
    // the ordinary keys, so a keypad key missing from the keypad rows falls back to them.
    const Entry* fallback = nullptr;
    for (const Entry& e : kTable) {
        if (e.qtKey != qtKey)
            continue;
        if (e.keypad == keypad)
            return e.vk;
        if (!fallback)
            fallback = &e;
    }
    return fallback ? fallback->vk : 0;
}

int vkFromEvent(const QKeyEvent& event)
{
    return vkFromQt(event.key(), event.modifiers());
}

QtKey qtFromVk(int vk)
{
    if (const Entry* e = byVk(vk))
        return {e->qtKey, e->keypad};
    return {};
}

QString vkCaption(int vk)
{
    if (const Entry* e = byVk(vk))
        return QString::fromLatin1(e->caption);
    return {};
}

int vkFromText(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok && v >= 1 && v <= 254 ? v : NoKey;
}

bool matches(const QKeyEvent& event, const QString& codeText)
{
    const int vk = vkFromEvent(event);
    return vk != 0 && vk == vkFromText(codeText);
}

bool isModifierKey(int vk)
{
    return vk == 16 || vk == 17 || vk == 18 || vk == 91 || vk == 92;
}

bool isReservedKey(int vk)
{
    switch (vk) {
    case 8:    // Backspace
    case 9:    // Tab
    case 13:   // Enter
    case 27:   // Esc
    case 34:   // PageDown: checkout
    case 35:   // End: printing on/off
    case 36:   // Home: focus to the goods input
    case 38:   // Up
    case 40:   // Down
    case 45:   // Insert: cash drawer
    case 46:   // Delete: remove the line
    case 111:  // keypad "/": line discount
    case 112: case 113: case 114: case 115: case 116:   // F1 to F5
    case 120:  // F9: show or hide the till
    case 122:  // F11: suspend the sale
    case 123:  // F12: recall a sale
        return true;
    default:
        return isModifierKey(vk);
    }
}

}  // namespace tl::till::keys
