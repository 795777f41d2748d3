// The sale screen's tender fields and its checkout: the handlers of the cash, card, other and
// voucher fields, the tender check, the checkout itself and the reset for the next customer.
// The arithmetic lives in tender.h, the storing in saveorder.h; this file connects them to the
// widgets and the order of the steps.
#include "till/sale/mainform.h"

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudtask.h"
#include "common/dbkeys.h"
#include "common/keys.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "store/db.h"
#include "store/opening.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/checkout/aftersale.h"
#include "till/checkout/orderno.h"
#include "till/checkout/saveorder.h"
#include "till/checkout/savewaitform.h"
#include "till/checkout/tender.h"
#include "till/payments/paymodeform.h"

#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTreeWidget>

#include <utility>

namespace tl::till {

namespace {

using ui::isEnter;

// The voucher edit's note of the voucher that lowered the payable: its code and the payable it
// left, one per line.
const char* const kVoucherApplied = "voucherApplied";


// A focus change inside the window; a dialog opening or closing moves the focus between
// windows and is no entering or leaving of a field.
bool movedWithinWindow(const QEvent* event)
{
    const Qt::FocusReason r = static_cast<const QFocusEvent*>(event)->reason();
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}

}  // namespace

void TmainForm::setupTender()
{
    connect(checkoutBtn, &QPushButton::clicked, this, &TmainForm::printBtnClick);
    // Cash that covers a positive payable leaves nothing for the card.
    // (Not while a scan payment is kept: its tender stays as it was paid.)
    connect(receivemoneyEdit, &QLineEdit::textEdited, this, [this](const QString& cash) {
        if (!kept && cashCoversPayable(cash, realmoneyEdit->text()))
            kafuEdit->setText(QStringLiteral("0"));
    });
}

bool TmainForm::tenderKeyPress(QObject* watched, QKeyEvent* e)
{
    if (watched == receivemoneyEdit && isEnter(e)) {
        receivemoneyEditEnter();
        return true;
    }
    if (watched == kafuEdit) {
        if (isEnter(e)) {
            kafuEditEnter();
            return true;
        }
        if (e->key() == Qt::Key_Right) {
            if (refuseWhilePaymentKept())
                return true;
            setText(Field::Other, otherPrefill(realmoneyEdit->text(), QStringLiteral("0"), kafuEdit->text()));
            checkoutBtn->setFocus();
            return true;
        }
    }
    if (watched == yinlianEdit) {
        if (isEnter(e)) {
            yinlianEditEnter();
            return true;
        }
        if (e->key() == Qt::Key_Left && kafuEdit->isEnabled()) {
            kafuEdit->setFocus();
            return true;
        }
    }
    if (watched == yhqEdt && isEnter(e)) {
        yhqEdtEnter();
        return true;
    }
    if (watched == checkoutBtn && isEnter(e)) {
        printBtnClick();
        return true;
    }
    return false;
}

void TmainForm::tenderFocusEvent(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && std::exchange(m_cashEnteredOnActivation, false) &&
        watched == receivemoneyEdit) {
        // focusCashField from a dialog: the window's activation brings the focus here.
    } else if (!movedWithinWindow(event)) {
        return;
    }
    if (event->type() == QEvent::FocusIn) {
        if (watched == receivemoneyEdit && (PayState == 2 || PayState == 3)) {
            // A return refunded by scan: no cash; the refund goes back the way it was paid.
            receivemoneyEdit->setText(QStringLiteral("0"));
            Label11->setText(PayState == 2 ? QStringLiteral("微信支付") : QStringLiteral("支付宝支付"));
            yinlianEdit->setFocus();
        } else if (watched == yinlianEdit) {
            yinlianEditEntered();
        }
        // Entering a tender field selects its amount, so typing replaces it.
        for (QLineEdit* e : {receivemoneyEdit, kafuEdit, yinlianEdit})
            if (watched == e && e->hasFocus())
                e->selectAll();
    } else if (watched == kafuEdit) {
        kafuEditLeft();
    }
}

bool TmainForm::CalcChange()
{
    const TenderCheck r = checkTender({receivemoneyEdit->text(), yinlianEdit->text(), kafuEdit->text(), realmoneyEdit->text()},
                                      Sale.isEmpty());
    switch (r.kind) {
    case TenderCheck::Empty:
        receivemoneyEdit->setText(QStringLiteral("0"));
        barcodeinputEdit->setFocus();
        return false;
    case TenderCheck::Short:
        msg::warning(this, QStringLiteral("金额不够，请确认是否是输入错误！"));
        receivemoneyEdit->setText(QStringLiteral("0"));
        receivemoneyEdit->selectAll();
        InputState = 2;
        changeMoneyEdit->setText(r.change);
        return false;
    case TenderCheck::Covered:
        break;
    }
    changeMoneyEdit->setText(r.change);
    InputState = 3;
    if (checkoutBtn->isEnabled())
        checkoutBtn->setFocus();
    return true;
}

bool TmainForm::CheckTender()
{
    if (CalcChange())
        return true;
    receivemoneyEdit->setFocus();
    return false;
}

void TmainForm::receivemoneyEditEnter()
{
    const QString payable = realmoneyEdit->text();
    if (moneyCents(receivemoneyEdit->text()) == 0 && moneyCents(payable) != 0 && !kept) {
        const QString all = otherPrefill(payable, QStringLiteral("0"), QStringLiteral("0"));
        if (State.ismember) {
            kafuEdit->setText(cardPrefill(payable, State.kayuE));
            if (kafuEdit->isEnabled()) {
                kafuEdit->setFocus();
            } else {
                yinlianEdit->setText(all);
                yinlianEdit->setFocus();
            }
        } else {
            yinlianEdit->setText(all);
            yinlianEdit->setFocus();
        }
        if (moneyCents(yinlianEdit->text()) == 0 && moneyCents(receivemoneyEdit->text()) == 0)
            receivemoneyEdit->setFocus();
        CalcChange();
        return;
    }
    if (CalcChange())
        checkoutBtn->setFocus();
    else
        receivemoneyEdit->setFocus();
}

void TmainForm::kafuEditEnter()
{
    if (moneyCents(kafuEdit->text()) == 0) {
        if (yinlianEdit->isEnabled())
            yinlianEdit->setFocus();
        return;
    }
    kafuEditLeft();   // the amount is checked against the balance before it counts
    if (CalcChange())
        checkoutBtn->setFocus();
    else
        receivemoneyEdit->setFocus();
}

void TmainForm::kafuEditLeft()
{
    const CardLimit limit = limitCard(kafuEdit->text(), State.kayuE, realmoneyEdit->text());
    if (limit.card != kafuEdit->text())
        kafuEdit->setText(limit.card);
    if (limit.aboveBalance)
        statusPanel3->setText(QStringLiteral("卡付不能大于卡余额"));
}

void TmainForm::yinlianEditEntered()
{
    if (kept)
        return;   // the kept payment fixed the other amount and its mode
    yinlianEdit->setText(otherPrefill(realmoneyEdit->text(), receivemoneyEdit->text(), kafuEdit->text()));
    if (PayState == 2) {
        Label11->setText(QStringLiteral("微信支付"));
        return;
    }
    if (PayState == 3) {
        Label11->setText(QStringLiteral("支付宝支付"));
        return;
    }
    TFrmPayMode dialog(TFrmPayMode::offeredModes(), this);
    dialog.exec();
    if (!dialog.confirmed()) {
        Label11->clear();
        yinlianEdit->setText(QStringLiteral("0"));
        return;
    }
    Label11->setText(dialog.selectedMode());
    // A scan payment goes on at once; for the other modes the cashier goes on by hand.
    if (isScanPayMode(dialog.selectedMode()))
        QMetaObject::invokeMethod(this, [this] {
            if (QWidget* w = QApplication::focusWidget(); w && w->window() == this) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(w, &press);
            }
        }, Qt::QueuedConnection);
}

void TmainForm::yinlianEditEnter()
{
    checkoutBtn->setFocus();
    statusPanel3->setText(QStringLiteral("当前付款方式为:") + Label11->text());
}

void TmainForm::yhqEdtEnter()
{
    const QString code = yhqEdt->text().trimmed();
    const QString payableText = realmoneyEdit->text();
    const double payable = StrToFloatEx(payableText);
    // Enter again after the voucher lowered the payable moves on to the cash: the same voucher
    // is not taken off a second time.
    if (!code.isEmpty() && yhqEdt->property(kVoucherApplied).toString() == code + QLatin1Char('\n') + payableText) {
        receivemoneyEdit->setFocus();
        return;
    }
    if (code.isEmpty() || !IsOnline || ShopId.isEmpty() || num::ToCents(payable) <= 0 || waitingForCloud())
        return;
    // A kept scan payment fixed the payable: a voucher would lower it below what was paid.
    if (refuseWhilePaymentKept())
        return;
    JsonBody body;
    body.add(QStringLiteral("shopid"), ShopId).add(QStringLiteral("code"), code).addNumber(QStringLiteral("price"), payable);
    // The check runs on a worker: the payable and the checkout wait for it, the rest of the
    // screen works on; Esc gives it up.
    counterWait = cloud::RunTask(this, [body] { return cloud::PostApi(QStringLiteral("/wx/voucher/query_one_voucher"), body); },
                                   [this, payableText](const QString& reply) { voucherAnswered(payableText, reply); });
    // The focus stays with the cashier in the voucher edit: a disabled control holding it would
    // hand it on to the next field and that field's entering handlers.
    yhqEdt->setFocus();
    counterWait->readOnlyWhileRunning({yhqEdt});
    counterWait->disableWhileRunning({checkoutBtn, receivemoneyEdit, kafuEdit, yinlianEdit});
    counterWait->showBusyOn(this);
    statusPanel1->setText(QStringLiteral("正在查询优惠券，按Esc取消"));
    connect(counterWait, &cloud::CloudTask::cancelled, this, [this] {
        statusPanel1->setText(QStringLiteral("优惠券查询已取消"));
        yhqEdt->setFocus();
    });
}

void TmainForm::voucherAnswered(const QString& payableText, const QString& reply)
{
    statusPanel1->clear();
    // The sale changed while the cloud was asked: its answer was for another payable.
    if (realmoneyEdit->text() != payableText)
        return;
    yhqEdt->setFocus();   // the cashier is still at the voucher
    if (!cloud::ReplySaysTrue(reply))
        return;
    const cloud::ReplyFields fields(reply);
    bool ok = false;
    const double money = num::StrToFloatDef(fields.str(QStringLiteral("money")), 0, &ok);
    // A voucher worth nothing (or no number) changes nothing; the payable never goes below 0.
    if (!fields.ok() || !ok || num::ToCents(money) <= 0)
        return;
    const qint64 rest = std::max<qint64>(0, num::ToCents(StrToFloatEx(payableText)) - num::ToCents(money));
    realmoneyEdit->setText(num::Format2f(double(rest) / 100.0));
    yhqEdt->setProperty(kVoucherApplied, yhqEdt->text().trimmed() + QLatin1Char('\n') + realmoneyEdit->text());
}

bool TmainForm::waitingForCloud()
{
    if (!counterWait || !counterWait->isRunning())
        return false;
    statusPanel1->setText(QStringLiteral("正在等待云端回复，按Esc取消"));
    return true;
}

void TmainForm::printBtnClick()
{
    if (m_checkingOut || waitingForCloud())
        return;
    m_checkingOut = true;
    // Where the cashier was: a checkout that stops after a message gives the keys back there (the
    // goods input, or "交来：" while tendering), never to a field the steps below moved it to.
    // A sale that could not be stored is tendered in full: the keys go to "结算打印", where Enter
    // tries again and nothing typed or scanned changes the tender.
    const bool fromGoodsInput = focusWidget() == barcodeinputEdit;
    QPointer<QWidget> focusAfterStop;
    bool stored = false;
    const auto done = qScopeGuard([&] {
        m_checkingOut = false;
        if (stored)
            return;
        if (focusAfterStop)
            focusAfterStop->setFocus();
        else if (fromGoodsInput && !Sale.isEmpty())
            barcodeinputEdit->setFocus();
        else
            receivemoneyEdit->setFocus();
    });

    if (!CheckTender()) {
        // The tender is short: the cashier tenders again (with no sale there is nothing to tender).
        focusAfterStop = Sale.isEmpty() ? barcodeinputEdit : receivemoneyEdit;
        return;
    }
    // Nothing is paid by scan or card beyond the payable, and the drawer's part is never below 0.
    if (!tenderFits(StrToFloatEx(realmoneyEdit->text()), StrToFloatEx(yinlianEdit->text()), StrToFloatEx(kafuEdit->text()))) {
        msg::warning(this, kTenderAbovePayable);
        focusAfterStop = moneyCents(kafuEdit->text()) != 0 && kafuEdit->isEnabled() ? kafuEdit : yinlianEdit;
        return;
    }

    // A sale whose payment or refund is kept keeps its number (the cloud knows the money by it)
    // and is not paid or refunded again. A sale whose scan request went out keeps its number
    // for every retry, so a payment the cloud took once is not taken twice.
    const bool paid = kept && kept->settled();
    try {
        OrderNo = paid ? kept->orderNo
                  : !m_saleOrderNo.isEmpty() ? m_saleOrderNo
                                             : NewOrderNo(m_dm.ZConnection, AppPath);
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("销售单未保存：") + db::describe(e));
        focusAfterStop = checkoutBtn;
        return;
    }
    orderNoLabel->setText(QStringLiteral("小票流水号：") + OrderNo);

    if (!paid) {
        const qint64 payable = moneyCents(realmoneyEdit->text());
        // The button is disabled while the cloud is asked; the focus it held does not wander off
        // to the next control meanwhile (a typed key would land there).
        const bool buttonFocused = checkoutBtn->hasFocus();
        const auto disableButton = [this] { checkoutBtn->setEnabled(false); };
        const auto enableButton = [this, buttonFocused] {
            checkoutBtn->setEnabled(true);
            if (buttonFocused)
                checkoutBtn->setFocus();
        };
        if (payable >= 0) {
            // A sale, also when a return is part of it: the other amount is collected by scan.
            disableButton();
            const bool ok = ScanPayDispatch();
            enableButton();
            if (!ok) {
                focusAfterStop = receivemoneyEdit;   // settled in cash
                return;
            }
        } else if (PayState == 2 || PayState == 3) {
            // A return paid by scan: the money goes back the way it came.
            const bool wx = PayState == 2;
            disableButton();
            const bool ok = wx ? WxScanRefund(double(-payable) / 100.0) : AliScanRefund(double(-payable) / 100.0);
            enableButton();
            if (!ok) {
                if (msg::ask(this, wx ? QStringLiteral("微信退款失败!是否要使用现金退款重新结账？")
                                      : QStringLiteral("支付宝退款失败!是否要使用现金退款重新结账？"))) {
                    PayState = 1;
                    yinlianEdit->setText(QStringLiteral("0"));
                }
                return;
            }
        }
    }

    const PricingOptions opts = pricingOptions();
    if (State.ismember)
        pricing::CalcPoints(Sale, State, opts);
    State.total_cost = pricing::GetTotalCost(Sale, opts);

    FinishedSale sale;
    OrderData& o = sale.order;
    o.orderId = OrderNo;
    o.cardId = MemberCardId;
    o.totalCost = State.total_cost;
    o.payableText = realmoneyEdit->text();
    o.totalMoney = StrToFloatEx(o.payableText);
    o.seller = CurrentUser;
    o.salesId = sales_id;
    o.orderDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    o.payMode = Label11->text();
    o.other = StrToFloatEx(yinlianEdit->text());
    o.card = StrToFloatEx(kafuEdit->text());
    o.lines = orderLines(Sale);
    if (State.ismember)
        o.member = OrderMember{MemberCardId, State.jf_addup, disRateEdit->text(), o.card};

    // The screen waits for another program's lock only briefly; a longer write is waited for in
    // the window below, which shows that the sale waits.
    SaveResult saved = SaveOrderWithin(m_dm.ZConnection, o, kFirstSaveTryMs);
    if (saved.busy) {
        // Another program holds the file (a long write of the back office): the sale waits for
        // it, with the window showing so, instead of being refused at once.
        SaveRetry retry(m_dm.ZConnection, o, saved);
        if (retry.due()) {
            TsaveWaitForm wait(retry, store::programsUsingDatabase(AppPath), this);
            wait.exec();
            activateWindow();   // the keys come back to the sale screen, wherever the wait ended
        }
        saved = retry.result();
    }
    if (!saved.ok()) {
        if (saved.kind == SaveResult::CardAboveBalance) {
            State.kayuE = saved.storedBalance;
            yuEEdit->setText(num::Format2f(State.kayuE));
            statusPanel3->setText(saved.error);
            msg::error(this, saved.error);
            focusAfterStop = kafuEdit;
        } else if (saved.kind == SaveResult::TenderAbovePayable) {
            msg::warning(this, saved.error);
        } else {
            msg::error(this, QStringLiteral("销售单未保存：") + saved.error);
            focusAfterStop = checkoutBtn;
        }
        return;
    }
    // The screen is handed back now: the upload and its mark follow on a worker with a
    // connection of its own; an order left unsent goes with the batch upload.
    if (IsOnline) {
        const DbLocation where{m_dm.dbPath(), m_dm.openedWithLegacyKey() ? legacyKey() : currentKey()};
        cloud::RunTask(this, [where, o, shopId = ShopId] { return uploadStoredOrder(where, o, shopId); }, [](bool) {});
    }

    // Stored: from here on nothing keeps the sale on screen.
    stored = true;
    sale.list = Sale;
    sale.state = State;
    sale.quantity = saved.quantity;
    sale.cashText = receivemoneyEdit->text();
    sale.changeText = changeMoneyEdit->text();
    sale.salesName = SalesName;
    sale.salesNo = SalesNo;
    sale.memberOpenId = MemberOpenId;
    sale.listTotalText = text(Field::ListTotal);
    aftersale::SaleStored(*this, sale);

    // The receipt and the print step work on the sale still on screen; a failure is shown in
    // the status bar and the screen resets all the same.
    const bool written = aftersale::writeReceipt(*this, sale);
    QString qrPicture, qrCaption;
    if (IsOnline && State.offerCard && serviceOn(QStringLiteral("打印微信会员卡")))
        aftersale::GetWxCardQrCode(*this, &qrPicture, &qrCaption);
    bool printed = true;
    if (!PrintOff && written)
        printed = aftersale::printReceipt(*this, sale, qrPicture, qrCaption);
    const QString printProblem = !written ? QStringLiteral("小票未能写入output.txt")
                                 : !printed ? QStringLiteral("小票打印失败") : QString();
    aftersale::startUploads(*this, sale);
    aftersale::SendSaleSms(*this, sale);

    ResetSaleScreen();
    statusPanel1->setText(QStringLiteral("处理完毕，等待下一位顾客"));
    barcodeinputEdit->setFocus();
    statusPanel3->setText(printProblem.isEmpty() ? QStringLiteral("销售:") : printProblem);
    if (QRandomGenerator::global()->bounded(3) == 2)
        aftersale::RefreshLatestBackup();
    aftersale::TrimWorkingSet();
}

void TmainForm::ResetSaleScreen()
{
    barcodeinputEdit->clear();
    Sale.clear();
    ListView->clear();
    totalLabel->setText(QStringLiteral("应收:") + CurrencySign + QStringLiteral("0.00"));
    m_listTotal = QStringLiteral("0.00");
    realmoneyEdit->setText(QStringLiteral("0.00"));
    goodsCountLabel->setText(QStringLiteral("0"));
    for (QLineEdit* e : {receivemoneyEdit, yinlianEdit, kafuEdit})
        e->setText(QStringLiteral("0"));
    Label11->clear();
    yhqEdt->setProperty(kVoucherApplied, QVariant());
    cardNoEdit->blockSignals(true);
    for (QLineEdit* e : {cardNoEdit, addupEdit, disRateEdit, yhqEdt, yuEEdit, mtypeEdit, mnameEdit, telEdit})
        e->clear();
    cardNoEdit->blockSignals(false);
    ResetSaleState();
    if (PoleDisplayOn)
        aftersale::resetPoleDisplay();
}


}  // namespace tl::till
