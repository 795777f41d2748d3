// Opening "dat.db" for both programs: which key opens a file, a locked file told apart from a
// wrong key, the "db.dat" drop-in with the journal of the file it replaces, and the WAL switch.
#include "store/opening.h"

#include "tests/support/files.h"
#include "tests/support/programfolder.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace tl;
using store::OpenStatus;

namespace {

// The probe every open in this file runs; it reads shop_info, so a file that lacks that table (the
// "notable" shape) opens with the right key yet fails, and its message names shop_info.
const QString kProbe = QStringLiteral("select tel from shop_info;");

QVariant scalar(db::Connection& c, const QString& sql)
{
    db::Query q(c, sql);
    q.open();
    return q.value(0);
}

}  // namespace

class TestOpening : public QObject {
    Q_OBJECT

private slots:
    // The short timeout also keeps the two Busy rows of outcomes under their one-second limit.
    void initTestCase() { db::setBusyTimeout(100); }   // a held lock shows within 0.1 s

    // Each row gives the file's shape, the status expected, whether the legacy key should be
    // reported, and the exact user-facing message; only the Busy message asks to retry.
    void outcomes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("message");
        QTest::newRow("current key") << "current" << int(OpenStatus::Ok) << false << "";
        QTest::newRow("legacy key") << "legacy" << int(OpenStatus::Ok) << true << "";
        QTest::newRow("another key") << "other" << int(OpenStatus::WrongKey) << false
                                     << "无法打开数据库文件 dat.db：密钥不符或文件已损坏。程序将关闭";
        QTest::newRow("no database") << "junk" << int(OpenStatus::WrongKey) << false
                                     << "无法打开数据库文件 dat.db：密钥不符或文件已损坏。程序将关闭";
        QTest::newRow("missing") << "none" << int(OpenStatus::Missing) << false << "数据库文件不存在";
        QTest::newRow("no keys.ini") << "nokeys" << int(OpenStatus::NoKeys) << false
                                     << "密钥设置文件 keys.ini 缺失或不完整，无法打开数据库";
        QTest::newRow("key fits, table missing") << "notable" << int(OpenStatus::Failed) << false
                                                 << "无法读取数据库文件 dat.db：数据库错误（数据表 shop_info 不存在）。程序将关闭";
        QTest::newRow("exclusive lock, rollback journal") << "locked-delete" << int(OpenStatus::Busy) << false
                                                          << "数据库文件 dat.db 正被其他程序使用（锁定），暂时无法打开。\n是否重试？";
        QTest::newRow("exclusive lock, WAL") << "locked-wal" << int(OpenStatus::Busy) << false
                                             << "数据库文件 dat.db 正被其他程序使用（锁定），暂时无法打开。\n是否重试？";
    }
    // Builds dat.db in the given shape, opens it once, and checks the status, message, empty
    // notice, that the connection is open exactly when the result is ok, and that the file's bytes
    // are unchanged afterwards.
    void outcomes()
    {
        QFETCH(QString, shape);
        QFETCH(int, status);
        QFETCH(bool, legacy);
        QFETCH(QString, message);
        // No database is made here: "none" relies on that to get Missing, and every other shape
        // builds its own file.
        test::ProgramFolder folder(false);
        db::Connection holder;
        if (shape == "current" || shape.startsWith("locked"))
            folder.makeDatabase("dat.db", folder.currentKey());
        else if (shape == "legacy")
            folder.makeDatabase("dat.db", folder.legacyKey());
        else if (shape == "other")
            folder.makeDatabase("dat.db", "AnotherKey99");
        else if (shape == "junk")
            QVERIFY(test::writeBytes(folder.dbPath(), QByteArray(4096, 'x')));
        else if (shape == "nokeys") {
            folder.makeDatabase("dat.db", folder.currentKey());
            QFile::remove(folder.file("keys.ini"));
        } else if (shape == "notable") {
            // A file keyed with the current key but holding only a goods table, so the key check
            // passes and the probe of shop_info fails.
            holder.open(folder.dbPath(), folder.currentKey(), true);
            holder.execScript("create table goods(goods_id integer primary key)");
            holder.close();
        }
        // In DELETE mode an exclusive transaction alone keeps other connections out.
        if (shape == "locked-delete") {
            holder.open(folder.dbPath(), folder.currentKey());
            holder.execScript("PRAGMA journal_mode=DELETE");
            holder.execScript("BEGIN EXCLUSIVE");
        } else if (shape == "locked-wal") {
            holder.open(folder.dbPath(), folder.currentKey());
            holder.execScript("PRAGMA locking_mode=EXCLUSIVE");
            holder.execScript("BEGIN EXCLUSIVE");
        }
        // Taken while the holder may still be open; compared at the end, after the holder's lock
        // is released.
        const QByteArray before = folder.readFile("dat.db");

        db::Connection conn;
        QElapsedTimer t;
        t.start();
        const store::OpenResult r = store::openDatabase(conn, folder.path(), kProbe);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.message, message);
        QVERIFY(r.notice.isEmpty());
        QCOMPARE(conn.isOpen(), r.ok());
        if (r.ok()) {
            QCOMPARE(r.legacyKey, legacy);
            QCOMPARE(scalar(conn, "select shop_name from shop_info").toString(), QString("Tillora"));
        }
        if (r.status == OpenStatus::Busy)   // asked once, not after trying the other key as well
            QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        conn.close();
        holder.close();
        QCOMPARE(folder.readFile("dat.db"), before);
    }

    // db.dat should replace dat.db only when it opens with the current or the legacy key.
    void dropIn_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("current key") << "current" << true;
        QTest::newRow("legacy key") << "legacy" << true;
        QTest::newRow("not a database") << "junk" << false;
        QTest::newRow("another key") << "other" << false;
    }
    // dat.db is marked '旧店' so the shop name read back shows which file was opened; the maker's
    // own files read "Tillora".
    void dropIn()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, replaced);
        test::ProgramFolder folder;
        if (candidate == "junk")
            QVERIFY(test::writeBytes(folder.file("db.dat"), "not a database"));
        else
            folder.makeDatabase("db.dat", candidate == "current" ? folder.currentKey()
                                          : candidate == "legacy" ? folder.legacyKey() : QByteArray("AnotherKey99"));
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            c.execScript("update shop_info set shop_name='旧店'");
        }
        // Read after the block above has closed its connection; these are the bytes the replace
        // must keep as dat.db.old or leave untouched.
        const QByteArray live = folder.readFile("dat.db");
        const QByteArray dropped = folder.readFile("db.dat");

        db::Connection conn;
        const store::OpenResult r = store::openDatabase(conn, folder.path(), kProbe);
        QVERIFY(r.ok());
        // A refused drop-in leaves the current-keyed dat.db in use, so the legacy flag is set only
        // for a replaced legacy candidate.
        QCOMPARE(r.legacyKey, replaced && candidate == "legacy");
        QCOMPARE(scalar(conn, "select shop_name from shop_info").toString(), QString(replaced ? "Tillora" : "旧店"));
        conn.close();
        if (replaced) {
            QVERIFY(!QFile::exists(folder.file("db.dat")));
            QCOMPARE(folder.readFile("dat.db.old"), live);
            QVERIFY(r.notice.isEmpty());
        } else {
            QCOMPARE(folder.readFile("db.dat"), dropped);
            QVERIFY(!QFile::exists(folder.file("dat.db.old")));
            QCOMPARE(r.notice, QString("db.dat 不是可用的数据库文件，未替换 dat.db"));
        }
    }

    // A "dat.db" whose newest rows sit in its "-wal" file (a program that ended without closing):
    // the journal goes with the kept file and is never applied to the new one.
    void dropInMovesTheJournalOfTheReplacedFile()
    {
        test::ProgramFolder folder;
        test::ProgramFolder crashed;
        {
            db::Connection c;
            c.open(crashed.dbPath(), crashed.currentKey());
            // With automatic checkpoints off, the update stays only in the -wal file.
            c.execScript("PRAGMA wal_autocheckpoint=0");
            c.execScript("update shop_info set shop_name='日志中的店名'");
            // Copies of the file pair as a killed program leaves them.
            QFile::remove(folder.dbPath());
            QVERIFY(QFile::copy(crashed.dbPath(), folder.dbPath()));
            QVERIFY(QFile::copy(crashed.dbPath() + "-wal", folder.dbPath() + "-wal"));
        }
        folder.makeDatabase("db.dat", folder.currentKey());
        {
            db::Connection c;
            c.open(folder.file("db.dat"), folder.currentKey());
            c.execScript("update shop_info set shop_name='新店'");
        }

        db::Connection conn;
        QVERIFY(store::openDatabase(conn, folder.path(), kProbe).ok());
        // '新店' rather than '日志中的店名' shows the old journal was not applied to the new file.
        QCOMPARE(scalar(conn, "select shop_name from shop_info").toString(), QString("新店"));
        QCOMPARE(scalar(conn, "PRAGMA integrity_check").toString(), QString("ok"));
        conn.close();
        db::Connection old;
        // The kept file shows the journal's shop name only if its -wal was moved alongside under
        // the matching name.
        old.open(folder.file("dat.db.old"), folder.currentKey());
        QCOMPARE(scalar(old, "select shop_name from shop_info").toString(), QString("日志中的店名"));
    }

    // Switching to WAL needs no other connection inside a transaction; switchToWal reports false
    // and leaves the mode as it was when one is.
    void walSwitch()
    {
        test::ProgramFolder folder;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            QCOMPARE(c.journalMode(), QString("wal"));   // the maker makes WAL files
            c.execScript("PRAGMA journal_mode=DELETE");
        }
        db::Connection reader, conn;
        reader.open(folder.dbPath(), folder.currentKey());
        reader.execScript("BEGIN");
        // BEGIN alone takes no lock; this first read is what starts the reader's transaction.
        scalar(reader, "select count(*) from goods");
        conn.open(folder.dbPath(), folder.currentKey());
        // Another program inside a transaction: the file stays as it is, soon.
        QElapsedTimer t;
        t.start();
        // The second argument bounds the wait; with 50 the refusal must arrive well within the one
        // second allowed.
        QVERIFY(!store::switchToWal(conn, 50));
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(conn.journalMode(), QString("delete"));
        reader.execScript("COMMIT");
        // A later start switches it; the switch is kept in the file.
        QVERIFY(store::switchToWal(conn));
        conn.close();
        reader.close();
        // A fresh connection reads the journal mode from the file, so "wal" here shows the switch
        // persisted.
        db::Connection again;
        again.open(folder.dbPath(), folder.currentKey());
        QCOMPARE(again.journalMode(), QString("wal"));
    }

    // The key is derived once per file and passphrase: later connections open at once, a wrong
    // passphrase still fails, and a file replaced by another (another salt) still opens.
    void keyDerivedOnce()
    {
        test::ProgramFolder folder;
        folder.makeDatabase("second.db", folder.currentKey());
        // Times an open plus the probe and returns milliseconds, or -1.0 when the probe fails.
        const auto openAndRead = [&](const QString& path, const QByteArray& key) {
            QElapsedTimer t;
            t.start();
            db::Connection c;
            c.open(path, key);
            const bool ok = c.probe(kProbe);
            return ok ? double(t.nsecsElapsed()) / 1e6 : -1.0;
        };
        const double first = openAndRead(folder.dbPath(), folder.currentKey());
        QVERIFY(first >= 0);
        double later = 1e9;
        // The best of three later opens is kept so one slow run cannot hide the reuse.
        for (int i = 0; i < 3; ++i)
            later = std::min(later, openAndRead(folder.dbPath(), folder.currentKey()));
        QVERIFY(later >= 0);
        // Example: a first open of 200 ms requires a later one under 50 ms.
        QVERIFY2(later * 4 < first, qPrintable(QString("first %1 ms, later %2 ms").arg(first).arg(later)));
        // The legacy passphrase on a current-keyed file must still fail, whatever was derived
        // before.
        QCOMPARE(openAndRead(folder.dbPath(), folder.legacyKey()), -1.0);
        // The same passphrase on another file, then that file in place of the first.
        QVERIFY(openAndRead(folder.file("second.db"), folder.currentKey()) >= 0);
        QVERIFY(QFile::remove(folder.dbPath()));
        // The old file's journal files are removed so the renamed file is not read with them.
        QFile::remove(folder.dbPath() + "-wal");
        QFile::remove(folder.dbPath() + "-shm");
        QVERIFY(QFile::rename(folder.file("second.db"), folder.dbPath()));
        // Same path, different file: the open must still succeed after the swap.
        QVERIFY(openAndRead(folder.dbPath(), folder.currentKey()) >= 0);
    }
};

// Runs the tests under a non-GUI application object.
QTEST_GUILESS_MAIN(TestOpening)
#include "tst_opening.moc"
