/*
 * Reads, checks and writes the promotion rules held in `setting`. Flags are written as -1 for on
 * and 0 for off, and read back as on when nonzero. Dates are written as yyyy-MM-dd and read in
 * either that form or yyyy/MM/dd. savePromotionRules runs checkPromotionRules first; inside one
 * transaction it then reads the current jf, man and jian, so text that is not a whole number keeps
 * the stored value instead of overwriting it.
 */
#include "backoffice/settings/promotions.h"

#include "backoffice/settings/settingsdata.h"

namespace tl::bo {

namespace {

const QString kDay = QStringLiteral("yyyy-MM-dd");

// Only the first ten characters are parsed, so a stored value followed by a time part still gives
// its date; anything else gives an invalid QDate.
QDate dateOf(const QVariant& v)
{
    const QString t = v.toString().trimmed();
    QDate d = QDate::fromString(t.left(10), kDay);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), QStringLiteral("yyyy/MM/dd"));
    return d;
}

bool flag(const db::Query& q, const char* column) { return q.integer(QString::fromLatin1(column)) != 0; }

// A whole number of at most nine digits; -1 when the text is none.
qint64 wholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    // Nine digits at most keeps the value within a 32-bit int. For example, " 12 " gives 12, while
    // "1.5", "-3", "" or a ten-digit number gives -1.
    return isDigits(t) && t.size() <= 9 ? t.toLongLong() : -1;
}

QVariant numberOrKeep(const QString& text, const QVariant& stored)
{
    const qint64 n = wholeNumber(text);
    return n < 0 ? stored : QVariant(n);
}

}  // namespace

PromotionRules loadPromotionRules(db::Connection& conn)
{
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select * from setting limit 1"));
    PromotionRules r;
    // No row in `setting`: the defaults of PromotionRules come back unchanged.
    if (q.isEmpty())
        return r;
    r.holidayDouble = flag(q, "holidaydouble");
    r.holidayFrom = dateOf(q.value(QStringLiteral("holidayfrom")));
    r.holidayTo = dateOf(q.value(QStringLiteral("holidayto")));
    r.birthDouble = flag(q, "birthdouble");
    r.jf2recharge = flag(q, "jf2recharge");
    // A null column becomes empty text rather than "0".
    r.jf = q.isNull(QStringLiteral("jf")) ? QString() : QString::number(q.integer(QStringLiteral("jf")));
    r.manjian = flag(q, "manjian");
    r.man = q.isNull(QStringLiteral("man")) ? QString() : QString::number(q.integer(QStringLiteral("man")));
    r.jian = q.isNull(QStringLiteral("jian")) ? QString() : QString::number(q.integer(QStringLiteral("jian")));
    r.manjianEx = flag(q, "manjianex");
    r.allDiscount = flag(q, "alldiscount");
    // A null allzhekou reads as 9.0, the same as the struct's default.
    r.allZhekou = q.isNull(QStringLiteral("allzhekou")) ? 9.0 : q.number(QStringLiteral("allzhekou"));
    r.allDiscountEx = flag(q, "alldiscountex");
    r.disdis = flag(q, "disdis");
    r.coupon = flag(q, "coupon");
    return r;
}

QString checkPromotionRules(const PromotionRules& r)
{
    if (r.holidayDouble) {
        if (!r.holidayFrom.isValid() || !r.holidayTo.isValid())
            return QStringLiteral("请填写节假日的起止日期");
        if (r.holidayFrom > r.holidayTo)
            return QStringLiteral("节假日的开始日期不能晚于结束日期");
    }
    // wholeNumber's -1 for bad or empty text also fails the < 1 test, so jf must be 1 to 999999999
    // while points-to-cash is on.
    if (r.jf2recharge && wholeNumber(r.jf) < 1)
        return QStringLiteral("积分抵现金：兑换1元所需的积分须为不小于1的整数");
    if (r.manjian) {
        const qint64 man = wholeNumber(r.man);
        const qint64 jian = wholeNumber(r.jian);
        // man must be at least 1, while jian may be 0. For example, man 100 with jian 0 passes,
        // and man 100 with jian 120 fails the next check.
        if (man < 1 || jian < 0)
            return QStringLiteral("满减优惠：消费金额须为不小于1的整数，减免金额须为整数");
        if (jian > man)
            return QStringLiteral("满减优惠：减免金额不能大于消费金额");
    }
    // The range is checked only when the rule is on; the save still clamps the value with qBound
    // when it is off.
    if (r.allDiscount && (r.allZhekou < 1.0 || r.allZhekou > 10.0))
        return QStringLiteral("全场折扣须在1.0折到10.0折之间");
    return {};
}

QString savePromotionRules(db::Connection& conn, const PromotionRules& r)
{
    const QString refused = checkPromotionRules(r);
    if (!refused.isEmpty())
        return refused;
    try {
        db::Transaction t(conn);
        db::Query q(conn);
        // Fetched before the update, in the same transaction, so numberOrKeep can write back what
        // is stored when the typed text is not a whole number.
        db::OpenQuerySQL(q, QStringLiteral("select jf,man,jian from setting limit 1"));
        const auto day = [](const QDate& d) { return d.isValid() ? QVariant(d.toString(kDay)) : QVariant(); };
        // The update has no where clause, so it writes every row of setting.
        db::ExecQuerySQL(q,
                         QStringLiteral("update setting set holidaydouble=:hd,holidayfrom=:hf,holidayto=:ht,birthdouble=:bd,"
                                        "jf2recharge=:jr,jf=:jf,manjian=:mj,man=:man,jian=:jian,manjianex=:mx,"
                                        "alldiscount=:ad,allzhekou=:az,alldiscountex=:ax,disdis=:dd,coupon=:cp"),
                         {{QStringLiteral(":hd"), r.holidayDouble ? -1 : 0},
                          {QStringLiteral(":hf"), day(r.holidayFrom)},
                          {QStringLiteral(":ht"), day(r.holidayTo)},
                          {QStringLiteral(":bd"), r.birthDouble ? -1 : 0},
                          {QStringLiteral(":jr"), r.jf2recharge ? -1 : 0},
                          {QStringLiteral(":jf"), numberOrKeep(r.jf, q.value(QStringLiteral("jf")))},
                          {QStringLiteral(":mj"), r.manjian ? -1 : 0},
                          {QStringLiteral(":man"), numberOrKeep(r.man, q.value(QStringLiteral("man")))},
                          {QStringLiteral(":jian"), numberOrKeep(r.jian, q.value(QStringLiteral("jian")))},
                          {QStringLiteral(":mx"), r.manjianEx ? -1 : 0},
                          {QStringLiteral(":ad"), r.allDiscount ? -1 : 0},
                          {QStringLiteral(":az"), qBound(1.0, r.allZhekou, 10.0)},
                          {QStringLiteral(":ax"), r.allDiscountEx ? -1 : 0},
                          {QStringLiteral(":dd"), r.disdis ? -1 : 0},
                          {QStringLiteral(":cp"), r.coupon ? -1 : 0}});
        t.commit();
    } catch (const db::DbError& e) {
        // Database failures become the returned warning, so callers only test the result for
        // empty.
        return db::failed(QStringLiteral("保存促销设置"), e);
    }
    return {};
}

}  // namespace tl::bo
