// The sale screen's SMS: the mode decision at creation, the kit's send (logging in on demand, on
// a worker), the after-sale notices and the log-out at exit.
#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/cloudtask.h"
#include "common/sms.h"
#include "platform/smskit.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/checkout/aftersale.h"
#include "till/sale/mainform.h"
#include "till/sms/tillsms.h"

#include <QLabel>

namespace tl::till {

namespace {

// Carries the worker's outcome back to the GUI thread: the login state after the last attempt, and
// one result per message sent while logged in.
struct SendRun {
    bool loggedIn = false;
    QStringList results;
};

// SmsMode is set before storing, so this run keeps the mode even if the update fails. The stored
// value lets a later start skip the decision.
void applyMode(TmainForm& form, int mode)
{
    SmsMode = mode;
    try {
        sms::storeMode(form.dm().ZConnection, mode);
    } catch (const db::DbError&) {
        // This run works in the mode; the next start decides again.
    }
}

}  // namespace

// Reads the kit account on the GUI thread, then sends the messages in order on a cloud::RunTask
// worker; the finishing lambda stores the login state and calls `done`. sendOne gets the login
// flag by pointer and may log in on demand. Once it comes back logged out the loop stops, so
// `results` can be shorter than `messages`.
void TmainForm::sendMsgs(QObject* owner, const QList<std::pair<QString, QString>>& messages,
                         std::function<void(bool loggedIn, const QStringList& results)> done, QWidget* busy)
{
    sms::Account account;
    try {
        account = sms::readAccount(m_dm.ZConnection);
    } catch (const db::DbError&) {
        // No account readable: the kit cannot log in; the caller hears "not logged in".
    }
    // Copied here so the worker starts from the state at call time; SmsLoggedIn itself changes
    // only in the finishing lambda.
    const bool wasLoggedIn = SmsLoggedIn;
    const QString log = AppPath + QStringLiteral("dxinfo.txt");
    auto* task = cloud::RunTask(owner ? owner : this,
                                [account, wasLoggedIn, messages, log] {
                                    SendRun run;
                                    run.loggedIn = wasLoggedIn;
                                    for (const auto& [mobile, text] : messages) {
                                        const QString r = tl::sms::sendOne(account, &run.loggedIn, mobile, text, log);
                                        // The attempt that ended logged out adds no result, so
                                        // callers counting results count only messages tried while
                                        // logged in.
                                        if (!run.loggedIn)
                                            break;
                                        run.results << r;
                                    }
                                    return run;
                                },
                                [done](const SendRun& run) {
                                    SmsLoggedIn = run.loggedIn;
                                    if (done)
                                        done(run.loggedIn, run.results);
                                });
    if (busy)
        task->showBusyOn(busy);
}

// With no result (not logged in), `done` gets an empty string from QStringList::value.
void TmainForm::sendMsg(const QString& mobile, const QString& Msg, std::function<void(const QString&)> done)
{
    sendMsgs(this, {{mobile, Msg}}, [done](bool, const QStringList& results) {
        if (done)
            done(results.value(0));
    });
}

// Decides the mode once per start, and only while it is Undecided. Without a kit user it becomes
// Cloud once online with a shop id, waiting for a single wentOnline signal if needed. With a user
// and the kit available, a worker checks the balance and decideMode chooses; otherwise the mode
// stays Undecided.
void TmainForm::CheckSmsBalance()
{
    if (SmsMode != tl::sms::Undecided)
        return;
    sms::Account account;
    try {
        account = sms::readAccount(m_dm.ZConnection);
    } catch (const db::DbError&) {
        return;   // decided at a later start
    }
    if (account.user.isEmpty()) {
        // Cloud SMS once the start-up online test has answered and the shop has an id.
        auto decide = [this] {
            if (SmsMode == tl::sms::Undecided && IsOnline && !ShopId.isEmpty())
                applyMode(*this, tl::sms::Cloud);
        };
        if (IsOnline)
            decide();
        else
            connect(this, &TmainForm::wentOnline, this, decide, Qt::SingleShotConnection);
        return;
    }
    if (!smskit::available())
        return;
    cloud::RunTask(this, [account] { return tl::sms::checkBalance(account); }, [this](const tl::sms::BalanceCheck& c) {
        // Checked again because the mode may have been decided while the balance check ran.
        if (SmsMode != tl::sms::Undecided)
            return;
        if (const auto mode = tl::sms::decideMode(true, c.loginOk, c.rawBalance, false, false))
            applyMode(*this, *mode);
    });
}

void TmainForm::smsAtExit()
{
    // Only kit mode can hold a kit login, and only an active login is closed.
    if (SmsMode == tl::sms::Kit && SmsLoggedIn) {
        smskit::logout();
        SmsLoggedIn = false;
    }
}

namespace aftersale {

// Returns early when neither channel can be used or both notices are off. A database error goes to
// the status panel. Kit notices go through sendMsgs with no callback; cloud notices go to a
// detached worker.
void SendSaleSms(TmainForm& form, const FinishedSale& sale)
{
    sms::SaleNoticeInput in;
    in.mode = sms::currentMode();
    in.ownerOn = form.settings.dx;
    in.morethan = form.settings.morethan;
    in.ownerMobile = form.settings.mobile.trimmed();
    in.memberOn = form.settings.payRemind;
    in.payable = sale.order.totalMoney;
    in.payableText = sale.order.payableText;
    in.card = sale.order.card;
    in.orderNo = sale.order.orderId;
    in.cashier = CurrentUser;
    in.memberTel = sale.state.mem_tel;
    in.memberCardId = sale.order.cardId;
    in.shopName = Shop.shopname;
    in.now = QDateTime::currentDateTime();
    const bool cloudUsable = IsOnline && !ShopId.isEmpty();
    // Kit mode sends without the cloud, so only the other modes need the online test and a shop
    // id.
    if (in.mode != tl::sms::Kit && !cloudUsable)
        return;
    if (!in.ownerOn && !in.memberOn)
        return;
    std::vector<sms::Notice> notices;
    try {
        notices = sms::saleNotices(form.dm().ZConnection, in);
    } catch (const db::DbError& e) {
        form.statusPanel1->setText(QStringLiteral("短信通知未发送：") + db::describe(e));
        return;
    }
    if (notices.empty())
        return;
    if (in.mode == tl::sms::Kit) {
        QList<std::pair<QString, QString>> messages;
        for (const sms::Notice& n : notices)
            messages << std::pair{n.mobile, n.text};
        form.sendMsgs(&form, messages, {});
        return;
    }
    // Copied so the detached worker never reads the global.
    const QString shopId = ShopId;
    cloud::RunDetached([notices, shopId] {
        for (const sms::Notice& n : notices)
            cloud::SendShopSms(shopId, n.mobile, n.templateId, n.parm);
    });
}

}  // namespace aftersale

}  // namespace tl::till
