// Makes the first "dat.db" of a program folder from the folder's "keys.ini" and "newdb.ini".
// Usage: makedb <program folder> [--force]
#include "common/dbkeys.h"
#include "store/db.h"
#include "store/maker.h"
#include "store/opening.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: makedb <program folder> [--force]\n");
        return 2;
    }
    const QDir dir(args.first());
    const QString dbPath = dir.filePath(QStringLiteral("dat.db"));

    const tl::KeySettings keys = tl::KeySettings::load(dir.filePath(QStringLiteral("keys.ini")));
    if (!keys.valid) {
        std::fprintf(stderr, "makedb: keys.ini missing or incomplete in %s\n", qPrintable(dir.path()));
        return 1;
    }
    tl::setKeySettings(keys);
    if (args.contains(QStringLiteral("--force"))) {
        // A program that has the file open keeps it; the old file goes with its side files, so no
        // journal of it is ever applied to the new one.
        const tl::store::SoleUse alone = tl::store::proveSoleUse(dir.path(), /*tillLockHeld=*/false);
        if (!alone.ok) {
            std::fprintf(stderr, "makedb: %s\n", qPrintable(alone.message));
            return 1;
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(dbPath + QLatin1String(suffix));
    }
    const auto settings = tl::store::NewDbSettings::load(dir.filePath(QStringLiteral("newdb.ini")));
    try {
        tl::store::createFreshDatabase(dbPath, tl::currentKey(), settings);
    } catch (const tl::db::DbError& e) {
        std::fprintf(stderr, "makedb: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("created %s\n", qPrintable(dbPath));
    return 0;
}
