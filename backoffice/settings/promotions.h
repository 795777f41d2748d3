// The promotion rules of "促销设置" (columns of `setting`), checked and stored in one step. The
// till reads them when it starts.
#pragma once

#include "store/db.h"

#include <QDate>
#include <QString>

namespace tl::bo {

struct PromotionRules {
    bool holidayDouble = false;
    QDate holidayFrom, holidayTo;
    bool birthDouble = false;
    bool jf2recharge = false;
    QString jf;            // points per 1 yuan (whole number)
    bool manjian = false;
    QString man, jian;     // spend X, save Y (whole yuan)
    bool manjianEx = true;
    bool allDiscount = false;
    double allZhekou = 9.0;   // tenths, 1.0 to 10.0
    bool allDiscountEx = true;
    bool disdis = true;
    bool coupon = false;
};

// The stored rules; throws db::DbError.
PromotionRules loadPromotionRules(db::Connection& conn);

// Empty when the rules can be stored; else the warning. A switched-off rule's fields are not
// checked (they are stored as typed when they are whole numbers, else left as they were).
QString checkPromotionRules(const PromotionRules& r);

// Checks, then stores every rule in one statement. Returns the warning, or empty on success.
QString savePromotionRules(db::Connection& conn, const PromotionRules& r);

}  // namespace tl::bo
