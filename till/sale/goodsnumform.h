// The quantity dialog of the sale screen ("商品数量"): a new quantity for the selected line.
// 0 removes the line. exec() returns Accepted when the list changed; the sale screen then
// recomputes the sale. In every case the screen clears its goods input afterwards.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::till {

class SaleList;

class TgoodsNumForm : public QDialog {
    Q_OBJECT
public:
    // `index` is the line to change; the dialog is centred on `parent` (the sale screen).
    TgoodsNumForm(SaleList& list, int index, QWidget* parent = nullptr);

    QLabel* infoLabel = nullptr;     // "商品：", "单价：" and "数量：" of the line
    QLineEdit* numEdit = nullptr;    // "修改数量为：", digits and "." only, 6 characters
    QPushButton* okBtn = nullptr;    // "确认"

    // Enter in the edit and "确认": applies the typed quantity. An empty edit does nothing; a text
    // that is no number is refused with a message and cleared.
    void okBtnClick();

    bool lineDeleted() const { return m_deleted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SaleList& m_list;
    int m_index;
    bool m_deleted = false;
};

}  // namespace tl::till
