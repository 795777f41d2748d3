// Users and salespeople without a window: names unique as the logins compare them, hashed
// passwords, the last full-rights user kept, codes unique and stored trimmed, running totals
// refilled from the orders and this month's sales by one grouped range query.
#include "backoffice/users/usersdata.h"
#include "common/password.h"
#include "store/db.h"
#include "tests/support/programfolder.h"

#include <QtTest>

using namespace tl;

namespace {

// Each instance works on a fresh program folder whose seller table holds exactly admin at level 2
// and 小王 at level 0, so rowids and orderings start the same in every test.
struct Db {
    test::ProgramFolder folder;
    db::Connection conn;
    Db()
    {
        conn.open(folder.dbPath(), folder.currentKey());
        conn.execScript("delete from seller; insert into seller(seller,pass,admin) values('admin','',2),('小王','',0)");
    }
    // Flattens a query to one "a|b" string per row. A null cell is spelled "NULL" so it cannot be
    // confused with an empty string, which the refill test relies on.
    QStringList rows(const QString& sql)
    {
        QStringList out;
        db::Query q(conn, sql);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Returns -1 when no seller has this name. saveUser receives -1 when a new user is being
    // added.
    qint64 rowid(const QString& name)
    {
        db::Query q(conn, "select rowid from seller where seller=:n");
        q.bind(":n", name);
        q.open();
        return q.isEmpty() ? -1 : q.value(0).toLongLong();
    }
};

}  // namespace

class TestUsersData : public QObject {
    Q_OBJECT

private slots:
    void saveUser_data()
    {
        QTest::addColumn<QString>("who");       // existing user, or empty to add
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("pass2");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("after");
        const QStringList start = {"admin|2", "小王|0"};
        // The name " 小李 " is stored trimmed, as 小李, and the password is stored hashed.
        QTest::newRow("add a cashier") << "" << " 小李 " << "12" << "12" << 0 << "" << QStringList{"admin|2", "小王|0", "小李|0"};
        QTest::newRow("empty name") << "" << "  " << "" << "" << 0 << "用户名没有填写，请先填写" << start;
        QTest::newRow("name taken") << "" << "小王" << "" << "" << 0 << "用户名“小王”已存在，请换一个用户名" << start;
        // The uniqueness check compares names case-sensitively, so ADMIN is a new name next to
        // admin.
        QTest::newRow("name differing in case is another name") << "" << "ADMIN" << "" << "" << 1 << ""
                                                                << QStringList{"admin|2", "小王|0", "ADMIN|1"};
        QTest::newRow("passwords differ") << "" << "小李" << "12" << "13" << 0 << "密码不一致，请重新输入。" << start;
        // admin is the only level-2 user, so lowering it to level 1 is refused and the table stays
        // unchanged.
        QTest::newRow("demote the only admin") << "admin" << "admin" << "" << "" << 1 << "至少需要一个拥有全部管理权限的帐户"
                                               << start;
        // The till-user warning is returned, yet the row is still stored with level 1. This
        // warning does not block the save.
        QTest::newRow("no till user left") << "小王" << "小王" << "" << "" << 1 << "至少需要一个前台权限的帐户，请返回修改"
                                           << QStringList{"admin|2", "小王|1"};
        // A rename updates the existing row in place: the rowid order stays the same and no row is
        // added.
        QTest::newRow("rename keeps the row") << "小王" << "老王" << "" << "" << 0 << "" << QStringList{"admin|2", "老王|0"};
    }

    void saveUser()
    {
        QFETCH(QString, who);
        QFETCH(QString, name);
        QFETCH(QString, pass);
        QFETCH(QString, pass2);
        QFETCH(int, level);
        QFETCH(QString, warning);
        QFETCH(QStringList, after);
        Db d;
        const qint64 id = who.isEmpty() ? -1 : d.rowid(who);
        const bo::UserSaveResult r = bo::saveUser(d.conn, id, name, pass, pass2, level);
        QCOMPARE(r.warning, warning);
        QCOMPARE(d.rows("select seller,admin from seller order by rowid"), after);
        // The stored password is checked only when the save succeeded and a new password was
        // given.
        if (r.saved && !pass.isEmpty()) {
            db::Query q(d.conn, "select pass from seller where rowid=:id");
            q.bind(":id", r.rowid);
            q.open();
            QVERIFY(password::isHashed(q.text("pass")));
            QCOMPARE(password::verify(pass, q.text("pass")), password::Verdict::Ok);
        }
    }

    // Three users of one name (an older file allowed it): each of them can still be saved with a
    // password or new rights; only a name that is new for the row must be free.
    void sharedName_data()
    {
        QTest::addColumn<int>("row");        // 1..3: the users named 重名, 0: 小王
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("saved");
        QTest::newRow("first, password") << 1 << "重名" << "" << true;
        QTest::newRow("third, password") << 3 << "重名" << "" << true;
        QTest::newRow("second renamed to a free name") << 2 << "小赵" << "" << true;
        QTest::newRow("second renamed to a taken name") << 2 << "admin" << "用户名“admin”已存在，请换一个用户名" << false;
        QTest::newRow("another user renamed to the shared name") << 0 << "重名" << "用户名“重名”已存在，请换一个用户名" << false;
    }
    void sharedName()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, warning);
        QFETCH(bool, saved);
        Db d;
        // Adds three rows named 重名 after the standard two. The ids list maps row 1..3 to their
        // rowids in insertion order.
        d.conn.execScript("insert into seller(seller,admin) values('重名',0),('重名',1),('重名',0)");
        const QStringList ids = d.rows("select rowid from seller where seller='重名' order by rowid");
        const qint64 id = row == 0 ? d.rowid("小王") : ids.at(row - 1).toLongLong();
        const bo::UserSaveResult r = bo::saveUser(d.conn, id, name, "pw1", "pw1", 1);
        QCOMPARE(r.warning, warning);
        QCOMPARE(r.saved, saved);
        db::Query q(d.conn, "select seller,pass from seller where rowid=:id");
        q.bind(":id", id);
        q.open();
        // A refused save leaves the row's name exactly as it was.
        QCOMPARE(q.text("seller"), saved ? name : QString(row == 0 ? "小王" : "重名"));
        // The password is written only when the save succeeds. On refusal the stored value does
        // not verify against pw1.
        QCOMPARE(password::verify("pw1", q.text("pass")) == password::Verdict::Ok, saved);
    }

    // Saving with an empty password and confirmation leaves the stored hash byte for byte
    // unchanged.
    void emptyPasswordKeepsTheOld()
    {
        Db d;
        const QString stored = password::hash("old");
        db::Query q(d.conn, "update seller set pass=:p where seller='小王'");
        q.bind(":p", stored);
        q.exec();
        QVERIFY(bo::saveUser(d.conn, d.rowid("小王"), "小王", "", "", 0).saved);
        QCOMPARE(d.rows("select pass from seller where seller='小王'"), QStringList{stored});
    }

    // With two level-2 users one of them can be demoted. After that the remaining one is
    // protected.
    void secondAdminMayBeDemoted()
    {
        Db d;
        d.conn.execScript("insert into seller(seller,admin) values('boss',2)");
        QVERIFY(bo::saveUser(d.conn, d.rowid("admin"), "admin", "", "", 1).saved);
        QCOMPARE(d.rows("select seller from seller where admin=2"), QStringList{"boss"});
        // Now boss is the only one left.
        QVERIFY(!bo::saveUser(d.conn, d.rowid("boss"), "boss", "", "", 0).saved);
    }

    void deleteUser()
    {
        Db d;
        // deleteUser returns an empty string on success and the refusal text otherwise. The sole
        // level-2 user cannot be deleted.
        QCOMPARE(bo::deleteUser(d.conn, d.rowid("admin")), QStringLiteral("系统只有一个管理员账户，不能删除！"));
        d.conn.execScript("insert into seller(seller,admin) values('boss',2)");
        QCOMPARE(bo::deleteUser(d.conn, d.rowid("admin")), QString());
        QCOMPARE(bo::deleteUser(d.conn, d.rowid("boss")), QStringLiteral("系统只有一个管理员账户，不能删除！"));
        // After the deletions, admin is gone while 小王 and boss remain in their original order.
        QCOMPARE(d.rows("select seller from seller order by rowid"), QStringList({"小王", "boss"}));
    }

    void salespeople()
    {
        Db d;
        // Both the code and the name are trimmed before being stored.
        const bo::SalesSaveResult a = bo::saveSalesperson(d.conn, -1, " 01 ", " 小李 ");
        QVERIFY(a.saved);
        QCOMPARE(d.rows("select sales_No,sales_name from sales"), QStringList{"01|小李"});
        const bo::SalesSaveResult taken = bo::saveSalesperson(d.conn, -1, "01", "小张");
        QVERIFY(!taken.saved);
        QVERIFY(taken.warning.contains("01"));
        QVERIFY(!bo::saveSalesperson(d.conn, -1, "  ", "小张").saved);
        // Saving an existing salesperson with its own code is not a clash, and the row's name is
        // updated.
        QVERIFY(bo::saveSalesperson(d.conn, a.salesId, "01", "李四").saved);
        QCOMPARE(d.rows("select sales_No,sales_name from sales"), QStringList{"01|李四"});
    }

    void refillAndMonth()
    {
        Db d;
        d.conn.execScript(
            "insert into sales(sales_id,sales_No,sales_name,amount) values(1,'01','甲',null),(2,'02','乙',7),(3,'03','丙',null);"
            "insert into orderlist(order_id,total_money,Sales_id,order_date) values"
            "('a',10,1,'2026-03-01 00:00:00'),('b',5.5,1,'2026-03-31 23:59:59'),('c',3,2,'2026-04-01 00:00:00'),"
            "('d',2,1,'2026-02-28 23:59:59')");
        // Totals are summed over all orders regardless of date. Seller 1 gets 10 + 5.5 + 2 = 17.5.
        // Seller 2's stored 7 is replaced by 3, and seller 3, who has no orders, gets 0.
        QVERIFY(bo::refillSalesTotals(d.conn));
        QCOMPARE(d.rows("select sales_id,amount from sales order by sales_id"), QStringList({"1|17.5", "2|3", "3|0"}));
        // A table whose first total is set is left alone.
        d.conn.execScript("update sales set amount=99 where sales_id=1; update sales set amount=null where sales_id=3");
        // Once seller 1 has a non-null total the refill does nothing and returns false. That is
        // why seller 3 keeps its null.
        QVERIFY(!bo::refillSalesTotals(d.conn));
        QCOMPARE(d.rows("select amount from sales where sales_id=3"), QStringList{"NULL"});

        // Both dates are inclusive. The order at 23:59:59 on March 31 counts, so seller 1's March
        // total is 10 + 5.5 = 15.5, while the orders on February 28 and April 1 are left out.
        const QHash<qint64, double> march = bo::salesBetween(d.conn, QDate(2026, 3, 1), QDate(2026, 3, 31));
        QCOMPARE(march.value(1), 15.5);
        // Sellers with no sales in the range have no entry in the hash at all, rather than a zero.
        QVERIFY(!march.contains(2));
        QVERIFY(!march.contains(3));
        QCOMPARE(bo::salesBetween(d.conn, QDate(2026, 4, 1), QDate(2026, 4, 30)).value(2), 3.0);
    }
};

QTEST_GUILESS_MAIN(TestUsersData)
#include "tst_usersdata.moc"
