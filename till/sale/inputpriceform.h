// The price dialog ("输入价格/数量") for goods sold without a stored price: the cashier types the
// price and the quantity. The sale screen creates it once and reuses it.
#pragma once

#include "till/sale/saleops.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::till {

class TinputPriceForm : public QDialog {
    Q_OBJECT
public:
    explicit TinputPriceForm(QWidget* parent = nullptr);
    ~TinputPriceForm() override;

    QLabel* goodsLabel = nullptr;     // "商品：" + the name of the goods asked about
    QLineEdit* priceEdit = nullptr;   // "价格:"
    QLineEdit* numEdit = nullptr;     // "数量:", digits and "." only
    QPushButton* okBtn = nullptr;     // "确定"

    // Names the goods, clears the price, sets the quantity to "1" and shows the dialog modally over
    // the sale screen (150 pixels right of and 90 below its top-left corner). Nothing when cancelled.
    std::optional<PriceEntry> ask(const QString& goodsName = {});

    // "确定": closes with the entry, unless the quantity is 0 or less.
    void okBtnClick();

    // The typed values: the price (0 when empty) and the quantity (1 when not a number).
    double price() const;
    double quantity() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

}  // namespace tl::till
