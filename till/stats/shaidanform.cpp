/*
 * Builds the 晒单 dialog, which has an amount field, a boast text, a button and a QR box. A click on
 * 生成页面 reads the amount and the text. When every precondition holds, it posts the shop id, the
 * shop name, the text with its lines joined by <br> and the amount to the cloud on a worker task.
 * The reply's url comes back on the UI side to showShareCode, which turns it into QR modules for
 * the paint box and sets the hint. m_task tracks the one running request, and the button is
 * disabled while it runs.
 */
#include "till/stats/shaidanform.h"

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/numberedit.h"
#include "common/numbers.h"
#include "common/qrbitmap.h"
#include "common/qrpaintbox.h"
#include "till/core/globals.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tl::till {

namespace {

// Path of the share endpoint; it is turned into a QString on the worker when the request is
// posted.
const char kSharePath[] = "/wx/share/set";

}  // namespace

QString ShareContent(const QString& memoText)
{
    // Splitting "a\nb\n" on '\n' gives "a", "b" and "", and dropping that trailing empty element
    // yields "a<br>b" rather than "a<br>b<br>"; a lone element (size 1) is kept, so an empty memo
    // stays empty.
    QStringList lines = memoText.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("<br>"));
}

JsonBody ShareBody(const QString& shopId, const QString& shopName, const QString& content, double price)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId)
        .add(QStringLiteral("shopname"), shopName)
        .add(QStringLiteral("content"), content)
        .addNumber(QStringLiteral("price"), price);
    return body;
}

// The children go after this destructor; the amount field losing the focus then must not reach
// a handler of a window that is half gone.
TFrmShaiDan::~TFrmShaiDan() { disconnect(moneyEdt, nullptr, this, nullptr); }

TFrmShaiDan::TFrmShaiDan(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("晒单"));
    auto* grid = new QGridLayout(this);
    // Created before setMoney(0) below, since setMoney writes into this field.
    moneyEdt = new QLineEdit(this);
    // Money: digits with at most two decimals (a return's amount is negative).
    ui::NumberRule rule;
    // Lets the field accept a minus sign, so the negative total of a return passed in by setMoney
    // can be shown and edited.
    rule.negative = true;
    ui::limitNumber(moneyEdt, rule);
    setMoney(0);
    contentEdt = new QPlainTextEdit(this);
    contentEdt->setPlainText(QStringLiteral("啦啦啦\n本店刚刚成交了一笔大单\n忍不住秀一下\n人气爆棚"));
    // Tab moves the focus on instead of inserting a tab character into the boast.
    contentEdt->setTabChangesFocus(true);
    createBtn = new QPushButton(QStringLiteral("生成页面"), this);
    // Not auto-default, so Enter pressed while the button has focus does not start a request.
    createBtn->setAutoDefault(false);
    PaintBox1 = new ui::QrPaintBox(this);
    PaintBox1->setFixedSize(180, 180);
    hintLabel = new QLabel(this);
    hintLabel->setWordWrap(true);

    grid->addWidget(new QLabel(QStringLiteral("晒单金额："), this), 0, 0);
    grid->addWidget(moneyEdt, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("晒单内容："), this), 1, 0, Qt::AlignTop);
    grid->addWidget(contentEdt, 1, 1);
    grid->addWidget(createBtn, 2, 1, Qt::AlignLeft);
    grid->addWidget(PaintBox1, 0, 2, 3, 1, Qt::AlignTop);
    grid->addWidget(hintLabel, 3, 0, 1, 3);
    grid->setColumnMinimumWidth(1, 260);

    // When editing ends, the typed text is parsed and written back through setMoney, so the field
    // always shows the same two-decimal form that setMoney(0) gave it.
    connect(moneyEdt, &QLineEdit::editingFinished, this, [this] { setMoney(money()); });
    connect(createBtn, &QPushButton::clicked, this, &TFrmShaiDan::createBtnClick);
}

void TFrmShaiDan::setMoney(double value) { moneyEdt->setText(num::Format2f(value)); }

double TFrmShaiDan::money() const { return StrToFloatEx(moneyEdt->text()); }

void TFrmShaiDan::createBtnClick()
{
    const double amount = money();
    const QString memo = contentEdt->toPlainText();
    // Returns silently unless num::ToCents gives a nonzero cent amount, the memo has non-blank
    // text, the cloud is online and a shop id is known.
    if (num::ToCents(amount) == 0 || memo.trimmed().isEmpty() || !IsOnline || ShopId.isEmpty())
        return;
    // One request at a time; QPointer makes m_task null once the task object is destroyed, so a
    // finished task does not block the next click.
    if (m_task && m_task->isRunning())
        return;
    // The body is built on the UI thread from the globals and captured by value, so the worker
    // reads no shared state.
    const JsonBody body = ShareBody(ShopId, Shop.shopname, ShareContent(memo), amount);
    m_task = cloud::RunTask(
        this,
        [body] {
            const QString reply = cloud::PostApi(QString::fromLatin1(kSharePath), body);
            // Any reply that does not say true becomes an empty url, which showShareCode ignores.
            return cloud::ReplySaysTrue(reply) ? cloud::ReplyFields(reply).str(QStringLiteral("url")) : QString();
        },
        [this](const QString& url) { showShareCode(url); });
    // createBtn stays disabled and the dialog shows busy until the task ends.
    m_task->disableWhileRunning({createBtn});
    m_task->showBusyOn(this);
}

void TFrmShaiDan::showShareCode(const QString& url)
{
    if (url.isEmpty())
        return;
    const QImage modules = MakeQrModules(url);
    // A null image from MakeQrModules leaves the previous code and hint in place.
    if (modules.isNull())
        return;
    // Kept in QRCodeBitmap as well as handed to the paint box.
    QRCodeBitmap = modules;
    PaintBox1->setModules(QRCodeBitmap);
    hintLabel->setText(QStringLiteral("打开微信扫一扫，右上角分享到朋友圈，就可以晒单啦"));
}

}  // namespace tl::till
