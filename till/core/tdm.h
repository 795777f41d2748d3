// The till's data module: the one connection to "dat.db", its scratch queries and standing tables,
// the opening of the file with the right key and the till's small schema upgrade.
#pragma once

#include "store/db.h"
#include "till/core/goodsindex.h"

#include <QString>

#include <future>

namespace tl::till {

class TDM {
public:
    enum class OpenResult {
        Ok,
        Missing,       // no "dat.db" in the program folder
        NoKeys,        // the key settings file is missing or incomplete
        WrongKey,      // neither key opens the file
        Busy,          // another program holds the file locked: ask to retry
        Failed,        // the file cannot be read for another reason
        TablesFailed,  // a standing table cannot be read: "打开数据表错误，程序将关闭"
    };

    explicit TDM(const QString& appPath);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Opens and upgrades the database (the opening itself is store/opening's). On failure `error`
    // holds the message to show; on Ok it may hold the error of a failed upgrade step, and
    // notice() a "db.dat" that was not used.
    OpenResult DataModuleCreate(QString* error = nullptr);
    QString notice() const { return m_notice; }
    void DataModuleDestroy() noexcept;

    // The till's subset of the back office's upgrade. False (and `error` set) when a column
    // addition failed; the marker then stays unset so the next start tries again.
    bool updateDatabase(QString* error = nullptr);

    bool CheckField(const QString& table, const QString& column);
    void CheckField(const QString& table, const QString& column, const QString& statement);

    // Which key opened the file (the till never re-keys a file).
    bool openedWithLegacyKey() const { return m_legacyKey; }
    QString dbPath() const;

    db::Connection ZConnection;
    db::Query ZQuery;
    db::Query tempQuery;
    db::Query ExecQuery;
    db::Query updateQuery;
    db::Query memQuery;
    db::Query goodsQuery;
    // The searched columns of the goods in memory (built by the cache warmer while the till idles).
    GoodsTextIndex goodsIndex;
    // Standing tables, each a query over its whole table.
    db::Query shopInfo;
    db::Query seller;
    db::Query memberTbl;
    db::Query settingTbl;
    db::Query discountTbl;

    // The sales badge's order count, when startPositiveOrderCount is counting it on a thread of
    // its own; positiveOrderCount takes it (see shopstate.h).
    std::future<qint64> pendingOrderCount;

    // Reloads a standing table (its first row is current).
    void openShopInfo();
    void openSetting();
    void openSeller();
    void openDiscount();

private:
    QString m_appPath;
    bool m_legacyKey = false;
    QString m_notice;

    void memberProbes();
    void payModeFix();
};

// Called after the database is open, before the login, to learn the shop's cloud id; the cloud
// transport supplies it. Without a cloud address nothing happens.
void CheckShopID(TDM& dm);

}  // namespace tl::till
