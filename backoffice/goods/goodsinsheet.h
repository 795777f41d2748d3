// The goods entry page "商品录入": new goods and restocks, with the barcode lookup, the restock
// panel, the category panel, suppliers and batch numbers. The logic is in GoodsEntry.
#pragma once

#include "backoffice/goods/goodsentry.h"
#include "backoffice/goods/goodsstate.h"
#include "store/tablemodel.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tl::ui { class FooterGrid; }

namespace tl::bo {

class GoodsInsheet : public QWidget {
    Q_OBJECT
public:
    GoodsInsheet(db::Connection& conn, GoodsState& state, QWidget* parent = nullptr);
    ~GoodsInsheet() override;

    GoodsEntry entry;

    QLineEdit* barcodeinputEdit;
    QLineEdit* nameEdit;
    QLineEdit* ShortName;
    QComboBox* classCbx;
    QPushButton* classBtn;   // "+"
    QLineEdit* goodsNoEdit;
    QLineEdit* sizeEdit;
    QComboBox* unitCbx;
    QLineEdit* costpriceEdit;
    QLineEdit* hidecostEdit;
    QLineEdit* priceEdit;
    QLineEdit* price2Edit;
    QLineEdit* amountEdit;
    QLineEdit* remarkEdit;
    QRadioButton* ifdisYes;
    QRadioButton* ifdisNo;
    QRadioButton* ifaddupYes;
    QRadioButton* ifaddupNo;
    QCheckBox* avgPriceChk;
    QLineEdit* piciEdit;
    QPushButton* piciBtn;    // "系统生成"
    QComboBox* jinhuoCbx;
    QPushButton* supplierBtn;
    QLabel* kucunLbl;
    QLabel* addLbl;
    QPushButton* saveBtn;    // "商品入库"
    QPushButton* piliangBtn;
    QFrame* buhuoPanel;
    QTableWidget* buhuoGrid;
    QPushButton* buhuoBtn;
    QPushButton* xinzengBtn;
    QFrame* setgclassPanel;
    ui::FooterGrid* classGrid;
    db::KeyedTableModel* classModel;

    void pageShown();
    void barcodeLookup();
    void restockClick();
    void newClick();
    void piciBtnClick();
    void saveBtnClick();
    void fillClasses();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    db::Connection& m_conn;
    GoodsState& m_state;
    QList<GoodsRowInfo> m_found;
    void focusMoved(QWidget* from, QWidget* to);
    void clearRestockView();
    void fillSuppliers();
    void buildClassPanel();
};

}  // namespace tl::bo
