// Writes "dat.db" into a program folder as an older version left it (see tools/oldshape.h):
//   makeoldshape FOLDER [--steps=A,B,C,U,M,I,probes|all|none] [--current-key] [--size=N] [--repeated-cards]
// The keys come from FOLDER/keys.ini. --size multiplies the rows (goods, orders, members, movements).
#include "common/dbkeys.h"
#include "store/db.h"
#include "tools/oldshape.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

// The folder must be the first argument, and every later argument is read as an option. Unknown
// options, steps or sizes end with status 2 before keys.ini is read or anything is written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: makeoldshape FOLDER [--steps=LIST] [--current-key] [--size=N] [--repeated-cards]\n");
        return 2;
    }
    tl::tools::OldShapeOptions o;
    for (const QString& a : args.mid(1)) {
        if (a.startsWith(QLatin1String("--steps="))) {
            // Eight characters are skipped, the length of "--steps=", and parseSteps fills o.done.
            if (!tl::tools::parseSteps(a.mid(8), &o.done)) {
                std::fprintf(stderr, "unknown step in %s\n", qPrintable(a));
                return 2;
            }
        } else if (a == QLatin1String("--current-key")) {
            o.legacyKey = false;
        } else if (a.startsWith(QLatin1String("--size="))) {
            // Seven characters are skipped, the length of "--size=". toInt gives 0 on non-numeric
            // text, so "--size=abc" is rejected here. Repeated --size options multiply: "--size=2
            // --size=3" gives six times the rows.
            const int n = a.mid(7).toInt();
            if (n < 1) {
                std::fprintf(stderr, "bad size\n");
                return 2;
            }
            o.goods *= n;
            o.orders *= n;
            o.members *= n;
            o.movements *= n;
        } else if (a == QLatin1String("--repeated-cards")) {
            o.repeatedCards = true;
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
            return 2;
        }
    }
    // The path is made absolute because the database path is joined with "/" below.
    const QString folder = QDir(args[0]).absolutePath();
    const tl::KeySettings keys = tl::KeySettings::load(folder + QStringLiteral("/keys.ini"));
    if (!keys.valid) {
        std::fprintf(stderr, "no valid keys.ini in %s\n", qPrintable(folder));
        return 1;
    }
    // writeOldShape takes no keys, so the loaded keys are set here first.
    tl::setKeySettings(keys);
    // A DbError becomes exit status 1 with its message.
    try {
        tl::tools::writeOldShape(folder + QStringLiteral("/dat.db"), o);
    } catch (const tl::db::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
