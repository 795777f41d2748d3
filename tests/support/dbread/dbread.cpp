// Another program on the shop's database, as a database tool (or another till) is used beside the
// running programs: opens "dat.db" of a program folder with the keys of its "keys.ini", runs one
// statement with the values given after it bound to its "?" in order (whole numbers and decimals
// as numbers, anything else as text), prints the first column of each row and closes the file.
// Usage: dbread <program folder> <sql> [value...]
#include "common/dbkeys.h"
#include "store/db.h"
#include "store/opening.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: dbread <program folder> <sql> [value...]\n");
        return 2;
    }
    const QDir folder(args.at(0));
    const tl::KeySettings keys = tl::KeySettings::load(folder.filePath(QString::fromLatin1(tl::kKeySettingsFile)));
    if (!keys.valid) {
        std::fprintf(stderr, "dbread: no keys.ini\n");
        return 1;
    }
    tl::setKeySettings(keys);
    tl::db::Connection conn;
    // The key is tried with a read: the statement itself may write.
    const tl::store::OpenResult opened =
        tl::store::openWithKeys(conn, tl::store::databasePath(folder.path()), QStringLiteral("select count(*) from sqlite_master"));
    if (!opened.ok()) {
        std::fprintf(stderr, "dbread: %s\n", qPrintable(opened.message));
        return 1;
    }
    try {
        tl::db::Query q(conn, args.at(1));
        for (int i = 2; i < args.size(); ++i) {
            bool whole = false, decimal = false;
            const qint64 w = args.at(i).toLongLong(&whole);
            const double d = args.at(i).toDouble(&decimal);
            q.bind(i - 1, whole ? QVariant(w) : decimal ? QVariant(d) : QVariant(args.at(i)));
        }
        q.open();
        for (q.first(); !q.eof(); q.next())
            std::printf("%s\n", q.value(0).toString().toUtf8().constData());
    } catch (const tl::db::DbError& e) {
        std::fprintf(stderr, "dbread: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
