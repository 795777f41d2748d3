// The goods browse page "商品浏览": every visible goods row with category and low-stock filters,
// sorting by title, in-grid editing with a record navigator, and the actions of its menu.
#pragma once

#include "backoffice/goods/goodsstate.h"
#include "common/footergrid.h"
#include "store/tablemodel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tl::cloud { class CloudTask; }

namespace tl::bo {

class Goodsbrwsheet : public QWidget {
    Q_OBJECT
public:
    Goodsbrwsheet(db::Connection& conn, GoodsState& state, QWidget* parent = nullptr);

    // Opens the goods editor for a row; true when it saved. The main window may replace it.
    std::function<bool(QWidget* parent, qint64 goodsId)> editGoods;

    ui::FooterGrid* goodsDBGrid;
    db::KeyedTableModel* goodsModel;
    QComboBox* typeCbx;
    QComboBox* kucunCbx;
    QCheckBox* selectChk;
    QPushButton* printBtn;
    QPushButton* actionBtn;
    QPushButton* syncBtn;
    QProgressBar* syncGauge;   // busy indicator, shown while the goods upload runs
    QPushButton* exportBtn;   // not shown; the menu's "导出Excel" does the export
    QToolButton* firstBtn;
    QToolButton* lastBtn;
    QToolButton* postBtn;
    QToolButton* cancelBtn;
    QMenu* gridMenu;
    QAction* refreshAct;
    QAction* editModeAct;
    QAction* editAct;
    QAction* splitAct;
    QAction* specialAct;
    QAction* labelAct;
    QAction* salesAct;
    QAction* exportAct;
    QAction* zeroAct;
    QAction* deleteAct;

    // Page shown: rights, category list, filter, fresh rows.
    void pageShown();
    void applyFilter();
    void refreshClick();
    void editModeClick(bool on);
    void editGoodsClick();
    void deleteClick();
    void zeroStockClick();
    void specialPriceClick();
    void labelClick();        // 打印条码
    // Export to `path` (asked for when empty).
    void exportClick(const QString& path = QString());
    void printClick();
    // "库存同步到云端": every goods row to the cloud, read and sent on a worker.
    void syncBtnClick();
    bool syncRunning() const;
    void postClick();
    void cancelClick();
    double threshold() const { return m_threshold; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    db::Connection& m_conn;
    GoodsState& m_state;
    double m_threshold = 3;
    bool m_fitColumns = false;
    QPointer<cloud::CloudTask> m_syncTask;
    void reload(qint64 keepGoodsId = -1, int fallbackRow = -1, bool readOnForRow = true);
    void updateMenu();
    bool postPending();
};

}  // namespace tl::bo
