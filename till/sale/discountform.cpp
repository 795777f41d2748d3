#include "till/sale/discountform.h"

#include "common/msgbox.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/windowflags.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tl::till {

using F = SaleFields::Field;
using L = SaleLine;

namespace {

const QString kTooLow = QStringLiteral("折扣过低，系统不允许，请修改");

// The length limits apply to typing only: a validator, not a maximum length, which would also
// cut an amount written by the program (a payable of 12345.67 does not fit 7 characters).
QLineEdit* numberEdit(QWidget* parent, const QString& pattern)
{
    auto* e = new QLineEdit(parent);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    e->setAlignment(Qt::AlignRight);
    return e;
}

// A money field: two decimals at most, `length` characters typed at most.
QLineEdit* moneyField(QWidget* parent, int length)
{
    auto* e = new QLineEdit(parent);
    ui::NumberRule rule;
    rule.length = length;
    ui::limitNumber(e, rule);
    e->setAlignment(Qt::AlignRight);
    return e;
}

}  // namespace

TdiscountForm::TdiscountForm(PricingHost& host, const pricing::DiscountSetup& setup)
    : QDialog(host.hostWindow(), ui::dialogFlags()), m_host(host), m_opts(host.pricingOptions())
{
    zhengdan = setup.zhengdan;
    zhekou_qian = setup.zhekou_qian;
    nodis = setup.nodis;
    setWindowTitle(setup.caption);

    rateEdit = numberEdit(this, QStringLiteral("[0-9]{0,2}"));
    amountEdit = moneyField(this, 6);
    payableEdit = moneyField(this, 7);
    noteLabel = new QLabel(QStringLiteral("说明：已根据积分政策自动设置折扣率"), this);
    noteLabel->hide();
    okBtn = new QPushButton(QStringLiteral("确认"), this);
    okBtn->setAutoDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("输入折扣率："), this), 0, 0);
    grid->addWidget(rateEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("折扣金额:"), this), 1, 0);
    grid->addWidget(amountEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("实收金额:"), this), 2, 0);
    grid->addWidget(payableEdit, 2, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(noteLabel);
    outer->addWidget(okBtn, 0, Qt::AlignRight);

    const QString prefill = pricing::discountPrefill(host.saleState(), m_opts.setting);
    if (!prefill.isEmpty()) {
        rateEdit->setText(prefill);
        rateEdit->setModified(true);   // "确认" applies it as if typed
        noteLabel->show();
    }

    for (QLineEdit* e : {rateEdit, amountEdit, payableEdit})
        e->installEventFilter(this);
    connect(amountEdit, &QLineEdit::textChanged, this, &TdiscountForm::amountEditChange);
    // A discount amount or payable typed after the rate replaces what the rate gave.
    for (QLineEdit* e : {amountEdit, payableEdit})
        connect(e, &QLineEdit::textEdited, rateEdit, [this] { rateEdit->setModified(false); });
    connect(okBtn, &QPushButton::clicked, this, &TdiscountForm::okBtnClick);
    setFixedWidth(320);
    rateEdit->setFocus();
}

TdiscountForm::~TdiscountForm() = default;

bool TdiscountForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves on: rate, discount amount, payable, "确认".
            if (watched == rateEdit)
                amountEdit->setFocus(Qt::TabFocusReason);
            else if (watched == amountEdit)
                payableEdit->setFocus(Qt::TabFocusReason);
            else if (watched == payableEdit)
                okBtn->setFocus(Qt::TabFocusReason);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !m_closing && !m_inExit) {
        // Leaving a field for another field of the dialog; not a message box or another window.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_inExit = true;
            if (watched == rateEdit)
                rateEditExit();
            else if (watched == payableEdit)
                payableEditExit();
            m_inExit = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdiscountForm::rateEditExit()
{
    const QString text = rateEdit->text().trimmed();
    if (text.isEmpty())
        return;
    const int rate = text.toInt();
    if (rate < m_opts.lowestDiscount) {
        msg::info(this, kTooLow);
        rateEdit->clear();
        amountEdit->clear();
        rateEdit->setFocus();
        return;
    }
    dis_rate = rate;
    amountEdit->setText(pricing::discountAmountForRate(zhekou_qian, nodis, text, m_opts.rounding));
    rateEdit->setModified(false);   // applied: the amount and payable follow this rate now
}

void TdiscountForm::amountEditChange()
{
    const auto res = pricing::payableForDiscountAmount(zhekou_qian, nodis, amountEdit->text(), m_opts.rounding);
    switch (res.kind) {
    case pricing::PayableResult::Ok:
        payableEdit->setText(res.payable);
        break;
    case pricing::PayableResult::BelowZero:
        rateEdit->clear();
        amountEdit->clear();   // comes back here with an empty amount
        break;
    case pricing::PayableResult::NotANumber:
        break;
    }
}

bool TdiscountForm::payableEditExit()
{
    const QString text = payableEdit->text().trimmed();
    if (text.isEmpty())
        return true;
    const double payable = num::StrToFloatDef(text, 0.0);
    payableEdit->setText(num::Format2f(payable));
    auto refuse = [this](const QString& message) {
        msg::warning(this, message);
        amountEdit->clear();
        payableEdit->clear();
        payableEdit->setFocus();
        return false;
    };
    if (zhekou_qian <= 0)
        return refuse(QStringLiteral("商品不允许打折"));
    // Rate "0" gives the whole sale away, the lines without discount included: its payable of 0
    // passed the lowest discount at the rate field and is no rate below it.
    if (rateEdit->text().trimmed() == QLatin1String("0") && num::ToCents(payable) == 0) {
        dis_rate = 0;
        return true;
    }
    // Compared with what the dialog itself shows for the lowest rate, so the lowest discount is
    // not refused because the payable is rounded to the cent ("25.49" for 85 % of 29.99).
    const double lowest = pricing::lowestPayable(zhekou_qian, nodis, m_opts.lowestDiscount, m_opts.rounding);
    if (num::CompareMoney(payable, lowest) < 0)
        return refuse(kTooLow);
    dis_rate = (payable - nodis) / zhekou_qian * 100.0;
    return true;
}

void TdiscountForm::okBtnClick()
{
    // "确认" applies what the cashier typed last, in whichever field, also when that field was
    // never left (a click, or a focus change the window did not see): a rate typed and not yet
    // applied gives its amount and payable first. A typed discount amount has already given its
    // payable.
    if (rateEdit->isModified()) {
        const bool typed = !rateEdit->text().trimmed().isEmpty();
        m_inExit = true;
        rateEditExit();
        m_inExit = false;
        if (typed && rateEdit->text().trimmed().isEmpty())
            return;   // below the lowest discount: refused, the dialog stays
    }
    if (payableEdit->text().trimmed().isEmpty()) {
        reject();
        return;
    }
    // The rate always follows the payable that is applied, also when the discount amount was typed
    // and "确认" clicked without leaving the payable, and the lowest discount holds on that path too.
    m_inExit = true;
    const bool ok = payableEditExit();
    m_inExit = false;
    if (!ok)
        return;
    const QString payable = payableEdit->text();
    if (zhengdan)
        applyWholeOrder(payable);
    else
        applyLine(payable);
    accept();
}

void TdiscountForm::applyWholeOrder(const QString& payable)
{
    SaleList& list = m_host.saleList();
    const QString rate = num::FloatToStr(num::RoundTo(dis_rate, 0));
    for (SaleLine& line : list.lines) {
        if (line[L::IfDis] == QLatin1String("0")) {
            line[L::Rate] = QStringLiteral("100");
            continue;
        }
        const double r = num::StrToFloatEx(line[L::Price], m_opts.currencySign);
        const double q = num::StrToFloatDef(line[L::Quantity], 0.0);
        line[L::Rate] = rate;
        line[L::Amount] = num::Format2f(r * q * dis_rate / 100.0);
    }
    m_host.recount();

    SaleFields& fields = m_host.saleFields();
    if (list.count() == 1)
        list.at(0)[L::Amount] = payable;
    fields.setText(F::Payable, payable);
    if (num::ToCents(num::StrToFloatEx(fields.text(F::Cash), m_opts.currencySign)) == 0)
        m_host.focusCashField();
    else
        pricing::refreshChange(fields, m_opts);   // against the payable just given

    qint64 sum = 0;
    for (const SaleLine& line : list.lines)
        sum += num::ToCents(num::StrToFloatEx(line[L::Amount], m_opts.currencySign));
    if (sum != num::ToCents(num::StrToFloatDef(payable, 0.0)))
        pricing::moneyopt(list, m_opts, fields);
    m_host.showLines();
}

void TdiscountForm::applyLine(const QString& payable)
{
    SaleList& list = m_host.saleList();
    SaleLine* line = list.current();
    if (!line)
        return;
    (*line)[L::Rate] = num::FloatToStr(num::RoundTo(dis_rate, 0));
    (*line)[L::Amount] = payable;
    qint64 sum = 0;
    for (const SaleLine& l : list.lines)
        sum += num::ToCents(num::StrToFloatEx(l[L::Amount], m_opts.currencySign));
    SaleFields& fields = m_host.saleFields();
    fields.setText(F::Payable, num::Format2f(double(sum) / 100.0));
    pricing::refreshChange(fields, m_opts);
    m_host.showLines();
}

void TdiscountForm::done(int result)
{
    m_closing = true;
    m_host.clearGoodsInput();
    QDialog::done(result);
}

bool ShowDiscount(PricingHost& host, bool wholeOrder)
{
    const PricingOptions opts = host.pricingOptions();
    const pricing::DiscountSetup setup =
        pricing::discountSetup(host.saleList(), host.saleState(), opts, host.saleFields(), wholeOrder);
    if (!setup.allowed) {
        if (!setup.refusal.isEmpty()) {
            msg::warning(host.hostWindow(), setup.refusal);
            host.clearGoodsInput();
        }
        return false;
    }
    TdiscountForm form(host, setup);
    form.adjustSize();
    if (QWidget* w = host.hostWindow()) {
        const QRect g = w->frameGeometry();
        form.move(g.x() + (g.width() - form.width()) / 2, g.y() + 150);
    }
    return form.exec() == QDialog::Accepted;
}

}  // namespace tl::till
