/*
 * Makes one dated backup of the database file before an import, skipped when today's file already
 * exists. The file's folder is derived from the connection's path. A probe connection opens the
 * same file to learn whether the legacy key opens it, and the copy is then keyed to match.
 */
#include "backoffice/imports/importbackup.h"

#include "common/dbkeys.h"
#include "store/backup.h"
#include "store/opening.h"

#include <QDir>
#include <QFileInfo>

namespace tl::bo::imports {

ImportBackup backupBeforeImport(db::Connection& conn, const QDate& today)
{
    ImportBackup b;
    const QString folder = QFileInfo(conn.path()).absolutePath() + QLatin1Char('/') + QString::fromUtf8(store::kBackupFolder);
    b.path = folder + QStringLiteral("/批量导入前备份-") + today.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".nbak");
    // An existing file for today returns ok = true and made = false without touching it.
    if (QFileInfo::exists(b.path))
        return b;
    try {
        // The copy is keyed as the file is: the key that opens it.
        db::Connection probe;
        // The probe's result matters only when it succeeds with the legacy key. In every other
        // case the copy gets the current key.
        const store::OpenResult opened = store::openWithKeys(probe, conn.path(), QStringLiteral("select shop_name from shop_info"));
        probe.close();
        QDir().mkpath(folder);
        store::BackupDatabase(conn, b.path, opened.ok() && opened.legacyKey ? legacyKey() : currentKey());
        b.made = true;
    } catch (const db::DbError& e) {
        // A failure leaves made false and sets ok false, with the message in `error`.
        b.ok = false;
        b.error = db::failed(QStringLiteral("导入前备份数据库"), e);
    }
    return b;
}

}  // namespace tl::bo::imports
