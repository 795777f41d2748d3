// Keeps the goods pages in the data module's page cache and the in-memory copy of the searched
// goods columns (dm.goodsIndex) current, so the first fuzzy or unknown-code look-up after start
// (or after a write) costs what a later one costs. The goods table is read in small slices by
// rowid on the UI thread whenever it is idle (the login window waiting for its password, the sale
// screen between scans): each slice is a whole statement, so no read transaction stays open
// between events and the till's own writes never meet an old snapshot. A pass starts at once and
// again when the copy no longer matches the file (another connection committed, which also empties
// the page cache, or the till itself wrote), checked every few seconds; a pass during which the
// file changed is thrown away.
#pragma once

#include "till/core/goodsindex.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace tl::till {

class TDM;

class CacheWarmer : public QObject {
    Q_OBJECT
public:
    explicit CacheWarmer(TDM& dm, QObject* parent = nullptr);

    // Starts a pass now and the periodic check of data_version.
    void start(int checkIntervalMs = 3000);
    void stop();
    // Reads every remaining slice at once (benchmarks and tests).
    void finishPass();
    bool passRunning() const { return m_slice.isActive(); }
    int passes() const { return m_passes; }

    static constexpr int kSliceRows = 1000;

private:
    TDM& m_dm;
    QTimer m_slice;   // zero-interval: one slice per pass through the event loop
    QTimer m_check;
    std::unique_ptr<GoodsTextIndex::Builder> m_builder;
    GoodsIndexStamp m_failed;   // a pass failed on a database error at this stamp: no retry until it moves
    int m_passes = 0;

    void beginPass();
    bool readSlice();   // false when the pass is complete (or failed)
    void checkVersion();
};

}  // namespace tl::till
