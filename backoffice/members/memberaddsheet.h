// The back office's page "会员录入": one card with its personal data (also for a WeChat
// member-card number) and numbered runs of blank cards. Cards are stored on the page's connection
// and, once stored, announced to the cloud on a detached thread when it is usable.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace tl::db { class Connection; }

namespace tl::members {

struct MemberEntryContext {
    db::Connection* conn = nullptr;
    std::function<bool()> isOnline = [] { return false; };
    std::function<QString()> shopId = [] { return QString(); };
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<int(int, int)> random; // a whole number from a to b; empty: QRandomGenerator
    // "批量更改": every member's end date set to the run's end date; empty: the button stays off.
    std::function<void(QWidget* page, const QDate& endDate)> bulkEndDate;
};

// The controls of one single-card sub-page.
struct CardControls {
    QLineEdit* cardEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* telEdit = nullptr;
    QLineEdit* addrEdit = nullptr;
    QLineEdit* mailEdit = nullptr;
    QLineEdit* remarkEdit = nullptr;
    QComboBox* monthCbx = nullptr;
    QComboBox* dayCbx = nullptr;
    QCheckBox* lunarChk = nullptr;
    QLineEdit* discountEdit = nullptr;
    QDateEdit* endDate = nullptr;
    QCheckBox* statusChk = nullptr;
    QComboBox* typeCbx = nullptr;
    QPushButton* saveBtn = nullptr;
};

class TmemberaddSheet : public QWidget {
    Q_OBJECT
public:
    explicit TmemberaddSheet(const MemberEntryContext& context, QWidget* parent = nullptr);
    ~TmemberaddSheet() override;

    QTabWidget* m_in_page;
    QWidget* singlePage;   // 单张录入
    QWidget* runPage;      // 批量录入
    QWidget* importPage;   // 批量导入
    QWidget* wxPage;       // 微信会员卡录入

    // 单张录入
    QLineEdit* mNoEdit;
    QLineEdit* mNameEdit;
    QLineEdit* mTelEdit;
    QLineEdit* mAddrEdit;
    QLineEdit* MmailEdit;
    QLineEdit* mRemarkEdit;
    QComboBox* yueCbx;
    QComboBox* riCbx;
    QCheckBox* lunarChk;
    QLineEdit* mdiccountEdit;
    QDateEdit* mEndtime;
    QCheckBox* mStatus;
    QComboBox* mtypeCombox;
    QPushButton* bsSkinButton12; // 录入保存

    // 微信会员卡录入
    QLineEdit* wxCardNoEdt;
    QLineEdit* wxNameEdt;
    QLineEdit* wxTelEdt;
    QLineEdit* wxAddrEdt;
    QLineEdit* wxMailEdt;
    QLineEdit* wxRemarkEdt;
    QComboBox* wxYueCbx;
    QComboBox* wxRiCbx;
    QCheckBox* wxNongLiChk;
    QLineEdit* wxZheKouEdt;
    QDateEdit* wxYouXiaoDate;
    QCheckBox* wxStatusChk;
    QComboBox* wxMTypeCbx;
    QPushButton* wxmSaveBtn;

    // 批量录入
    QLineEdit* preEdit;
    QComboBox* weishuCbx;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLabel* exmpLbl;
    QLineEdit* pdisEdit;
    QLineEdit* premaik;
    QDateEdit* pendtime;
    QCheckBox* pstatus;
    QComboBox* mtypeCbx2;
    QPushButton* cardmakeBtn;   // 批量增加
    QPushButton* bulkChangeBtn; // 批量更改

    // 批量导入
    QPushButton* importBtn;     // 从Excel导入

    void memberaddSheetShow();
    void m_in_pageEnter();
    void bsSkinButton12Click();
    void wxmSaveBtnClick();
    void cardmakeBtnClick();
    void weishuCbxChange();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MemberEntryContext m_ctx;
    CardControls m_single, m_wx;

    QWidget* buildCardPage(CardControls& c, const QString& cardCaption, const QString& prefix);
    void saveCard(CardControls& c);
    void mNoEditExit(QLineEdit* edit);
    void typeChosen(QComboBox* box, QLineEdit* discount);
    void monthDayExit(QComboBox* box, int max);
    void discountExit(QLineEdit* edit);
    void refillTypes();
};

} // namespace tl::members
