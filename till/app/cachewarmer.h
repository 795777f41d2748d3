// Keeps the goods pages in the data module's page cache, so the first fuzzy or unknown-code
// look-up after start (or after another program changed the file) costs what a later one costs.
// The goods table is read in small slices by goods id on the UI thread whenever it is idle (the
// login window waiting for its password, the sale screen between scans): each slice is a whole
// statement, so no read transaction stays open between events and the till's own writes never
// meet an old snapshot. A pass starts at once and again when PRAGMA data_version says another
// connection has written (which empties the page cache), checked every few seconds.
#pragma once

#include <QObject>
#include <QTimer>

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
    qint64 m_after = 0;
    qint64 m_version = -1;
    int m_passes = 0;

    void beginPass();
    bool readSlice();   // false when the pass is complete (or failed)
    void checkVersion();
    qint64 dataVersion();
};

}  // namespace tl::till
