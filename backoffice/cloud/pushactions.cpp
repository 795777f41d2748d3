#include "backoffice/cloud/pushactions.h"

#include "common/cloudpost.h"
#include "common/cloudtask.h"
#include "common/headpic.h"
#include "common/jsonbody.h"
#include "common/msgbox.h"
#include "platform/instancelock.h"
#include "store/db.h"
#include "store/pushactions.h"

#include <QApplication>
#include <QDate>
#include <QTimer>
#include <QWidget>

#include <mutex>

namespace tl::bo {

namespace {

std::mutex g_mutex;
push::Timings g_timings;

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

PushActions::PushActions(db::Connection& conn, QWidget* window, const QString& appPath, const QString& shopId, bool online,
                         QObject* parent)
    : QObject(parent), m_conn(conn), m_window(window), m_appPath(appPath), m_shopId(shopId), m_online(online)
{
    m_wait = new QTimer(this);
    m_wait->setSingleShot(true);
    m_wait->setInterval(100);
    connect(m_wait, &QTimer::timeout, this, &PushActions::runQueue);
}

PushActions::~PushActions() { stop(); }

void PushActions::start(const QString& host, int port)
{
    if (m_client || m_stopped || host.isEmpty() || m_shopId.isEmpty())
        return;
    JsonBody hello;
    hello.add(QStringLiteral("shopid"), m_shopId).add(QStringLiteral("fendian"), "0");
    push::Timings t = pushTimings();
    t.helloDelayMs = -1;   // the main window's Timer5 greets on each connection
    m_client = new push::PushClient(host, port, hello.toString(), t, this);
    connect(m_client, &push::PushClient::frame, this, &PushActions::WSClientMessage);
    connect(m_client, &push::PushClient::connected, this, &PushActions::connected);
    m_client->start();
}

void PushActions::stop()
{
    m_stopped = true;
    m_queue.clear();
    m_wait->stop();
    if (m_client)
        m_client->stop();
}

bool PushActions::greet() { return m_client && m_client->sendHello(); }

void PushActions::WSClientMessage(const QString& text)
{
    if (m_stopped)
        return;
    push::Frame f = push::CheckFrame(text, m_shopId);
    if (f.action == push::Action::Ignored) {
        emit frameDone(QStringLiteral("ignored"), false);
        return;
    }
    m_queue.append(std::move(f));
    runQueue();
}

void PushActions::runQueue()
{
    if (m_running)
        return;   // the running loop takes the new frame in its turn
    m_running = true;
    while (!m_queue.isEmpty() && !m_stopped) {
        // A modal window may be showing the rows a frame would change: wait until it closes.
        if (QApplication::activeModalWidget()) {
            m_wait->start();
            break;
        }
        const push::Frame f = m_queue.takeFirst();
        // Asked at the moment of acting: a till started since the frame came acts on its own copy.
        const bool tillRuns = platform::IsTillRunning(m_appPath);
        if (!tillRuns)
            act(f);
        emit frameDone(QString::fromLatin1(push::actionName(f.action)), !tillRuns);
    }
    m_running = false;
}

void PushActions::act(const push::Frame& f)
{
    try {
        switch (f.action) {
        case push::Action::WxMember: PcWxMember(f.member); break;
        case push::Action::GoodsAdd: AppAddGoods(f.goods); break;
        case push::Action::CheckGoods: AppCheckGoods(f.stock); break;
        case push::Action::CartGoods:   // the phone's cart is for the till's sale list only
        case push::Action::Ignored: break;
        }
    } catch (const db::DbError& e) {
        msg::error(m_window, QStringLiteral("手机推送未能执行：") + db::describe(e));
    }
}

void PushActions::PcWxMember(const push::WxMember& m)
{
    // A card already stored is left as it is, whether the phone calls it new or not.
    if (push::MemberExists(m_conn, m.cardId))
        return;
    AddWxMember(m.cardId, m.openId, m.nickName, m.headImgUrl);
}

void PushActions::AddWxMember(const QString& cardId, const QString& openId, const QString& nickName, const QString& headPic)
{
    // The row is stored now; the picture follows when the picture server answers, and a picture
    // that fails leaves the member without one.
    db::Query q(m_conn);
    push::insertWxMember(q, cardId, openId, nickName, QByteArray(), QDate::currentDate());
    if (headPic.trimmed().isEmpty() || !m_window)
        return;
    db::Connection* conn = &m_conn;
    QPointer<PushActions> self(this);
    cloud::RunTask(m_window, [headPic] { return HeadPictureBmp(headPic); },
                   [self, conn, cardId](const QByteArray& picture) {
                       if (!self || self->m_stopped || picture.isEmpty())
                           return;
                       try {
                           db::Query u(*conn);
                           push::storeHeadPicture(u, cardId, picture);
                       } catch (const db::DbError& e) {
                           msg::error(self->m_window, QStringLiteral("会员头像未保存：") + db::describe(e));
                       }
                   });
}

void PushActions::AppAddGoods(const push::NewGoods& goods)
{
    const qint64 id = push::AppAddGoods(m_conn, goods);
    if (m_online && !m_shopId.isEmpty())
        cloud::PostDetached(m_online, m_shopId, QStringLiteral("/common/goods/add_one_goods"),
                            push::goodsCopyBody(m_conn, id, m_shopId));
    if (goodsChanged)
        goodsChanged();
}

void PushActions::AppCheckGoods(const QList<push::StockRow>& rows)
{
    // Stock only: the phone told the cloud already, nothing goes back.
    if (push::AppCheckGoods(m_conn, rows) > 0 && goodsChanged)
        goodsChanged();
}

}  // namespace tl::bo
