// The one rule for a member discount in percent, kept by every path that stores one (the member
// entry pages and editor, the till's member form, the member import, the card types, the browse
// grid, the points steps) and checked by the till before it prices with a stored one.
#pragma once

#include <QString>

namespace tl::members {

inline constexpr const char* kBadDiscountText = "折扣填写不正确";

// A discount that may be stored: a whole number from 1 to 100 (100: no discount).
bool ValidDiscount(double percent);

// The discount text of a form: empty (or no whole number) means 100; a whole number must lie
// between 1 and 100. False when it does not.
bool ParseDiscount(const QString& text, int* discount);

// A stored discount the till may price with: from 1 to 100, so that no line goes below 0 or above
// its retail price (a fraction kept by an older import prices correctly and passes).
bool DiscountInRange(double percent);

}  // namespace tl::members
