// Creation of the first "dat.db" of a new installation: the final schema, the three rows every
// file holds (setting, shop, users) and the markers that keep one-time upgrade steps from running.
#pragma once

#include <QByteArray>
#include <QString>

namespace tl::store {

// Settings of the database maker ("newdb.ini", section [newdb]); the initial passwords live here,
// never in the source. The till reads the cashier's initial password from the same file for its
// first-sale hint.
struct NewDbSettings {
    QString adminName = QStringLiteral("admin");
    QString adminPassword;
    QString cashierName;
    QString cashierPassword;
    bool valid = false;   // the file was found and names a cashier

    static NewDbSettings load(const QString& iniPath);
};

// Creates `path` keyed with `key` (empty: an unencrypted file, for tools only). Refuses to touch a
// file that already exists. Throws tl::db::DbError.
void createFreshDatabase(const QString& path, const QByteArray& key, const NewDbSettings& settings);

}  // namespace tl::store
