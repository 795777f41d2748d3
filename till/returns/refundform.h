// The returns window: a sold receipt's lines, or goods entered by barcode, ticked and moved into
// the sale list as returned lines (tuiHuo). It writes nothing; the checkout stores the return.
#pragma once

#include "till/returns/returns.h"

#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

namespace tl::till {

class TmainForm;

// The pick grid for a barcode that several goods rows share.
class TrefundPickForm : public QDialog {
    Q_OBJECT
public:
    TrefundPickForm(const std::vector<returns::GoodsPick>& rows, QWidget* parent);
    QTableWidget* grid = nullptr;
    qint64 chosen() const { return m_chosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<returns::GoodsPick> m_rows;
    qint64 m_chosen = 0;
    void take();
};

class TrefundForm : public QDialog {
    Q_OBJECT
public:
    explicit TrefundForm(TmainForm& main);

    QTabWidget* pages = nullptr;
    // Page "根据小票流水号".
    QLineEdit* orderNoEdit = nullptr;
    QPushButton* queryBtn = nullptr;
    // Page "根据商品编码".
    QLineEdit* barcodeEdit = nullptr;
    QLineEdit* guigeEdit = nullptr;
    QLineEdit* unitEdit = nullptr;
    QLineEdit* numEdit = nullptr;
    QLineEdit* jineEdit = nullptr;
    QPushButton* okBtn = nullptr;
    // The return list and its inline quantity edit.
    QTreeWidget* ListView = nullptr;
    QLineEdit* qtyEdit = nullptr;
    // Member card, salesperson (shown only) and the totals.
    QLineEdit* cardEdit = nullptr;
    QLineEdit* salesEdit = nullptr;
    QLineEdit* amountEdit = nullptr;
    QLineEdit* moneyEdit = nullptr;
    QPushButton* refundOkBtn = nullptr;   // "退货"

    std::vector<returns::ReturnLine> lines;
    double kafu = 0;
    qint64 salesId = -1;
    int payState = 1;       // how the return is refunded; set on the sale screen by tuiHuo
    QString loadedOrder;    // the receipt whose lines are listed

    // "查询" and Enter in the receipt-number edit.
    void queryBtnClick();
    // "确定" of the barcode page.
    void okBtnClick();
    // "退货": the ticked lines into the sale list; closes the window.
    void tuiHuo();
    void recountTotals();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TmainForm& m_main;
    returns::GoodsPick m_pick;   // the goods taken on the barcode page (id 0: none)
    int m_editRow = -1;          // the line under the inline quantity edit
    bool m_committing = false;

    void showPage(int index);
    void showLines();
    void selectRow(int row);
    void barcodeLeft();
    void takeGoods(const returns::GoodsPick& g);
    void numLeft();
    void openQuantityEdit(int row);
    void commitQuantityEdit();
    void cardLeft();
    void salesLeft();
    bool moneyLeft();
    bool listKey(int key);
};

// The "退货" button: refused while a scan payment is kept for the sale; else the returns window.
void openReturns(TmainForm& main);

}  // namespace tl::till
