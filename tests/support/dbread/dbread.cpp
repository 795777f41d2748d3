// Another program on the shop's database, as a database tool (or another till) is used beside the
// running programs: opens "dat.db" of a program folder with the keys of its "keys.ini", runs one
// statement with the values given after it bound to its "?" in order (whole numbers and decimals
// as numbers, anything else as text), prints the first column of each row and closes the file.
// Usage: dbread <program folder> <sql> [value...]
//
// As a database shell (the sqlcipher shell, which waits for no lock): dbread --shell <folder> [script]
// opens the file, runs the script when one is given (e.g. "BEGIN IMMEDIATE", a lock it then keeps),
// says "ready", then runs each line of standard input as SQL ("BEGIN; SELECT ..." stays inside its
// read until a later "COMMIT") and answers "ok" or "error: <message>", until its input ends.
#include "common/dbkeys.h"
#include "store/db.h"
#include "store/opening.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int shell(tl::db::Connection& conn, const QString& script)
{
    if (!script.isEmpty()) {
        try {
            conn.execScript(script);
        } catch (const tl::db::DbError& e) {
            std::fprintf(stderr, "dbread: %s\n", qPrintable(e.message()));
            return 1;
        }
    }
    conn.setBusyTimeout(0);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            conn.execScript(QString::fromStdString(line));
            std::cout << "ok" << std::endl;
        } catch (const tl::db::DbError& e) {
            std::cout << "error: " << e.message().toStdString() << std::endl;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool asShell = args.value(0) == QLatin1String("--shell");
    if (asShell)
        args.removeFirst();
    if (args.isEmpty() || (!asShell && args.size() < 2)) {
        std::fprintf(stderr, "usage: dbread <program folder> <sql> [value...] | dbread --shell <program folder> [script]\n");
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
    if (asShell)
        return shell(conn, args.value(1));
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
