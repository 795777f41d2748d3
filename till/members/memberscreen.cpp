// The sale screen's side of members: the member edit, the member key and button, the member
// dialog's result on the sale, dropping the member, and the member rows the till creates.
#include "common/cloudops.h"
#include "common/cloudtask.h"
#include "common/headpic.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/posprint.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/members/cardinputform.h"
#include "till/members/members.h"
#include "till/receipt/receipt.h"
#include "till/sale/mainform.h"
#include "till/settings/tillsettings.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tl::till {

void TmainForm::setupMemberHandling()
{
    connect(memberBtn, &QPushButton::clicked, this, [this] { ShowCardInput(cardNoEdit->text(), QString(), true); });
    // Emptying the member edit drops the member.
    connect(cardNoEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            CleanCardEdt();
    });
}

bool TmainForm::memberEditEvent(QObject* watched, QEvent* event)
{
    if (watched != cardNoEdit)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The focus move this makes is not a second leaving of the edit.
            m_cardExitRunning = true;
            cardNoEditExit();
            m_cardExitRunning = false;
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        // Leaving is the focus moving to another control of the sale screen: a dialog or a
        // message box opening is not leaving.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || m_cardExitRunning)
            return false;
        QTimer::singleShot(0, this, [this] {
            QWidget* now = QApplication::focusWidget();
            if (now && now != cardNoEdit && now->window() == this && !State.cardDialogOpen &&
                !QApplication::activeModalWidget())
                cardNoEditExit(true);
        });
    }
    return false;
}

void TmainForm::cardNoEditExit(bool left)
{
    const QString x = cardNoEdit->text().trimmed();
    if (x.isEmpty()) {
        // Enter on the empty edit goes on to the voucher or the cash; when the cashier already
        // moved elsewhere (a click, Tab), the focus stays where the cashier put it.
        if (left)
            return;
        if (yhqEdt->isEnabled())
            yhqEdt->setFocus();
        else
            receivemoneyEdit->setFocus();
        return;
    }
    // The edit holds the attached card: nothing to look up again.
    if (State.ismember && x == MemberCardId)
        return;
    int rows = 0;
    try {
        rows = findMember(m_dm.memQuery, x);
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return;
    }
    if (rows > 0) {
        ShowCardInput(m_dm.memQuery.text(QStringLiteral("card_id")), QString(), true);
        return;
    }
    if (IsOnline && !ShopId.isEmpty()) {
        if (waitingForCloud())
            return;
        // Whether it is a WeChat card is asked on a worker; the checkout waits for the answer,
        // which counts only while the edit still holds this card. Esc gives it up.
        counterWait = cloud::RunTask(this, [x] { return cloud::QueryWxCardDetail(x).isWxCard; }, [this, x](bool wxCard) {
            statusPanel1->clear();
            if (cardNoEdit->text().trimmed() == x && !State.ismember)
                unknownMemberCard(x, wxCard);
        });
        counterWait->showBusyOn(this);
        statusPanel1->setText(QStringLiteral("正在查询会员卡，按Esc取消"));
        connect(counterWait, &cloud::CloudTask::cancelled, this, [this] { statusPanel1->clear(); });
        return;
    }
    unknownMemberCard(x, false);
}

void TmainForm::unknownMemberCard(const QString& x, bool wxCard)
{
    if (wxCard) {
        msg::Request r;
        r.icon = msg::Icon::Information;
        r.buttons = msg::Buttons::YesNo;
        r.caption = QStringLiteral("提示");
        r.text = QStringLiteral("您使用的是微信会员卡,必须绑定后才能使用!是否绑定本地会员卡?");
        if (msg::show(this, r) == msg::Answer::Yes) {
            ShowCardInput(QString(), x, false);
        } else if (AddMember(x, x)) {
            ShowCardInput(x, QString(), true);
        }
        return;
    }
    if (msg::ask(this, QStringLiteral("此会员卡尚未录入到数据库中,是否现在录入?"))) {
        if (AddMember(x, QString())) {
            State.offerCard = true;
            fetchWxCardQrCode();
            msg::info(this, QStringLiteral("已成功添加到数据库中!"));
        }
    } else {
        cardNoEdit->clear();
        CleanCardEdt();
    }
}

void TmainForm::ShowCardInput(const QString& cardNo, const QString& bandWxCard, bool autoQuery)
{
    if (refuseWhilePaymentKept())
        return;
    QWidget* next = nullptr;
    bool attached = false;
    {
        TcardinputForm form(*this);
        form.cardEdit->setText(cardNo);
        form.autoqry = autoQuery && !cardNo.trimmed().isEmpty();
        form.BandWxCard = bandWxCard;
        kafuEdit->setText(QStringLiteral("0"));
        form.exec();
        next = form.focusAfter;
        attached = form.apply_card;
    }
    State.cardDialogOpen = false;
    // The member key may have left its character in the goods input.
    if (barcodeinputEdit->text() == QLatin1String("+"))
        barcodeinputEdit->clear();
    if (!attached) {
        cardNoEdit->clear();
        CleanCardEdt();
    }
    if (next)
        next->setFocus();
}

void TmainForm::memberRecount()
{
    if (Sale.isEmpty())
        return;
    const PricingOptions opts = pricingOptions();
    repriceForMember(Sale, State, opts);
    const std::optional<QString> count = recountForMember(Sale, State, opts, *this);
    if (!count) {
        msg::error(this, QStringLiteral("商品数量格式不对，请检查"));
        return;
    }
    goodsCountLabel->setText(*count);
    showLines();
}

void TmainForm::attachMember(const MemberCard& m, int disrate)
{
    const QDate today = QDate::currentDate();
    // A stored rate out of range never reaches the lines (or the order): the sale is undiscounted.
    bool outOfRange = false;
    pricing::memberDiscount(QString::number(disrate), &outOfRange);
    if (outOfRange) {
        statusPanel1->setText(pricing::discountOutOfRangeText(QString::number(disrate)));
        disrate = 100;
    }
    cardNoEdit->setText(m.card_id);
    addupEdit->setText(QString::number(m.jifen()));
    mtypeEdit->setText(m.mtype);
    disRateEdit->setText(QString::number(disrate));
    mnameEdit->setText(m.name);
    telEdit->setText(m.tel);
    State.ismember = true;
    State.jifen = m.jifen();
    State.mtype = m.mtype;
    State.disRate = QString::number(disrate);
    State.isbirthday = isBirthday(m.birthday, m.lunar, today);
    MemberCardId = m.card_id;
    MemberOpenId = m.openid;
    State.mem_tel = m.tel;
    State.mem_name = m.name;
    State.mem_addr = m.addr;
    State.kayuE = m.balance;
    yuEEdit->setText(num::Format2f(m.balance));
    State.offerCard = m.wxcardid.trimmed().isEmpty();
    kafuEdit->setEnabled(m.balance > 0);
    memberRecount();
    fetchWxCardQrCode();
}

void TmainForm::CleanCardEdt()
{
    const bool hadMember = State.ismember;
    {
        const QSignalBlocker block(cardNoEdit);
        cardNoEdit->clear();
    }
    for (QLineEdit* e : {mnameEdit, telEdit, mtypeEdit, addupEdit, disRateEdit, yuEEdit})
        e->clear();
    kafuEdit->setText(QStringLiteral("0"));
    kafuEdit->setEnabled(false);
    State.clearMember();
    MemberCardId.clear();
    MemberOpenId.clear();
    if (hadMember)
        memberRecount();
}

bool TmainForm::AddMember(const QString& cardId, const QString& wxCardId)
{
    const QDate today = QDate::currentDate();
    try {
        insertBareMember(m_dm.updateQuery, cardId, wxCardId, today);
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return false;
    }
    if (IsOnline && !ShopId.isEmpty())
        postBareMember(ShopId, cardId, today);
    return true;
}

bool TmainForm::AddWxMember(const QString& cardId, const QString& openId, const QString& nickName, const QString& headPic)
{
    // The row keeps the nickname now; the picture follows when the picture server answers.
    try {
        insertWxMember(m_dm.updateQuery, cardId, openId, nickName, QByteArray(), QDate::currentDate());
    } catch (const db::DbError& e) {
        msg::error(this, db::describe(e));
        return false;
    }
    fetchHeadPicture(cardId, headPic);
    return true;
}

void TmainForm::fetchHeadPicture(const QString& cardId, const QString& url)
{
    if (url.trimmed().isEmpty())
        return;
    cloud::RunTask(this, [url] { return HeadPictureBmp(url); }, [this, cardId](const QByteArray& picture) {
        if (picture.isEmpty())
            return;   // no picture: the member keeps the nickname
        try {
            db::Query q(m_dm.ZConnection);
            storeHeadPicture(q, cardId, picture);
        } catch (const db::DbError& e) {
            statusPanel1->setText(QStringLiteral("会员头像未保存：") + db::describe(e));
        }
    });
}

void TmainForm::printMemberInfo(const QString& path)
{
    if (PrintOff)
        return;
    const posprint::PrintResult r = posprint::PosPrintReceipt(PrinterName, path, LogoFile, 0, QString(), QString(),
                                                              QStringLiteral("店铺标志二维码："), QrCodeFile, settings.paper);
    if (r == posprint::PrintResult::NoPrinter)
        warnNoPrinter(*this);
}

bool TmainForm::GetWxCardQrCode(QString& picture, QString& caption)
{
    picture = m_wxQrPicture;
    caption = m_wxQrCaption;
    return !picture.isEmpty() && QFile::exists(picture);
}

void TmainForm::fetchWxCardQrCode()
{
    m_wxQrPicture.clear();
    m_wxQrCaption.clear();
    const int fetch = ++m_wxQrFetch;   // an earlier fetch still running no longer counts
    if (!IsOnline || !State.offerCard || !serviceOn(QStringLiteral("打印微信会员卡")))
        return;
    struct Qr {
        QString picture, caption;
    };
    const QString app = AppPath;
    cloud::RunTask(
        this,
        [app] {
            Qr qr;
            wxCardQrCode(app, qr.picture, qr.caption);
            return qr;
        },
        [this, fetch](const Qr& qr) {
            if (fetch != m_wxQrFetch)
                return;
            m_wxQrPicture = qr.picture;
            m_wxQrCaption = qr.caption;
        });
}

}  // namespace tl::till
