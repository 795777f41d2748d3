/*
 * Shows a frameless start-up window that, on its first show, runs the online test and the shop id
 * check on a thread-pool worker and hands the results back by a call queued on the application
 * object. finish() then sets IsOnline and ShopId, stores a newly issued id and its start date in
 * the database, sets SplashDone and accepts the dialog. Until then, close requests and Escape are
 * refused. A timer advances m_phase every 80 ms and repaints only the bottom strip where the
 * moving dots are drawn.
 */
#include "backoffice/app/splashform.h"

#include "backoffice/app/globals.h"
#include "common/cloudops.h"
#include "store/datamodule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace tl::back {

TFrmSplash::TFrmSplash(store::TDM& dm, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_dm(dm)
{
    setWindowTitle(QStringLiteral("欢迎使用Merivo收银系统,程序启动中,请稍候……"));
    setFixedSize(800, 562);
    SplashDone = false;
    // The worker receives a copy of the id as it stood when the splash was built, not the global
    // itself.
    m_storedShopId = ShopId;
    auto* dots = new QTimer(this);
    dots->setInterval(80);
    connect(dots, &QTimer::timeout, this, [this] {
        // Wrapping at 1000 keeps m_phase * 8 small, at most 7992.
        m_phase = (m_phase + 1) % 1000;
        // Only the 22-pixel strip below the 540-pixel picture is repainted, which is where the
        // dots are.
        update(0, 540, 800, 22);
    });
    dots->start();
}

TFrmSplash::~TFrmSplash() = default;

void TFrmSplash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, and m_started makes the cloud check start only on the
    // first show.
    if (m_started)
        return;
    m_started = true;
    // The queued call runs in qApp's context on the user-interface thread even if the splash is
    // gone by then. The QPointer turns null in that case, so the results are dropped and the
    // globals are left untouched.
    QPointer<TFrmSplash> self(this);
    const QString stored = m_storedShopId;
    QThreadPool::globalInstance()->start([self, stored] {
        const bool online = cloud::CheckOnline(cloud::Program::BackOffice);
        const cloud::ShopIdCheck check = cloud::CheckShopID(cloud::Program::BackOffice, online, stored);
        QMetaObject::invokeMethod(
            qApp,
            [self, online, check] {
                if (self)
                    self->finish(online, check.shopId, check.issued, check.from);
            },
            Qt::QueuedConnection);
    });
}

void TFrmSplash::finish(bool online, const QString& shopId, bool issued, const QDate& from)
{
    IsOnline = online;
    ShopId = shopId;
    // Only an id the check has just issued is written back. If the write fails, the id stays in
    // ShopId for this run alone.
    if (issued) {
        try {
            db::ExecQuerySQL(m_dm.ExecQuery, QStringLiteral("update shop_info set shopid=:id"),
                             {{QStringLiteral(":id"), shopId}});
            db::ExecQuerySQL(m_dm.ExecQuery, QStringLiteral("update setting set setupdate=:d"),
                             {{QStringLiteral(":d"), from.toString(QStringLiteral("yyyy-MM-dd"))}});
            m_dm.openShopInfo();
        } catch (const db::DbError&) {
            // the id holds for this run; the next start asks again
        }
    }
    SplashDone = true;
    m_finished = true;
    accept();
}

void TFrmSplash::closeEvent(QCloseEvent* event)
{
    // Only the finished start-up check closes the splash.
    if (!m_finished)
        event->ignore();
}

void TFrmSplash::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on Escape without going through closeEvent, so the key is swallowed
    // here to keep the splash open.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TFrmSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture: 800 x 540 at the top.
    QLinearGradient g(0, 0, 800, 540);
    g.setColorAt(0, QColor(33, 92, 160));
    g.setColorAt(1, QColor(78, 162, 214));
    p.fillRect(QRect(0, 0, 800, 540), g);
    p.setPen(QColor(255, 255, 255, 40));
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPoint(620 + (i % 3) * 40, 120 + i * 30), 60 + i * 8, 60 + i * 8);
    p.setPen(Qt::white);
    QFont title(QStringLiteral("微软雅黑"));
    title.setPointSize(40);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(60, 170, 680, 90), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tillora"));
    QFont sub(QStringLiteral("微软雅黑"));
    sub.setPointSize(18);
    p.setFont(sub);
    p.drawText(QRect(60, 260, 680, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("收银系统 · 后台管理"));
    sub.setPointSize(11);
    p.setFont(sub);
    p.drawText(QRect(60, 480, 680, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("程序启动中，请稍候……"));
    // The activity indicator: dots running along the bottom edge.
    p.fillRect(QRect(0, 540, 800, 22), QColor(240, 244, 248));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // The dots are 18 px apart and move 8 px per tick over an 860-px cycle shifted by 30, so x
        // runs from -30 to 829 and the dots enter and leave beyond both edges. At phase 0 they sit
        // at -30, -12, 6, 24 and 42.
        const int x = ((m_phase * 8) + i * 18) % 860 - 30;
        // The alpha falls from 255 to 95, so the dot with the largest x, at i = 4, is the
        // faintest.
        p.setBrush(QColor(33, 92, 160, 255 - i * 40));
        p.drawEllipse(QPoint(x, 551), 4, 4);
    }
}

}  // namespace tl::back
