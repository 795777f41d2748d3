#pragma once

// The name of the shop's backup object in the cloud object store, the same for the till's upload
// and the back office's restore.

#include <QString>

namespace tl::cloud {

// `shopId` + `fendian` as text left-padded with "0" to three characters (a longer one unchanged)
// + ".db": "S1" and "7" give "S1007.db", "S1" and "" give "S1000.db". Empty when `shopId` is not
// 1 to 64 of A-Z a-z 0-9 _ - or `fendian` is not digits (or empty): such a name could reach
// another object, so nothing is uploaded or fetched under it.
QString BackupObjectName(const QString& shopId, const QString& fendian);

} // namespace tl::cloud
