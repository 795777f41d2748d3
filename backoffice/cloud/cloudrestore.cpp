/*
 * Helpers for the cloud restore. downloadBackup gets the cloud credentials and stores the backup
 * object in a private temporary file, returning its path or an empty string. checkShopOf rebuilds
 * the object name from a candidate's shop_info and returns a reason when it differs. The page runs
 * the download on the worker and hands the check to the replacement as its candidate test.
 */
#include "backoffice/cloud/cloudrestore.h"

#include "common/backupname.h"
#include "store/backup.h"
#include "store/datamodule.h"

#include <QDir>
#include <QFile>

namespace tl::bo::cloudsvc {

QString checkShopOf(db::Connection& candidate, const QString& objectName)
{
    db::Query q(candidate, QStringLiteral("select shopid, fendian from shop_info"));
    q.open();
    // A candidate with an empty shop_info is refused outright.
    if (q.isEmpty())
        return QStringLiteral("云备份中没有店铺信息");
    // A null fendian counts as empty, just as the page treats it, so both object names are built
    // the same way.
    const QString fendian = q.isNull(QStringLiteral("fendian")) ? QString() : q.text(QStringLiteral("fendian"));
    const QString name = cloud::BackupObjectName(q.text(QStringLiteral("shopid")).trimmed(), fendian);
    if (name != objectName)
        return QStringLiteral("云备份不是本店的数据库");
    return {};
}

QString downloadBackup(bool online, const QString& shopId, const QString& objectName, const QString& appPath)
{
    QString id, key, token;
    if (objectName.isEmpty() || !store::TDM::PreDownLoad(online, shopId, id, key, token))
        return {};
    const QString path = store::makePrivateTempFile(QDir(appPath).filePath(QStringLiteral("dat.db.download")));
    if (path.isEmpty())
        return {};
    // A failed download removes the partial file, so an empty result leaves nothing in the program
    // folder.
    if (!store::TDM::DownDat(id, key, objectName, token, path)) {
        QFile::remove(path);
        return {};
    }
    return path;
}

} // namespace tl::bo::cloudsvc
