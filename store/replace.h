// Replacing the live "dat.db" by another file (a restore from a backup, a copy fetched from the
// cloud), one code for every replacement:
//
//  1. begin():   the till's lock is taken and held to the end, so no till opens the file meanwhile;
//                a running till refuses the replacement.
//  2. prepare(): the chosen file and its own "-wal" are copied privately beside "dat.db" (the
//                source is never touched); the copy must open with the current or the legacy key,
//                pass integrity_check, hold shop_info, setting and seller, and pass the opening
//                procedure (re-key to the current key, upgrade) while it still has its temporary
//                name. Long: may run on a worker thread (it opens its own connections only).
//  3. swap():    the caller's connections are checkpointed and closed (closeConnections), the old
//                file is kept in "数据库备份" (a hard link, so "dat.db" exists at every moment), its
//                side files are removed and the prepared copy is renamed over "dat.db" in one step.
//
// Any failure leaves the old file live and untouched; a process killed at any moment leaves
// "dat.db" whole, as the old or the new file. Leftovers of an interrupted run are removed by the
// next one. replaceDatabase() runs the three steps in one go.
#pragma once

#include "store/db.h"

#include <QString>
#include <functional>
#include <memory>

namespace tl::platform { class InstanceLock; }

namespace tl::store {

class DatabaseReplacement {
public:
    explicit DatabaseReplacement(const QString& appPath);
    ~DatabaseReplacement();
    DatabaseReplacement(const DatabaseReplacement&) = delete;
    DatabaseReplacement& operator=(const DatabaseReplacement&) = delete;

    // Called at named points ("prepare.copied", "prepare.checked", "swap.kept", "swap.renamed");
    // tests stop the process there.
    std::function<void(const char*)> reached;
    // Name of the kept old file inside "数据库备份"; default "恢复前-yyyy-MM-dd-hhmmss.nBAK".
    QString keptName;
    // Instead, the whole path of the kept old file (the cloud restore's "dat.dbbak"); an older file
    // of that name is replaced only at the swap, by one rename.
    QString keptFile;
    // A further test of the candidate, run after integrity_check on its open connection: empty
    // when it is acceptable, else the reason (the cloud restore checks the shop's id and branch).
    std::function<QString(db::Connection&)> checkCandidate;
    // swap() refuses while "dat.db-wal" or "dat.db-shm" remains after the connections were closed
    // and a last checkpoint ran: another program (a till, a second back office) has the file open.
    bool refuseSideFiles = false;

    bool begin();
    bool prepare(const QString& source);
    // `closeConnections` checkpoints and closes every connection this program has on "dat.db"
    // (the caller opens them again afterwards, whatever the outcome).
    bool swap(const std::function<void()>& closeConnections);
    // After a successful swap(): puts the kept old file back as "dat.db" (the new one did not open).
    bool swapBack();
    // Drops the prepared copy and lets go of the till's lock (also done by the destructor).
    void end();

    // Not ok: the cause, in Chinese.
    QString message() const { return m_message; }
    // After swap(): where the old file is kept.
    QString keptPath() const { return m_keptPath; }
    // The private copy being prepared ("dat.db.restore" in the program folder).
    QString workPath() const;

private:
    QString m_folder;
    QString m_message;
    QString m_keptPath;
    bool m_prepared = false;
    std::unique_ptr<platform::InstanceLock> m_lock;

    bool fail(const QString& message);
    void reach(const char* point) const;
};

struct ReplaceResult {
    bool ok = false;
    QString message;
    QString keptPath;
};

ReplaceResult replaceDatabase(const QString& appPath, const QString& source,
                              const std::function<void()>& closeConnections,
                              const std::function<void(const char*)>& reached = {});

}  // namespace tl::store
