// The discount dialog of the sale screen: a rate, a discount amount or the payable for the whole
// order or for the selected line, never below the shop's lowest discount.
#pragma once

#include "till/sale/pricing.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::till {

// What the discount dialog needs from the sale screen.
class PricingHost {
public:
    virtual ~PricingHost() = default;
    virtual SaleList& saleList() = 0;
    virtual SaleState& saleState() = 0;
    virtual SaleFields& saleFields() = 0;
    virtual PricingOptions pricingOptions() const = 0;
    // The recomputation that follows a change of the list: GoodsCount, the goods count label,
    // the lines shown anew, the goods input cleared and focused.
    virtual void recount() = 0;
    // The line texts changed without a recomputation: show them.
    virtual void showLines() = 0;
    virtual void clearGoodsInput() = 0;
    virtual void focusCashField() = 0;
    // The sale screen: parent and placement of the dialog.
    virtual QWidget* hostWindow() = 0;
};

class TdiscountForm : public QDialog {
    Q_OBJECT
public:
    TdiscountForm(PricingHost& host, const pricing::DiscountSetup& setup);
    ~TdiscountForm() override;

    QLineEdit* rateEdit = nullptr;      // "输入折扣率：", percent, 2 digits
    QLineEdit* amountEdit = nullptr;    // "折扣金额:"
    QLineEdit* payableEdit = nullptr;   // "实收金额:"
    QLabel* noteLabel = nullptr;        // shown when the rate comes from the points policy
    QPushButton* okBtn = nullptr;       // "确认"

    bool zhengdan = false;
    double zhekou_qian = 0;
    double nodis = 0;
    double dis_rate = 0;

    // Leaving the rate: checks it against the lowest discount and fills the discount amount.
    void rateEditExit();
    // Every change of the discount amount recomputes the payable.
    void amountEditChange();
    // Leaving the payable: derives the rate from it; false when it is refused.
    bool payableEditExit();
    // "确认": applies the discount to the sale and closes.
    void okBtnClick();

    // Every way of closing clears the sale screen's goods input.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PricingHost& m_host;
    PricingOptions m_opts;
    bool m_closing = false;
    bool m_inExit = false;

    void applyWholeOrder(const QString& payable);
    void applyLine(const QString& payable);
};

// Opens the discount dialog for the whole order or for the selected line, modally, 150 pixels
// below the top of the sale screen and centred on it. A line that takes no discount is refused
// with a warning. True when a discount was applied.
bool ShowDiscount(PricingHost& host, bool wholeOrder);

}  // namespace tl::till
