// The member dialog "会员": look a member up, show the card, attach it to the sale, pay by card,
// exchange points, print the member's data, bind a WeChat card and sign up new members.
#pragma once

#include "till/members/members.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace tl::cloud { struct WxCardDetail; }

namespace tl::till {

class TmainForm;

class TcardinputForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString BandWxCard MEMBER BandWxCard)
public:
    explicit TcardinputForm(TmainForm& main);
    ~TcardinputForm() override;

    QLineEdit* cardEdit = nullptr;
    QTableWidget* infoList = nullptr;     // eleven rows: caption, value
    QTableWidget* memberGrid = nullptr;   // pick grid: "姓名", "电话"
    QPushButton* confirmBtn = nullptr;    // "确认"
    QPushButton* addBtn = nullptr;        // "新增"
    QPushButton* payBtn = nullptr;        // "卡支付F8"
    QPushButton* exchangeBtn = nullptr;   // "积分兑换F7"
    QPushButton* printBtn = nullptr;      // "打印F2"

    QString cardNo;
    double addup = 0;
    int exchange = 0;
    int disrate = 100;
    bool query = false;
    bool apply_card = false;
    bool autoqry = false;
    QString BandWxCard;     // a WeChat card to bind to the local card about to be confirmed
    QString wxNickName;     // of the WeChat card found by the card test
    QString wxHeadImgUrl;

    // Where the focus goes on the sale screen once the dialog is gone (set by closing and by
    // card payment).
    QWidget* focusAfter = nullptr;

    void queryMember();
    // Attaches the member shown; false when none is shown or the card may not be attached.
    bool confirmBtnClick();
    void payBtnClick();
    void exchangeBtnClick();
    void printBtnClick();
    void addBtnClick();
    // The look-up after a short delay, started on creation (shortened by tests).
    QTimer* autoTimer = nullptr;

    // The value of an information row by caption.
    QString info(const QString& caption) const;

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TmainForm& m_main;
    MemberCard m_member;
    QString m_lookedUp;   // the text of the last look-up
    void showMember();
    void clearInfo();
    void showPickGrid();
    void pickGridChoose();
    void openSignUp(const QString& card);
    void postLookUp();
    // A card with no local row: a WeChat card (per the cloud) is bound or added, else signed up.
    void unknownCard(const QString& card, const cloud::WxCardDetail& wx);
};

}  // namespace tl::till
