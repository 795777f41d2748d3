// The back office's end of the push channel from the shop owner's phone: the client, opened when
// the back office runs online with a shop id, and the actions of its frames on the database.
//
// A frame is checked as the till checks it (common/pushframe.h) and queued; queued frames act one
// at a time in arrival order, never while a modal window is open (they wait for it to close).
// When its turn comes a frame acts only if the till is not running at that moment (the till's
// lock in the program folder), so each frame acts in exactly one program.
#pragma once

#include "common/pushclient.h"
#include "common/pushframe.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

namespace tl::db { class Connection; }

namespace tl::bo {

// The client's timings (reconnect, liveness); tests shorten them. The greeting is the main
// window's Timer5, so the hello delay is not used.
push::Timings pushTimings();
void setPushTimings(const push::Timings& timings);

class PushActions : public QObject {
    Q_OBJECT
public:
    // `window` is the back office's main window: the owner of the picture downloads and the
    // parent of error messages. `online`: the goods copy of a new goods row goes to the cloud.
    PushActions(db::Connection& conn, QWidget* window, const QString& appPath, const QString& shopId, bool online,
                QObject* parent = nullptr);
    ~PushActions() override;

    // Opens the client to host:port; an empty host opens nothing.
    void start(const QString& host, int port);
    // Ends the channel for good; queued frames are dropped.
    void stop();
    // The greeting {"shopid", "fendian"} on the open connection (Timer5); false when not connected.
    bool greet();
    push::PushClient* client() const { return m_client; }
    // The shop the channel greets as and takes frames for.
    const QString& shopId() const { return m_shopId; }

    // Called after a frame changed goods rows (the main window refreshes the goods page shown).
    std::function<void()> goodsChanged;

    // The client's message event: one received text frame.
    void WSClientMessage(const QString& text);

signals:
    // Each connection made (the main window starts its greeting timer).
    void connected();
    // A frame's turn ended: `action` as sent ("ignored" for a frame refused by the check), and
    // whether it acted (false when refused or when the till was running).
    void frameDone(const QString& action, bool acted);

private:
    void runQueue();
    void act(const push::Frame& f);
    void PcWxMember(const push::WxMember& m);
    void AddWxMember(const QString& cardId, const QString& openId, const QString& nickName, const QString& headPic);
    void AppAddGoods(const push::NewGoods& goods);
    void AppCheckGoods(const QList<push::StockRow>& rows);

    db::Connection& m_conn;
    QPointer<QWidget> m_window;
    QString m_appPath;
    QString m_shopId;
    bool m_online = false;
    push::PushClient* m_client = nullptr;
    QList<push::Frame> m_queue;
    QTimer* m_wait = nullptr;
    bool m_running = false;
    bool m_stopped = false;
};

}  // namespace tl::bo
