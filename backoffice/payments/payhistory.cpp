/*
 * Builds the payment-history dialog shared by WeChat Pay and Alipay, with a PayKind supplying the
 * captions, the orderlist amount column and the reply key. At creation the account label gets
 * empty figures, the withdraw link is built from the admin-site setting, the balance is queried on
 * a worker, and the history grid and its footer sums are read inside one read transaction.
 * HistoryModel keeps only orders paid by that kind, starts newest first, turns text amounts into
 * numbers and lets only three columns re-sort. Withdrawal only opens the admin page in the
 * browser.
 */
#include "backoffice/payments/payhistory.h"

#include "common/cloudops.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "store/db.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace tl::payments {

namespace {

// The left join keeps orders that have no matching sales row, so they still appear, with an empty
// 销售人员.
const QString kTable = QStringLiteral("orderlist t left join sales t1 on t1.sales_id=t.sales_id");

// Used for both money columns and both footers, so cells and sums print alike.
ui::ColumnFormat moneyFormat()
{
    ui::ColumnFormat f;
    f.kind = ui::ColumnKind::Money;
    f.decimals = 2;
    f.prefix = kYuan;
    return f;
}

}  // namespace

const PayKind& WeChatPayKind()
{
    // Built once on first use and returned by reference; the column "weixin" is also what the form
    // tests to pick its object name.
    static const PayKind k{QStringLiteral("微信支付管理"),     QStringLiteral("weixin"),
                           QStringLiteral("微信支付"),         QStringLiteral("微信支付历史记录"),
                           QStringLiteral("微信提现"),         QStringLiteral("微信支付总金额:"),
                           QStringLiteral("wx")};
    return k;
}

const PayKind& AliPayKind()
{
    static const PayKind k{QStringLiteral("支付宝支付管理"),   QStringLiteral("zhifb"),
                           QStringLiteral("支付宝支付"),       QStringLiteral("支付宝支付历史记录"),
                           QStringLiteral("支付宝提现"),       QStringLiteral("支付宝支付总金额:"),
                           QStringLiteral("ali")};
    return k;
}

QString AccountText(const PayKind& kind, const QString& shopId, const QString& shopName, const AccountFigures& figures)
{
    // Lines are joined with '\r', and the figures are inserted as the reply's text without any
    // number formatting.
    return QStringList{QStringLiteral("店铺ID:") + shopId,
                       QStringLiteral("店铺名称:") + shopName,
                       kind.totalLine + kYuan + figures.total,
                       QStringLiteral("微信支付宝已提现总金额:") + kYuan + figures.receive,
                       QStringLiteral("微信支付宝总余额:") + kYuan + figures.balance}
        .join(QLatin1Char('\r'));
}

JsonBody BalanceQueryBody(const QString& shopId)
{
    JsonBody body;
    body.add(QStringLiteral("shopid"), shopId);
    return body;
}

// All three fields are read before fields.ok() is checked, and *figures is written only on
// success, so a failed read leaves the caller's figures untouched.
bool ParseBalanceReply(const PayKind& kind, const QString& reply, AccountFigures* figures)
{
    if (!cloud::ReplySaysTrue(reply))
        return false;
    const cloud::ReplyFields fields(reply);
    AccountFigures read;
    read.total = fields.str(kind.replyKey);
    read.receive = fields.str(QStringLiteral("receive"));
    read.balance = fields.str(QStringLiteral("balance"));
    if (!fields.ok())
        return false;
    *figures = read;
    return true;
}

// Trailing slashes are stripped first, so "site/" and "site" both give "site/admin/"; a blank
// setting gives an empty address, which hides the link and makes withdrawal do nothing.
QString WithdrawAddress()
{
    QString site = cloud::settings().adminSite.trimmed();
    if (site.isEmpty())
        return {};
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QStringLiteral("/admin/");
}

// With alias "t" and column weixin this gives ifnull(t.weixin,0)>0: a NULL amount counts as 0, so
// only positive payments match.
QString PaidCondition(const PayKind& kind, const QString& alias)
{
    const QString column = alias.isEmpty() ? kind.column : alias + QLatin1Char('.') + kind.column;
    return QStringLiteral("ifnull(") + column + QStringLiteral(",0)>0");
}

HistoryFooters ReadHistoryFooters(db::Connection& conn, const PayKind& kind)
{
    // Each row taken to the cent as the grid shows it (1.005 shows and counts as 1.01), then
    // summed: the footers are exact sums of what the rows show. SQLite's round() works on the
    // binary value (1.005*100 is 100.4999...) and would disagree with the rows.
    const QString sql = QStringLiteral("select total_money,") + kind.column + QStringLiteral(" from orderlist where ")
                        + PaidCondition(kind);
    HistoryFooters f;
    const auto amount = [](const db::RowReader& r, int column) {
        return r.isReal(column) ? r.number(column) : r.value(column).toDouble();
    };
    db::Query q(conn, sql);
    q.scan([&](const db::RowReader& r) {
        f.moneyCents += num::ToCents(amount(r, 0));
        f.paidCents += num::ToCents(amount(r, 1));
    });
    return f;
}

HistoryModel::HistoryModel(db::Connection& conn, const PayKind& kind, QObject* parent)
    : db::KeyedTableModel(conn, kTable, QStringLiteral("t.rowid"),
                          {{QStringLiteral("t.order_id"), QStringLiteral("流水号"), false},
                           {QStringLiteral("t.card_id"), QStringLiteral("会员卡号"), false},
                           {QStringLiteral("t.order_date"), QStringLiteral("订单日期"), false},
                           {QStringLiteral("t.total_money"), QStringLiteral("总金额"), false},
                           {QStringLiteral("t.") + kind.column, kind.gridTitle, false},
                           {QStringLiteral("t.seller"), QStringLiteral("收银员"), false},
                           {QStringLiteral("t1.sales_No"), QStringLiteral("销售人员"), false}},
                          parent)
{
    // This is the same paid test the footers use, so the rows and the sums cover the same orders.
    setFilter(PaidCondition(kind, QStringLiteral("t")));
    // Rows start sorted by date, newest first, matching the header mark the form sets.
    setOrder(ColDate, Qt::DescendingOrder);
}

bool HistoryModel::isSortable(int column)
{
    // Only order id, card and seller re-sort; the date order exists only as the initial order.
    return column == ColOrderId || column == ColCard || column == ColSeller;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    QVariant v = db::KeyedTableModel::data(index, role);
    // Amounts stored as text become doubles so the money format applies, e.g. " 12.5 " shows 12.5
    // and "abc" shows 0.
    if ((index.column() == ColMoney || index.column() == ColPaid) && !v.isNull() &&
        v.typeId() != QMetaType::Double && v.typeId() != QMetaType::LongLong) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return v;
}

void HistoryModel::sort(int column, Qt::SortOrder order)
{
    // Other columns are ignored here, and the header click handler then restores the mark via
    // keepSortMark.
    if (!isSortable(column))
        return;
    try {
        db::KeyedTableModel::sort(column, order);
    } catch (const db::DbError& e) {
        // A database error while re-sorting is turned into readFailed, which the form shows in a
        // message box, instead of escaping from the view's sort call.
        emit readFailed(db::describe(e));
    }
}

TPayHistoryForm::TPayHistoryForm(const PayKind& kind, const PayHistoryContext& ctx, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_ctx(ctx)
{
    setObjectName(kind.column == QStringLiteral("weixin") ? QStringLiteral("FrmWebChatPay") : QStringLiteral("FrmAliPay"));
    setWindowTitle(kind.caption);
    resize(980, 640);
    auto* lay = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* accountBox = new QGroupBox;
    auto* accountLay = new QHBoxLayout(accountBox);
    infoLabel = new QLabel;
    infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ReFreshBtn = new QPushButton(QStringLiteral("刷新信息"));
    ReFreshBtn->setAutoDefault(false);
    accountLay->addWidget(infoLabel, 1);
    accountLay->addWidget(ReFreshBtn, 0, Qt::AlignTop);
    top->addWidget(accountBox, 2);

    auto* withdrawBox = new QGroupBox(QStringLiteral("提现"));
    auto* withdrawLay = new QVBoxLayout(withdrawBox);
    withdrawBtn = new QPushButton(kind.withdrawCaption);
    withdrawBtn->setAutoDefault(false);
    linkLabel = new QLabel;
    linkLabel->setTextFormat(Qt::RichText);
    // The label does not open links itself: linkActivated goes to tixianBtnClick, which uses
    // openPage.
    linkLabel->setOpenExternalLinks(false);
    linkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    withdrawLay->addWidget(withdrawBtn);
    withdrawLay->addWidget(linkLabel);
    withdrawLay->addStretch();
    top->addWidget(withdrawBox, 1);
    lay->addLayout(top);

    auto* historyBox = new QGroupBox(kind.historyTitle);
    auto* historyLay = new QVBoxLayout(historyBox);
    DBGridEh1 = new ui::FooterGrid;
    ZQuery1 = new HistoryModel(*ctx.conn, kind, this);
    DBGridEh1->setModel(ZQuery1);
    DBGridEh1->setEditMode(false);
    DBGridEh1->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setColumnFormat(ColMoney, moneyFormat());
    DBGridEh1->setColumnFormat(ColPaid, moneyFormat());
    DBGridEh1->setFooterVisible(true);
    DBGridEh1->view()->horizontalHeader()->setSortIndicator(ColDate, Qt::DescendingOrder);
    historyLay->addWidget(DBGridEh1);
    lay->addWidget(historyBox, 1);

    connect(ReFreshBtn, &QPushButton::clicked, this, &TPayHistoryForm::ReFreshBtnClick);
    connect(withdrawBtn, &QPushButton::clicked, this, &TPayHistoryForm::tixianBtnClick);
    connect(linkLabel, &QLabel::linkActivated, this, [this] { tixianBtnClick(); });
    // Titles that do not sort keep the mark of the order shown.
    connect(DBGridEh1->view()->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { keepSortMark(); });
    connect(ZQuery1, &HistoryModel::readFailed, this,
            [this](const QString& reason) { msg::failed(this, QStringLiteral("读取支付记录"), reason); });

    FormCreate();
}

void TPayHistoryForm::FormCreate()
{
    // Empty figures go in first, so the label is filled before the balance query answers, or if it
    // never does.
    showFigures(AccountFigures{});
    const QString address = WithdrawAddress();
    // The address is escaped both as href and as visible text; with no admin site the label stays
    // empty.
    linkLabel->setText(address.isEmpty() ? QString()
                                         : QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(),
                                                                                       address.toHtmlEscaped()));
    ReFreshBtnClick();
    openHistory();
}

void TPayHistoryForm::showFigures(const AccountFigures& figures)
{
    // An unset shopId or shopName callback shows as empty text.
    infoLabel->setText(AccountText(m_kind, m_ctx.shopId ? m_ctx.shopId() : QString(),
                                   m_ctx.shopName ? m_ctx.shopName() : QString(), figures));
}

void TPayHistoryForm::ReFreshBtnClick()
{
    const QString shopId = m_ctx.shopId ? m_ctx.shopId() : QString();
    // Nothing is queried when offline, when the isOnline callback is unset, or when the shop id is
    // empty.
    if (!(m_ctx.isOnline && m_ctx.isOnline()) || shopId.isEmpty())
        return;
    // A query already running turns a second click into a no-op.
    if (refreshTask && refreshTask->isRunning())
        return;
    const JsonBody body = BalanceQueryBody(shopId);
    // The kind is copied into the worker lambda so the worker never reads the form's members.
    const PayKind kind = m_kind;
    refreshTask = cloud::RunTask(
        this,
        [body, kind] {
            AccountFigures figures;
            const bool ok = ParseBalanceReply(kind, cloud::PostApi(QString::fromLatin1(kBalanceQueryPath), body), &figures);
            return std::make_pair(ok, figures);
        },
        [this](const std::pair<bool, AccountFigures>& answer) {
            // A failed query keeps what the label shows ("￥xxx" or the last figures).
            if (answer.first)
                showFigures(answer.second);
        });
    refreshTask->disableWhileRunning({ReFreshBtn});
    refreshTask->showBusyOn(infoLabel);
}

void TPayHistoryForm::tixianBtnClick()
{
    // The setting is read again on each click, so a changed admin site applies without reopening
    // the form.
    const QString address = WithdrawAddress();
    if (!address.isEmpty() && m_ctx.openPage)
        m_ctx.openPage(address);
}

void TPayHistoryForm::openHistory()
{
    try {
        // The rows and the sums from one state of the file.
        db::ReadTransaction read(*m_ctx.conn);
        // Any DbError from the refresh or from the sums skips the footers and column fitting and
        // shows one message.
        ZQuery1->refresh();
        const HistoryFooters f = ReadHistoryFooters(*m_ctx.conn, m_kind);
        DBGridEh1->setFooterText(ColOrderId, QStringLiteral("合计:"));
        DBGridEh1->setFooterValue(ColMoney, double(f.moneyCents) / 100.0, moneyFormat());
        DBGridEh1->setFooterValue(ColPaid, double(f.paidCents) / 100.0, moneyFormat());
        DBGridEh1->fitColumnsToContents();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取支付记录"), e));
    }
    // Runs even after a failure, so the header mark still matches the model's order.
    keepSortMark();
}

void TPayHistoryForm::keepSortMark()
{
    // Taken from the model's own order, so a click on a column that does not sort leaves the mark
    // on the column actually in use.
    DBGridEh1->view()->horizontalHeader()->setSortIndicator(ZQuery1->orderColumn(), ZQuery1->order());
}

void TPayHistoryForm::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the dialog directly; every other key gets QDialog's default handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tl::payments
