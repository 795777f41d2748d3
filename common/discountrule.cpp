/*
 * Checks member discount percentages and parses form text into one, defaulting to 100.
 */
#include "common/discountrule.h"

#include <cmath>

namespace tl::members {

bool DiscountInRange(double percent) { return percent >= 1 && percent <= 100; }

bool ValidDiscount(double percent) { return DiscountInRange(percent) && std::floor(percent) == percent; }

bool ParseDiscount(const QString& text, int* discount)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    *discount = ok ? v : 100;
    // Example: "abc" gives 100 and true; "0" gives 0 and false.
    return !ok || ValidDiscount(v);
}

}  // namespace tl::members
