#include "till/app/cachewarmer.h"

#include "store/db.h"
#include "till/app/tdm.h"

namespace tl::till {

CacheWarmer::CacheWarmer(TDM& dm, QObject* parent) : QObject(parent), m_dm(dm)
{
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, [this] {
        // A false slice stops the timer, so a closed connection or a failed read is not retried
        // until the data version changes.
        if (!readSlice())
            m_slice.stop();
    });
    connect(&m_check, &QTimer::timeout, this, &CacheWarmer::checkVersion);
}

void CacheWarmer::start(int checkIntervalMs)
{
    m_check.start(checkIntervalMs);
    beginPass();
}

void CacheWarmer::stop()
{
    m_slice.stop();
    m_check.stop();
}

void CacheWarmer::finishPass()
{
    if (!m_slice.isActive())
        return;
    m_slice.stop();
    while (readSlice()) {
    }
}

void CacheWarmer::beginPass()
{
    m_after = 0;
    m_version = dataVersion();
    m_slice.start();
}

bool CacheWarmer::readSlice()
{
    if (!m_dm.ZConnection.isOpen())
        return false;
    try {
        // Every column up to the last one the look-ups search (shortname), so each row's whole
        // record and any overflow page of it is read.
        db::Query q(m_dm.ZConnection, QStringLiteral("select rowid,length(shortname) from goods where rowid>:after "
                                                     "order by rowid limit :n"));
        q.bind(QStringLiteral(":after"), m_after);
        q.bind(QStringLiteral(":n"), kSliceRows);
        q.open();
        if (q.isEmpty()) {
            ++m_passes;
            return false;
        }
        // The last row holds the slice's highest rowid, which becomes the lower bound of the next
        // slice.
        q.seek(q.rowCount() - 1);
        m_after = q.value(0).toLongLong();
        return true;
    } catch (const db::DbError&) {
        return false;   // a locked or damaged file: the look-ups will say so themselves
    }
}

void CacheWarmer::checkVersion()
{
    if (m_slice.isActive())
        return;
    const qint64 v = dataVersion();
    if (v >= 0 && v != m_version)
        beginPass();
}

qint64 CacheWarmer::dataVersion()
{
    try {
        db::Query q(m_dm.ZConnection, QStringLiteral("PRAGMA data_version"));
        q.open();
        return q.value(0).toLongLong();
    } catch (const db::DbError&) {
        return -1;
    }
}

}  // namespace tl::till
