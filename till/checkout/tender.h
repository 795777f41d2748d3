// Tender arithmetic of the sale screen, without the window: whether cash, card and other amount
// cover the payable, the change, and the amounts the tender fields are filled with. Every
// comparison and difference is made in whole cents; the texts are read with the money parser.
#pragma once

#include <QString>

namespace tl::till {

// The texts of the tender fields and the payable.
struct TenderTexts {
    QString cash;
    QString other;
    QString card;
    QString payable;
};

struct TenderCheck {
    enum Kind {
        Empty,   // no cash text, or no line in the sale
        Short,   // cash + other + card is below the payable
        Covered, // enough; `change` holds the change "0.00"
    };
    Kind kind = Empty;
    QString change;
};

// CalcChange's arithmetic.
TenderCheck checkTender(const TenderTexts& t, bool listEmpty);

// Enter on a cash field of "0" with a member: the card pays the payable when the balance is
// above it, else the balance ("0.00").
QString cardPrefill(const QString& payable, double kayuE);

// The other amount offered on entering the other field (payable - cash - card) or on Right in
// the card field (payable - card), "0.00": for a sale between 0 and the
// payable, for a return (a negative payable) between the payable and 0.
QString otherPrefill(const QString& payable, const QString& cash, const QString& card);

// Leaving the card field: an amount above the balance becomes the balance (`aboveBalance` set);
// on a sale an amount above the payable becomes the payable, so the card never pays out cash.
struct CardLimit {
    QString card;
    bool aboveBalance = false;
};
CardLimit limitCard(const QString& card, double kayuE, const QString& payable);

// Cash covering a positive payable clears the card amount.
bool cashCoversPayable(const QString& cash, const QString& payable);

// The other amount in the column of its pay mode. Without a known mode it is in no column.
struct PayColumns {
    double yinlian = 0;
    double weixin = 0;
    double zhifb = 0;
    double wxtransfer = 0;
    double alitransfer = 0;
};
PayColumns payColumns(const QString& payMode, double other);

// The other and the card amount fit the payable: on a sale neither is negative and together
// they are not above the payable, so the drawer's part is never below 0 and nothing is paid by
// scan or card beyond what is due; on a return (a negative payable) the same with the signs
// turned. Compared in cents.
bool tenderFits(double payable, double other, double card);

// What the drawer keeps: payable - other - card, computed in cents.
double drawerCash(double payable, double other, double card);

// A money field's text in whole cents, read with the money parser.
qint64 moneyCents(const QString& text);

// The modes that are scan payments through the cloud.
bool isScanPayMode(const QString& payMode);

}  // namespace tl::till
