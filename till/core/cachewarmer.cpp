/*
 * Drives a GoodsTextIndex::Builder through the goods table, kSliceRows rows per tick of a
 * zero-interval timer, and installs the finished copy in dm.goodsIndex. A second timer compares
 * the file's stamp with the copy and starts a new pass when they differ.
 */
#include "till/core/cachewarmer.h"

#include "store/db.h"
#include "till/core/tdm.h"

namespace tl::till {

CacheWarmer::CacheWarmer(TDM& dm, QObject* parent) : QObject(parent), m_dm(dm)
{
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, [this] {
        // The slice timer stops itself once readSlice reports the pass complete or failed.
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
    // Stopping first keeps the timer from running slices alongside this loop.
    m_slice.stop();
    while (readSlice()) {
    }
}

void CacheWarmer::beginPass()
{
    m_builder = std::make_unique<GoodsTextIndex::Builder>(m_dm.ZConnection);
    m_slice.start();
}

bool CacheWarmer::readSlice()
{
    if (!m_builder)
        return false;
    // A closed connection drops the pass without counting it.
    if (!m_dm.ZConnection.isOpen()) {
        m_builder.reset();
        return false;
    }
    try {
        if (m_builder->readSlice(kSliceRows))
            return true;
        ++m_passes;
        m_builder->finish(m_dm.goodsIndex);
    } catch (const db::DbError&) {
        // A locked or damaged file: the look-ups go to the SQL and say so themselves.
        m_failed = goodsIndexStamp(m_dm.ZConnection);
    }
    m_builder.reset();
    return false;
}

void CacheWarmer::checkVersion()
{
    if (m_slice.isActive() || !m_dm.ZConnection.isOpen())
        return;
    const GoodsIndexStamp now = goodsIndexStamp(m_dm.ZConnection);
    // No new pass while the stamp's data version is negative, while the copy still fits, or while
    // the stamp equals the one a pass last failed at.
    if (now.dataVersion >= 0 && !m_dm.goodsIndex.usable(now) && !(now == m_failed))
        beginPass();
}

}  // namespace tl::till
