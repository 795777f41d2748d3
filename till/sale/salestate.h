// State of the sale in progress that the sale screen keeps and pricing, checkout and the member
// window read: the attached member and the running figures of the sale.
#pragma once

#include <QString>

namespace tl::till {

struct SaleState {
    // The attached member (set by the member window; tests set it directly).
    bool ismember = false;
    bool isbirthday = false;
    bool offerCard = false;  // print the WeChat member-card offer under the receipt
    int jifen = 0;           // points of the member
    QString mtype;           // member type
    QString disRate;         // the member's discount percent as shown (disRateEdit); empty when none
    double kayuE = 0;        // card balance
    QString mem_tel;
    QString mem_name;
    QString mem_addr;

    // Figures of the sale, recomputed by pricing.
    double nodismoney = 0;   // amount of the lines that take no discount
    double jf_addup = 0;     // points the sale earns
    double total_cost = 0;
};

}  // namespace tl::till
