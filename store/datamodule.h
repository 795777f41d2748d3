// The back office's data module: the one connection to "dat.db", its scratch queries and the
// standing tables the pages share, and the start-up that finds, opens and upgrades the file.
#pragma once

#include "store/db.h"

#include <QString>
#include <functional>

namespace tl::store {

class TDM {
public:
    enum class OpenResult {
        Ok,
        Missing,         // no "dat.db" in the program folder
        NoKeys,          // the key settings file is missing or incomplete
        WrongKey,        // neither key opens the file (it is left untouched)
        UpgradeFailed,   // a column addition failed: the program ends, the next start retries
        TablesFailed,    // the standing tables could not be opened
        RekeyFailed,     // the re-keyed copy did not check out; the legacy file is kept
        Busy,            // another program holds the file locked
    };

    explicit TDM(const QString& appPath);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Finds, opens, re-keys and upgrades the file and loads the program-wide values into the
    // returned state; on failure `error` holds the message to show before the program ends.
    OpenResult DataModuleCreate(QString* error = nullptr);
    void DataModuleDestroy() noexcept;

    // The standing tables of shop_info, seller, setting, discount, class, goodschange and
    // disrate. Throws db::DbError.
    void opendatabase();

    bool CheckField(const QString& table, const QString& column);
    void CheckField(const QString& table, const QString& column, const QString& statement);

    QString appPath() const { return m_appPath; }
    QString dbPath() const { return m_appPath + QStringLiteral("dat.db"); }
    // Program-wide values read at start: `shopid`, `shop_name`, `fendian` of the shop row, the
    // week number and the currency sign.
    struct ShopValues {
        QString shopId;
        QString shopName;
        int branchNo = 0;
        int weekNo = 0;
        QString currencySign;
    };
    ShopValues values;
    // The upgrade's error when a column addition failed.
    QString upgradeError;
    // A "db.dat" that was not used, and why.
    QString dropInNotice;
    // The file still carries the legacy key because its re-key had to wait for another program.
    QString rekeyNotice;
    // The one-time text conversion failed or did not run: what to tell the user. The file is
    // unchanged and the next start offers the conversion again.
    QString conversionNotice;
    // Called at the named points of the re-key and the upgrade (tests stop the process there).
    std::function<void(const char*)> reached;

    // The file carried the legacy key at this start (and was re-keyed, or not while the till ran).
    bool openedWithLegacyKey() const { return m_legacyKey; }

    db::Connection ZConnection;
    db::Query ZQuery;       // general scratch query
    db::Query ExecQuery;    // scratch query for statements
    db::Query tempQuery;    // read-only scratch query
    db::Query goodsQuery;   // the goods pages' query
    // Standing tables, each a query over its whole table (first row current).
    db::Query shopInfo;
    db::Query seller;
    db::Query settingTbl;
    db::Query discountTbl;
    db::Query classTbl;
    db::Query yidongTbl;
    db::Query mtypeTbl;

    void openShopInfo();
    void openSetting();
    void openSeller();

    // The cloud backup's download. Both touch no connection and may run on a worker thread.
    // PreDownLoad: offline, false with the three values left as they are; else the values emptied
    // and asked for (GetAuth for `shopId`), true when all three came.
    static bool PreDownLoad(bool isOnline, const QString& shopId, QString& AuthID, QString& AuthKey, QString& Autoken);
    // Downloads the object `FileName` of the bucket into `localPath`, which is replaced only when
    // the whole object arrived. True on success.
    static bool DownDat(const QString& AuthID, const QString& AuthKey, const QString& FileName, const QString& Autoken,
                        const QString& localPath);

private:
    QString m_appPath;
    bool m_legacyKey = false;
    bool m_rekeyedNow = false;   // this start re-keyed the file

    OpenResult openFile(QString* error);
    void convertText(db::Connection& conn);
    void loadShopValues();
};

}  // namespace tl::store
