/*
 * Validates and stores the back-office settings: shop details and the custom receipt text,
 * advanced options, the point-discount steps, the scale barcode layout in cash.ini, the autostart
 * entry and the backup interval. Each save returns a SaveResult whose message is the text for the
 * user when ok is false. The basic, advanced and discount saves run in a transaction that is
 * committed only after every step has succeeded. Whole-number input is checked with isDigits,
 * which the promotion rules also use.
 */
#include "backoffice/settings/settingsdata.h"

#include "common/discountrule.h"
#include "common/inifile.h"
#include "common/password.h"
#include "common/textfile.h"
#include "platform/autostart.h"

#include <QDir>

namespace tl::bo {

namespace {

const QString kAutorunName = QStringLiteral("cash register");

// Blank text becomes SQL NULL; otherwise the text is stored as a number, its digits already
// checked by the caller.
QVariant numberOrNull(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t.toLongLong());
}

}  // namespace

// Empty text fails, and only ASCII 0 to 9 count, so signs, spaces, decimal points and full-width
// digits all fail.
bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

SaveResult saveBasicSettings(db::Connection& conn, const QString& appPath, const BasicSettings& s)
{
    SaveResult r;
    // Shop name and owner phone are required; the other fields may be empty.
    if (s.shopName.trimmed().isEmpty()) {
        r.message = QStringLiteral("店铺名称没有填写");
        return r;
    }
    if (s.tel.trimmed().isEmpty()) {
        r.message = QStringLiteral("店主手机没有填写，取回密码等功能需要手机验证");
        return r;
    }
    try {
        db::Transaction t(conn);
        db::Query q(conn);
        // Each text is cut to 32 characters; the update has no where clause, so it writes every
        // shop_info row.
        db::ExecQuerySQL(q, QStringLiteral("update shop_info set shop_name=:n,print_title=:p,welcome_str=:w,tel=:t"),
                         {{QStringLiteral(":n"), s.shopName.left(32)},
                          {QStringLiteral(":p"), s.printTitle.left(32)},
                          {QStringLiteral(":w"), s.welcome.left(32)},
                          {QStringLiteral(":t"), s.tel.left(32)}});
        // Lines are joined with CRLF and end with one when there are any; no lines writes an empty
        // file.
        QString text = s.receiptLines.join(QStringLiteral("\r\n"));
        if (!s.receiptLines.isEmpty())
            text += QStringLiteral("\r\n");
        // The file is written before the commit, so a failed write returns without committing the
        // shop_info update.
        if (!textfile::writeAtomic(QDir(appPath).absoluteFilePath(QStringLiteral("小票自定义.txt")), text)) {
            r.message = QStringLiteral("保存失败");
            return r;
        }
        t.commit();
    } catch (const db::DbError&) {
        r.message = QStringLiteral("保存失败");
        return r;
    }
    r.ok = true;
    return r;
}

SaveResult saveAdvancedSettings(db::Connection& conn, const AdvancedSettings& s)
{
    SaveResult r;
    // Both fields may be blank (stored as NULL by numberOrNull); anything else must be all digits.
    for (const QString* n : {&s.addRate, &s.lowWarning}) {
        if (!n->trimmed().isEmpty() && !isDigits(n->trimmed())) {
            r.message = QStringLiteral("保存失败");
            return r;
        }
    }
    try {
        db::Transaction t(conn);
        db::Query q(conn);
        db::ExecQuerySQL(q, QStringLiteral("update shop_info set needpsw=:n,discount=:d"),
                         {{QStringLiteral(":n"), s.needPsw ? -1 : 0},
                          {QStringLiteral(":d"), qBound(0, s.minDiscount, 100)}});
        // An empty view password leaves the stored hash as it is; a non-empty one is cut to 15
        // characters and then hashed.
        if (!s.viewPsw.isEmpty())
            db::ExecQuerySQL(q, QStringLiteral("update shop_info set viewpsw=:v"),
                             {{QStringLiteral(":v"), password::hash(s.viewPsw.left(15))}});
        db::ExecQuerySQL(q,
                         QStringLiteral("update setting set add_rate=:a,zeromsg=:z,low_warning=:l,autorun=:r,scurrency=:c"),
                         {{QStringLiteral(":a"), numberOrNull(s.addRate)},
                          {QStringLiteral(":z"), s.zeroMsg ? -1 : 0},
                          {QStringLiteral(":l"), numberOrNull(s.lowWarning)},
                          {QStringLiteral(":r"), s.autorun ? -1 : 0},
                          {QStringLiteral(":c"), s.currency.left(3)}});
        t.commit();
    } catch (const db::DbError&) {
        r.message = QStringLiteral("保存失败");
        return r;
    }
    r.ok = true;
    return r;
}

SaveResult saveDiscountSteps(db::Connection& conn, const QStringList& points, const QStringList& rates, bool policy)
{
    SaveResult r;
    // The failure message is set up front so that every early return carries it; it is cleared
    // only on success.
    r.message = QStringLiteral("无法设置，请检查是否填写规范");
    QList<std::pair<qint64, int>> rows;
    for (int i = 0; i < points.size(); ++i) {
        const QString p = points.at(i).trimmed();
        // Rows with blank points are skipped. A missing rate counts as blank text, which fails
        // isDigits. For example, points {"100","","500"} with rates {"95","","90"} give two rows.
        if (p.isEmpty())
            continue;
        const QString rate = i < rates.size() ? rates.at(i).trimmed() : QString();
        // Points may have up to nine digits and a rate up to three, and the rate must also pass
        // ValidDiscount.
        if (!isDigits(p) || p.size() > 9 || !isDigits(rate) || rate.size() > 3)
            return r;
        const int rv = rate.toInt();
        if (!members::ValidDiscount(rv))
            return r;
        rows.append({p.toLongLong(), rv});
    }
    // At least one step is required; if every row is blank, the save fails with the message.
    if (rows.isEmpty())
        return r;
    try {
        db::Transaction t(conn);
        db::Query q(conn);
        // The table is replaced whole: the old steps are deleted and the new ones inserted in the
        // entered order, all in one transaction.
        db::ExecQuerySQL(q, QStringLiteral("delete from discount"));
        for (const auto& row : rows)
            db::ExecQuerySQL(q, QStringLiteral("insert into discount(jifen,discount_rate) values(:j,:r)"),
                             {{QStringLiteral(":j"), row.first}, {QStringLiteral(":r"), row.second}});
        db::ExecQuerySQL(q, QStringLiteral("update setting set discount_policy=:p"),
                         {{QStringLiteral(":p"), policy ? -1 : 0}});
        t.commit();
    } catch (const db::DbError&) {
        return r;
    }
    r.ok = true;
    r.message.clear();
    return r;
}

ScaleLayout loadScaleLayout(const QString& iniPath)
{
    const IniFile ini(iniPath);
    const QString c = QStringLiteral("cash");
    ScaleLayout d;
    // `d` supplies the struct defaults for any key missing from the ini file.
    ScaleLayout l;
    l.dianzicheng = ini.readInteger(c, QStringLiteral("dianzicheng"), d.dianzicheng);
    l.biaozhi = ini.readString(c, QStringLiteral("biaozhi"), d.biaozhi);
    l.shangpin1 = ini.readInteger(c, QStringLiteral("shangpinSpin1"), d.shangpin1);
    l.shangpin2 = ini.readInteger(c, QStringLiteral("shangpinSpin2"), d.shangpin2);
    l.zhengshu1 = ini.readInteger(c, QStringLiteral("zhengshuSpin1"), d.zhengshu1);
    l.zhengshu2 = ini.readInteger(c, QStringLiteral("zhengshuSpin2"), d.zhengshu2);
    l.xiaoshu1 = ini.readInteger(c, QStringLiteral("xiaoshuSpin1"), d.xiaoshu1);
    l.xiaoshu2 = ini.readInteger(c, QStringLiteral("xiaoshuSpin2"), d.xiaoshu2);
    return l;
}

QString checkScaleLayout(const ScaleLayout& l)
{
    // dianzicheng must be 0, 1 or 2.
    if (l.dianzicheng < 0 || l.dianzicheng > 2)
        return QStringLiteral("请选择电子秤类型");
    if (l.biaozhi.size() != 2 || !isDigits(l.biaozhi))
        return QStringLiteral("标识码须为两位数字");
    const bool ranges = l.shangpin1 >= 3 && l.shangpin1 <= 8 && l.shangpin2 >= 3 && l.shangpin2 <= 10
                        && l.zhengshu1 >= 5 && l.zhengshu1 <= 11 && l.zhengshu2 >= 5 && l.zhengshu2 <= 13
                        && l.xiaoshu1 >= 8 && l.xiaoshu1 <= 13 && l.xiaoshu2 >= 8 && l.xiaoshu2 <= 13;
    // Beyond the ranges, the segments must run product, integer, decimal without overlap. For
    // example, 3-7, 8-12, 13-13 passes; a product end of 8 with an integer start of 8 fails.
    if (!ranges || l.shangpin1 > l.shangpin2 || l.zhengshu1 > l.zhengshu2 || l.xiaoshu1 > l.xiaoshu2
        || l.shangpin2 >= l.zhengshu1 || l.zhengshu2 >= l.xiaoshu1)
        return QStringLiteral("商品码、整数码、小数码的位置须依次排列且不能重叠，每段起始位不能大于结束位");
    return {};
}

SaveResult saveScaleLayout(const QString& iniPath, const ScaleLayout& l)
{
    SaveResult r;
    r.message = checkScaleLayout(l);
    if (!r.message.isEmpty())
        return r;
    IniFile ini(iniPath);
    const QString c = QStringLiteral("cash");
    // All keys are written in one update call; if it returns false, the result carries the
    // cash.ini message.
    const bool written = ini.update([&](IniFile& f) {
        f.writeInteger(c, QStringLiteral("dianzicheng"), l.dianzicheng);
        f.writeString(c, QStringLiteral("biaozhi"), l.biaozhi);
        f.writeInteger(c, QStringLiteral("shangpinSpin1"), l.shangpin1);
        f.writeInteger(c, QStringLiteral("shangpinSpin2"), l.shangpin2);
        f.writeInteger(c, QStringLiteral("zhengshuSpin1"), l.zhengshu1);
        f.writeInteger(c, QStringLiteral("zhengshuSpin2"), l.zhengshu2);
        f.writeInteger(c, QStringLiteral("xiaoshuSpin1"), l.xiaoshu1);
        f.writeInteger(c, QStringLiteral("xiaoshuSpin2"), l.xiaoshu2);
    });
    if (!written) {
        r.message = QStringLiteral("无法写入 cash.ini");
        return r;
    }
    r.ok = true;
    return r;
}

SaveResult setAutorun(db::Connection& conn, const QString& tillPath, bool on)
{
    SaveResult r;
    // The entry's state before the change, used to put it back if the database write fails.
    const bool had = platform::HasAutoRun(kAutorunName);
    const bool entryOk = on ? platform::SetAutoRun(kAutorunName, tillPath) : platform::RemoveAutoRun(kAutorunName);
    if (!entryOk) {
        r.message = on ? QStringLiteral("无法设置收银台随系统启动") : QStringLiteral("无法取消收银台随系统启动");
        return r;
    }
    try {
        db::Query q(conn);
        // A single statement, run without a transaction.
        db::ExecQuerySQL(q, QStringLiteral("update setting set autorun=:a"), {{QStringLiteral(":a"), on ? -1 : 0}});
    } catch (const db::DbError& e) {
        // The entry goes back to what it was.
        if (had)
            platform::SetAutoRun(kAutorunName, tillPath);
        else
            platform::RemoveAutoRun(kAutorunName);
        // The result of restoring the entry is not checked; the message reports the database
        // failure.
        r.message = db::failed(QStringLiteral("保存开机自动启动设置"), e);
        return r;
    }
    r.ok = true;
    return r;
}

void saveBackupEvery(db::Connection& conn, int index)
{
    db::Query q(conn);
    // No try here, so db::DbError reaches the caller; the index is stored as given.
    db::ExecQuerySQL(q, QStringLiteral("update setting set backup_every=:b"), {{QStringLiteral(":b"), index}});
}

}  // namespace tl::bo
