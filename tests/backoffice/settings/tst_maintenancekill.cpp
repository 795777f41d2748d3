// A restore and an initialisation killed (SIGKILL) at their named points and at random moments
// on a file that takes about a second: "dat.db" always opens whole as exactly the old or the new
// state, every backup in the backup folder opens whole as the old state, and the next run works.
#include "backoffice/settings/maintenance.h"
#include "store/db.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl;

namespace {

// Returns "damaged" unless integrity_check reports "ok". Otherwise it joins five values with '|':
// shop name, order_detail count, orderlist count, supplier count and the total of subtotal. Two
// states match only when all five agree.
QString fingerprint(const QString& path, const QByteArray& key)
{
    db::Connection c;
    c.open(path, key);
    db::Query check(c, "PRAGMA integrity_check");
    check.open();
    if (check.value(0).toString() != "ok")
        return "damaged";
    db::Query q(c, "select (select shop_name from shop_info),(select count(*) from order_detail),"
                   "(select count(*) from orderlist),(select count(*) from supplier),(select total(subtotal) from order_detail)");
    q.open();
    return QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString()}
        .join('|');
}

// Creates a fresh database with the test users, renames the shop and fills it with recursive CTEs.
// For lines=150000 that gives 150000 order_detail rows with order_id 'o'||(x/3) (integer division,
// so o0 to o50000) and subtotal x%97+0.5, 50000 orderlist rows and one supplier.
void makeBig(const QString& path, const QByteArray& key, const QString& shop, int lines)
{
    store::createFreshDatabase(path, key, test::ProgramFolder::testUsers());
    db::Connection c;
    c.open(path, key);
    db::Query n(c, "update shop_info set shop_name=:n");
    n.bind(":n", shop);
    n.exec();
    c.execScript(QString("with recursive k(x) as (select 1 union all select x+1 from k where x<%1) "
                         "insert into order_detail(order_id,barcode,amount,subtotal) "
                         "select 'o'||(x/3),'6900000'||x,1,x%97+0.5 from k;"
                         "with recursive k(x) as (select 1 union all select x+1 from k where x<%2) "
                         "insert into orderlist(order_id,total_money,order_date) "
                         "select 'o'||x,x%50,'2026-01-01 10:00:00' from k;"
                         "insert into supplier(sup_name) values('供货商');")
                     .arg(lines)
                     .arg(lines / 3));
}

// Runs `work` in a child, killed at `point` (when not empty) or after `delayMs`. True when the
// child died by SIGKILL (false: it finished first).
bool runKilled(const std::function<void(const std::function<void(const char*)>&)>& work, const char* point, int delayMs)
{
    // The child runs `work` with a callback that raises SIGKILL on the child when `at` equals
    // `point`. _exit(0) ends the child without running the parent's exit handlers.
    const pid_t child = ::fork();
    if (child == 0) {
        work([point](const char* at) {
            if (point && std::strcmp(at, point) == 0)
                ::raise(SIGKILL);
        });
        ::_exit(0);
    }
    // Only timed runs are killed by the parent. Runs with a named point die there or exit
    // normally.
    if (!point) {
        ::usleep(useconds_t(delayMs) * 1000);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only for death by SIGKILL. A timed child that finished first exits with 0, returns
    // false and is still checked.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

class TestMaintenanceKill : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // Paths of the two fixture files, built once and copied into each run's folder.
    QString m_old, m_new;
    // Fingerprints of the old, new and emptied states. m_emptied is set by the undisturbed run in
    // initialisationKilled.
    QString m_oldState, m_newState, m_emptied;

    // The file is removed first because QFile::copy does not overwrite an existing file.
    void copyFixture(const QString& from, const QString& to)
    {
        QFile::remove(to);
        QVERIFY(QFile::copy(from, to));
    }

    // Every backup there opens whole as the old state.
    void checkBackups(const test::ProgramFolder& folder, const QByteArray& key, const QString& when)
    {
        // A missing backup folder lists nothing, so the check passes when no backup was made.
        const QDir dir(folder.file("数据库备份"));
        for (const QString& f : dir.entryList({"*.nBAK"}, QDir::Files))
            QVERIFY2(fingerprint(dir.filePath(f), key) == m_oldState, qPrintable(when + ": " + f));
    }

private slots:
    // Both fixtures are encrypted with this key, and each run opens them with its own folder's
    // currentKey, so the two keys must be the same.
    void initTestCase()
    {
        test::ProgramFolder keys(false);
        const QByteArray key = keys.currentKey();
        m_old = m_fixtures.filePath("old.db");
        m_new = m_fixtures.filePath("new.nBAK");
        // Different shop names and row counts make the two fingerprints differ, which the check
        // below requires.
        makeBig(m_old, key, "旧店", 150000);
        makeBig(m_new, key, "新店", 120000);
        m_oldState = fingerprint(m_old, key);
        m_newState = fingerprint(m_new, key);
        QVERIFY(m_oldState != m_newState);
    }

    // Kills a restore at four named points and at eight random moments. Each time dat.db must be
    // wholly old or wholly new, every backup must be old, the chosen file must be unchanged, and a
    // following restore must succeed.
    void restoreKilled()
    {
        // How long an undisturbed restore takes, for the random moments.
        qint64 duration = 0;
        {
            test::ProgramFolder folder(false);
            copyFixture(m_old, folder.dbPath());
            QElapsedTimer t;
            t.start();
            const bo::MaintenanceResult r = bo::restoreDatabase(folder.path(), m_new, [] {});
            duration = t.elapsed();
            QVERIFY2(r.ok, qPrintable(r.message));
            QCOMPARE(fingerprint(folder.dbPath(), folder.currentKey()), m_newState);
        }
        qInfo("undisturbed restore: %lld ms", duration);
        QList<std::pair<const char*, int>> runs;
        // A named point is reached during the run, so its delay is unused.
        for (const char* p : {"prepare.copied", "prepare.checked", "swap.kept", "swap.renamed"})
            runs.append({p, 0});
        for (int i = 0; i < 8; ++i)
            runs.append({nullptr, int(QRandomGenerator::global()->bounded(qMax<qint64>(duration, 50) + 20))});
        for (const auto& [point, delay] : runs) {
            const QString when = point ? QString(point) : QString("after %1 ms").arg(delay);
            test::ProgramFolder folder(false);
            const QByteArray key = folder.currentKey();
            copyFixture(m_old, folder.dbPath());
            const bool killed = runKilled(
                [&](const std::function<void(const char*)>& reached) {
                    // The `reached` callback passed in by runKilled is what kills the child at the
                    // named point.
                    bo::restoreDatabase(folder.path(), m_new, [] {}, reached);
                },
                point, delay);
            // A named point must be reached, so the child must have died by SIGKILL.
            if (point)
                QVERIFY2(killed, qPrintable(when));
            const QString state = fingerprint(folder.dbPath(), key);
            // Old or new are the only states allowed; "damaged" or a mix fails.
            QVERIFY2(state == m_oldState || state == m_newState, qPrintable(when + ": " + state));
            checkBackups(folder, key, when);
            QCOMPARE(fingerprint(m_new, key), m_newState);   // the chosen file is never touched
            // The next run works.
            const bo::MaintenanceResult again = bo::restoreDatabase(folder.path(), m_new, [] {});
            QVERIFY2(again.ok, qPrintable(when + ": " + again.message));
            QCOMPARE(fingerprint(folder.dbPath(), key), m_newState);
            QVERIFY(!QFile::exists(folder.file("dat.db.restore")));
        }
    }

    // Kills an initialisation of all nine boxes at two named points and at eight random moments,
    // checks that dat.db is old or emptied and that every backup is old, then requires a rerun to
    // succeed.
    void initialisationKilled()
    {
        const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        qint64 duration = 0;
        {
            test::ProgramFolder folder(false);
            copyFixture(m_old, folder.dbPath());
            QElapsedTimer t;
            t.start();
            // This undisturbed run defines m_emptied, the only state besides the old one that a
            // killed run may leave.
            const bo::MaintenanceResult r = bo::initialiseData(folder.path(), folder.currentKey(), all);
            duration = t.elapsed();
            QVERIFY2(r.ok, qPrintable(r.message));
            m_emptied = fingerprint(folder.dbPath(), folder.currentKey());
            // Emptying all boxes zeroes order_detail, orderlist and supplier but keeps the shop
            // name.
            QVERIFY(m_emptied.startsWith("旧店|0|0|0|"));
        }
        qInfo("undisturbed initialisation: %lld ms", duration);
        QList<std::pair<const char*, int>> runs = {{"init.backup", 0}, {"init.delete", 0}};
        for (int i = 0; i < 8; ++i)
            runs.append({nullptr, int(QRandomGenerator::global()->bounded(qMax<qint64>(duration, 50) + 20))});
        for (const auto& [point, delay] : runs) {
            const QString when = point ? QString(point) : QString("after %1 ms").arg(delay);
            test::ProgramFolder folder(false);
            const QByteArray key = folder.currentKey();
            copyFixture(m_old, folder.dbPath());
            const bool killed = runKilled(
                [&](const std::function<void(const char*)>& reached) {
                    bo::initialiseData(folder.path(), key, all, reached);
                },
                point, delay);
            if (point)
                QVERIFY2(killed, qPrintable(when));
            const QString state = fingerprint(folder.dbPath(), key);
            QVERIFY2(state == m_oldState || state == m_emptied, qPrintable(when + ": " + state));
            checkBackups(folder, key, when);
            ::usleep(1100 * 1000);   // the next backup gets a name of its own
            // The rerun must succeed from whatever the killed run left and reach the emptied
            // state.
            const bo::MaintenanceResult again = bo::initialiseData(folder.path(), key, all);
            QVERIFY2(again.ok, qPrintable(when + ": " + again.message));
            QCOMPARE(fingerprint(folder.dbPath(), key), m_emptied);
            // No partial backup file may remain in the backup folder after the rerun.
            QVERIFY(QDir(folder.file("数据库备份")).entryList({"*.part"}, QDir::Files).isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestMaintenanceKill)
#include "tst_maintenancekill.moc"
