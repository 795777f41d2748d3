// The till's machine-local settings: section "cash" of "cash.ini" in the program folder, shared
// with the back office (which writes the scale-barcode keys and reads `printer`, `dayin`, `dx`).
// Every read opens the file afresh through IniFile; every write is a locked read-modify-write
// that keeps the keys and lines it does not know.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

namespace tl::till {

inline const QString kIniSection = QStringLiteral("cash");

// appPath + "cash.ini".
QString iniPath(const QString& appPath);

// The values of section "cash", under their key names, with the defaults of a missing key.
struct TillSettings {
    // Hot keys: caption shown to the cashier and Windows virtual-key code (decimal text).
    QString dazhe = QStringLiteral("-");       // whole-order discount (F6 does too)
    QString dazheK = QStringLiteral("109");    // keypad "-"
    QString jifen = QStringLiteral("+");       // member card input (F8 does too)
    QString jifenK = QStringLiteral("107");    // keypad "+"
    QString shuliang = QStringLiteral("*");    // quantity of the selected line (F7 does too)
    QString shuliangK = QStringLiteral("106"); // keypad "*"

    bool dayin = false;      // receipt printing switched off
    bool beijing = false;    // full-screen background window behind the till
    bool maxform = false;    // the sale screen fills the screen
    bool guxian = false;     // customer pole display in use
    int com = 0;             // pole display port: 0..2 for COM1..COM3
    int bianju = 1;          // blank lines fed below a receipt, 0..10
    bool onlyhotkey = false; // keyboard-only operation
    bool showIco = false;    // closing the sale screen hides it to the tray
    bool dx = false;         // SMS notices to the owner
    int morethan = 100;      // ... for orders above this amount, 0..10000
    QString mobile;          // owner's mobile number
    bool payRemind = false;  // SMS notice to the member after a member-card payment
    bool opt1 = false;       // rounding "金额0.0x四舍五入"
    bool opt2 = false;       // rounding "0.xx抹零计算"
    bool opt3 = false;       // rounding "0.x四舍五入"
    QString printer;         // receipt printer; the system default printer when the key is empty
    int paper = 0;           // 0 58 mm, 1 75 mm, 2 A4
    QString logo;            // picture printed above the receipt
    QString QRcode;          // shop QR picture printed under the receipt; default <app>torvqrcode.jpg
    bool bigtitle = false;   // receipt title in double size
    QString pic;             // background picture; default <app>bg.bmp
    bool F9 = true;          // register F9 as the global show/hide key

    // Scale barcodes: 0 none, 1 weight code, 2 money code; flag and character positions (from 1).
    int dianzicheng = 0;
    QString biaozhi = QStringLiteral("20");
    int shangpinSpin1 = 3;   // 3..8
    int shangpinSpin2 = 8;   // 3..10
    int zhengshuSpin1 = 9;   // 5..11
    int zhengshuSpin2 = 10;  // 5..13
    int xiaoshuSpin1 = 11;   // 8..13
    int xiaoshuSpin2 = 12;   // 8..13

    // Sale screen placement written at every close, and the floating icon's position.
    bool maximized = false;
    int Width = 980;
    int Height = 680;
    int Top1 = 0;            // default: centred on the screen
    int Left1 = 0;
    int top = 50;            // floating icon
    int left = 0;            // default: screen width - 50

    // The sale screen's names of some of these values.
    bool s4r5() const { return opt1; }
    bool round1() const { return opt2; }
    bool quzheng() const { return opt3; }
    bool showBg() const { return beijing; }
};

// The keys the settings dialog saves, in the order it writes them.
QStringList dialogKeys();

// The defaults of a program folder whose screen offers `screen` (centred window, floating icon
// at the right edge); `printer` stays empty.
TillSettings defaultSettings(const QString& appPath, const QRect& screen);

// Reads "cash.ini" of `appPath`. Missing keys and unreadable numbers give the defaults; an empty
// `printer` gives the system default printer; numbers out of their range are brought into it:
// the window and the floating icon into `screen`, `bianju`, `com`, `morethan`, `paper`,
// `dianzicheng` and the scale positions into their ranges.
TillSettings readIni(const QString& appPath, const QRect& screen);
// The same on the primary screen's available area.
TillSettings readIni(const QString& appPath);

// The primary screen's available area (1024 x 768 when there is no screen).
QRect availableScreen();

// Writes the dialog's keys (dialogKeys(), in that order; captions trimmed) in one locked step.
// False when the file could not be written; it is then unchanged.
bool saveDialogSettings(const QString& appPath, const TillSettings& s);

// Writes one text key of section "cash" (the pictures are written as soon as they are chosen).
bool writeIniString(const QString& appPath, const QString& key, const QString& value);

// Program-wide running values taken from the file.
extern QString DiscountKeyCode;
extern QString PointsKeyCode;
extern QString QuantityKeyCode;
extern bool PrintOff;
extern bool PoleDisplayOn;
extern bool KeyboardOnly;
extern bool TrayOnClose;
extern QString PrinterName;
extern QString LogoFile;
extern QString QrCodeFile;

void setRunningValues(const TillSettings& s);

// The three configurable hot keys before they are saved.
struct HotKey {
    QString caption;   // as typed; compared trimmed
    QString code;      // virtual-key code, decimal text
};

enum class HotKeyProblem {
    None,
    SameCaption,   // two captions are equal
    SameKey,       // two rows would act on one key (its code, or another row's fixed F6/F7/F8)
    ReservedKey,   // a code is one of the sale screen's fixed keys
};

struct HotKeyCheck {
    HotKeyProblem problem = HotKeyProblem::None;
    int vk = 0;    // the reserved key's code
};

// Whole-order discount (also F6), member points (also F8) and quantity (also F7).
HotKeyCheck checkHotKeys(const HotKey& discount, const HotKey& points, const HotKey& quantity);

// The message of a refused check; empty for None.
QString hotKeyMessage(const HotKeyCheck& check);

}  // namespace tl::till
