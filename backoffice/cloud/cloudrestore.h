// Bringing back the shop's database from its cloud backup: the download on a worker thread and
// the checks of the downloaded file; the swap itself is store/replace's.
#pragma once

#include "store/db.h"

#include <QString>
#include <functional>

namespace tl::bo::cloudsvc {

// Empty when the candidate's `shop_info` row (its `shopid` and `fendian`) gives `objectName`,
// else the reason: a copy of another shop or branch never replaces this one.
QString checkShopOf(db::Connection& candidate, const QString& objectName);

// The worker's part: credentials (TDM::PreDownLoad), the object into a private temporary file in
// the program folder (TDM::DownDat). The file's path, or empty on any failure (nothing is left).
QString downloadBackup(bool online, const QString& shopId, const QString& objectName, const QString& appPath);

} // namespace tl::bo::cloudsvc
