// The back office's page "会员浏览": every member card in the shared grid with footer over the
// paged model, the search, title sorts, edit mode, the member pop-up menu, the bulk changes of
// the page and the member sync to the cloud.
#pragma once

#include "backoffice/members/membercontext.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "store/tablemodel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tl::cloud { class CloudTask; }

namespace tl::members {

class TmemberSheet : public QWidget {
    Q_OBJECT
public:
    explicit TmemberSheet(const MemberContext& context, QWidget* parent = nullptr);

    ui::FooterGrid* memberGrid;
    db::KeyedTableModel* memberTbl;
    QLineEdit* memqryEdit;
    QPushButton* memSearchBtn;           // 搜索
    QPushButton* bsSkinSpeedButton21;    // 刷新
    QPushButton* buyhisBtn;              // 购买记录
    QPushButton* chongzhiBtn;            // 充值
    QPushButton* bsSkinSpeedButton25;    // 操作
    QPushButton* uploadmemBtn;           // 会员同步到云端
    QProgressBar* bsSkinAnimateGauge2;   // busy gauge of the member sync
    QToolButton* firstBtn;
    QToolButton* lastBtn;
    QToolButton* deleteBtn;
    QToolButton* postBtn;
    QToolButton* cancelBtn;
    QMenu* memberPopup;
    QAction* memeditMenu;   // 编辑模式
    QAction* memeditpop;    // 编辑会员
    QAction* N11;           // 购买记录
    QAction* N3;            // 充值
    QAction* N14;           // 积分清零
    QAction* N13;           // 删除会员

    // The dialogs, replaceable by tests; each returns when its dialog closed.
    std::function<void(const QString& card)> openEditor;
    std::function<void(const QString& card)> openTopUp;   // empty card: the dialog opens empty
    std::function<void(const QString& card)> openHistory;

    void memberSheetShow();
    void memSearchBtnClick();
    void bsSkinSpeedButton21Click();
    void buyhisBtnClick();
    void chongzhiBtnClick();
    void uploadmemBtnClick();
    void memberGridDblClick();
    void memberGridTitleBtnClick(int column);
    void memeditMenuClick(bool on);
    void memeditpopClick();
    void N3Click();
    void N14Click();
    void N13Click();
    void postClick();
    void cancelClick();
    // Drops the filter and reads the table again (after a dialog changed a member).
    void rereadAll();
    // The current row's card number; empty when none.
    QString currentCard() const;
    cloud::CloudTask* syncTask() const { return m_sync; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    MemberContext m_ctx;
    db::Connection& m_conn;
    QString m_where;
    db::Params m_params;
    QPointer<cloud::CloudTask> m_sync;

    void applyFilter(const QString& where, const db::Params& params);
    void reload(qint64 keepAid = -1, int fallbackRow = -1);
    void updateFooter();
    bool postPending();
    void setMoneyFormats();
};

// "批量更改" of "批量录入" (full rights): every member's end date, the list to the cloud, then
// "已完成批量更改".
void bulkChangeEndDates(QWidget* parent, const MemberContext& context, const QDate& endDate);
// "转换" of the promotions page: points into card balance at r points a yuan; nothing happens
// when r is not a whole number of at least 1.
void jf2rechargeBtnClick(QWidget* parent, const MemberContext& context, const QString& r);

}  // namespace tl::members
