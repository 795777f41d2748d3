// The member dialogs of the back office, each on one card: the editor "会员编辑", the top-up
// "会员充值", the points exchange "积分兑换" and the purchase history "会员购买记录". Each is made
// when opened, shown modally and freed when closed; the work itself is in memberwork.h.
#pragma once

#include "backoffice/members/membercontext.h"
#include "backoffice/members/memberwork.h"
#include "common/footergrid.h"

#include <QDialog>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tl::members {

class TmemberEditfrm : public QDialog {
    Q_OBJECT
public:
    TmemberEditfrm(const MemberContext& context, const QString& card, QWidget* parent = nullptr);
    // Opens the editor for the card and waits until it closes; true when it saved.
    static bool edit(const MemberContext& context, const QString& card, QWidget* parent);

    QLineEdit* cardEdit;
    QLineEdit* nameEdit;
    QLineEdit* telEdit;
    QLineEdit* mailEdit;
    QLineEdit* addrEdit;
    QComboBox* mtypeCbx;
    QLineEdit* discountEdit;
    QLineEdit* buyTimesEdit;
    QLineEdit* addupEdit;
    QLineEdit* exchangeEdit;
    QLineEdit* remainEdit;
    QLineEdit* totalRechargeEdit;
    QLineEdit* balanceEdit;
    QDateEdit* fromDateEdit;
    QDateEdit* endDateEdit;
    QLineEdit* remarkEdit;
    QCheckBox* statusChk;   // 有效
    QCheckBox* lunarChk;    // 农历
    QComboBox* monthCbx;
    QComboBox* dayCbx;
    QPushButton* saveBtn;
    QPushButton* bsSkinButton1;   // 取消

    void saveBtnClick();
    // The fields the user changed since showing, as they would be stored.
    MemberChanges changes() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MemberContext m_ctx;
    QString m_card;
    std::map<QWidget*, QString> m_loaded;   // text or state of each field as shown first
    bool m_saved = false;

    void load();
    void remember();
    QString stateOf(QWidget* w) const;
    void discountExit();
    void exchangeExit();
    void refillTypes();
    void typeChosen();
};

class TrechargeForm : public QDialog {
    Q_OBJECT
public:
    explicit TrechargeForm(const MemberContext& context, QWidget* parent = nullptr);
    ~TrechargeForm() override;
    // Opens the dialog, with the card filled in and looked up when it is given.
    static void run(const MemberContext& context, const QString& card, QWidget* parent);

    QLineEdit* cardEdit;
    QLabel* infoLbl;
    QGroupBox* rechargeGroup;   // 充值操作
    QDoubleSpinBox* amountEdit; // 本次充值
    QDoubleSpinBox* giftEdit;   // 送
    QLineEdit* remarkEdit;
    QCheckBox* smsChk;          // 短信通知持卡人
    QPushButton* chongzhiBtn;
    QPushButton* closeBtn;      // 确定
    ui::FooterGrid* hisGrid;
    QStandardItemModel* hisModel;

    // Looks the card of the card edit up and fills the dialog; true when found.
    bool qrymember();
    void chongzhiBtnClick();
    void closeBtnClick();

    QString mobile() const { return m_mobile; }

private:
    MemberContext m_ctx;
    QString m_mobile = QStringLiteral("N/A");
    double m_total = 0, m_balance = 0;

    void showCard(const MemberCardInfo& m);
    void clearCard();
};

class TjfForm : public QDialog {
    Q_OBJECT
public:
    explicit TjfForm(const MemberContext& context, QWidget* parent = nullptr);

    QLineEdit* searchEdit;     // 输入会员卡编号/姓名/电话：
    QPushButton* queryjifenBtn;
    QLabel* cardLbl;
    QLabel* typeLbl;
    QLabel* timesLbl;
    QLabel* addupLbl;
    QLabel* exchangedLbl;
    QLabel* availLbl;
    QLineEdit* pointsEdit;
    QLineEdit* giftEdit;       // 兑换商品：
    QPushButton* exchangeBtn;  // 确认兑换
    QGroupBox* goodsPanel;     // 选择商品：
    QTableView* goodsList;
    QStandardItemModel* goodsModel;
    QPushButton* selBtn;       // 确定
    QPushButton* closeBtn;

    void queryjifenBtnClick();
    void exchangeBtnClick();
    void selBtnClick();
    void giftEditExit();

    QString rememberedCard() const { return m_card; }
    std::optional<qint64> rememberedGift() const { return m_gift; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MemberContext m_ctx;
    QString m_card;
    std::optional<qint64> m_gift;
    QList<GiftItem> m_choices;
    bool lookUp(const QString& text, bool quiet);
};

class TmemviewForm : public QDialog {
    Q_OBJECT
public:
    TmemviewForm(const MemberContext& context, const QString& card, QWidget* parent = nullptr);
    static void showFor(const MemberContext& context, const QString& card, QWidget* parent);

    QLabel* titleLbl;
    ui::FooterGrid* hisGrid;
    QStandardItemModel* hisModel;
    QPushButton* OKbtn;

    void FormCreate();
    void OKbtnClick();

private:
    MemberContext m_ctx;
    QString m_card;
};

}  // namespace tl::members
