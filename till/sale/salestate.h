// State of the sale in progress that the sale screen keeps and pricing, checkout and the member
// window read: the attached member and the running figures of the sale.
#pragma once

#include <QString>

namespace tl::till {

struct SaleState {
    // The attached member: set only by attaching a card in the member dialog, cleared by
    // clearMember (the member edit emptied, the dialog closed without attaching, the reset).
    bool ismember = false;
    bool isbirthday = false;
    int jifen = 0;           // points of the member
    QString mtype;           // member type
    QString disRate;         // the member's discount percent as shown (disRateEdit); empty when none
    double kayuE = 0;        // card balance
    QString mem_tel;
    QString mem_name;
    QString mem_addr;
    // Print the WeChat member-card QR at checkout: the attached member has no WeChat card, or a
    // card was just created from the member edit.
    bool offerCard = false;
    // The member dialog is open: the sale screen leaves the focus where the dialog puts it.
    bool cardDialogOpen = false;

    // Drops the member part; pricing recomputes the sale's figures afterwards.
    void clearMember()
    {
        ismember = false;
        isbirthday = false;
        jifen = 0;
        mtype.clear();
        disRate.clear();
        kayuE = 0;
        mem_tel.clear();
        mem_name.clear();
        mem_addr.clear();
        offerCard = false;
        nodismoney = 0;
    }

    // Figures of the sale, recomputed by pricing.
    double nodismoney = 0;   // amount of the lines that take no discount
    double jf_addup = 0;     // points the sale earns
    double total_cost = 0;
};

}  // namespace tl::till
