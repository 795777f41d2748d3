// The sale screen's scan payments and refunds: the input box, the request, the wait window and
// the questions, and the kept payment that carries a collected payment to the stored sale, also
// across a crash of the till.
#include "till/sale/mainform.h"

#include "common/cloudops.h"
#include "common/cloudsettings.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/payments/paywaitform.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace tl::till {

namespace {

// These are asked when the cloud's answer did not settle the payment or refund. A "yes" counts the
// money as moved.
const QString kUnknownPayment = QStringLiteral("未能确认支付结果，请查看顾客手机：顾客是否已付款？");
const QString kUnknownRefund = QStringLiteral("未能确认退款结果，请查看顾客手机：顾客是否已收到退款？");

}  // namespace

// Copies from the screen every value the stored sale needs. It is used when a record is first kept
// and again on each state change through updateKept, so the file always carries the screen as it
// last was.
KeptSale TmainForm::keptSale() const
{
    KeptSale s;
    s.lines = Sale.lines;
    s.selected = Sale.selected;
    s.listTotal = m_listTotal;
    s.totalLabel = totalLabel->text();
    s.payable = realmoneyEdit->text();
    s.goodsCount = goodsCountLabel->text();
    s.cash = receivemoneyEdit->text();
    s.card = kafuEdit->text();
    s.other = yinlianEdit->text();
    s.payMode = Label11->text();
    s.change = changeMoneyEdit->text();
    s.cardNo = cardNoEdit->text();
    s.points = addupEdit->text();
    s.discount = disRateEdit->text();
    s.memberType = mtypeEdit->text();
    s.memberName = mnameEdit->text();
    s.memberTel = telEdit->text();
    s.balance = yuEEdit->text();
    s.voucher = yhqEdt->text();
    s.cardFieldEnabled = kafuEdit->isEnabled();
    s.state = State;
    s.memberCardId = MemberCardId;
    s.memberOpenId = MemberOpenId;
    s.salesId = sales_id;
    s.salesName = SalesName;
    s.salesNo = SalesNo;
    s.payState = PayState;
    s.scanPayNo = ScanPayNo;
    return s;
}

void TmainForm::showKeptSale(const KeptSale& s)
{
    // The sale comes back as it was, member and prices included: no dialog, no re-pricing.
    Sale.lines = s.lines;
    Sale.selected = s.selected;
    m_listTotal = s.listTotal;
    totalLabel->setText(s.totalLabel);
    realmoneyEdit->setText(s.payable);
    goodsCountLabel->setText(s.goodsCount);
    receivemoneyEdit->setText(s.cash);
    kafuEdit->setText(s.card);
    yinlianEdit->setText(s.other);
    Label11->setText(s.payMode);
    changeMoneyEdit->setText(s.change);
    // Signals are blocked so the card edit's change handlers do not run for the restored number.
    cardNoEdit->blockSignals(true);
    cardNoEdit->setText(s.cardNo);
    cardNoEdit->blockSignals(false);
    addupEdit->setText(s.points);
    disRateEdit->setText(s.discount);
    mtypeEdit->setText(s.memberType);
    mnameEdit->setText(s.memberName);
    telEdit->setText(s.memberTel);
    yuEEdit->setText(s.balance);
    yhqEdt->setText(s.voucher);
    kafuEdit->setEnabled(s.cardFieldEnabled);
    State = s.state;
    MemberCardId = s.memberCardId;
    MemberOpenId = s.memberOpenId;
    sales_id = s.salesId;
    SalesName = s.salesName;
    SalesNo = s.salesNo;
    PayState = s.payState;
    ScanPayNo = s.scanPayNo;
    // A kept refund belongs to the receipt in ScanPayNo: once stored it is noted as returned, as
    // it would have been without the restart.
    ReturnedReceipts.clear();
    // The receipt is noted once, and only when at least one line is marked Returned.
    if (!ScanPayNo.isEmpty())
        for (const SaleLine& line : Sale.lines)
            if (line.marker == SaleLine::Returned) {
                ReturnedReceipts << ScanPayNo;
                break;
            }
    statusPanel3->setText(SalesName.isEmpty() ? QStringLiteral("销售:") : QStringLiteral("销售:") + SalesName);
    InputState = 2;
    pricing::ShowPriceCaptions(State, pricingOptions(), *this);
    // Checkout is enabled only when the restored sale has lines.
    checkoutBtn->setEnabled(!Sale.isEmpty());
    showLines();
}

bool TmainForm::keepPayment(const KeptPayment& record)
{
    QString why;
    // When the write fails, no request goes out. Callers treat false as a failed payment, and
    // `kept` keeps its previous value.
    if (!writeKeptPayment(AppPath, record, &why)) {
        msg::error(this, QStringLiteral("无法保存收款记录"));
        return false;
    }
    // Memory takes the record only after the file holds it.
    kept = record;
    return true;
}

void TmainForm::updateKept()
{
    if (!kept)
        return;
    kept->sale = keptSale();
    // A record that cannot be updated still holds the request: a restart asks the cashier.
    writeKeptPayment(AppPath, *kept);
}

void TmainForm::dropKept()
{
    // The in-memory record is cleared even if the file could not be removed.
    removeKeptPayment(AppPath);
    kept.reset();
}

// True tells the caller to refuse its action because a scan payment is kept, and the status bar
// says why.
bool TmainForm::refuseWhilePaymentKept()
{
    if (!kept)
        return false;
    statusPanel1->setText(QStringLiteral("本单已扫码收款，请结账完成"));
    return true;
}

bool TmainForm::ScanPayDispatch()
{
    // Returning true with nothing done, when the amount is zero or less or the caption is not a
    // scan mode, lets the caller go on. The box is rewritten from fen, for example 1234 fen as
    // "12.34", so the screen matches the amount the request sends.
    const qint64 fen = toFen(yinlianEdit->text());
    const QString caption = Label11->text();
    if (fen <= 0 || !scanMode(caption))
        return true;
    // The customer pays what the screen shows, in whole fen.
    yinlianEdit->setText(num::Format2f(double(fen) / 100.0));
    if (caption == QStringLiteral("微信支付"))
        return WxScanPay();
    return AliScanPay();
}

bool TmainForm::WxScanPay() { return scanPay(QStringLiteral("微信支付")); }

bool TmainForm::AliScanPay() { return scanPay(QStringLiteral("支付宝支付")); }

bool TmainForm::scanPay(const QString& caption)
{
    const ScanMode& mode = *scanMode(caption);
    QString code;
    // A cancelled input, a blank code or no cloud API fails before any record is kept.
    if (!msg::input(this, mode.caption, mode.prompt, code) || code.trimmed().isEmpty() || !cloud::settings().hasApi()) {
        ScanPayFailed(caption);
        return false;
    }
    KeptPayment record;
    record.kind = KeptPayment::Kind::Pay;
    record.mode = caption;
    record.fen = toFen(yinlianEdit->text());
    record.orderNo = OrderNo;
    record.state = KeptPayment::State::Sent;
    record.sale = keptSale();
    // The record is on disk before the request leaves. A failed write means no request at all.
    if (!keepPayment(record)) {
        ScanPayFailed(caption);
        return false;
    }
    const ScanPayRequest request{Shop.shopname, code, ShopId, CurrentUser, MemberCardId, OrderNo};
    // A retry of this sale sends the same number, so the cloud can refuse a second charge.
    m_saleOrderNo = OrderNo;
    TFrmPaySend wait(caption + QStringLiteral("正在进行,请稍候（按Esc结束等待）"), this);
    const std::optional<QString> reply = wait.send(mode.scanPath, scanPayBody(mode, record.fen, request));
    // Esc leaves the payment unknown: the cashier looks at the customer's phone.
    return settleScanPay(caption, reply ? judgeScanReply(*reply) : ScanReply{ScanReply::Unknown, {}}, false);
}

// Paid marks the payment. Wait stores the trade number as Waiting, then runs the poll window: Paid
// marks, Abandoned fails, and Ended falls into the phone question. Unknown asks that question.
// Failed, or a "no", drops the record. Callers reach here only with `kept` set.
bool TmainForm::settleScanPay(const QString& caption, const ScanReply& reply, bool pollAtOnce)
{
    switch (reply.outcome) {
    case ScanReply::Paid:
        return markPaid(caption);
    case ScanReply::Wait: {
        kept->state = KeptPayment::State::Waiting;
        kept->tradeNo = reply.tradeNo;
        updateKept();
        TFrmPayWait wait(this);
        wait.PayMode = caption;
        wait.TradeNo = reply.tradeNo;
        wait.pollAtOnce = pollAtOnce;
        wait.exec();
        if (wait.result() == TFrmPayWait::Result::Paid)
            return markPaid(caption);
        if (wait.result() == TFrmPayWait::Result::Abandoned)
            break;
        [[fallthrough]];
    }
    case ScanReply::Unknown:
        if (msg::ask(this, kUnknownPayment))
            return markPaid(caption);
        break;
    case ScanReply::Failed:
        break;
    }
    // Dropping the record keeps a restart from asking about this payment again. The other amount
    // is reset to "0".
    dropKept();
    ScanPayFailed(caption);
    return false;
}

bool TmainForm::markPaid(const QString& caption)
{
    statusPanel3->setText(scanMode(caption)->paidStatus);
    // Paid is on disk, so a crash before the sale is stored restores the sale without any
    // question.
    kept->state = KeptPayment::State::Paid;
    updateKept();
    return true;
}

void TmainForm::ScanPayFailed(const QString& mode)
{
    statusPanel3->setText(mode + QStringLiteral("失败,请使用现金结账"));
    yinlianEdit->setText(QStringLiteral("0"));
    receivemoneyEdit->setFocus();
}

bool TmainForm::WxScanRefund(double amount) { return scanRefund(QStringLiteral("微信支付"), amount); }

bool TmainForm::AliScanRefund(double amount) { return scanRefund(QStringLiteral("支付宝支付"), amount); }

bool TmainForm::scanRefund(const QString& caption, double amount)
{
    const ScanMode& mode = *scanMode(caption);
    // Offline or without a shop, the refund is refused before any record is kept.
    if (!IsOnline || ShopId.isEmpty())
        return false;
    KeptPayment record;
    record.kind = KeptPayment::Kind::Refund;
    record.mode = caption;
    record.fen = num::ToCents(amount);
    record.orderNo = OrderNo;
    record.state = KeptPayment::State::Sent;
    record.sale = keptSale();
    if (!keepPayment(record))
        return false;
    TFrmPaySend wait(QStringLiteral("退款正在进行,请稍候（按Esc结束等待）"), this);
    // The refund names the earlier payment by ScanPayNo and carries the amount in fen.
    const std::optional<QString> reply = wait.send(mode.refundPath, refundBody(ShopId, ScanPayNo, record.fen));
    return settleRefund(caption, reply ? judgeRefundReply(*reply) : RefundReply::Unknown);
}

bool TmainForm::settleRefund(const QString& caption, RefundReply reply)
{
    // The refund counts as done on a Refunded reply, or on an Unknown reply that the cashier
    // confirms from the customer's phone.
    if (reply == RefundReply::Refunded || (reply == RefundReply::Unknown && msg::ask(this, kUnknownRefund))) {
        // The refund is booked under its mode: the stored order holds it as the other amount.
        yinlianEdit->setText(realmoneyEdit->text());
        changeMoneyEdit->setText(QStringLiteral("0.00"));   // the refund went back by scan: no cash to hand out
        Label11->setText(caption);
        statusPanel2->setText(scanMode(caption)->refundedStatus);
        kept->state = KeptPayment::State::Refunded;
        updateKept();
        return true;
    }
    dropKept();
    return false;
}

void TmainForm::SaleStored()
{
    // The record is removed only after the sale is stored. If the till crashes in between, the
    // next start finds the order in orderlist and removes the record without asking.
    dropKept();
}

void TmainForm::RestoreKeptPayment()
{
    QString damaged;
    std::optional<KeptPayment> record = readKeptPayment(AppPath, &damaged);
    // Equality with the record's own path means the unreadable file stayed where it was.
    if (damaged == keptPaymentPath(AppPath))   // it could not even be moved aside
        msg::warning(this, QStringLiteral("收款记录无法读取：%1，请核对是否已收款").arg(QDir::toNativeSeparators(damaged)));
    else if (!damaged.isEmpty())
        msg::warning(this, QStringLiteral("收款记录无法读取，已另存为 %1，请核对是否已收款").arg(QDir::toNativeSeparators(damaged)));
    if (!record)
        return;
    bool stored = false;
    try {
        db::Query q(m_dm.ZConnection);
        // A sale already stored under the record's order number means the money is booked.
        db::OpenQuerySQL(q, QStringLiteral("select count(*) from orderlist where order_id=:id"), {{QStringLiteral(":id"), record->orderNo}});
        stored = q.value(0).toInt() > 0;
    } catch (const db::DbError& e) {
        // Unknown whether the sale was stored: the record stays for the next start.
        msg::error(this, QStringLiteral("无法读取销售单：") + db::describe(e));
        return;
    }
    // For a stored sale, only the file is removed and the screen is left untouched.
    if (stored) {
        removeKeptPayment(AppPath);
        return;
    }
    showKeptSale(record->sale);
    kept = record;
    // The sale keeps the order number the cloud knows, so it is stored under it and a retry sends
    // the same number.
    OrderNo = record->orderNo;
    m_saleOrderNo = OrderNo;
    orderNoLabel->setText(QStringLiteral("小票流水号：") + OrderNo);
    const bool refund = record->kind == KeptPayment::Kind::Refund;
    bool settled = record->settled();
    // A settled record only needs checking out. An unsettled refund asks the phone question. An
    // unsettled payment either resumes polling (Waiting, with an immediate poll) or asks the
    // question (Sent).
    if (settled) {
        msg::info(this, QStringLiteral("上一笔扫码收款（退款）的销售尚未保存，已恢复，请结账完成"));
    } else if (refund) {
        settled = settleRefund(record->mode, RefundReply::Unknown);
        // After a refund that is not confirmed, a second question decides whether PayState becomes
        // 1 and the other amount "0".
        if (!settled && msg::ask(this, scanMode(record->mode)->refundFailedQuestion)) {
            PayState = 1;
            yinlianEdit->setText(QStringLiteral("0"));
        }
    } else {
        const bool waiting = record->state == KeptPayment::State::Waiting;
        settled = settleScanPay(record->mode, waiting ? ScanReply{ScanReply::Wait, record->tradeNo} : ScanReply{ScanReply::Unknown, {}},
                                waiting);
    }
    // A settled sale whose change works out gets focus on checkout. A settled sale whose change
    // fails leaves focus as it is. An unsettled sale goes to the cash box.
    if (settled && CalcChange())
        checkoutBtn->setFocus();
    else if (!settled)
        receivemoneyEdit->setFocus();
}

}  // namespace tl::till
