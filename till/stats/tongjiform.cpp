/*
 * Builds the day statistics dialog and fills it. The constructor lays out a date picker, a cashier
 * list read from the seller table, two footer grids and four action buttons, then runs query once.
 * query reads the orders, quantity, sums and goods for the chosen day and cashier inside one read
 * transaction, refills both models and their footers, and stores the figures in m_summary and the
 * day in m_queriedDay. Print, SMS, WeChat push and share all work from those stored figures rather
 * than from the pickers, so they describe the last successful query.
 */
#include "till/stats/tongjiform.h"

#include "common/cloudops.h"
#include "common/cloudpost.h"
#include "common/cloudreply.h"
#include "common/cloudsettings.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/posprint.h"
#include "common/sms.h"
#include "common/textfile.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/settings/tillsettings.h"
#include "till/sms/tillsms.h"
#include "till/stats/shaidanform.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::till {

namespace {

// Stored on each order row's first cell, so shareBtnClick reads the raw total instead of parsing
// the formatted money text, which is empty for zero.
const int kTotalRole = Qt::UserRole + 1;     // an order row's total_money as a number

void styleGrid(ui::FooterGrid* grid)
{
    ui::setSelectedRowColours(grid->view());
    grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setFooterVisible(true);
}

QStandardItem* cell(const QString& text, bool right = false)
{
    auto* item = new QStandardItem(text);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

TtongjiForm::TtongjiForm(TmainForm& main) : QDialog(&main), m_main(main)
{
    setWindowTitle(QStringLiteral("日统计表"));
    resize(1000, 600);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // Opens on the current date; the pickers take effect only when query runs.
    dateEdit = new QDateEdit(QDate::currentDate(), this);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setCalendarPopup(true);
    sellerBox = new QComboBox(this);
    sellerBox->addItem(QStringLiteral("所有收银员"));
    try {
        // Only sellers with admin below 2 are listed; on a read error only 所有收银员 remains and the
        // dialog still opens.
        db::Query q(main.dm().ZConnection, QStringLiteral("select seller from seller where admin<2"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            sellerBox->addItem(q.text(QStringLiteral("seller")));
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("读取收银员失败：") + db::describe(e));
    }
    queryBtn = new QPushButton(QStringLiteral("查询"), this);
    top->addWidget(new QLabel(QStringLiteral("日期："), this));
    top->addWidget(dateEdit);
    top->addWidget(new QLabel(QStringLiteral("收银员："), this));
    top->addWidget(sellerBox);
    top->addWidget(queryBtn);
    top->addStretch(1);
    outer->addLayout(top);

    pages = new QTabWidget(this);
    ordersGrid = new ui::FooterGrid(pages);
    goodsGrid = new ui::FooterGrid(pages);
    // Twelve columns, matching the labels; query fills each row in this same order.
    m_orders = new QStandardItemModel(0, 12, this);
    m_orders->setHorizontalHeaderLabels({QStringLiteral("流水号"), QStringLiteral("销售额"), QStringLiteral("收现金"),
                                         QStringLiteral("银联支付"), QStringLiteral("微信支付"), QStringLiteral("支付宝支付"),
                                         QStringLiteral("微信转账"), QStringLiteral("支付宝转账"), QStringLiteral("储值卡支付"),
                                         QStringLiteral("会员卡号"), QStringLiteral("销售人员"), QStringLiteral("收银员")});
    m_goods = new QStandardItemModel(0, 5, this);
    m_goods->setHorizontalHeaderLabels({QStringLiteral("条码"), QStringLiteral("名称"), QStringLiteral("类别"),
                                        QStringLiteral("数量"), QStringLiteral("金额")});
    ordersGrid->setModel(m_orders);
    goodsGrid->setModel(m_goods);
    styleGrid(ordersGrid);
    styleGrid(goodsGrid);
    pages->addTab(ordersGrid, QStringLiteral("流水单"));
    pages->addTab(goodsGrid, QStringLiteral("销售商品"));
    outer->addWidget(pages, 1);

    auto* buttons = new QHBoxLayout;
    printBtn = new QPushButton(QStringLiteral("打印"), this);
    smsBtn = new QPushButton(QStringLiteral("短信通知"), this);
    wxBtn = new QPushButton(QStringLiteral("微信通知店主"), this);
    shareBtn = new QPushButton(QStringLiteral("晒单"), this);
    shareBtn->setToolTip(QStringLiteral("选中某一单可以进行微信晒单"));
    buttons->addStretch(1);
    for (QPushButton* b : {printBtn, smsBtn, wxBtn, shareBtn}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    queryBtn->setAutoDefault(false);

    // "短信通知" is offered when a send can work: the kit with an account, or the cloud with a shop id.
    const int mode = sms::currentMode();
    bool canSend = false;
    if (mode == tl::sms::Kit) {
        try {
            canSend = !sms::readAccount(main.dm().ZConnection).user.isEmpty();
        } catch (const db::DbError&) {
        }
    } else {
        canSend = IsOnline && !ShopId.isEmpty();
    }
    smsBtn->setEnabled(canSend);

    connect(queryBtn, &QPushButton::clicked, this, [this] { query(); });
    connect(printBtn, &QPushButton::clicked, this, &TtongjiForm::printBtnClick);
    connect(smsBtn, &QPushButton::clicked, this, &TtongjiForm::smsBtnClick);
    connect(wxBtn, &QPushButton::clicked, this, &TtongjiForm::wxBtnClick);
    connect(shareBtn, &QPushButton::clicked, this, &TtongjiForm::shareBtnClick);
    // Filled straight away, so the dialog opens on today's figures for all cashiers.
    query();
}

bool TtongjiForm::query()
{
    // Both exits restore the cursor: the catch does so before its message, and the end of the
    // method after the grids are filled.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    stats::Filter f;
    f.day = dateEdit->date();
    // Index 0 is 所有收银员; it maps to an empty seller, so no seller clause is added.
    f.seller = sellerBox->currentIndex() > 0 ? sellerBox->currentText() : QString();
    std::vector<stats::OrderRow> orders;
    std::vector<stats::GoodsRow> goods;
    stats::Summary s;
    try {
        db::Connection& c = m_main.dm().ZConnection;
        // One snapshot: a checkout meanwhile cannot make the footers disagree with the list.
        db::ReadTransaction read(c);
        orders = stats::dayOrders(c, f);
        s.quantity = stats::dayQuantity(c, f);
        s.sums = stats::daySums(c, f);
        goods = stats::dayGoods(c, f);
    } catch (const db::DbError& e) {
        QApplication::restoreOverrideCursor();
        msg::error(this, QStringLiteral("统计查询失败：") + db::describe(e));
        return false;
    }
    // The order count is the number of rows fetched, not a separate query.
    s.orders = int(orders.size());
    // The combo's text is used, so an all-cashier summary prints 所有收银员 as the cashier.
    s.cashier = sellerBox->currentText();
    // Only a successful query updates the summary and the day; after a failure the actions keep
    // the previous figures.
    m_summary = s;
    m_queriedDay = f.day;

    m_orders->removeRows(0, m_orders->rowCount());
    for (const stats::OrderRow& o : orders) {
        QList<QStandardItem*> row;
        row << cell(o.orderId);
        row.last()->setData(o.total, kTotalRole);
        // Money columns in the order total, cash, yinlian, weixin, zhifb, wxtransfer, alitransfer,
        // kafu, which is headers 1 to 8.
        for (double v : {o.total, o.cash, o.yinlian, o.weixin, o.zhifb, o.wxtransfer, o.alitransfer, o.kafu})
            row << cell(stats::moneyCell(CurrencySign, v), true);
        row << cell(o.cardId) << cell(o.salesNo) << cell(o.seller);
        m_orders->appendRow(row);
    }
    ordersGrid->setFooterText(0, QStringLiteral("总计:") + QString::number(s.orders) + QStringLiteral("次"));
    // The same order as the row cells, so footer i+1 sits under column i+1; these sums come from
    // daySums, not from adding up the rows.
    const double money[] = {s.sums.money, s.sums.cash, s.sums.yinlian, s.sums.weixin,
                            s.sums.zhifb, s.sums.wxtransfer, s.sums.alitransfer, s.sums.kafu};
    for (int i = 0; i < 8; ++i)
        ordersGrid->setFooterText(1 + i, stats::moneyFooter(money[i]));
    // The quantity comes from dayQuantity over the detail lines and is shown under columns 9 and
    // 10.
    ordersGrid->setFooterText(9, QStringLiteral("销售数量:"));
    ordersGrid->setFooterText(10, num::FloatToStr(s.quantity));

    m_goods->removeRows(0, m_goods->rowCount());
    // Unlike the orders footers, the goods footers are summed on the client from the fetched rows.
    double quantity = 0, amount = 0;
    for (const stats::GoodsRow& g : goods) {
        m_goods->appendRow({cell(g.barcode), cell(g.name), cell(g.className), cell(num::FloatToStr(g.quantity), true),
                            cell(stats::moneyCell(CurrencySign, g.amount), true)});
        quantity += g.quantity;
        amount += g.amount;
    }
    // Counts goods groups; three rows give 总计:3种.
    goodsGrid->setFooterText(0, QStringLiteral("总计:") + QString::number(goods.size()) + QStringLiteral("种"));
    goodsGrid->setFooterText(3, num::FloatToStr(quantity));
    goodsGrid->setFooterText(4, stats::moneyFooter(amount));
    QApplication::restoreOverrideCursor();
    return true;
}

void TtongjiForm::printBtnClick()
{
    // The summary is written beside the program, and the printer is given this file's path.
    const QString path = AppPath + QStringLiteral("日统计.txt");
    // The print time is now, but the printed day is the queried one.
    if (!textfile::writeAtomic(path, stats::printText(m_summary, m_queriedDay, QDateTime::currentDateTime()))) {
        msg::error(this, QStringLiteral("无法写入文件：") + path);
        return;
    }
    // With PrintOff the file is still written, but nothing is printed.
    if (!PrintOff)
        posprint::PosPrintReceipt(PrinterName, path, QString(), 0, QString(), QString(), QString(), QString(), m_main.settings.paper);
}

void TtongjiForm::smsBtnClick()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString mobile = m_main.settings.mobile.trimmed();
    // The owner's mobile must be eleven digits in either mode.
    if (!sms::isElevenDigits(mobile)) {
        msg::warning(this, QStringLiteral("店主手机号码不正确"));
        return;
    }
    if (sms::currentMode() == tl::sms::Kit) {
        // In Kit mode a cleared dx setting makes the click do nothing.
        if (!m_main.settings.dx)
            return;
        // The callback may run after the dialog is gone; the QPointer is null then, and the
        // callback returns before touching smsBtn.
        QPointer<TtongjiForm> self(this);
        smsBtn->setEnabled(false);
        m_main.sendMsgs(this, {{mobile, stats::smsText(m_summary, m_queriedDay, now)}},
                        [self](bool loggedIn, const QStringList& results) {
                            if (!self)
                                return;
                            self->smsBtn->setEnabled(true);
                            if (!loggedIn)
                                msg::warning(self, QStringLiteral("请先登录，然后再发短信"));
                            else
                                msg::info(self, QStringLiteral("已发短信通知:") + results.value(0));
                        },
                        this);
        return;
    }
    // Cloud mode sends on a detached worker with its values copied in; no result is shown and the
    // button stays enabled.
    if (IsOnline && !ShopId.isEmpty()) {
        const QString parm = stats::smsParm(m_summary, m_queriedDay, now);
        const QString shopId = ShopId;
        cloud::RunDetached([shopId, mobile, parm] { cloud::SendShopSms(shopId, mobile, QStringLiteral("8381"), parm); });
    }
}

void TtongjiForm::wxBtnClick()
{
    const QDate today = QDate::currentDate();
    // Both the last query and the picker must be today, so a date that was changed but not queried
    // is refused as well.
    if (m_queriedDay != today || dateEdit->date() != today) {
        msg::warning(this, QStringLiteral("只能对当天进行日记推送!"));
        return;
    }
    // At most one push at a time; m_push turns null once its task object is destroyed.
    if (m_push && m_push->isRunning())
        return;
    const QString shopId = ShopId;
    bool serviceUsed = false;
    int returns = 0;
    try {
        db::Query q(m_main.dm().ZConnection, QStringLiteral("select isuse from services where sername=:n"));
        q.bind(QStringLiteral(":n"), QStringLiteral("微信日结"));
        q.open();
        // The service counts as on only when an isuse row exists and its trimmed text is exactly
        // -1.
        serviceUsed = !q.isEmpty() && q.text(QStringLiteral("isuse")).trimmed() == QLatin1String("-1");
        // Returns are counted across all cashiers for today, whichever cashier the summary was
        // queried for.
        returns = stats::dayReturns(m_main.dm().ZConnection, today);
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("读取数据失败：") + db::describe(e));
        return;
    }
    // Without a configured API the click ends here with no message.
    if (!cloud::settings().hasApi())
        return;
    // The online test is made now, whatever the service switch says; then, online with a shop id
    // and the service on, the push. Both on a worker.
    const bool push = serviceUsed && !shopId.isEmpty();
    const JsonBody body = stats::pushBody(shopId, Shop.shopname, m_summary, CurrentUser, returns);
    m_push = cloud::RunTask(this,
                            [body, push]() -> int {
                                // -1 stands for offline or no push and shows nothing; 1 or 0
                                // depends on whether the reply text contains "true".
                                if (!cloud::CheckOnline(cloud::Program::Till) || !push)
                                    return -1;
                                return cloud::PostApi(QStringLiteral("/wx/msg/day"), body).contains(QLatin1String("true")) ? 1 : 0;
                            },
                            [this](int result) {
                                if (result == 1)
                                    msg::info(this, QStringLiteral("日结推送成功!"));
                                else if (result == 0)
                                    msg::error(this, QStringLiteral("日结推送失败!"));
                            });
    m_push->disableWhileRunning({wxBtn});
    m_push->showBusyOn(this);
}

void TtongjiForm::shareBtnClick()
{
    // A modal share dialog on the stack; its amount is only prefilled and can still be edited.
    TFrmShaiDan share(this);
    if (m_orders->rowCount() > 0) {
        // The current order, the first one while none was chosen.
        const QModelIndex current = ordersGrid->view()->currentIndex();
        // siblingAtColumn(0) reaches the cell holding kTotalRole whatever column is current; with
        // row 2, column 5 current, row 2's total is read.
        const QModelIndex order = current.isValid() ? current.siblingAtColumn(0) : m_orders->index(0, 0);
        share.setMoney(order.data(kTotalRole).toDouble());
    }
    share.exec();
}

void TtongjiForm::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter rerun the query instead of reaching QDialog, whose handling would press a
    // default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        query();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tl::till
