// The shape of "dat.db": the statements that create every table, index, trigger and view, in the
// exact text the upgrade uses, and the final schema of a fresh file.
#pragma once

#include <QString>
#include <QStringList>

namespace tl::db { class Connection; }

namespace tl::schema {

// Statements the upgrade runs to create what an older file lacks ("\r\n" is part of the text).
extern const QString kCreateExtrapay;
extern const QString kCreateRegmoney;
extern const QString kCreateEmployee;
extern const QString kCreateWorkbook;
extern const QString kCreateServices;
extern const QString kCreateBarcode;
extern const QString kCreateTejia;
extern const QString kCreateGoodsSplit;
extern const QString kCreateCashbox;
extern const QString kCreateDx;
extern const QString kCreateMembertemp1;
extern const QString kCreateTejiaView;
extern const QString kCreateTrigger;        // drops a trigger of the same name first
extern const QString kIndexGbarcode;
extern const QString kIndexSername;
extern const QString kIndexSetting;
extern const QString kIndexDx;
extern const QString kIndexCardId;

// Indexes that only speed up reads (goods by number, orders by date and by number, lines by
// order, members by card number, WeChat card, name and telephone). They change no result and
// any SQLite reads a file that has them. ensureReadIndexes creates each it can and throws the
// first failure afterwards.
QStringList readIndexes();
void ensureReadIndexes(db::Connection& conn);

// The ten cloud service switches, in the order the back office lists them.
QStringList serviceNames();

// Markers that keep one-time upgrade steps from running again.
inline constexpr const char* kCheckdateMarker = "20160711";
inline constexpr const char* kCheckfieldMarker = "20150824";
inline constexpr const char* kDefaultShopName = "Tillora";
inline constexpr const char* kEdition = "Velmont";

// A column older files may lack: its table, its name and the statement that adds it.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* statement;
};

// The columns of the upgrade step marked kCheckdateMarker, which the till's start also adds when
// missing.
inline constexpr AddedColumn kCheckdateColumns[] = {
    {"goods", "shortname", "alter TABLE goods add shortname varchar(20)"},
    {"orderlist", "send", "ALTER TABLE orderlist add send smallint"},
    {"orderlist", "yinlian", "ALTER TABLE orderlist add yinlian double DEFAULT 0"},
    {"orderlist", "cash", "ALTER TABLE orderlist add cash double DEFAULT 0"},
    {"orderlist", "weixin", "ALTER TABLE orderlist add weixin double DEFAULT 0"},
    {"orderlist", "zhifb", "ALTER TABLE orderlist add zhifb double DEFAULT 0"},
    {"shop_info", "fendian", "ALTER TABLE shop_info add fendian smallint"},
    {"orderlist", "wxtransfer", "ALTER TABLE orderlist add wxtransfer double DEFAULT 0"},
    {"orderlist", "alitransfer", "ALTER TABLE orderlist add alitransfer double DEFAULT 0"},
    {"setting", "newsms", "ALTER TABLE setting add newsms integer DEFAULT 0"},
    {"member", "wxcardid", "ALTER TABLE member add wxcardid varchar(20)"},
    {"member", "wxnickname", "ALTER TABLE member add wxnickname varchar(20)"},
    {"member", "wxheadpic", "ALTER TABLE member add wxheadpic blob"},
};

// The member table as the rebuild makes it: the rebuild's columns, then the WeChat columns and
// `openid`, under the given name.
QString memberTable(const QString& name);

// Every statement of the final schema, in order, for a new empty file.
QStringList freshSchema();

}  // namespace tl::schema
