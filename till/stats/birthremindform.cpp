/*
 * A daily-information dialog with three stacked pages: a home page counting low-stock goods and
 * members with a birthday today or tomorrow, a low-stock grid, and a page with today's and
 * tomorrow's birthday grids plus a birthday SMS text. Each show refreshes the home page and
 * returns to it; the links switch pages and load their grid, and Back returns home. Sending
 * reloads the current birthday grid, then uses the kit through TmainForm::sendMsgs or the cloud
 * shop SMS, depending on the mode. The SMS text is kept in a file beside the program and saved on
 * focus loss, only in kit mode.
 */
#include "till/stats/birthremindform.h"

#include "common/cloudops.h"
#include "common/cloudsettings.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/textfile.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"
#include "till/sms/tillsms.h"
#include "till/stats/tillstats.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tl::till {

namespace {

// Background for rows whose birthday text equals tomorrow's solar or lunar text.
const QColor kTomorrow(0xa6, 0xca, 0xf0);   // colour value 15780518

// Read-only grids that select whole rows and show no row numbers.
QTableWidget* makeGrid(QWidget* parent, const QStringList& headers)
{
    auto* g = new QTableWidget(0, int(headers.size()), parent);
    g->setHorizontalHeaderLabels(headers);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    ui::setSelectedRowColours(g);
    return g;
}

// Kit-mode birthday text, read by refresh and written by saveText.
QString textPath()
{
    return AppPath + QStringLiteral("生日短信.txt");
}

}  // namespace

// The pages are added in a fixed order: 0 home, 1 low stock, 2 birthdays. refresh, showLowStock,
// showBirthdays and Back all use these indexes.
TbirthRemindForm::TbirthRemindForm(TmainForm& main) : QDialog(&main), m_main(main)
{
    setWindowTitle(QStringLiteral("每日资讯"));
    resize(760, 520);
    auto* outer = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    outer->addWidget(pages, 1);

    auto* home = new QWidget(pages);
    auto* hl = new QVBoxLayout(home);
    auto* lowRow = new QHBoxLayout;
    lowLabel = new QLabel(home);
    lowLink = new QPushButton(QStringLiteral("详情点击"), home);
    lowLink->setFlat(true);
    lowRow->addWidget(lowLabel);
    lowRow->addWidget(lowLink);
    lowRow->addStretch(1);
    auto* birthRow = new QHBoxLayout;
    birthLabel = new QLabel(home);
    birthLink = new QPushButton(QStringLiteral("详情点击"), home);
    birthLink->setFlat(true);
    birthRow->addWidget(birthLabel);
    birthRow->addWidget(birthLink);
    birthRow->addStretch(1);
    hl->addLayout(lowRow);
    hl->addLayout(birthRow);
    hl->addStretch(1);
    infoLink = new QLabel(home);
    infoLink->setOpenExternalLinks(true);
    infoLink->hide();
    hl->addWidget(infoLink);
    pages->addWidget(home);

    lowGrid = makeGrid(pages, {QStringLiteral("条码"), QStringLiteral("货号"), QStringLiteral("名称"), QStringLiteral("供应商"),
                               QStringLiteral("规格"), QStringLiteral("库存")});
    pages->addWidget(lowGrid);

    auto* birthPage = new QWidget(pages);
    auto* bl = new QVBoxLayout(birthPage);
    birthTabs = new QTabWidget(birthPage);
    const QStringList heads{QStringLiteral("卡号"),     QStringLiteral("姓名"), QStringLiteral("电话"),
                            QStringLiteral("积分"),     QStringLiteral("消费次数"), QStringLiteral("生日"),
                            QStringLiteral("农历"),     QStringLiteral("办卡日期"), QStringLiteral("有效日期")};
    todayGrid = makeGrid(birthTabs, heads);
    tomorrowGrid = makeGrid(birthTabs, heads);
    birthTabs->addTab(todayGrid, QStringLiteral("今天过生日的会员"));
    birthTabs->addTab(tomorrowGrid, QStringLiteral("明天过生日的会员"));
    bl->addWidget(birthTabs, 1);
    bl->addWidget(new QLabel(QStringLiteral("生日短信："), birthPage));
    smsMemo = new QPlainTextEdit(birthPage);
    smsMemo->setMaximumHeight(80);
    smsMemo->setTabChangesFocus(true);   // Tab leaves the box: a typed TAB would go out in the SMS
    smsMemo->installEventFilter(this);
    bl->addWidget(smsMemo);
    auto* br = new QHBoxLayout;
    br->addStretch(1);
    sendBtn = new QPushButton(QStringLiteral("发送"), birthPage);
    br->addWidget(sendBtn);
    bl->addLayout(br);
    pages->addWidget(birthPage);

    auto* bottom = new QHBoxLayout;
    backBtn = new QPushButton(QStringLiteral("返回"), this);
    bottom->addStretch(1);
    bottom->addWidget(backBtn);
    outer->addLayout(bottom);
    // With autoDefault off, Enter does not press whichever button last had focus.
    for (QPushButton* b : {lowLink, birthLink, sendBtn, backBtn})
        b->setAutoDefault(false);

    connect(lowLink, &QPushButton::clicked, this, &TbirthRemindForm::showLowStock);
    connect(birthLink, &QPushButton::clicked, this, &TbirthRemindForm::showBirthdays);
    connect(backBtn, &QPushButton::clicked, this, [this] { pages->setCurrentIndex(0); });
    // Tab 0 loads today and tab 1 loads tomorrow, each from the current date when the tab changes.
    connect(birthTabs, &QTabWidget::currentChanged, this, [this](int i) {
        loadBirthdays(i == 0 ? todayGrid : tomorrowGrid, i == 0 ? today() : today().addDays(1));
    });
    connect(sendBtn, &QPushButton::clicked, this, &TbirthRemindForm::sendBtnClick);
}

void TbirthRemindForm::showEvent(QShowEvent* event)
{
    // The counts and the SMS text are rebuilt on every show, so a reopened dialog never shows
    // stale figures.
    refresh();
    QDialog::showEvent(event);
}

void TbirthRemindForm::refresh()
{
    pages->setCurrentIndex(0);
    const QDate day = today();
    db::Connection& c = m_main.dm().ZConnection;
    try {
        const double threshold = stats::lowWarning(c);
        lowLabel->setText(QStringLiteral("低库存商品： ") + QString::number(stats::lowStockCount(c, threshold))
                          + QStringLiteral(" 个"));
        // Today's and tomorrow's members are counted with two queries. A member listed on both
        // days is counted twice.
        const size_t count = stats::birthdays(c, day).size() + stats::birthdays(c, day.addDays(1)).size();
        birthLabel->setText(QStringLiteral("有") + QString::number(count) + QStringLiteral("个会员即将过生日"));
    } catch (const db::DbError& e) {
        lowLabel->setText(QStringLiteral("读取数据失败：") + db::describe(e));
        birthLabel->clear();
    }
    const QString site = cloud::settings().helpSite;
    // The link appears only when online and a help site is configured.
    if (IsOnline && !site.isEmpty()) {
        const QString url = site + QStringLiteral("/info/index.php");
        infoLink->setText(QStringLiteral("<a href=\"%1\">每日资讯</a>").arg(url.toHtmlEscaped()));
        infoLink->show();
    } else {
        infoLink->hide();
    }
    // Signals are blocked so that resetting to the first tab does not load a grid while the home
    // page is showing.
    birthTabs->blockSignals(true);
    birthTabs->setCurrentIndex(0);
    birthTabs->blockSignals(false);
    // Only kit mode sends the memo's text. The cloud sends a fixed template with just the name and
    // shop, so there the memo shows the default text, disabled.
    if (sms::currentMode() == tl::sms::Kit) {
        bool ok = false;
        // A missing or unreadable file leaves `ok` false, and the default text is used.
        const QString text = QFile::exists(textPath()) ? textfile::read(textPath(), &ok) : QString();
        smsMemo->setPlainText(ok ? text : stats::defaultBirthdayText());
        smsMemo->setEnabled(true);
    } else {
        smsMemo->setPlainText(stats::defaultBirthdayText());
        smsMemo->setEnabled(false);
    }
}

void TbirthRemindForm::showLowStock()
{
    pages->setCurrentIndex(1);
    // Cleared first, so a failed read leaves an empty grid rather than the old rows.
    lowGrid->setRowCount(0);
    try {
        db::Connection& c = m_main.dm().ZConnection;
        const auto rows = stats::lowStock(c, stats::lowWarning(c));
        lowGrid->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r) {
            const auto& l = rows[size_t(r)];
            const QStringList cells{l.barcode, l.goodsNo, l.name, l.supplier, l.guige, num::FloatToStr(l.amount)};
            for (int col = 0; col < cells.size(); ++col)
                lowGrid->setItem(r, col, new QTableWidgetItem(cells.at(col)));
        }
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("读取低库存商品失败：") + db::describe(e));
    }
}

void TbirthRemindForm::showBirthdays()
{
    pages->setCurrentIndex(2);
    const int i = birthTabs->currentIndex();
    loadBirthdays(i == 0 ? todayGrid : tomorrowGrid, i == 0 ? today() : today().addDays(1));
}

void TbirthRemindForm::loadBirthdays(QTableWidget* grid, const QDate& day)
{
    grid->setRowCount(0);
    std::vector<stats::BirthdayRow> rows;
    try {
        rows = stats::birthdays(m_main.dm().ZConnection, day);
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("读取会员生日失败：") + db::describe(e));
        return;
    }
    // The highlight always compares against tomorrow, whichever grid and day are being loaded.
    const QDate tomorrow = today().addDays(1);
    const QString solar = stats::solarText(tomorrow), lunarDay = stats::lunarText(tomorrow);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& b = rows[size_t(r)];
        const QStringList ordered{b.cardId, b.name, b.tel, QString::number(b.points), QString::number(b.buyTimes),
                                  b.birthday, b.lunar ? QStringLiteral("是") : QStringLiteral("否"), b.regDate, b.validDate};
        // The empty test stops an empty lunar text from matching members whose birthday text is
        // empty.
        const bool isTomorrow = b.birthday == solar || (!lunarDay.isEmpty() && b.birthday == lunarDay);
        for (int col = 0; col < ordered.size(); ++col) {
            auto* item = new QTableWidgetItem(ordered.at(col));
            if (isTomorrow)
                item->setBackground(kTomorrow);
            grid->setItem(r, col, item);
        }
    }
    // Only a non-empty today grid writes to the main form's status panel.
    if (grid == todayGrid && !rows.empty())
        m_main.statusPanel1->setText(QStringLiteral("今明日") + QString::number(rows.size()) + QStringLiteral("位会员过生日"));
}

void TbirthRemindForm::sendBtnClick()
{
    // A running cloud send blocks a second one; kit sends instead disable the button until their
    // callback.
    if (m_send && m_send->isRunning())
        return;
    QTableWidget* grid = birthTabs->currentIndex() == 0 ? todayGrid : tomorrowGrid;
    // The list as it is now, for the day the clock shows.
    loadBirthdays(grid, birthTabs->currentIndex() == 0 ? today() : today().addDays(1));
    QList<std::pair<QString, QString>> messages;
    QList<std::pair<QString, QString>> cloudList;   // tel, "name|&|shop"
    const QString text = smsMemo->toPlainText();
    for (int r = 0; r < grid->rowCount(); ++r) {
        // Columns follow `heads`: 1 is the name, 2 the phone.
        const QString tel = grid->item(r, 2)->text();
        const QString name = grid->item(r, 1)->text();
        // Only the length is checked here; rows with other phone lengths are skipped silently.
        if (tel.size() != 11)
            continue;
        messages << std::pair{tel, stats::birthdayMessage(text, name, Shop.shopname)};
        cloudList << std::pair{tel, name + QStringLiteral("|&|") + Shop.shopname};
    }
    if (messages.isEmpty())
        return;
    // The guard lets callbacks that finish after the dialog is destroyed do nothing.
    QPointer<TbirthRemindForm> self(this);
    // Nothing is reported when nothing was sent.
    auto report = [self](int sent) {
        if (self && sent > 0)
            msg::info(self, QStringLiteral("已发送生日短信") + QString::number(sent) + QStringLiteral("条"));
    };
    if (sms::currentMode() == tl::sms::Kit) {
        sendBtn->setEnabled(false);
        m_main.sendMsgs(this, messages,
                        [self, report](bool loggedIn, const QStringList& results) {
                            if (!self)
                                return;
                            self->sendBtn->setEnabled(true);
                            if (!loggedIn) {
                                msg::warning(self, QStringLiteral("请先登录，然后再发短信"));
                                return;
                            }
                            // Only results equal to the success text are counted as sent.
                            report(int(results.count(QStringLiteral("发送成功"))));
                        },
                        this);
        return;
    }
    // Cloud sending needs the online test passed and a shop id; otherwise the click does nothing.
    if (!IsOnline || ShopId.isEmpty())
        return;
    const QString shopId = ShopId;
    m_send = cloud::RunTask(this,
                            [cloudList, shopId] {
                                int sent = 0;
                                for (const auto& [tel, parm] : cloudList)
                                    sent += cloud::SendShopSms(shopId, tel, QStringLiteral("8380"), parm) ? 1 : 0;
                                return sent;
                            },
                            report);
    // The task keeps the button disabled while it runs, and m_send lets the next click see that it
    // is still running.
    m_send->disableWhileRunning({sendBtn});
    m_send->showBusyOn(this);
}

void TbirthRemindForm::saveText()
{
    // Saves only text the cashier could edit, so the cloud's default text is never written to the
    // file.
    if (sms::currentMode() != tl::sms::Kit || !smsMemo->isEnabled())
        return;
    // An atomic write leaves the old file in place if saving fails.
    if (!textfile::writeAtomic(textPath(), smsMemo->toPlainText()))
        msg::error(this, QStringLiteral("无法保存生日短信：") + textPath());
}

bool TbirthRemindForm::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the box saves the text; the event is then passed on unchanged.
    if (watched == smsMemo && event->type() == QEvent::FocusOut)
        saveText();
    return QDialog::eventFilter(watched, event);
}

}  // namespace tl::till
