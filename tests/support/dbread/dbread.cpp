// Another program on the shop's database, as a database tool (or another till) is used beside the
// running programs: opens "dat.db" of a program folder with the keys of its "keys.ini", runs one
// statement with the values given after it bound to its "?" in order (whole numbers and decimals
// as numbers, anything else as text), prints the first column of each row and closes the file.
// Usage: dbread <program folder> <sql> [value...]
// With --hold it keeps the file open as a database shell does: it runs the script, prints "held"
// and then runs each line of its standard input as a script ("ok" or "failed" a line), keeping
// whatever they leave open (a transaction and its locks) until its input ends.
// Usage: dbread --hold <program folder> <script>
#include "common/dbkeys.h"
#include "store/db.h"
#include "store/opening.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool hold = !args.isEmpty() && args.first() == QLatin1String("--hold");
    if (hold)
        args.removeFirst();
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
    if (hold) {
        try {
            conn.execScript(args.at(1));
        } catch (const tl::db::DbError& e) {
            std::fprintf(stderr, "dbread: %s\n", qPrintable(e.message()));
            return 1;
        }
        std::printf("held\n");
        std::fflush(stdout);
        char line[4096];
        while (std::fgets(line, sizeof line, stdin)) {
            try {
                conn.execScript(QString::fromUtf8(line).trimmed());
                std::printf("ok\n");
            } catch (const tl::db::DbError& e) {
                std::printf("failed: %s\n", qPrintable(e.message()));
            }
            std::fflush(stdout);
        }
        return 0;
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
