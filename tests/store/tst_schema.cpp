// The fresh database: every table's columns, types and defaults, the indexes, the stock trigger,
// the special-price view, the rows a new file holds and its key.
#include "common/password.h"
#include "store/db.h"
#include "store/schema.h"
#include "tests/support/programfolder.h"

#include <QtTest>

using namespace tl;

class TestSchema : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // This connection is shared by the helpers and the slots. init opens it, and cleanup closes it
    // before the folder is destroyed.
    db::Connection conn;

    // "name type default" for each column, in table order.
    QStringList columnsOf(const QString& table)
    {
        db::Query q(conn, QStringLiteral("PRAGMA table_info(%1)").arg(table));
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QString s = q.text("name") + ' ' + q.text("type");
            if (!q.isNull("dflt_value"))
                s += ' ' + q.text("dflt_value");
            if (q.integer("pk"))
                s += " pk";
            out << s;
        }
        return out;
    }

    // Uses a fresh Query for each call and returns whatever ExecQuerySQL returns. Parameters are
    // bound by name, as in {{":n", "零食"}}.
    int exec(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        return db::ExecQuerySQL(q, sql, p);
    }

    // Returns the first column of the first row the statement gives. The tests use it for counts
    // and single values.
    QVariant scalar(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql, p);
        return q.value(0);
    }

private slots:
    // Each test starts from a new folder with a freshly made dat.db and opens it with the current
    // key. cleanup reverses this order, closing the connection first so the file is no longer held
    // when the folder goes away.
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
    }
    void cleanup()
    {
        conn.close();
        folder.reset();
    }

    // The expected lists are in column order and compared exactly, including the type's case, as
    // in "goods_id Integer" or "addup Double 0". member and membertemp2 share one list.
    void columns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("goods") << "goods"
            << QStringList{"goods_id integer pk", "barcode varchar(20)", "name varchar(50)", "costprice double",
                           "price double", "price2 double", "amount double", "sold double", "class_name varchar(30)",
                           "goods_no varchar(20)", "in_date timestamp", "guige varchar(15)", "remark text",
                           "ifdis smallint", "ifaddup smallint", "hide smallint 0", "unit varchar(10)",
                           "shortname varchar(20)"};
        QTest::newRow("class") << "class" << QStringList{"class_id integer pk", "class_name text", "add_rate integer"};
        QTest::newRow("discount") << "discount" << QStringList{"jifen integer", "discount_rate integer"};
        QTest::newRow("disrate") << "disrate" << QStringList{"dis_id integer pk", "mtype text", "mrate integer"};
        QTest::newRow("supplier") << "supplier"
            << QStringList{"sup_id integer pk", "sup_name text", "tel text", "url text", "contact text", "addr text",
                           "bank text", "remark text"};
        QTest::newRow("goodschange") << "goodschange"
            << QStringList{"change_id integer pk", "barcode varchar(20)", "amount double", "reason varchar(12)",
                           "change_date timestamp", "remark text", "goods_id Integer", "name varchar(50)",
                           "guige varchar(15)"};
        QTest::newRow("goodsIn") << "goodsIn"
            << QStringList{"in_id integer pk", "in_no text", "barcode text", "costprice double", "amount double",
                           "in_date timestamp", "pifa_id integer", "goods_id Integer"};
        QTest::newRow("orderlist") << "orderlist"
            << QStringList{"order_id text", "card_id text", "total_cost double", "total_money double", "seller text",
                           "order_date timestamp", "Sales_id integer", "send smallint", "yinlian double 0",
                           "cash double 0", "weixin double 0", "zhifb double 0", "wxtransfer double 0",
                           "alitransfer double 0"};
        QTest::newRow("order_detail") << "order_detail"
            << QStringList{"detail_id integer pk", "order_id text", "barcode text", "amount double", "subtotal double",
                           "goods_id Integer"};
        QTest::newRow("recharge_his") << "recharge_his"
            << QStringList{"his_id integer pk", "card_id text", "recharge double", "seller text",
                           "recharge_date timestamp", "remark text", "gifts double 0"};
        QTest::newRow("sales") << "sales"
            << QStringList{"sales_id integer pk", "sales_No varchar(10)", "sales_name varchar(16)", "amount double",
                           "remark varchar(30)"};
        QTest::newRow("seller") << "seller" << QStringList{"seller text", "pass text", "admin integer"};
        const QStringList member{"aid integer pk", "card_id varchar(20)", "addup Double 0", "buy_times Integer 0",
                                 "exchange Integer 0", "discount_rate Integer 100", "status SmallInt -1",
                                 "fromdate timestamp", "enddate timestamp", "discount Integer 100", "name varchar(18)",
                                 "tel varchar(30)", "birthday varchar(10)", "lunar SmallInt 0", "addr varchar(50)",
                                 "email varchar(30)", "mtype varchar(20)", "totalrecharge Double 0", "balance Double 0",
                                 "remark text", "wxcardid varchar(20)", "wxnickname varchar(20)", "wxheadpic blob",
                                 "openid varchar(40)"};
        QTest::newRow("member") << "member" << member;
        QTest::newRow("membertemp2") << "membertemp2" << member;
        QTest::newRow("setting") << "setting"
            << QStringList{"backup_every integer", "autorun smallint", "discount_policy smallint", "low_warning integer",
                           "setupdate text", "add_rate integer", "zeromsg smallint", "scurrency text",
                           "utf8check smallint", "newsms integer 0", "holidaydouble Integer 0", "holidayfrom datetime",
                           "holidayto datetime", "birthdouble Integer 0", "jf2recharge Integer 0", "jf Integer 100",
                           "manjian Integer 0", "man Integer", "jian Integer", "coupon Integer 0",
                           "manjianex Integer -1", "alldiscount Integer 0", "allzhekou double 9.0",
                           "alldiscountex Integer -1", "disdis Integer -1", "checkfield varchar(20)"};
        QTest::newRow("shop_info") << "shop_info"
            << QStringList{"shop_name text", "tel text", "addr text", "print_title text", "welcome_str text",
                           "discount integer", "shopid text", "needpsw smallint", "viewpsw text", "ver varchar(10)",
                           "utf8 integer 0", "checkdate varchar(10)", "fendian smallint"};
        QTest::newRow("services") << "services"
            << QStringList{"ser_id integer pk", "sername varchar(20)", "isuse integer 0", "todate timestamp",
                           "level integer 0", "fee Double 0", "usecount Double 0", "maxcount Double 0",
                           "url varchar(50)"};
        QTest::newRow("extrapay") << "extrapay"
            << QStringList{"eid integer pk", "name varchar(20)", "pay Double 0", "payfrom varchar(10)",
                           "register varchar(10)", "registime timestamp", "remark varchar(50)"};
        QTest::newRow("regmoney") << "regmoney"
            << QStringList{"eid Integer pk", "name varchar(10)", "tel varchar(20)", "money Double 0",
                           "register varchar(10)", "indate timestamp", "detail varchar(50)", "status integer 0",
                           "remark varchar(50)"};
        QTest::newRow("employee") << "employee"
            << QStringList{"eid Integer pk", "workid varchar(10)", "name varchar(10)", "tel varchar(20)",
                           "addr varchar(30)", "wxopenid varchar(40)", "wxnickname varchar(20)", "wxheadpic blob",
                           "idcard varchar(20)", "indate timestamp", "job varchar(10)", "basepay Double 0",
                           "totalbonus Double 0", "otherbonus Double 0", "remark varchar(50)"};
        QTest::newRow("workbook") << "workbook"
            << QStringList{"eid Integer pk", "empid integer", "bookdate timestamp", "booktime varchar(20)",
                           "reason varchar(50)", "remark varchar(50)"};
        QTest::newRow("barcode") << "barcode"
            << QStringList{"aid integer pk", "goods_No varchar(20)", "goods_Name varchar(50)", "price money"};
        QTest::newRow("tejia") << "tejia" << QStringList{"goods_id integer pk", "tprice double 0"};
        QTest::newRow("goodsSplit") << "goodsSplit"
            << QStringList{"gid integer pk", "goods_id1 integer", "goods_id2 integer", "multiple integer 1"};
        QTest::newRow("cashbox") << "cashbox"
            << QStringList{"cid integer pk", "cash_date timestamp", "jieyu double 0", "jiezhang double 0",
                           "shouru double 0", "chushi double 0"};
        QTest::newRow("dx") << "dx" << QStringList{"user varchar(30)", "pass varchar(30)"};
    }
    void columns()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, expected);
        QCOMPARE(columnsOf(table), expected);
    }

    void noOtherTables()
    {
        // Names starting with sqlite_ are the engine's own tables and are left out. The list is
        // sorted by byte value, so upper case sorts first: "goodsIn" comes before "goodsSplit",
        // and both come before "goodschange".
        db::Query q(conn, "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name");
        q.open();
        QStringList names;
        for (q.first(); !q.eof(); q.next())
            names << q.text("name");
        QCOMPARE(names, (QStringList{"barcode", "cashbox", "class", "discount", "disrate", "dx", "employee", "extrapay",
                                     "goods", "goodsIn", "goodsSplit", "goodschange", "member", "membertemp2",
                                     "order_detail", "orderlist", "recharge_his", "regmoney", "sales", "seller",
                                     "services", "setting", "shop_info", "supplier", "tejia", "workbook"}));
    }

    // Each row gives an index's name, the table it belongs to and whether it is unique.
    void indexes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("unique");
        QTest::newRow("gbarcode") << "gbarcode" << "goods" << false;
        QTest::newRow("idx_sername") << "idx_sername" << "services" << true;
        QTest::newRow("settingindex") << "settingindex" << "setting" << true;
        QTest::newRow("dxindex") << "dxindex" << "dx" << true;
        QTest::newRow("cardid_idx1") << "cardid_idx1" << "member" << true;
    }
    void indexes()
    {
        QFETCH(QString, name);
        QFETCH(QString, table);
        QFETCH(bool, unique);
        QCOMPARE(scalar("select tbl_name from sqlite_master where type='index' and name=:n", {{":n", name}}).toString(),
                 table);
        db::Query q(conn, QStringLiteral("PRAGMA index_list(%1)").arg(table));
        q.open();
        bool found = false;
        for (q.first(); !q.eof(); q.next())
            if (q.text("name") == name) {
                found = true;
                QCOMPARE(q.integer("unique") != 0, unique);
            }
        QVERIFY(found);
    }

    // The unique index cardid_idx1 makes a second member with card_id A001 throw DbError.
    // idx_sername does the same for services. REPLACE INTO deletes the row it clashes with and
    // inserts the new one, which leaves 1 row with isuse -1.
    void uniqueKeysRefuseDuplicates()
    {
        exec("insert into member(card_id,name) values ('A001','张三')");
        QVERIFY_THROWS_EXCEPTION(db::DbError, exec("insert into member(card_id,name) values ('A001','李四')"));
        // One row per service name; REPLACE INTO with an existing name replaces that row.
        exec("insert into services(sername,isuse) values ('云备份',0)");
        QVERIFY_THROWS_EXCEPTION(db::DbError, exec("insert into services(sername,isuse) values ('云备份',-1)"));
        exec("replace into services(sername,isuse) values ('云备份',-1)");
        QCOMPARE(scalar("select count(*) from services").toInt(), 1);
        QCOMPARE(scalar("select isuse from services where sername='云备份'").toInt(), -1);
    }

    // The trigger on order_detail inserts takes the line's amount from goods.amount and adds it to
    // goods.sold, finding the goods row by goods_id. Goods 1 starts with NULL and ends at -2 and
    // 2, so NULL counts as 0. Goods 2 goes from 10/4 to 8.5/5.5 after 1.5 units, then to 11.5/2.5
    // after a return of -3.
    void triggerMovesStock()
    {
        exec("insert into goods(goods_id,barcode,name) values (1,'690','可乐')");   // amount and sold NULL
        exec("insert into goods(goods_id,barcode,name,amount,sold) values (2,'691','雪碧',10,4)");
        exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values ('1','690',2,6,1)");
        QCOMPARE(scalar("select amount from goods where goods_id=1").toDouble(), -2.0);
        QCOMPARE(scalar("select sold from goods where goods_id=1").toDouble(), 2.0);
        exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values ('1','691',1.5,3,2)");
        QCOMPARE(scalar("select amount from goods where goods_id=2").toDouble(), 8.5);
        QCOMPARE(scalar("select sold from goods where goods_id=2").toDouble(), 5.5);
        // A return line raises the stock again.
        exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values ('2','691',-3,-6,2)");
        QCOMPARE(scalar("select amount from goods where goods_id=2").toDouble(), 11.5);
        QCOMPARE(scalar("select sold from goods where goods_id=2").toDouble(), 2.5);
        // A line without goods_id changes nothing.
        exec("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) values ('3','691',1,2,NULL)");
        QCOMPARE(scalar("select amount from goods where goods_id=2").toDouble(), 11.5);
        // Goods 1 at -2 plus goods 2 at 11.5 gives 9.5, so the line with a NULL goods_id touched
        // no row at all.
        QCOMPARE(scalar("select sum(amount) from goods").toDouble(), 9.5);
    }

    void hiddenDefaultsToVisible()
    {
        // hide is left out of the insert, so its declared default of 0 applies.
        exec("insert into goods(barcode,name) values ('692','芬达')");
        QCOMPARE(scalar("select count(*) from goods where hide=0").toInt(), 1);
    }

    // The view keeps a tejia row even when no goods row matches it. Goods 7 appears with its name,
    // and goods 8 appears with NULL barcode, name and price but its own tprice of 1.5, giving 2
    // rows in all.
    void viewKeepsSpecialPriceOfDeletedGoods()
    {
        exec("insert into goods(goods_id,barcode,name,price) values (7,'693','红茶',3.5)");
        exec("insert into tejia(goods_id,tprice) values (7,2.8)");
        exec("insert into tejia(goods_id,tprice) values (8,1.5)");   // no goods row
        db::Query q(conn, "select goods_id,barcode,name,price,tprice from tejiagoods order by goods_id");
        q.open();
        QCOMPARE(q.rowCount(), 2);
        QCOMPARE(q.text("name"), QString("红茶"));
        q.next();
        QCOMPARE(q.integer("goods_id"), 8);
        QVERIFY(q.isNull("barcode"));
        QVERIFY(q.isNull("name"));
        QVERIFY(q.isNull("price"));
        QCOMPARE(q.number("tprice"), 1.5);
    }

    void freshRowsAndMarkers()
    {
        // A new file holds exactly one setting row and one shop_info row, and each carries fixed
        // values. membertemp2 and services start empty. The stock trigger and the special-price
        // view are present.
        QCOMPARE(scalar("select count(*) from setting").toInt(), 1);
        QCOMPARE(scalar("select checkfield from setting").toString(), QString("20150824"));
        QCOMPARE(scalar("select utf8check from setting").toInt(), 1);
        QCOMPARE(scalar("select scurrency from setting").toString(), QString("￥"));
        QCOMPARE(scalar("select count(*) from shop_info").toInt(), 1);
        QCOMPARE(scalar("select shop_name from shop_info").toString(), QString("Tillora"));
        QCOMPARE(scalar("select checkdate from shop_info").toString(), QString("20160711"));
        QCOMPARE(scalar("select ver from shop_info").toString(), QString("Velmont"));
        QCOMPARE(scalar("select count(*) from membertemp2").toInt(), 0);
        QCOMPARE(scalar("select count(*) from services").toInt(), 0);
        QCOMPARE(scalar("select type from sqlite_master where name='detail_after_insertnew'").toString(),
                 QString("trigger"));
        QCOMPARE(scalar("select type from sqlite_master where name='tejiagoods'").toString(), QString("view"));
    }

    void usersWithHashedInitialPasswords()
    {
        const auto users = test::ProgramFolder::testUsers();
        // Seller rows are read in insertion order. The first is admin with admin=2, and the second
        // is the test cashier with a lower level. Both passwords are stored hashed and verify
        // against the plain test passwords. "000" is rejected, so the stored hash does not accept
        // just any text.
        db::Query q(conn, "select seller,pass,admin from seller order by rowid");
        q.open();
        QCOMPARE(q.rowCount(), 2);
        QCOMPARE(q.text("seller"), QString("admin"));
        QCOMPARE(q.integer("admin"), 2);
        QVERIFY(password::isHashed(q.text("pass")));
        QCOMPARE(password::verify(users.adminPassword, q.text("pass")), password::Verdict::Ok);
        q.next();
        QCOMPARE(q.text("seller"), users.cashierName);
        QVERIFY(q.integer("admin") < 2);
        QCOMPARE(password::verify(users.cashierPassword, q.text("pass")), password::Verdict::Ok);
        QCOMPARE(password::verify("000", q.text("pass")), password::Verdict::Wrong);
    }

    void fileIsKeyed()
    {
        // The shared connection is closed first, so only the connection under test is open on the
        // file. open does not throw for a wrong key; the failure shows up when probe runs. The
        // empty key and the legacy key both fail, and only the current key reads shop_info.
        conn.close();
        for (const QByteArray& key : {QByteArray(), folder->legacyKey()}) {
            db::Connection other;
            other.open(folder->dbPath(), key);
            QVERIFY(!other.probe("select tel from shop_info;"));
        }
        db::Connection right;
        right.open(folder->dbPath(), folder->currentKey());
        QVERIFY(right.probe("select tel from shop_info;"));
    }

    void makerRefusesExistingFile()
    {
        // Making a database over an existing dat.db must throw DbError and leave the file's bytes
        // exactly as they were.
        const QByteArray before = folder->readFile("dat.db");
        QVERIFY_THROWS_EXCEPTION(db::DbError, folder->makeDatabase("dat.db", folder->currentKey()));
        QCOMPARE(folder->readFile("dat.db"), before);
    }

    void transactionRollsBackUnlessCommitted()
    {
        {
            // When a Transaction is destroyed without commit, the insert is rolled back and class
            // stays empty. The committed second block then leaves 零食 as the only row.
            db::Transaction tx(conn);
            exec("insert into class(class_name,add_rate) values ('饮料',1)");
        }
        QCOMPARE(scalar("select count(*) from class").toInt(), 0);
        {
            db::Transaction tx(conn);
            exec("insert into class(class_name,add_rate) values (:n,:r)", {{":n", "零食"}, {":r", 2}});
            tx.commit();
        }
        QCOMPARE(scalar("select class_name from class").toString(), QString("零食"));
    }

    void boundTextStaysText()
    {
        // A value that looks like SQL is stored as it stands.
        const QString evil = "x'); drop table goods; --";
        // The text is bound as a parameter, so it is stored verbatim. The goods table still exists
        // afterwards, which shows none of the text ran as SQL.
        exec("insert into goods(barcode,name) values (:b,:n)", {{":b", "1"}, {":n", evil}});
        QCOMPARE(scalar("select name from goods where barcode=:b", {{":b", "1"}}).toString(), evil);
        QVERIFY(db::objectExists(conn, "goods"));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
