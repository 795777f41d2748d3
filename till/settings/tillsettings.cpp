/*
 * Holds the running till's global setting values and the reading and writing of "cash.ini" behind
 * them. readIni starts from defaultSettings and overlays each key found in the file. It then
 * clamps window and icon placement to the given screen and the numeric options to the ranges the
 * user interface can set. saveDialogSettings writes back only the settings dialog's keys in one
 * update, and writeIniString writes a single key at once. setRunningValues copies loaded settings
 * into the globals, and checkHotKeys with hotKeyMessage validate the three configurable hot keys
 * before they are saved.
 */
#include "till/settings/tillsettings.h"

#include "common/inifile.h"
#include "platform/printers.h"
#include "till/settings/keycodes.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>

namespace tl::till {

// The hot-key codes start as decimal text, in the same form as the file, until settings are
// loaded; 106 is the keypad's "*".
QString DiscountKeyCode = QStringLiteral("109");
QString PointsKeyCode = QStringLiteral("107");
QString QuantityKeyCode = QStringLiteral("106");
bool PrintOff = false;
bool PoleDisplayOn = false;
bool KeyboardOnly = false;
bool TrayOnClose = false;
QString PrinterName;
QString LogoFile;
QString QrCodeFile;

namespace {

// The smallest sale screen a stored size may ask for (unless the screen itself is smaller).
constexpr int kMinWidth = 400;
constexpr int kMinHeight = 300;
// The floating icon is a 48 x 48 window.
constexpr int kIconSize = 48;

int clampInt(int v, int lo, int hi)
{
    // std::clamp needs lo <= hi, which fails when the screen is smaller than the window or icon;
    // with a 40-pixel-wide screen at x 0, the icon's upper bound is -8 and lo is returned instead.
    return hi < lo ? lo : std::clamp(v, lo, hi);
}

}  // namespace

QString iniPath(const QString& appPath)
{
    // appPath is joined without a separator, so it must end with one: "C:/till/" gives
    // "C:/till/cash.ini".
    return appPath + QStringLiteral("cash.ini");
}

QStringList dialogKeys()
{
    // These are the same 23 keys that saveDialogSettings writes; the picture keys "logo", "QRcode"
    // and "pic" are not among them because they are written on their own.
    return {QStringLiteral("dazhe"),    QStringLiteral("dazheK"),   QStringLiteral("jifen"),
            QStringLiteral("jifenK"),   QStringLiteral("shuliang"), QStringLiteral("shuliangK"),
            QStringLiteral("dayin"),    QStringLiteral("beijing"),  QStringLiteral("maxform"),
            QStringLiteral("guxian"),   QStringLiteral("com"),      QStringLiteral("bianju"),
            QStringLiteral("onlyhotkey"), QStringLiteral("showIco"), QStringLiteral("dx"),
            QStringLiteral("morethan"), QStringLiteral("mobile"),   QStringLiteral("payRemind"),
            QStringLiteral("opt1"),     QStringLiteral("opt2"),     QStringLiteral("opt3"),
            QStringLiteral("printer"),  QStringLiteral("paper")};
}

QRect availableScreen()
{
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

TillSettings defaultSettings(const QString& appPath, const QRect& screen)
{
    TillSettings s;
    // The defaults centre the default window size on the screen and place the floating icon 50
    // pixels from the right edge, so a 1920-wide screen at x 0 gives left 1870.
    s.QRcode = appPath + QStringLiteral("torvqrcode.jpg");
    s.pic = appPath + QStringLiteral("bg.bmp");
    s.Top1 = screen.y() + (screen.height() - s.Height) / 2;
    s.Left1 = screen.x() + (screen.width() - s.Width) / 2;
    s.left = screen.x() + screen.width() - 50;
    return s;
}

TillSettings readIni(const QString& appPath, const QRect& screen)
{
    const IniFile ini(iniPath(appPath));
    const QString& sec = kIniSection;
    TillSettings s = defaultSettings(appPath, screen);
    // Each reader passes the field's current value as the default, so a key missing from the file
    // keeps the value from defaultSettings.
    auto str = [&](const char* key, QString& v) { v = ini.readString(sec, QLatin1String(key), v); };
    auto num = [&](const char* key, int& v) { v = ini.readInteger(sec, QLatin1String(key), v); };
    auto flag = [&](const char* key, bool& v) { v = ini.readBool(sec, QLatin1String(key), v); };

    str("dazheK", s.dazheK);
    str("jifenK", s.jifenK);
    str("jifen", s.jifen);
    str("dazhe", s.dazhe);
    str("shuliangK", s.shuliangK);
    str("shuliang", s.shuliang);
    flag("dayin", s.dayin);
    flag("guxian", s.guxian);
    flag("beijing", s.beijing);
    flag("opt1", s.opt1);
    flag("opt2", s.opt2);
    flag("opt3", s.opt3);
    flag("bigtitle", s.bigtitle);
    num("com", s.com);
    num("bianju", s.bianju);
    flag("maxform", s.maxform);
    flag("onlyhotkey", s.onlyhotkey);
    flag("showIco", s.showIco);
    num("dianzicheng", s.dianzicheng);
    str("biaozhi", s.biaozhi);
    num("shangpinSpin1", s.shangpinSpin1);
    num("shangpinSpin2", s.shangpinSpin2);
    num("zhengshuSpin1", s.zhengshuSpin1);
    num("zhengshuSpin2", s.zhengshuSpin2);
    num("xiaoshuSpin1", s.xiaoshuSpin1);
    num("xiaoshuSpin2", s.xiaoshuSpin2);
    flag("dx", s.dx);
    num("morethan", s.morethan);
    str("mobile", s.mobile);
    flag("payRemind", s.payRemind);
    flag("maximized", s.maximized);
    str("printer", s.printer);
    num("paper", s.paper);
    str("logo", s.logo);
    str("QRcode", s.QRcode);
    str("pic", s.pic);
    flag("F9", s.F9);
    num("top", s.top);
    num("left", s.left);

    // Window placement: the size first, then the position, whose default centres that size.
    num("Width", s.Width);
    num("Height", s.Height);
    // The width is clamped to at least 400, or to the screen width if that is smaller, and at most
    // the screen width; on a 1366-wide screen a stored 2000 becomes 1366 and a stored 200 becomes
    // 400.
    s.Width = clampInt(s.Width, std::min(kMinWidth, screen.width()), screen.width());
    s.Height = clampInt(s.Height, std::min(kMinHeight, screen.height()), screen.height());
    // The centre is recomputed because defaultSettings centred the unclamped default size; a
    // stored Top1 or Left1 then overrides it.
    s.Top1 = screen.y() + (screen.height() - s.Height) / 2;
    s.Left1 = screen.x() + (screen.width() - s.Width) / 2;
    num("Top1", s.Top1);
    num("Left1", s.Left1);
    // This keeps the whole window on the screen: with a screen at y 0 that is 768 high and a
    // Height of 600, a stored Top1 of 500 becomes 168.
    s.Top1 = clampInt(s.Top1, screen.y(), screen.y() + screen.height() - s.Height);
    s.Left1 = clampInt(s.Left1, screen.x(), screen.x() + screen.width() - s.Width);
    s.top = clampInt(s.top, screen.y(), screen.y() + screen.height() - kIconSize);
    s.left = clampInt(s.left, screen.x(), screen.x() + screen.width() - kIconSize);

    // Values outside what the dialog and the back office can set would misprint receipts, open
    // no display port or cut scale codes at impossible positions.
    s.com = clampInt(s.com, 0, 2);
    s.bianju = clampInt(s.bianju, 0, 10);
    s.morethan = clampInt(s.morethan, 0, 10000);
    s.paper = clampInt(s.paper, 0, 2);
    s.dianzicheng = clampInt(s.dianzicheng, 0, 2);
    s.shangpinSpin1 = clampInt(s.shangpinSpin1, 3, 8);
    s.shangpinSpin2 = clampInt(s.shangpinSpin2, 3, 10);
    s.zhengshuSpin1 = clampInt(s.zhengshuSpin1, 5, 11);
    s.zhengshuSpin2 = clampInt(s.zhengshuSpin2, 5, 13);
    s.xiaoshuSpin1 = clampInt(s.xiaoshuSpin1, 8, 13);
    s.xiaoshuSpin2 = clampInt(s.xiaoshuSpin2, 8, 13);

    // A fresh install has no printer yet: print on the system default, as the dialog would.
    if (s.printer.isEmpty())
        s.printer = platform::defaultPrinterName();
    return s;
}

TillSettings readIni(const QString& appPath)
{
    return readIni(appPath, availableScreen());
}

bool saveDialogSettings(const QString& appPath, const TillSettings& s)
{
    IniFile ini(iniPath(appPath));
    const QString& sec = kIniSection;
    return ini.update([&](IniFile& f) {
        // All keys are written inside one update call, whose result is returned; captions are
        // trimmed, while codes are stored as given.
        f.writeString(sec, QStringLiteral("dazhe"), s.dazhe.trimmed());
        f.writeString(sec, QStringLiteral("dazheK"), s.dazheK);
        f.writeString(sec, QStringLiteral("jifen"), s.jifen.trimmed());
        f.writeString(sec, QStringLiteral("jifenK"), s.jifenK);
        f.writeString(sec, QStringLiteral("shuliang"), s.shuliang.trimmed());
        f.writeString(sec, QStringLiteral("shuliangK"), s.shuliangK);
        f.writeBool(sec, QStringLiteral("dayin"), s.dayin);
        f.writeBool(sec, QStringLiteral("beijing"), s.beijing);
        f.writeBool(sec, QStringLiteral("maxform"), s.maxform);
        f.writeBool(sec, QStringLiteral("guxian"), s.guxian);
        f.writeInteger(sec, QStringLiteral("com"), s.com);
        f.writeInteger(sec, QStringLiteral("bianju"), s.bianju);
        f.writeBool(sec, QStringLiteral("onlyhotkey"), s.onlyhotkey);
        f.writeBool(sec, QStringLiteral("showIco"), s.showIco);
        f.writeBool(sec, QStringLiteral("dx"), s.dx);
        f.writeInteger(sec, QStringLiteral("morethan"), s.morethan);
        f.writeString(sec, QStringLiteral("mobile"), s.mobile);
        f.writeBool(sec, QStringLiteral("payRemind"), s.payRemind);
        f.writeBool(sec, QStringLiteral("opt1"), s.opt1);
        f.writeBool(sec, QStringLiteral("opt2"), s.opt2);
        f.writeBool(sec, QStringLiteral("opt3"), s.opt3);
        f.writeString(sec, QStringLiteral("printer"), s.printer);
        f.writeInteger(sec, QStringLiteral("paper"), s.paper);
    });
}

bool writeIniString(const QString& appPath, const QString& key, const QString& value)
{
    IniFile ini(iniPath(appPath));
    // Only this one key is written, straight away, leaving the rest of the file as it is.
    return ini.writeString(kIniSection, key, value);
}

void setRunningValues(const TillSettings& s)
{
    DiscountKeyCode = s.dazheK;
    PointsKeyCode = s.jifenK;
    QuantityKeyCode = s.shuliangK;
    PrintOff = s.dayin;
    PoleDisplayOn = s.guxian;
    KeyboardOnly = s.onlyhotkey;
    // TrayOnClose is set only here, from "showIco".
    TrayOnClose = s.showIco;
    PrinterName = s.printer;
    LogoFile = s.logo;
    QrCodeFile = s.QRcode;
}

HotKeyCheck checkHotKeys(const HotKey& discount, const HotKey& points, const HotKey& quantity)
{
    const std::array<const HotKey*, 3> rows{&discount, &points, &quantity};
    // The function key each row answers to besides its configured one: F6, F8, F7.
    constexpr std::array<int, 3> fixed{117, 119, 118};

    // There are three passes, and the first problem found is returned: duplicate captions, then
    // reserved codes, then clashing codes. Captions are compared trimmed, so "F6" and " F6" clash.
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j)
            if (rows[i]->caption.trimmed() == rows[j]->caption.trimmed())
                return {HotKeyProblem::SameCaption, 0};

    std::array<int, 3> codes{};
    for (size_t i = 0; i < rows.size(); ++i) {
        codes[i] = keys::vkFromText(rows[i]->code);
        // A code that is not a number reads as NoKey, which this check and the clash check below
        // both skip.
        if (codes[i] != keys::NoKey && keys::isReservedKey(codes[i]))
            return {HotKeyProblem::ReservedKey, codes[i]};
    }

    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = 0; j < rows.size(); ++j) {
            if (i == j || codes[i] == keys::NoKey)
                continue;
            // j > i reports each equal pair once, and a row may use its own fixed key but not
            // another row's. For example, a discount code of 118 equals the quantity row's F7 and
            // gives SameKey with vk 118, while 117 passes.
            if ((j > i && codes[i] == codes[j]) || codes[i] == fixed[j])
                return {HotKeyProblem::SameKey, codes[i]};
        }
    }
    return {};
}

QString hotKeyMessage(const HotKeyCheck& check)
{
    switch (check.problem) {
    case HotKeyProblem::None:
        return {};
    case HotKeyProblem::SameCaption:
    case HotKeyProblem::SameKey:
        return QStringLiteral("快捷键冲突，请修改设置");
    case HotKeyProblem::ReservedKey:
        // The reserved key is named through vkCaption, so a check with vk 116 reads as "F5…".
        return QStringLiteral("%1是收银台的固定按键，不能设为快捷键，请修改设置").arg(keys::vkCaption(check.vk));
    }
    // This covers a problem value that matches none of the cases.
    return {};
}

}  // namespace tl::till
