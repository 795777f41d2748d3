// The goods pages' small dialogs: pack split "拆零设置", restock "补货操作" and the sales history
// of one item "销售记录".
#pragma once

#include "backoffice/stock/packs.h"
#include "backoffice/stock/stockcontext.h"
#include "common/footergrid.h"
#include "store/rowsmodel.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tl::stock {

class TchailingForm : public QDialog {
    Q_OBJECT
public:
    explicit TchailingForm(const StockContext& context, QWidget* parent = nullptr);
    ~TchailingForm() override;

    QString goods_id1, goods_id2;
    double price1 = 0, price2 = 0, costprice = 0;
    int ifaddup = 0, ifdis = 0;

    QLineEdit* barcode1Edit;
    QLabel* name1Label;
    QLabel* guige1Label;
    QLabel* unit1Label;
    QLabel* price1Label;
    QLineEdit* barcode2Edit;
    QLineEdit* bsSkinEdit1;   // name
    QLineEdit* bsSkinEdit2;   // size
    QLineEdit* bsSkinEdit3;   // unit
    QLineEdit* price2Edit;
    QSpinBox* NumericEdit;
    QPushButton* okBtn;
    QLabel* statusLeft;
    QLabel* statusRight;

    // Fills the big-pack side from a goods row (the opener's current row).
    void setBigPack(const PackSide& side, const QString& barcode);
    void barcode1Exit();
    void barcode2Exit();
    void okBtnClick();

private:
    StockContext m_ctx;
    PackSide m_big, m_small;
    QString m_bigCode, m_smallCode;   // the barcodes last looked up
    void showBig();
    void showSmall();
    void clearAll();
};

class TbuhuoForm : public QDialog {
    Q_OBJECT
public:
    explicit TbuhuoForm(const StockContext& context, QWidget* parent = nullptr);

    QString goods_id;
    double old_amount = 0, old_price = 0;
    QLineEdit* barcodeEdit;
    QLineEdit* nameEdit;
    QLineEdit* priceEdit;
    QLineEdit* price2Edit;
    QLineEdit* costEdit;
    QLineEdit* amountEdit;
    QCheckBox* avgCheck;
    QPushButton* saveBtn;

    void saveBtnClick();

private:
    StockContext m_ctx;
};

class TsalehisForm : public QDialog {
    Q_OBJECT
public:
    explicit TsalehisForm(const StockContext& context, QWidget* parent = nullptr);

    QString goods_id;
    QLabel* captionLabel;
    ui::FooterGrid* grid;
    db::RowsModel* rows;
    QPushButton* okBtn;

    // Reads the lines and totals of `goods_id`; false (told) on a database error.
    bool load();

private:
    StockContext m_ctx;
};

}  // namespace tl::stock
