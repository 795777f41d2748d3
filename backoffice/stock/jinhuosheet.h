// The purchases page "进货管理", the purchase-line dialog "编辑进货信息" and the supplier dialog
// "供货商管理".
#pragma once

#include "backoffice/stock/purchases.h"
#include "backoffice/stock/stockcontext.h"
#include "common/footergrid.h"
#include "store/tablemodel.h"

#include <QDialog>
#include <QWidget>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace tl::stock {

// The purchase-line dialog "编辑进货信息". Its widgets are public members that a caller can fill before
// showing it, and saveBtnClick does the save.
class TjinhuoEditForm : public QDialog {
    Q_OBJECT
public:
    TjinhuoEditForm(const StockContext& context, QWidget* parent = nullptr);

    qint64 in_id = 0;
    QLineEdit* batchEdit;
    QLineEdit* barcodeEdit;
    QLineEdit* nameEdit;
    QLineEdit* guigeEdit;
    QLineEdit* priceEdit;
    QComboBox* gonghuoCbx;
    QLineEdit* jinjiaEdit;
    QLineEdit* amountEdit;
    QDateEdit* DateEdit;
    QPushButton* saveBtn;
    QPushButton* cancelBtn;

    void saveBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A copy of the context given to the constructor, held by value for the dialog's lifetime.
    StockContext m_ctx;
};

// The supplier dialog "供货商管理": a tab widget, a grid over SupplierTbl, and one edit for each
// supplier field.
class TjinhuoshangForm : public QDialog {
    Q_OBJECT
public:
    TjinhuoshangForm(const StockContext& context, QWidget* parent = nullptr);

    QTabWidget* tabs;
    ui::FooterGrid* supplierGrid;
    db::KeyedTableModel* SupplierTbl;
    QLineEdit* nameEdit;
    QLineEdit* contactEdit;
    QLineEdit* telEdit;
    QLineEdit* urlEdit;
    QLineEdit* addrEdit;
    QLineEdit* bankEdit;
    QLineEdit* remarkEdit;
    QPushButton* saveBtn;
    QPushButton* addBtn;

    // Returns m_editId, so a caller can tell a new supplier (0) from one being edited.
    qint64 editingId() const { return m_editId; }
    void editRow(int row);
    void addClick();
    void saveBtnClick();
    void deleteCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StockContext m_ctx;
    qint64 m_editId = 0;   // 0: a new supplier
    void refresh();
};

// The purchases page "进货管理": search inputs for batch, barcode, supplier and a period menu sit
// above goodsInqryGrid, which shows goodsInqry. The grid has a menu for export, labels and
// editing.
class jinhuoSheet : public QWidget {
    Q_OBJECT
public:
    explicit jinhuoSheet(const StockContext& context, QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QPushButton* batchBtn;
    QLineEdit* barcodeEdit;
    QPushButton* barcodeBtn;
    QComboBox* supComboBox;
    QPushButton* quickBtn;
    QMenu* quickMenu;
    QAction* todayAct;
    QAction* monthAct;
    QAction* yearAct;
    ui::FooterGrid* goodsInqryGrid;
    db::KeyedTableModel* goodsInqry;
    QMenu* gridMenu;
    QAction* exportAct;
    QAction* labelAct;
    QAction* editAct;
    int goodInqrytype = 0;

    void pageShown();
    void search(const PurchaseSearch& s);
    void batchSearch();
    void barcodeSearch();
    void supplierSearch();
    // today defaults to the current date; the period is worked out from whatever date is passed.
    void periodSearch(PurchaseSearchKind kind, const QDate& today = QDate::currentDate());
    void deleteCurrent();
    void editClick();
    void exportClick(const QString& path = QString());
    // Returns m_last by reference, so the result is valid only while the page exists.
    const PurchaseSearch& lastSearch() const { return m_last; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StockContext m_ctx;
    PurchaseSearch m_last;
    bool m_fitted = false;
    void rerun();
    void fillSuppliers();
};

}  // namespace tl::stock
