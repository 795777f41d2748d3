// The goods editor "商品编辑": every field of one goods row except its barcode, stock and sold
// count included. Opened from the browse and query pages for users with full rights.
#pragma once

#include "store/db.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tl::bo {

class TgoodsEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TgoodsEditForm(db::Connection& conn, QWidget* parent = nullptr);
    ~TgoodsEditForm() override;

    // The row to edit; set before the dialog is shown.
    QString goods_id;

    QLineEdit* barcodeinputEdit;
    QLineEdit* nameEdit;
    QLineEdit* costpriceEdit;
    QLineEdit* priceEdit;
    QLineEdit* price2Edit;
    QLineEdit* amountEdit;
    QLineEdit* soldEdit;
    QComboBox* classCbx;
    QLineEdit* goodsNoEdit;
    QLineEdit* sizeEdit;
    QLineEdit* unitEdit;
    QLineEdit* ShortName;
    QLineEdit* remarkEdit;
    QRadioButton* ifdisYes;
    QRadioButton* ifdisNo;
    QRadioButton* ifaddupYes;
    QRadioButton* ifaddupNo;
    QPushButton* saveBtn;
    QPushButton* cancelBtn;

    void loadGoods();
    // Saves and closes; a refused or failed save keeps the dialog open. True when saved.
    bool saveBtnClick();

    // Opens the editor for one row; true when it saved.
    static bool edit(db::Connection& conn, QWidget* parent, qint64 goodsId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::Connection& m_conn;
    QString m_loadedAmount;
    QString m_loadedSold;
    void fillClasses();
    void focusMoved(QWidget* from, QWidget* to);
};

}  // namespace tl::bo
