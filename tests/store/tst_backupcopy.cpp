// Copies of the live database through SQLite: whole transactions only while a writer goes on, a
// damaged page refused with nothing kept, the source's key kept, a copy killed at any moment
// leaving either no file or a whole one, and the next start removing only our own leftovers.
#include "platform/instancelock.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/maker.h"
#include "store/replace.h"
#include "tests/support/damage.h"
#include "tests/support/files.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

using namespace tl;

namespace {

QString check(const QString& path, const QByteArray& key)
{
    db::Connection c;
    c.open(path, key);
    db::Query q(c, QStringLiteral("PRAGMA integrity_check"));
    q.open();
    return q.value(0).toString();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void exec(const QString& path, const QByteArray& key, const QString& sql)
{
    db::Connection c;
    c.open(path, key);
    c.execScript(sql);
}

QString shopName(const QString& path, const QByteArray& key)
{
    db::Connection c;
    c.open(path, key);
    db::Query q(c, QStringLiteral("select shop_name from shop_info"));
    q.open();
    return q.value(0).toString();
}

void makeOld(const QString& path)
{
    struct utimbuf t {};
    t.actime = t.modtime = ::time(nullptr) - 3600;
    ::utime(QFile::encodeName(path).constData(), &t);
}

}  // namespace

class TestBackupCopy : public QObject {
    Q_OBJECT

private slots:
    // A writer commits batches of rows while the copy runs: each batch is in the copy whole or not at all.
    void copyDuringWritesHoldsWholeTransactions()
    {
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        {
            db::Connection c;
            c.open(folder.dbPath(), key);
            c.execScript(QStringLiteral("PRAGMA journal_mode=WAL; create table t(batch integer, i integer, pad text);"));
            db::Transaction tr(c);
            db::Query fill(c, QStringLiteral("insert into t values(0, ?, ?)"));
            for (int i = 0; i < 20000; ++i) {
                fill.bind(1, i).bind(2, QString(200, QLatin1Char('x')));
                fill.exec();
            }
            tr.commit();
        }
        std::atomic<bool> stop{false};
        std::atomic<int> batches{0};
        std::thread writer([&] {
            db::Connection w;
            w.open(folder.dbPath(), key);
            db::Query ins(w, QStringLiteral("insert into t values(?, ?, 'y')"));
            for (int b = 1; !stop; ++b) {
                db::Transaction tr(w);
                for (int i = 0; i < 50; ++i) {
                    ins.bind(1, b).bind(2, i);
                    ins.exec();
                }
                tr.commit();
                batches = b;
            }
        });
        const QString copy = folder.file(QStringLiteral("数据库备份/copy.nBAK"));
        for (int round = 0; round < 3; ++round)
            store::BackupDatabaseFile(folder.dbPath(), copy, key);
        stop = true;
        writer.join();
        QVERIFY(batches > 0);

        QCOMPARE(check(copy, key), QStringLiteral("ok"));
        db::Connection c;
        c.open(copy, key);
        db::Query torn(c, QStringLiteral("select count(*) from (select batch from t where batch>0 group by batch having count(*)<>50)"));
        torn.open();
        QCOMPARE(torn.value(0).toInt(), 0);
        c.close();
        QCOMPARE(QFileInfo(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        QCOMPARE(filesIn(folder.file(QStringLiteral("数据库备份"))), QStringList{"copy.nBAK"});
    }

    void refusedCopiesLeaveNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged page") << "damaged";
        QTest::newRow("broken page of a late table") << "latepage";
        QTest::newRow("cancelled") << "cancelled";
        QTest::newRow("wrong key") << "wrongkey";
    }

    // The target keeps its old bytes and no temporary file stays.
    void refusedCopiesLeaveNothing()
    {
        QFETCH(QString, kind);
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        {
            db::Connection c;
            c.open(folder.dbPath(), key);
            c.execScript(QStringLiteral("create table t(i integer, pad text);"));
            db::Transaction tr(c);
            db::Query fill(c, QStringLiteral("insert into t values(?, ?)"));
            for (int i = 0; i < 3000; ++i) {
                fill.bind(1, i).bind(2, QString(300, QLatin1Char('z')));
                fill.exec();
            }
            tr.commit();
        }
        if (kind == "damaged") {
            QFile f(folder.dbPath());
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            f.write(QByteArray(64, '\x5a'));
        }
        if (kind == "latepage")
            test::damageTablePage(folder.dbPath(), key, QStringLiteral("t"));
        const QString target = folder.file(QStringLiteral("数据库备份/2026-12-14.nBAK"));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(test::writeBytes(target, "old"));
        std::atomic<bool> cancel{kind == "cancelled"};
        bool thrown = false;
        try {
            store::BackupDatabaseFile(folder.dbPath(), target, kind == "wrongkey" ? QByteArray("other key") : key, &cancel);
        } catch (const db::DbError&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(test::bytesOf(target), QByteArray("old"));
        QCOMPARE(filesIn(QFileInfo(target).absolutePath()), QStringList{"2026-12-14.nBAK"});
    }

    // A file that still carries the legacy key is copied with it: the copy opens with that key.
    void legacyKeyedCopyOpensWithThatKey()
    {
        test::ProgramFolder folder(false);
        folder.makeDatabase(QStringLiteral("dat.db"), folder.legacyKey());
        const QString copy = folder.file(QStringLiteral("最新备份.nBAK"));
        store::BackupDatabaseFile(folder.dbPath(), copy, folder.legacyKey());
        QCOMPARE(check(copy, folder.legacyKey()), QStringLiteral("ok"));
    }

    // A copy killed at a sweep of moments: the target is absent or whole, and the next start's
    // clean-up removes the temporary files (once old) and nothing else.
    void killedCopyLeavesNoTornFile()
    {
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        {
            db::Connection c;
            c.open(folder.dbPath(), key);
            c.execScript(QStringLiteral("PRAGMA journal_mode=WAL; create table t(i integer, pad text);"));
            db::Transaction tr(c);
            db::Query fill(c, QStringLiteral("insert into t values(?, ?)"));
            for (int i = 0; i < 20000; ++i) {
                fill.bind(1, i).bind(2, QString(200, QLatin1Char('k')));
                fill.exec();
            }
            tr.commit();
        }
        const QString backupFolder = folder.file(QString::fromUtf8(store::kBackupFolder));
        QDir().mkpath(backupFolder);
        QVERIFY(test::writeBytes(backupFolder + "/别人的.tmp", "keep"));
        const QString target = backupFolder + "/2026-12-14.nBAK";
        int whole = 0, absent = 0;
        // -1: not killed, the copy ends on its own.
        for (int delayUs : {0, 2000, 8000, 20000, 40000, 80000, 150000, 400000, -1}) {
            QFile::remove(target);
            const pid_t child = ::fork();
            if (child == 0) {
                try {
                    store::BackupDatabaseFile(folder.dbPath(), target, key);
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(0);
            }
            QVERIFY(child > 0);
            if (delayUs >= 0) {
                ::usleep(useconds_t(delayUs));
                ::kill(child, SIGKILL);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            if (delayUs < 0)
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            if (QFileInfo::exists(target)) {
                QCOMPARE(check(target, key), QStringLiteral("ok"));
                ++whole;
            } else {
                ++absent;
            }
        }
        QVERIFY(absent > 0);   // some kills landed before the rename
        QVERIFY(whole > 0);    // the uninterrupted copy at least
        QCOMPARE(check(folder.dbPath(), key), QStringLiteral("ok"));
        // The killed copies' processes are gone: the next start removes their files, and only those.
        store::removeLeftovers(folder.path());
        QStringList expected{"别人的.tmp"};
        if (QFileInfo::exists(target))
            expected.prepend("2026-12-14.nBAK");
        QCOMPARE(filesIn(backupFolder), expected);
        QVERIFY(!filesIn(folder.path()).join(',').contains(".tltmp-"));
    }

    // Which files the start's clean-up removes: our temporary names whose process has ended (or,
    // without a process id, once old), the restore's work files while nobody holds the till's lock,
    // a lock file a killed holder left; never the database, its journals or anybody else's file.
    void leftoverNames()
    {
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        QCOMPARE(::waitpid(gone, nullptr, 0), gone);
        const QString dead = QString::number(gone), alive = QString::number(::getpid());
        struct Case {
            QString name;
            bool old;
            bool removed;
        };
        const QList<Case> cases = {
            {"数据库备份/2026-12-14.nBAK.tltmp-" + dead + "-aB3xYz", false, true},
            {"数据库备份/2026-12-14.nBAK.tltmp-" + dead + "-aB3xYz-journal", false, true},
            {"数据库备份/数据库副本/dat.db.tltmp-" + dead + "-aB3xYz", false, true},   // the clipboard's copy
            {"数据库备份/数据库副本/dat.db", true, false},
            {"dat.db.download.tltmp-" + dead + "-Q1w2E3", false, true},
            {"S1007.db.tltmp-" + dead + "-Q1w2E3.tltmp-" + dead + "-zzzzzz", false, true},
            {"数据库备份/最新备份.nBAK.tltmp-" + alive + "-aB3xYz", true, false},   // a copy under way
            {"数据库备份/旧版.nBAK.tltmp-abcdef", false, false},
            {"数据库备份/旧版2.nBAK.tltmp-abcdef", true, true},
            {"dat.db.restore", false, true},
            {"dat.db.restore-wal", false, true},
            {"dat.db.restore-shm", false, true},
            {"dat.db.restore2", false, true},
            {"dat.db", true, false},
            {"dat.db-wal", true, false},
            {"dat.db-shm", true, false},
            {"dat.dbbak", true, false},
            {"数据库备份/2026-12-13.nBAK", true, false},
            {"数据库备份/别人的.tltmp-abc", true, false},
            {"my.tltmp-" + dead + "-abcdef.txt", true, false},
        };
        for (bool tillRunning : {false, true}) {
            test::ProgramFolder folder(false);
            QDir().mkpath(folder.file(QString::fromUtf8(store::kBackupFolder) + "/数据库副本"));
            for (const Case& c : cases) {
                QVERIFY(test::writeBytes(folder.file(c.name), "x"));
                if (c.old)
                    makeOld(folder.file(c.name));
            }
            // A killed holder's lock file: empty, locked by nobody.
            QVERIFY(test::writeBytes(folder.file("cash.lock"), ""));
            platform::InstanceLock till(folder.path(), QStringLiteral("cash"));
            if (tillRunning)
                QVERIFY(till.tryAcquire());
            store::removeLeftovers(folder.path());
            for (const Case& c : cases) {
                const bool restoreWork = c.name.startsWith("dat.db.restore");
                const bool gone = c.removed && !(restoreWork && tillRunning);
                QVERIFY2(QFileInfo::exists(folder.file(c.name)) != gone, qPrintable(c.name));
            }
            QCOMPARE(QFileInfo::exists(folder.file("cash.lock")), tillRunning);
            if (!tillRunning)
                QVERIFY(till.tryAcquire());   // nothing left blocks the till
        }
    }

    // A restore (kept as "dat.dbbak", side files refused) killed at each named point and at a
    // sweep of moments: "dat.db" is whole and is the old or the new file, never beside a journal
    // of the other; the next run removes the leftovers.
    void killedRestoreLeavesWholeFile()
    {
        QTemporaryDir elsewhere;
        const QString candidate = elsewhere.filePath(QStringLiteral("cloud.db"));
        {
            test::ProgramFolder maker(false);
            store::createFreshDatabase(candidate, maker.currentKey(), test::ProgramFolder::testUsers());
            db::Connection c;
            c.open(candidate, maker.currentKey());
            c.execScript(QStringLiteral("update shop_info set shop_name='新店'; create table t(pad text);"
                                        "with recursive n(i) as (select 1 union all select i+1 from n where i<3000)"
                                        " insert into t select hex(randomblob(300)) from n;"));
        }
        struct Moment {
            const char* point;
            int delayUs;
        };
        QList<Moment> moments{{"prepare.copied", 0}, {"prepare.checked", 0}, {"swap.kept", 0}, {"swap.renamed", 0}};
        for (int us : {1000, 5000, 15000, 30000, 60000, 120000, 250000})
            moments.append({nullptr, us});
        QSet<QString> seen;
        for (const Moment& m : moments) {
            test::ProgramFolder folder;
            const QByteArray key = folder.currentKey();
            exec(folder.dbPath(), key, QStringLiteral("update shop_info set shop_name='旧店'"));
            const pid_t child = ::fork();
            if (child == 0) {
                store::DatabaseReplacement r(folder.path());
                r.keptFile = folder.file(QStringLiteral("dat.dbbak"));
                r.refuseSideFiles = true;
                const char* point = m.point;
                r.reached = [point](const char* at) {
                    if (point && std::strcmp(at, point) == 0)
                        ::raise(SIGKILL);
                };
                const bool ok = r.begin() && r.prepare(candidate) && r.swap({});
                ::_exit(ok ? 0 : 2);
            }
            QVERIFY(child > 0);
            if (!m.point) {
                ::usleep(useconds_t(m.delayUs));
                ::kill(child, SIGKILL);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            if (m.point)
                QVERIFY2(WIFSIGNALED(status), m.point);
            // Killed while the sole-use check had the old file open, its own journal may stay
            // beside it (and is folded in by the next connection); beside the new file, never.
            const bool walLeft = QFileInfo::exists(folder.dbPath() + QStringLiteral("-wal"));
            QCOMPARE(check(folder.dbPath(), key), QStringLiteral("ok"));
            const QString shop = shopName(folder.dbPath(), key);
            QVERIFY2(shop == QStringLiteral("旧店") || shop == QStringLiteral("新店"), qPrintable(shop));
            QVERIFY2(!walLeft || shop == QStringLiteral("旧店"), "a journal was left beside the new file");
            seen.insert(shop);
            if (QFileInfo::exists(folder.file(QStringLiteral("dat.dbbak"))))
                QCOMPARE(shopName(folder.file(QStringLiteral("dat.dbbak")), key), QStringLiteral("旧店"));
            // The next start's clean-up leaves nothing of the killed run, the lock file included.
            store::removeLeftovers(folder.path());
            for (const QString& name : filesIn(folder.path()))
                QVERIFY2(!name.contains(QStringLiteral(".tltmp-")) && !name.startsWith(QStringLiteral("dat.db.restore"))
                             && name != QStringLiteral("cash.lock"),
                         qPrintable(name));
            store::DatabaseReplacement next(folder.path());
            QVERIFY(next.begin());
            next.end();
        }
        QCOMPARE(seen.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestBackupCopy)
#include "tst_backupcopy.moc"
