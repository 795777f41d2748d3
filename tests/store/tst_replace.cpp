// Replacing "dat.db" by a chosen file: every kind of candidate either replaces the live file
// whole (the old one kept, the new one opening with the current key and upgraded) or is refused
// with the live file, the chosen file and the folder exactly as they were.
#include "platform/instancelock.h"
#include "store/db.h"
#include "store/replace.h"
#include "tests/support/files.h"
#include "tests/support/programfolder.h"
#include "tools/oldshape.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace tl;

namespace {

// Opens a connection of its own with the given key and reads shop_name from the first row that
// shop_info returns. The tests use it to tell which file is live: the program's file is named 旧店
// and most accepted candidates are named 新店, so the name read after a swap shows which file now
// opens.
QString shopName(const QString& path, const QByteArray& key)
{
    db::Connection c;
    c.open(path, key);
    db::Query q(c, QStringLiteral("select shop_name from shop_info"));
    q.open();
    return q.text(QStringLiteral("shop_name"));
}

// Updates shop_name on every row of shop_info. A fresh file holds a single row, so this renames
// the shop. The connection lives only for this call.
void setShopName(const QString& path, const QByteArray& key, const QString& name)
{
    db::Connection c;
    c.open(path, key);
    db::Query q(c, QStringLiteral("update shop_info set shop_name=:n"));
    q.bind(QStringLiteral(":n"), name);
    q.exec();
}

}  // namespace

class TestReplace : public QObject {
    Q_OBJECT

private slots:
    // Each row names a kind of candidate that candidates() builds. An empty expectedShop means the
    // swap must be refused, and refusal is then a text the result's message must contain.
    // Otherwise expectedShop is the name the live file must show after the swap.
    void candidates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedShop");   // empty: refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("current key") << "current" << "新店" << "";
        QTest::newRow("legacy key") << "legacy" << "新店" << "";
        QTest::newRow("older shape") << "oldshape" << "老店" << "";
        // The name 日志店 exists only in the candidate's -wal file, so reading it after the swap
        // proves the journal was taken in together with the file.
        QTest::newRow("newest rows in its -wal") << "wal" << "日志店" << "";
        QTest::newRow("read-only file") << "readonly" << "新店" << "";
        // Refusal texts are matched with contains, so the message may carry more, such as a file
        // name.
        QTest::newRow("random bytes") << "random" << "" << "不是本系统的数据库";
        QTest::newRow("another key") << "otherkey" << "" << "不是本系统的数据库";
        QTest::newRow("no seller table") << "noseller" << "" << "缺少数据表 seller";
        QTest::newRow("the live file") << "live" << "" << "正在使用的数据库文件";
        QTest::newRow("a hard link to the live file") << "hardlink" << "" << "正在使用的数据库文件";
        QTest::newRow("a symbolic link to the live file") << "symlink" << "" << "正在使用的数据库文件";
        QTest::newRow("missing file") << "missing" << "" << "所选文件不存在";
        QTest::newRow("till running") << "till" << "" << "收银台正在运行";
    }

    // The live file is named 旧店, and the candidate is built in a separate temporary folder. The
    // candidate's bytes and its -wal are recorded. The program's own connection then leaves an
    // unmerged row in the live file's WAL. replaceDatabase is called with a callback that closes
    // that connection, and the outcome, the chosen file and the folder are then checked.
    void candidates()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expectedShop);
        QFETCH(QString, refusal);

        // Each row gets its own program folder, holding a live dat.db made with the current key.
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        setShopName(folder.dbPath(), key, QStringLiteral("旧店"));
        QTemporaryDir elsewhere;
        // This is the default candidate path, outside the program folder. The live and link kinds
        // point it at, or link it to, the live file.
        QString source = elsewhere.filePath(QStringLiteral("备份.nBAK"));

        // These three start from a fresh file with the current key. noseller then drops the seller
        // table. readonly then takes away every write permission, so the swap must succeed without
        // writing to the chosen file.
        if (kind == "current" || kind == "readonly" || kind == "noseller") {
            store::createFreshDatabase(source, key, test::ProgramFolder::testUsers());
            setShopName(source, key, QStringLiteral("新店"));
            if (kind == "noseller") {
                db::Connection c;
                c.open(source, key);
                c.execScript(QStringLiteral("drop table seller"));
            }
            if (kind == "readonly")
                QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        } else if (kind == "legacy") {
            // The contents match a current-key file, but it is keyed with the legacy key. The
            // accepted result still opens with the current key, so the swap must rekey it.
            store::createFreshDatabase(source, folder.legacyKey(), test::ProgramFolder::testUsers());
            setShopName(source, folder.legacyKey(), QStringLiteral("新店"));
        } else if (kind == "oldshape") {
            tools::OldShapeOptions o;
            o.done = tools::StepU;   // its text already UTF-8 (an unconverted file holds GBK bytes)
            tools::writeOldShape(source, o);
        } else if (kind == "wal") {
            // A copy taken while its program had the newest rows only in the journal.
            const QString original = elsewhere.filePath(QStringLiteral("live.db"));
            // wal_autocheckpoint=0 keeps the update out of the main file. Copying both files then
            // gives a candidate whose new name lives only in its -wal; the size check on the next
            // line confirms the journal is not empty.
            store::createFreshDatabase(original, key, test::ProgramFolder::testUsers());
            db::Connection c;
            c.open(original, key);
            c.execScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                        "update shop_info set shop_name='日志店';"));
            QVERIFY(QFileInfo(original + "-wal").size() > 0);
            QVERIFY(QFile::copy(original, source));
            QVERIFY(QFile::copy(original + "-wal", source + "-wal"));
        } else if (kind == "random") {
            // 64 KiB of a fixed byte pattern, so the run is repeatable and no key can read the
            // bytes as a database.
            QByteArray junk(64 * 1024, 0);
            for (int i = 0; i < junk.size(); ++i)
                junk[i] = char((i * 7919 + 13) & 0xff);
            QVERIFY(test::writeBytes(source, junk));
        } else if (kind == "otherkey") {
            // This is a valid database, but neither the current key nor the legacy key opens it.
            store::createFreshDatabase(source, QByteArray("another key entirely"), test::ProgramFolder::testUsers());
        } else if (kind == "live") {
            source = folder.dbPath();
        } else if (kind == "hardlink") {
            // A POSIX hard link gives the live file a second name on the same inode. The path
            // differs from dat.db, yet the refusal must still be 正在使用的数据库文件.
            QVERIFY(::link(QFile::encodeName(folder.dbPath()).constData(), QFile::encodeName(source).constData()) == 0);
        } else if (kind == "symlink") {
            QVERIFY(QFile::link(folder.dbPath(), source));
        }

        // The instance lock named "cash", held in the program folder, stands for a running till.
        // The candidate is a valid current-key file, so the refusal can only come from the lock.
        // tryAcquire must succeed, or the row would test nothing.
        std::unique_ptr<platform::InstanceLock> till;
        if (kind == "till") {
            store::createFreshDatabase(source, key, test::ProgramFolder::testUsers());
            till = std::make_unique<platform::InstanceLock>(folder.path(), QStringLiteral("cash"));
            QVERIFY(till->tryAcquire());
        }

        // These bytes are taken before the swap so they can be compared afterwards, which proves
        // the chosen file and its journal were never written. The three live kinds are skipped
        // there, because their source is the live file itself.
        const QByteArray sourceBytes = test::bytesOf(source);
        const QByteArray sourceWal = test::bytesOf(source + "-wal");
        const bool sourceIsLive = kind == "live" || kind == "hardlink" || kind == "symlink";

        // The program's own connection, with a change still in the live file's journal.
        db::Connection own;
        // The program's connection is opened in WAL mode, and the inserted 未合并 row stays in the
        // journal while it is open. The callback is replaceDatabase's way to get this connection
        // closed, and closed records whether it ran.
        own.open(folder.dbPath(), key);
        own.execScript(QStringLiteral("PRAGMA journal_mode=WAL; insert into class(class_name) values('未合并')"));
        bool closed = false;
        const store::ReplaceResult r = store::replaceDatabase(folder.path(), source, [&] {
            closed = true;
            own.close();
        });
        // In refused cases the callback never ran, so the connection is closed here before the
        // files are inspected.
        own.close();

        if (!sourceIsLive) {
            QCOMPARE(test::bytesOf(source), sourceBytes);
            QCOMPARE(test::bytesOf(source + "-wal"), sourceWal);
        }
        // In either outcome, no temporary dat.db.restore and no -wal for it may remain.
        QVERIFY(!QFileInfo::exists(folder.file("dat.db.restore")));
        QVERIFY(!QFileInfo::exists(folder.file("dat.db.restore-wal")));
        // For a refusal, the callback must not have run, the live file must still be 旧店, and the
        // backup folder must be absent or hold no files.
        if (expectedShop.isEmpty()) {
            QVERIFY(!r.ok);
            QVERIFY2(r.message.contains(refusal), qPrintable(r.message));
            QVERIFY(!closed);
            QCOMPARE(shopName(folder.dbPath(), key), QStringLiteral("旧店"));
            QVERIFY(!QDir(folder.file("数据库备份")).exists()
                    || QDir(folder.file("数据库备份")).entryList(QDir::Files).isEmpty());
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(closed);
        QCOMPARE(shopName(folder.dbPath(), key), expectedShop);
        // Upgraded while temporary: what the opening procedure adds is there.
        {
            db::Connection c;
            c.open(folder.dbPath(), key);
            QVERIFY(db::objectExists(c, QStringLiteral("tejiagoods")));
            // The first row of integrity_check is "ok" only when the swapped-in file is whole.
            db::Query q(c, QStringLiteral("PRAGMA integrity_check"));
            q.open();
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        }
        // The old file, with the change that sat in its journal, is kept in the backup folder.
        QVERIFY(r.keptPath.contains(QStringLiteral("数据库备份/恢复前-")));
        QVERIFY(r.keptPath.endsWith(QStringLiteral(".nBAK")));
        // The kept copy opens with the current key and still holds the old name.
        QCOMPARE(shopName(r.keptPath, key), QStringLiteral("旧店"));
        db::Connection kept;
        kept.open(r.keptPath, key);
        // The row inserted through the own connection's WAL must be in the kept copy, so the
        // journal was merged before the old file was moved.
        db::Query q(kept, QStringLiteral("select count(*) from class where class_name='未合并'"));
        q.open();
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // A process that cannot give up its connection (another window still reading): the swap is
    // refused and the old file stays live.
    void connectionLeftOpenRefuses()
    {
        // reader leaves a row in the WAL with autocheckpoint off. second opens the same file and
        // runs a read. The callback closes only reader, so second stays open on the live file
        // through the swap, and replaceDatabase must refuse.
        test::ProgramFolder folder;
        const QByteArray key = folder.currentKey();
        setShopName(folder.dbPath(), key, QStringLiteral("旧店"));
        QTemporaryDir elsewhere;
        const QString source = elsewhere.filePath(QStringLiteral("b.nBAK"));
        store::createFreshDatabase(source, key, test::ProgramFolder::testUsers());
        db::Connection reader;
        reader.open(folder.dbPath(), key);
        reader.execScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; insert into class(class_name) values('x')"));
        db::Connection second;
        second.open(folder.dbPath(), key);
        second.execScript(QStringLiteral("select count(*) from class"));
        const store::ReplaceResult r = store::replaceDatabase(folder.path(), source, [&] { reader.close(); });
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("正被其他程序或窗口使用")), qPrintable(r.message));
        // second is closed only after the refusal, so the checks below read the live file with no
        // other connection on it.
        second.close();
        QCOMPARE(shopName(folder.dbPath(), key), QStringLiteral("旧店"));
        QVERIFY(!QFileInfo::exists(folder.file("dat.db.restore")));
    }
};

QTEST_GUILESS_MAIN(TestReplace)
#include "tst_replace.moc"
