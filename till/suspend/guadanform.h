// The recall window of suspended sales (F12, "取单"): one row per suspended sale, newest first.
// Enter takes the selected sale up again on the sale screen, Esc closes, the context menu's
// "删除" discards a suspended sale.
#pragma once

#include <QDialog>

class QAction;
class QStatusBar;
class QTreeWidget;

namespace tl::till {

class TmainForm;

class TguadanForm : public QDialog {
    Q_OBJECT
public:
    explicit TguadanForm(TmainForm& main);

    QTreeWidget* ListView1 = nullptr;   // 流水号, 日期, 金额, 收银员, 销售, 会员卡
    QStatusBar* StatusBar1 = nullptr;
    QAction* N1 = nullptr;              // "删除"

    // Fills the list from "hlist.xml"; false (the reason shown) when the file cannot be read.
    bool FormShow();
    // Enter: the selected sale goes back to the sale screen and the window closes.
    void recallSelected();
    // "删除": the selected sale is discarded; the sale screen is not touched.
    void N1Click();
    // Number of the selected row; empty when none.
    QString selectedNo() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TmainForm& m_main;
    void removeSelectedRow();
};

}  // namespace tl::till
