// A start of the back office killed (SIGKILL) at every named point of the re-key and the upgrade
// leaves a file that the next start brings to the same end state, row for row, as a start that was
// never interrupted.
#include "store/datamodule.h"
#include "tests/support/programfolder.h"
#include "tools/oldshape.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl;
using store::TDM;

namespace {

// Flattens the whole file into comparable lines: each table in name order, each of its rows in
// rowid order as "table: cell|cell|..." with NULL spelled out, then one line per schema object.
// Two files compare equal only when tables, row order by rowid and every index, trigger and table
// definition match.
QStringList dumpAll(db::Connection& c)
{
    QStringList d;
    const auto rows = [&](const QString& sql) {
        QStringList out;
        db::Query q(c, sql);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    for (const QString& t : rows("select name from sqlite_master where type='table' order by name"))
        for (const QString& r : rows(QString("select * from \"%1\" order by rowid").arg(t)))
            d << t + ": " + r;
    d << rows("select type,name,tbl_name,sql from sqlite_master order by type,name");
    return d;
}

// The same options feed the reference run and every killed run, so all of them start from
// identical old files and their end states can be compared line for line.
tools::OldShapeOptions shape()
{
    tools::OldShapeOptions o;   // nothing done, legacy key: every step and the re-key run
    o.goods = 400;
    o.orders = 400;
    o.members = 300;
    o.movements = 300;
    return o;
}

// Opens with the key the folder reports now, so a file already re-keyed and one still on the old
// key are both readable; the connection closes when the function returns.
QStringList endState(const test::ProgramFolder& folder)
{
    db::Connection c;
    c.open(folder.dbPath(), folder.currentKey());
    return dumpAll(c);
}

}  // namespace

class TestUpgradeKill : public QObject {
    Q_OBJECT

private slots:
    void killedAnywhereFinishesAlike()
    {
        test::ProgramFolder reference(false);
        tools::writeOldShape(reference.dbPath(), shape());
        {
            // The inner scope destroys the data module before the file is dumped, so the dump
            // reads what the completed start left behind.
            TDM dm(reference.path());
            QCOMPARE(dm.DataModuleCreate(), TDM::OpenResult::Ok);
        }
        const QStringList expected = endState(reference);
        // Guards against a trivially equal comparison: an empty or nearly empty reference would
        // let broken restarts pass.
        QVERIFY(expected.size() > 2000);

        const char* points[] = {"rekey.backup", "rekey.copy", "rekey.checked", "rekey.swapped", "A.columns",
                                "A.tables", "A.marker", "B", "C1", "C6", "C7.added", "C7", "C8.added",
                                "C8.goodsIn", "C8.order_detail", "C9", "C10", "C11.columns", "C.marker", "U",
                                "M.created", "M.copied", "M", "I", "indexes"};
        for (const char* point : points) {
            test::ProgramFolder folder(false);
            tools::writeOldShape(folder.dbPath(), shape());
            // The start runs in a forked child so that SIGKILL ends only that process. SIGKILL
            // cannot be caught, so no destructor, rollback or close runs there, and the parent
            // inspects the file exactly as it was left.
            const pid_t child = ::fork();
            if (child == 0) {
                TDM dm(folder.path());
                dm.reached = [point](const char* at) {
                    if (std::strcmp(at, point) == 0)
                        ::raise(SIGKILL);
                };
                dm.DataModuleCreate();
                ::_exit(3);   // the point was never reached
            }
            QVERIFY(child > 0);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            // A point that DataModuleCreate never reports ends the child with exit code 3 instead
            // of the signal, and the test fails with that point's name.
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, point);

            TDM dm(folder.path());
            QString error;
            // The second start, in the parent, has to finish the interrupted work; the error text
            // is appended to the point name so a failure says where the kill happened.
            QVERIFY2(dm.DataModuleCreate(&error) == TDM::OpenResult::Ok, qPrintable(QString(point) + ": " + error));
            // The module is destroyed before endState opens its own connection to the same file.
            dm.DataModuleDestroy();
            QVERIFY2(endState(folder) == expected, point);
        }
    }
};

QTEST_GUILESS_MAIN(TestUpgradeKill)
#include "tst_upgradekill.moc"
