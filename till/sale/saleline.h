// One line of the sale list and the list itself. Every value is held as the text shown, because
// pricing, checkout, receipts, suspended sales and returns read the texts back by position.
#pragma once

#include <QString>
#include <array>
#include <vector>

namespace tl::till {

struct SaleLine {
    // Positions of the 13 sub-items.
    enum Index {
        Name = 0,          // goods name
        Price = 1,         // retail price, "0.00"
        MemberPrice = 2,   // member price or special price, "0.00"; empty when none
        Rate = 3,          // discount rate in percent, integer text ("100" none, "0" free)
        Quantity = 4,      // quantity
        Amount = 5,        // line amount, "0.00"
        CostPrice = 6,     // cost price as stored
        CostAmount = 7,    // quantity x cost price
        IfDis = 8,         // "-1" takes discounts, "0" never
        IfAddup = 9,       // "-1" earns points
        MoneyPerPoint = 10,
        GoodsId = 11,
        SpecialFlag = 12,  // "-1" special price, "0" none
        SubItemCount = 13
    };
    enum Marker { Normal = 0, Returned = 1, Special = 2 };

    QString caption;   // goods code (barcode, or the decoded goods code of a scale code)
    std::array<QString, SubItemCount> sub;
    Marker marker = Normal;

    QString& operator[](int i) { return sub[size_t(i)]; }
    const QString& operator[](int i) const { return sub[size_t(i)]; }
};

class SaleList {
public:
    std::vector<SaleLine> lines;
    int selected = -1;   // index of the selected line, -1 for none

    int count() const { return int(lines.size()); }
    bool isEmpty() const { return lines.empty(); }
    SaleLine& at(int i) { return lines[size_t(i)]; }
    const SaleLine& at(int i) const { return lines[size_t(i)]; }
    SaleLine* current() { return selected >= 0 && selected < count() ? &lines[size_t(selected)] : nullptr; }

    // Index of the first line whose goods id is `goodsId`, -1 when none.
    int findGoods(const QString& goodsId) const
    {
        for (int i = 0; i < count(); ++i)
            if (lines[size_t(i)][SaleLine::GoodsId] == goodsId)
                return i;
        return -1;
    }
    int append(const SaleLine& line)
    {
        lines.push_back(line);
        selected = count() - 1;
        return selected;
    }
    void remove(int i)
    {
        lines.erase(lines.begin() + i);
        if (selected >= count())
            selected = count() - 1;
    }
    void clear()
    {
        lines.clear();
        selected = -1;
    }
};

}  // namespace tl::till
