// The movements page "库存异动" and the dialog "增加库存异动" that books new movements.
#pragma once

#include "backoffice/stock/stockcontext.h"
#include "common/footergrid.h"
#include "store/tablemodel.h"

#include <QDialog>
#include <QWidget>

// Forward declarations are enough, since the classes below hold only pointers to these types.
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tl::stock {

// Dialog that books one movement per save and stays open for the next. Its widget pointers are
// created in the constructor with the dialog as parent.
class TaddyidongForm : public QDialog {
    Q_OBJECT
public:
    explicit TaddyidongForm(const StockContext& context, QWidget* parent = nullptr);
    ~TaddyidongForm() override;

    QString goods_id;   // empty until a goods row is chosen
    QLineEdit* barcodeEdit;
    QLineEdit* nameEdit;
    QLineEdit* guigeEdit;
    QLineEdit* amountEdit;
    QComboBox* reasonCbx;
    QDateEdit* dateEdit;
    QPlainTextEdit* remarkMemo;
    QPushButton* saveBtn;
    QPushButton* cancelBtn;
    QLabel* statusLabel;
    QFrame* chooserPanel;
    QTableView* chooserGrid;
    QStandardItemModel* chooser;
    QPushButton* chooserOkBtn;

    void barcodeExit();
    void chooserOkClick();
    void saveBtnClick();

signals:
    // Emitted after each successful save, before the goods fields are cleared.
    void movementBooked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A copy of the context; its conn is dereferenced for every lookup and save.
    StockContext m_ctx;
    void take(int chooserRow);
};

// Page listing the goodschange rows by date, with add, delete and Excel export.
class yidongSheet : public QWidget {
    Q_OBJECT
public:
    explicit yidongSheet(const StockContext& context, QWidget* parent = nullptr);

    ui::FooterGrid* yidongDBGridEh;
    db::KeyedTableModel* yidongTbl;
    QPushButton* addBtn;
    QPushButton* deleteBtn;
    QPushButton* exportBtn;

    void pageShown();
    void addClick();
    // `sendSync`: the page's button sends the stock sync, the Delete key does not.
    void deleteCurrent(bool sendSync);
    void exportClick(const QString& path = QString());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StockContext m_ctx;
    void refresh();
};

}  // namespace tl::stock
