// The page "促销设置": the promotion rules (two tabs, one "保 存") and the special-price grid.
#pragma once

#include "store/db.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QWidget;

namespace tl::ui { class FooterGrid; }

namespace tl::bo {

struct PromotionsContext {
    db::Connection* conn = nullptr;
    std::function<bool()> fullRights;             // FullRights
    std::function<bool()> requireFullRights;      // RequireFullRights (warns when not)
    std::function<QString()> currencySign;
};

class TcuxiaoSheet : public QWidget {
    Q_OBJECT
public:
    explicit TcuxiaoSheet(const PromotionsContext& context, QWidget* parent = nullptr);

    // Shows the rules and the special prices again (each time the page is shown).
    void cuxiaoSheetShow();
    void saveClick();          // "保 存"
    void applyClick();         // "应用"
    void deleteClick();        // "删除选中数据"
    void updatePanels();

    QTabWidget* tabs = nullptr;
    QCheckBox* holidayChk = nullptr;
    QDateEdit* holidayFrom = nullptr;
    QDateEdit* holidayTo = nullptr;
    QCheckBox* birthChk = nullptr;
    QCheckBox* jf2rechargeChk = nullptr;
    QWidget* jfPanel = nullptr;
    QLineEdit* jfEdit = nullptr;
    QPushButton* convertBtn = nullptr;   // "转换": comes with the member bulk changes
    QCheckBox* manjianChk = nullptr;
    QWidget* manjianPanel = nullptr;
    QLineEdit* manEdit = nullptr;
    QLineEdit* jianEdit = nullptr;
    QCheckBox* manjianexChk = nullptr;
    QCheckBox* alldiscountChk = nullptr;
    QDoubleSpinBox* allzhekouSpin = nullptr;
    QCheckBox* alldiscountexChk = nullptr;
    QCheckBox* disdisChk = nullptr;
    QCheckBox* couponChk = nullptr;
    QPushButton* saveBtn = nullptr;
    ui::FooterGrid* tejiaGrid = nullptr;
    QSpinBox* zhekouSpin = nullptr;
    QPushButton* applyBtn = nullptr;
    QPushButton* deleteBtn = nullptr;

    // The grid's goods ids by row.
    qint64 goodsIdAt(int row) const;

private:
    PromotionsContext m_ctx;
    QStandardItemModel* m_model = nullptr;
    bool m_loading = false;

    void loadRules();
    void loadSpecialPrices(qint64 keepGoodsId = -1);
    void priceEdited(int row);
};

}  // namespace tl::bo
