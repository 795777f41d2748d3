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
// order). They change no result and any SQLite reads a file that has them.
QStringList readIndexes();
void ensureReadIndexes(db::Connection& conn);

// The ten cloud service switches, in the order the back office lists them.
QStringList serviceNames();

// Markers that keep one-time upgrade steps from running again.
inline constexpr const char* kCheckdateMarker = "20160711";
inline constexpr const char* kCheckfieldMarker = "20150824";
inline constexpr const char* kDefaultShopName = "Tillora";
inline constexpr const char* kEdition = "Velmont";

// The member table as the rebuild makes it: the rebuild's columns, then the WeChat columns and
// `openid`, under the given name.
QString memberTable(const QString& name);

// Every statement of the final schema, in order, for a new empty file.
QStringList freshSchema();

}  // namespace tl::schema
