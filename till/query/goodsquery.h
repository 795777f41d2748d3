// The goods query window of the till (F3 and the toolbar's "查询"): the cashier finds goods by
// barcode, goods number or name and sends a found code back to the goods input, where it is
// looked up as if it had been typed.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tl::till {

class TDM;

// Goods on sale matching the trimmed text, into dm.goodsQuery; returns the number of rows.
// Fuzzy: barcodes containing the text, when none goods numbers, when none names ("%" and "_"
// stand for themselves). Otherwise whole barcode, goods number or name, in that order, letters
// matched regardless of case. 0 for an empty text (the query is left as it was).
// Throws db::DbError.
int RunGoodsQuery(TDM& dm, const QString& text, bool fuzzy);

class TgoodsqueryForm : public QDialog {
    Q_OBJECT
public:
    // `goodsInput` receives the chosen code followed by an Enter key press.
    TgoodsqueryForm(TDM& dm, QLineEdit* goodsInput, QWidget* parent);
    ~TgoodsqueryForm() override;

    QLineEdit* Edit1 = nullptr;          // "商品条形码/货号/名称："
    QCheckBox* CheckBox1 = nullptr;      // "模糊查询"
    QPushButton* Button1 = nullptr;      // "查询"
    QTableWidget* DBGrid1 = nullptr;
    QLabel* Label2 = nullptr;            // the count of hits

    void Button1Click();
    // The grid's current cell goes to the goods input and the window closes.
    void DBGrid1DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    QLineEdit* m_goodsInput;
    void fillGrid();
};

}  // namespace tl::till
