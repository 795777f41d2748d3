// The sale screen's cloud link: going online (status, ranking, push channel, batch upload), the
// ranking picture, the adverts, Timer3, and the actions of the push frames. The work without
// windows lives in onlinedata.h, batchupload.h and the push frame check of common/.
#include "till/sale/mainform.h"

#include "till/cloud/onlinescreen.h"

#include "common/cloudpost.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/dbkeys.h"
#include "common/jsonbody.h"
#include "common/msgbox.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/settings/helpform.h"
#include "till/core/tdm.h"
#include "till/cloud/onlinedata.h"
#include "till/stats/birthremindform.h"
#include "till/tray/tray.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <mutex>

namespace tl::till {

namespace online {

namespace {

std::mutex g_mutex;
push::Timings g_timings;
BatchOptions g_batch;
int g_rankMs = 1800000;
DailyInfoCall g_dailyInfo;
std::atomic<int> g_batches{0};

}  // namespace

push::Timings pushTimings()
{
    std::lock_guard lock(g_mutex);
    return g_timings;
}
void setPushTimings(const push::Timings& timings)
{
    std::lock_guard lock(g_mutex);
    g_timings = timings;
}
BatchOptions batchOptions()
{
    std::lock_guard lock(g_mutex);
    return g_batch;
}
void setBatchOptions(const BatchOptions& options)
{
    std::lock_guard lock(g_mutex);
    g_batch = options;
}
int rankIntervalMs()
{
    std::lock_guard lock(g_mutex);
    return g_rankMs;
}
void setRankIntervalMs(int ms)
{
    std::lock_guard lock(g_mutex);
    g_rankMs = ms;
}
void setDailyInfoCall(DailyInfoCall call)
{
    std::lock_guard lock(g_mutex);
    g_dailyInfo = std::move(call);
}
int batchesRunning() { return g_batches.load(); }

}  // namespace online

void TmainForm::setupOnline()
{
    m_closing = std::make_shared<std::atomic<bool>>(false);

    ifonlinestatus = new QToolButton(this);
    ifonlinestatus->setAutoRaise(true);
    ifonlinestatus->setFocusPolicy(Qt::NoFocus);
    ifonlinestatus->setIcon(online::onlinePicture(false));
    ifonlinestatus->setToolTip(QStringLiteral("未联网"));
    statusBar()->addPermanentWidget(ifonlinestatus);

    topImageList = online::rankPictures();
    topImage = new QLabel(this);
    topImage->setFixedSize(32, 32);
    if (auto* bar = findChild<QToolBar*>()) {
        auto* gap = new QWidget(bar);
        gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        bar->addWidget(gap);
        bar->addWidget(topImage);
    }
    topImage->hide();   // until a ranking came

    Timer5 = new QTimer(this);
    connect(Timer5, &QTimer::timeout, this, &TmainForm::GetShopRank);
    connect(Timer3, &QTimer::timeout, this, &TmainForm::Timer3Timer);
    m_pushRetry = new QTimer(this);
    m_pushRetry->setSingleShot(true);
    m_pushRetry->setInterval(100);
    connect(m_pushRetry, &QTimer::timeout, this, &TmainForm::runPushActions);
}

void TmainForm::closeOnline()
{
    if (m_closing)
        *m_closing = true;   // a running batch stops between requests and mark attempts
    if (WSClient)
        WSClient->stop();   // closed for good with the sale screen
}

void TmainForm::endWork()
{
    m_ended = true;
    for (QTimer* t : {Timer1, Timer2, Timer3, Timer5, m_pushRetry})
        if (t)
            t->stop();
    closeOnline();
}

void TmainForm::GetOnlineMsg()
{
    if (m_ended)
        return;
    ifonlinestatus->setIcon(online::onlinePicture(true));
    ifonlinestatus->setToolTip(QStringLiteral("已联网"));
    if (ShopId.isEmpty())
        return;

    GetShopRank();
    Timer5->start(online::rankIntervalMs());

    const cloud::Settings cs = cloud::settings();
    if (!WSClient && !cs.pushHost.isEmpty()) {
        JsonBody hello;
        hello.add(QStringLiteral("shopid"), ShopId).add(QStringLiteral("fendian"), "0");
        WSClient = new push::PushClient(cs.pushHost, cs.pushPort, hello.toString(), online::pushTimings(), this);
        connect(WSClient, &push::PushClient::frame, this, &TmainForm::WSClientMessage);
        WSClient->start();
    }

    // The unsent orders are counted and read on the worker, never on this thread.
    const DbLocation where{m_dm.dbPath(), m_dm.openedWithLegacyKey() ? legacyKey() : currentKey()};
    const std::shared_ptr<std::atomic<bool>> closing = m_closing;
    const online::BatchOptions options = online::batchOptions();
    ++online::g_batches;
    cloud::RunTask(this, [where, shopId = ShopId, closing, options] {
        const online::BatchResult r = online::UploadUnsentOrders(where, shopId, *closing, options);
        --online::g_batches;
        return r;
    }, [](const online::BatchResult&) {});

    // Timer3 came before the cloud answered: the adverts are fetched now.
    if (m_timer3Done && !m_advertsAsked)
        QueryAdverts();
}

void TmainForm::GetShopRank()
{
    if (!IsOnline || ShopId.isEmpty())
        return;
    cloud::RunTask(this, [shopId = ShopId] { return online::GetShopRank(shopId).value_or(QString()); },
                   [this](const QString& text) { ShowShopRank(text); });
}

void TmainForm::ShowShopRank(const QString& text)
{
    const online::RankView v = online::rankView(text);
    if (!v.show)
        return;
    topImage->setToolTip(v.hint);
    topImage->setPixmap(topImageList.value(v.picture));
    topImage->show();
}

void TmainForm::QueryAdverts()
{
    if (!IsOnline || ShopId.isEmpty())
        return;
    m_advertsAsked = true;
    cloud::RunTask(this, [shopId = ShopId] { return online::QueryAdverts(shopId); },
                   [this](const std::optional<online::Adverts>& a) {
                       if (!a)
                           return;   // a failed or negative reply changes nothing
                       AdList = a->lines;
                       AdNum = a->num;
                   });
}

void TmainForm::Timer3Timer()
{
    Timer3->stop();
    if (m_ended)
        return;
    m_timer3Done = true;
    if (IsOnline && !ShopId.isEmpty() && !m_advertsAsked)
        QueryAdverts();
    // The daily information follows the key help, or comes at once when there is none.
    const auto daily = [this] {
        online::DailyInfoCall call;
        {
            std::lock_guard lock(online::g_mutex);
            call = online::g_dailyInfo;
        }
        if (call && idleForDailyInfo())
            call(*this);
    };
    if (!QFile::exists(AppPath + QStringLiteral("output.txt"))) {
        // No receipt printed yet: a new till shows its keys first. Modal, but nothing here waits
        // for it to close (a till left alone keeps uploading and taking pushes queued behind it).
        auto* help = new ThelpForm(this);
        help->setAttribute(Qt::WA_DeleteOnClose);
        connect(help, &QDialog::finished, this, daily);
        help->open();
        return;
    }
    daily();
}

void TmainForm::WSClientMessage(const QString& text)
{
    push::Frame f = push::CheckFrame(text, ShopId);
    if (f.action == push::Action::Ignored)
        return;
    m_pushQueue.append(std::move(f));
    runPushActions();
}

bool TmainForm::idleForDailyInfo() const
{
    return !m_ended && isVisible() && !isMinimized() && isActiveWindow() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && Sale.isEmpty() && barcodeinputEdit->text().isEmpty();
}

bool TmainForm::pushActionsWait() const
{
    // The daily information may stay open for hours: pushes do not wait for it.
    // Also a window hidden with the sale screen by F9: it still waits for its answer.
    const TillTray* tray = TillTray::of(*this);
    const QWidget* modal = tray ? tray->waitingModal() : QApplication::activeModalWidget();
    return m_checkingOut || (modal && modal != birthRemindForm) || kept.has_value();
}

void TmainForm::runPushActions()
{
    if (m_pushRunning)
        return;   // the running loop takes the new frame in its turn
    m_pushRunning = true;
    while (!m_pushQueue.isEmpty()) {
        if (pushActionsWait()) {
            m_pushRetry->start();
            break;
        }
        const push::Frame f = m_pushQueue.takeFirst();
        try {
            switch (f.action) {
            case push::Action::WxMember: PcWxMember(f.member); break;
            case push::Action::GoodsAdd: AppAddGoods(f.goods); break;
            case push::Action::CheckGoods: AppCheckGoods(f.stock); break;
            case push::Action::CartGoods: AppCartGoods(f.cart); break;
            case push::Action::Ignored: break;
            }
        } catch (const db::DbError& e) {
            statusPanel1->setText(QStringLiteral("手机推送未能执行：") + db::describe(e));
        }
    }
    m_pushRunning = false;
}

void TmainForm::PcWxMember(const push::WxMember& m)
{
    const bool exists = online::MemberExists(m_dm.ZConnection, m.cardId);
    if (m.isNew) {
        if (!exists)
            AddWxMember(m.cardId, m.openId, m.nickName, m.headImgUrl);
        return;   // a card already stored is left as it is
    }
    if (!exists && !AddWxMember(m.cardId, m.openId, m.nickName, m.headImgUrl))
        return;
    // The card waits in the member edit for the cashier to confirm it, unless a member is attached.
    if (!State.ismember && cardNoEdit->isEnabled() && cardNoEdit->isVisible() && !cardNoEdit->isReadOnly()) {
        cardNoEdit->setText(m.cardId);
        cardNoEdit->setFocus();
    }
}

void TmainForm::AppAddGoods(const push::NewGoods& goods)
{
    const qint64 id = online::AppAddGoods(m_dm.ZConnection, goods);
    if (IsOnline && !ShopId.isEmpty())
        cloud::PostDetached(IsOnline, ShopId, QStringLiteral("/common/goods/add_one_goods"),
                            online::goodsCopyBody(m_dm.ZConnection, id, ShopId));
}

void TmainForm::AppCheckGoods(const QList<push::StockRow>& rows) { online::AppCheckGoods(m_dm.ZConnection, rows); }

void TmainForm::AppCartGoods(const QList<push::CartRow>& rows)
{
    for (const push::CartRow& r : online::knownCartRows(m_dm.ZConnection, rows))
        AddGoodsById(r.goodsId, r.amount);
}

}  // namespace tl::till
