// The stocktake dialog "库存盘点" and the dark overlay that covers the main window while it is open.
#pragma once

#include "backoffice/stock/stockcontext.h"
#include "backoffice/stock/stocktake.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTabWidget;

namespace tl::stock {

class TpandianForm : public QDialog {
    Q_OBJECT
public:
    explicit TpandianForm(const StockContext& context, QWidget* parent = nullptr);
    ~TpandianForm() override;

    QLineEdit* barcodeEdit;
    QLabel* nameLabel;
    QLabel* totalLabel;
    QPushButton* saveBtn;
    QPushButton* updateBtn;
    QCheckBox* autodelCheckBox;
    QTabWidget* tabs;
    QTableView* listview;
    CountList* list;
    QTableView* unlistedView;
    QStandardItemModel* unlisted;
    QFrame* chooserPanel;
    QTableView* chooserGrid;
    QStandardItemModel* chooser;
    QPushButton* chooserOkBtn;

    QString filePath() const;
    void scan(const QString& barcode);
    void typeCount();
    void chooserOkClick();
    void saveBtnClick();
    void updateBtnClick();
    void showUnlisted();
    void deleteSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    StockContext m_ctx;
    QString m_scanned;
    void loadFile();
    void addItem(const QString& barcode, const ScannedGoods& goods);
    void showSummary();
    void hideChooser();
    int selectedRow() const;
};

// The black overlay (alpha 180) over the main window: a child widget painted by itself, so no
// compositor is needed. Shortly after it shows, it opens the stocktake dialog modally and closes
// with it.
class TblendForm : public QWidget {
    Q_OBJECT
public:
    TblendForm(const StockContext& context, QWidget* mainWindow);

signals:
    void dialogOpened(TpandianForm* dialog);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StockContext m_ctx;
    void openDialog();
};

}  // namespace tl::stock
