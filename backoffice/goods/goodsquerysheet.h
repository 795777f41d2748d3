// The goods query page "商品查询": finds goods by code, number or name, or by the date of their
// last stock-in, with an action group under the selected row.
#pragma once

#include "backoffice/goods/goodsgrid.h"
#include "backoffice/goods/goodsstate.h"
#include "common/footergrid.h"
#include "store/tablemodel.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QPushButton;

namespace tl::bo {

class goodsquerysheet : public QWidget {
    Q_OBJECT
public:
    goodsquerysheet(db::Connection& conn, GoodsState& state, QWidget* parent = nullptr);

    std::function<bool(QWidget* parent, qint64 goodsId)> editGoods;

    QWidget* searchPanel;
    QLineEdit* queryEdit;
    QPushButton* queryBtn;
    QCheckBox* fuzzyChk;
    QDateEdit* formdate;
    QDateEdit* todate;
    QPushButton* dateQueryBtn;
    ui::FooterGrid* goodsqeyGrid;
    db::KeyedTableModel* goodsQuery;
    QFrame* goodsqrypanel;
    QPushButton* editBtn;
    QPushButton* splitBtn;
    QPushButton* specialBtn;
    QPushButton* salesBtn;
    QPushButton* labelBtn;
    QPushButton* restockBtn;
    QPushButton* deleteBtn;

    void pageShown();
    // Runs the search again (also called by the editor and the restock dialog after saving).
    void queryBtnClick();
    void dateQueryClick();
    void editGoodsClick();
    void specialPriceClick();
    void labelClick();   // 打印条码
    void deleteClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::Connection& m_conn;
    GoodsState& m_state;
    SearchStep m_last;
    bool m_hasSearch = false;
    void run(const SearchStep& step);
    void placeActions();
};

}  // namespace tl::bo
