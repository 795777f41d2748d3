// Timed cloud jobs of the back office's main window: the shop name, sent once the user pauses,
// and the shop's statistics report, read and sent on a worker with a connection of its own.
// Each runs at most once per start; a failed request is not repeated.
#pragma once

#include "common/jsonbody.h"
#include "store/db.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace tl::bo::jobs {

inline constexpr const char* kShopNamePath = "/wx/msg/update_shopname";
inline constexpr const char* kStatsReportPath = "/common/reg/add";

// The time since the last key or mouse input to any window of the program. Watches the
// application's events from its construction on; a child of `owner`.
class InputIdleWatch : public QObject {
    Q_OBJECT
public:
    explicit InputIdleWatch(QObject* owner);
    qint64 idleMs() const { return m_since.elapsed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer m_since;
};

// The pause after which the shop name is sent: more than 10 s. Tests shorten it.
int shopNameIdleMs();
void setShopNameIdleMs(int ms);

// {"shopid", "shopname", "fendian": "0"}.
JsonBody shopNameBody(const QString& shopId, const QString& shopName);

// One tick of the shop-name job. False while the user has not paused long enough; true once he
// has (the job is then over for this run): the name is posted on a thread of its own when online
// with a shop id and a shop name, else nothing is sent.
bool shopNameTick(const InputIdleWatch& watch, bool isOnline, const QString& shopId, const QString& shopName);

// What the statistics report needs besides the database, taken on the user-interface thread.
struct StatsReportInput {
    QString dbPath;
    QByteArray key;
    QString cashIniPath;   // the till's settings: its printing and SMS switches
    QString shopId;
    QString shopName;
    QString version;       // the program's version text
};

// The number of days with sales: the distinct days of `order_date`, found by walking its index
// a day at a time (a few index look-ups per day, whatever the number of orders). Orders whose
// date is no day are not counted. Throws db::DbError.
qint64 salesDays(db::Connection& conn);

// The report body read through `conn` in one read transaction. Money is summed in whole cents.
// Throws db::DbError.
JsonBody statsReportBody(db::Connection& conn, const StatsReportInput& in);

// Opens a connection of its own, builds the body and posts it; the reply is not read. A database
// error sends nothing. Blocks: run it on a worker.
void sendStatsReport(const StatsReportInput& in);

// Starts sendStatsReport on a thread of its own, counted with the detached posts (nobody waits
// for it). False when no thread could be started.
bool startStatsReport(const StatsReportInput& in);

}  // namespace tl::bo::jobs
