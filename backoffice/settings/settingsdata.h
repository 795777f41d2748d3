// The saves of "系统设置" as plain functions: basic and advanced shop data, the points-to-discount
// steps, the scale barcode layout in "cash.ini" and the autorun switch. Each database save runs in
// one transaction: all of it is stored or nothing.
#pragma once

#include "store/db.h"

#include <QString>
#include <QStringList>

namespace tl::bo {

struct SaveResult {
    bool ok = false;
    QString message;   // not ok: the warning to show
};

// "基本设置". Shop name and phone must be filled; "小票自定义.txt" (the memo's lines, UTF-8, CR LF)
// is replaced before the commit, so a failed write stores nothing.
struct BasicSettings {
    QString shopName, printTitle, welcome, tel;
    QStringList receiptLines;
};
SaveResult saveBasicSettings(db::Connection& conn, const QString& appPath, const BasicSettings& s);

// "高级设置". Number texts must be digits only (empty stores NULL). The view password is stored
// only when typed (hashed); an empty edit keeps the stored one.
struct AdvancedSettings {
    QString addRate;       // `add_rate` of setting
    bool zeroMsg = false;  // `zeromsg`
    QString lowWarning;    // `low_warning`
    bool autorun = false;  // `autorun`
    bool needPsw = false;  // `needpsw` of shop_info
    QString viewPsw;       // typed view password; empty: unchanged
    QString currency;      // `scurrency`, at most 3 characters
    int minDiscount = 0;   // `discount` of shop_info, 0 to 100
};
SaveResult saveAdvancedSettings(db::Connection& conn, const AdvancedSettings& s);

// "保存设置" of the steps: each filled row needs a whole number of points ≥ 0 and a rate of 1 to
// 100; at least one row filled. The rows (in order) and `discount_policy` are stored together.
SaveResult saveDiscountSteps(db::Connection& conn, const QStringList& points, const QStringList& rates, bool policy);

// The scale barcode layout of "cash.ini", section "cash".
struct ScaleLayout {
    int dianzicheng = 0;
    QString biaozhi = QStringLiteral("20");
    int shangpin1 = 3, shangpin2 = 8;
    int zhengshu1 = 9, zhengshu2 = 10;
    int xiaoshu1 = 11, xiaoshu2 = 12;
};
ScaleLayout loadScaleLayout(const QString& iniPath);
// Empty when the layout can be stored: a two-digit flag, each part from ≤ to, and goods code,
// integer and decimal parts in this order without overlapping.
QString checkScaleLayout(const ScaleLayout& l);
// Refused (the file untouched) when checkScaleLayout objects or the file cannot be written.
SaveResult saveScaleLayout(const QString& iniPath, const ScaleLayout& l);

// The autorun switch: the autostart entry and `autorun` change together; when either fails
// neither changes.
SaveResult setAutorun(db::Connection& conn, const QString& tillPath, bool on);

// The backup rule (0 daily, 1 Mondays, 2 month end), stored at once.
void saveBackupEvery(db::Connection& conn, int index);

// True when the text is one or more ASCII digits.
bool isDigits(const QString& text);

}  // namespace tl::bo
