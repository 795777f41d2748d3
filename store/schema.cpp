/*
 * Holds the SQL text that creates the database's tables, view, trigger and indexes, as constants
 * and as lists built on each call. freshSchema() returns every statement for a new file, ordered
 * so each table exists before the view, indexes and trigger that name it. readIndexes() supplies
 * the lookup indexes, which ensureReadIndexes() applies to an existing file one statement at a
 * time. memberTable() derives the member tables from the membertemp1 text by literal replacement,
 * so the two texts must stay in step.
 */
#include "store/schema.h"

#include "store/db.h"

#include <optional>

namespace tl::schema {

// CRLF breaks and bracketed names are kept as written; SQLite ignores the whitespace but stores
// the statement text as given in sqlite_master.
const QString kCreateExtrapay = QStringLiteral(
    "Create  TABLE extrapay(\r\n[eid] integer PRIMARY KEY AUTOINCREMENT\r\n,[name] varchar(20)\r\n,[pay] Double DEFAULT 0\r\n"
    ",[payfrom] varchar(10)\r\n,[register] varchar(10)\r\n,[registime] timestamp\r\n,[remark] varchar(50)\r\n);");
const QString kCreateRegmoney = QStringLiteral(
    "Create  TABLE regmoney(\r\n[eid] Integer PRIMARY KEY AUTOINCREMENT\r\n,[name] varchar(10)\r\n,[tel] varchar(20)\r\n"
    ",[money] Double DEFAULT 0\r\n,[register] varchar(10)\r\n,[indate] timestamp\r\n,[detail] varchar(50)\r\n"
    ",[status] integer DEFAULT 0\r\n,[remark] varchar(50)\r\n);");
const QString kCreateEmployee = QStringLiteral(
    "Create  TABLE employee(\r\n[eid] Integer PRIMARY KEY AUTOINCREMENT\r\n,[workid] varchar(10)\r\n,[name] varchar(10)\r\n"
    ",[tel] varchar(20)\r\n,[addr] varchar(30)\r\n,[wxopenid] varchar(40)\r\n,[wxnickname] varchar(20)\r\n,[wxheadpic] blob\r\n"
    ",[idcard] varchar(20)\r\n,[indate] timestamp\r\n,[job] varchar(10)\r\n,[basepay] Double DEFAULT 0\r\n"
    ",[totalbonus] Double DEFAULT 0\r\n,[otherbonus] Double DEFAULT 0\r\n,[remark] varchar(50)\r\n);");
const QString kCreateWorkbook = QStringLiteral(
    "Create  TABLE workbook(\r\n[eid] Integer PRIMARY KEY AUTOINCREMENT\r\n,[empid] integer\r\n,[bookdate] timestamp\r\n"
    ",[booktime] varchar(20)\r\n,[reason] varchar(50)\r\n,[remark] varchar(50)\r\n);");
const QString kCreateServices = QStringLiteral(
    "Create TABLE services(ser_id integer PRIMARY KEY,sername varchar(20),isuse integer DEFAULT 0,todate timestamp,\r\n"
    "level integer DEFAULT 0,fee Double DEFAULT 0,usecount Double DEFAULT 0,maxcount Double DEFAULT 0,url varchar(50))");
// MAIN. names the main database, so the table is never created in an attached one.
const QString kCreateBarcode = QStringLiteral(
    "Create  TABLE MAIN.[barcode](\r\n[aid] integer PRIMARY KEY AUTOINCREMENT\r\n,[goods_No] varchar(20)\r\n"
    ",[goods_Name] varchar(50)\r\n,[price] money\r\n);");
// goods_id is the primary key, so a goods row has at most one tejia price.
const QString kCreateTejia = QStringLiteral("Create TABLE tejia(goods_id integer PRIMARY KEY ,tprice double DEFAULT 0);");
const QString kCreateGoodsSplit = QStringLiteral(
    "Create  TABLE goodsSplit([gid] integer PRIMARY KEY AUTOINCREMENT ,[goods_id1] integer,[goods_id2] integer,"
    "[multiple] integer DEFAULT 1);");
const QString kCreateCashbox = QStringLiteral(
    "Create  TABLE cashbox([cid] integer PRIMARY KEY AUTOINCREMENT ,[cash_date] timestamp,[jieyu] double DEFAULT 0,"
    "[jiezhang] double DEFAULT 0,[shouru] double DEFAULT 0,[chushi] double DEFAULT 0);");
const QString kCreateDx = QStringLiteral("Create  TABLE dx([user] varchar(30),[pass] varchar(30));");
// Also the template memberTable() edits; its opening "TABLE membertemp1(" and its final remark
// line are matched there character for character.
const QString kCreateMembertemp1 = QStringLiteral(
    "Create  TABLE membertemp1(\r\n[aid] integer PRIMARY KEY AUTOINCREMENT\r\n,[card_id] varchar(20)\r\n"
    ",[addup] Double DEFAULT 0\r\n,[buy_times] Integer DEFAULT 0\r\n,[exchange] Integer DEFAULT 0\r\n"
    ",[discount_rate] Integer DEFAULT 100\r\n,[status] SmallInt DEFAULT -1\r\n,[fromdate] timestamp\r\n"
    ",[enddate] timestamp\r\n,[discount] Integer DEFAULT 100\r\n,[name] varchar(18)\r\n,[tel] varchar(30)\r\n"
    ",[birthday] varchar(10)\r\n,[lunar] SmallInt DEFAULT 0\r\n,[addr] varchar(50)\r\n,[email] varchar(30)\r\n"
    ",[mtype] varchar(20)\r\n,[totalrecharge] Double DEFAULT 0\r\n,[balance] Double DEFAULT 0\r\n,[remark] text\r\n);");
// A left join from tejia: a tejia row whose goods row is gone still appears, with null goods
// columns.
const QString kCreateTejiaView = QStringLiteral(
    "Create View tejiagoods As select tejia.goods_id,barcode,name,guige,amount,price,costprice,tprice from tejia "
    "left JOIN goods on goods.goods_id =tejia.goods_id;");
// Dropped first, so running it again replaces an older trigger of that name. Each inserted order
// line subtracts its amount from goods.amount and adds it to sold, a null counting as 0: stock 10
// and a line of 3 leave 7. The text holds several statements and needs a script run.
const QString kCreateTrigger = QStringLiteral(
    "Drop Trigger If Exists MAIN.[detail_after_insertnew];\r\n"
    "Create  Trigger MAIN.[detail_after_insertnew] AFTER INSERT On [order_detail]\r\n"
    "BEGIN\r\n"
    "UPDATE goods SET amount =IFNULL(amount,0)-(new.amount),sold=IFNULL(sold,0)+new.amount WHERE goods.goods_id = new.goods_id;\r\n"
    "END;");
// These five lack IF NOT EXISTS and fail on a file that already has them; unique ones reject a
// duplicate service name, backup_every value, dx user or member card_id.
const QString kIndexGbarcode = QStringLiteral("CREATE INDEX gbarcode On goods(barcode)");
const QString kIndexSername = QStringLiteral("CREATE UNIQUE INDEX [idx_sername] On [services] ([sername] )");
const QString kIndexSetting = QStringLiteral("create  unique index settingindex on  setting(backup_every);");
const QString kIndexDx = QStringLiteral("create  unique index dxindex on  dx(user);");
const QString kIndexCardId = QStringLiteral("CREATE UNIQUE INDEX cardid_idx1 ON member([card_id])");

QStringList readIndexes()
{
    // IF NOT EXISTS on each lets the list be run again without error. The NOCASE indexes serve
    // only comparisons made with NOCASE, and the two partial indexes only queries whose WHERE
    // implies the same condition on weixin or zhifb.
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orderlist_date ON orderlist(order_date)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orderlist_id ON orderlist(order_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orderlist_money ON orderlist(total_money)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_detail_order ON order_detail(order_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_detail_goods ON order_detail(goods_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goods_no ON goods(goods_no)"),
        // The member look-up: card numbers without regard to case, exact names and telephones.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_member_card ON member(card_id COLLATE NOCASE)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_member_name ON member(name)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_member_tel ON member(tel)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_member_wxcard ON member(wxcardid COLLATE NOCASE)"),
        // A member's purchase history: the card's orders without reading every order.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orderlist_card ON orderlist(card_id)"),
        // The till's daily information: goods low on stock, their latest purchase line, birthdays.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goods_amount ON goods(amount)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goodsin_goods ON goodsIn(goods_id,in_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_member_birthday ON member(birthday)"),
        // The purchases page's searches: batch (case ignored), barcode, supplier, stock-in time.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goodsin_no ON goodsIn(in_no COLLATE NOCASE)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goodsin_barcode ON goodsIn(barcode)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goodsin_sup ON goodsIn(pifa_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goodsin_date ON goodsIn(in_date)"),
        // The reports and charts: a range of orders and their lines read from the indexes alone
        // (each order's lines still in the order they were stored), and each goods row's newest
        // purchase line without sorting its purchases.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orderlist_dateid ON orderlist(order_date,order_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_detail_lines ON order_detail(order_id,detail_id,goods_id,barcode,amount,subtotal)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goodsin_newest ON goodsIn(goods_id,in_date,in_id)"),
        // Every goods row's cost and visibility without reading the whole catalogue (profit, slow
        // sellers); the sale's stock changes do not touch it.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_goods_costhide ON goods(costprice,hide)"),
        // The WeChat Pay and Alipay histories: only the orders paid that way, newest first.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orderlist_wxdate ON orderlist(order_date) WHERE ifnull(weixin,0)>0"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orderlist_alidate ON orderlist(order_date) WHERE ifnull(zhifb,0)>0"),
    };
}

void ensureReadIndexes(db::Connection& conn)
{
    // Each on its own: an older file without a column still gets the others.
    std::optional<db::DbError> failed;
    // Keeps the first error and rethrows it after every statement was tried: if goodsIn lacks
    // pifa_id, idx_goodsin_sup fails but the later indexes are still created.
    for (const QString& s : readIndexes()) {
        try {
            conn.execScript(s);
        } catch (const db::DbError& e) {
            if (!failed)
                failed = e;
        }
    }
    if (failed)
        throw *failed;
}

QStringList serviceNames()
{
    // The unique idx_sername index allows each of these names at most one row in services.
    return {QStringLiteral("微信支付"), QStringLiteral("支付宝支付"), QStringLiteral("微信转账"),
            QStringLiteral("支付宝转账"), QStringLiteral("微信会员"), QStringLiteral("微信订单"),
            QStringLiteral("微信日结"), QStringLiteral("微信优惠券"), QStringLiteral("打印微信会员卡"),
            QStringLiteral("云备份")};
}

// Member columns as the rebuild creates them, plus the WeChat columns the start-up probes add.
QString memberTable(const QString& name)
{
    QString s = kCreateMembertemp1;
    // Both replacements match exact text including CRLF. memberTable("member") gives "Create
    // TABLE member(" with four more columns (wxcardid, wxnickname, wxheadpic, openid) before the
    // closing bracket; if the template's text changes, the name or the extra columns are silently
    // not applied.
    s.replace(QStringLiteral("TABLE membertemp1("), QStringLiteral("TABLE %1(").arg(name));
    s.replace(QStringLiteral(",[remark] text\r\n);"),
              QStringLiteral(",[remark] text\r\n,[wxcardid] varchar(20)\r\n,[wxnickname] varchar(20)\r\n"
                             ",[wxheadpic] blob\r\n,[openid] varchar(40)\r\n);"));
    return s;
}

QStringList freshSchema()
{
    QStringList s;
    // Order matters: tejiagoods reads tejia and goods, the trigger names order_detail and goods,
    // and each index names its table, so all come after the tables.
    s << QStringLiteral(
             "CREATE TABLE goods(goods_id integer PRIMARY KEY AUTOINCREMENT,barcode varchar(20),name varchar(50),"
             "costprice double,price double,price2 double,amount double,sold double,class_name varchar(30),"
             "goods_no varchar(20),in_date timestamp,guige varchar(15),remark text,ifdis smallint,ifaddup smallint,"
             "hide smallint DEFAULT 0,unit varchar(10),shortname varchar(20))")
      << QStringLiteral("CREATE TABLE class(class_id integer PRIMARY KEY AUTOINCREMENT,class_name text,add_rate integer)")
      << QStringLiteral("CREATE TABLE discount(jifen integer,discount_rate integer)")
      << QStringLiteral("CREATE TABLE disrate(dis_id integer PRIMARY KEY AUTOINCREMENT,mtype text,mrate integer)")
      << QStringLiteral(
             "CREATE TABLE supplier(sup_id integer PRIMARY KEY AUTOINCREMENT,sup_name text,tel text,url text,"
             "contact text,addr text,bank text,remark text)")
      << QStringLiteral(
             "CREATE TABLE goodschange(change_id integer PRIMARY KEY AUTOINCREMENT,barcode varchar(20),amount double,"
             "reason varchar(12),change_date timestamp,remark text,goods_id Integer,name varchar(50),guige varchar(15))")
      << QStringLiteral(
             "CREATE TABLE goodsIn(in_id integer PRIMARY KEY AUTOINCREMENT,in_no text,barcode text,costprice double,"
             "amount double,in_date timestamp,pifa_id integer,goods_id Integer)")
      << QStringLiteral(
             "CREATE TABLE orderlist(order_id text,card_id text,total_cost double,total_money double,seller text,"
             "order_date timestamp,Sales_id integer,send smallint,yinlian double DEFAULT 0,cash double DEFAULT 0,"
             "weixin double DEFAULT 0,zhifb double DEFAULT 0,wxtransfer double DEFAULT 0,alitransfer double DEFAULT 0)")
      << QStringLiteral(
             "CREATE TABLE order_detail(detail_id integer PRIMARY KEY AUTOINCREMENT,order_id text,barcode text,"
             "amount double,subtotal double,goods_id Integer)")
      << QStringLiteral(
             "CREATE TABLE recharge_his(his_id integer PRIMARY KEY AUTOINCREMENT,card_id text,recharge double,"
             "seller text,recharge_date timestamp,remark text,gifts double DEFAULT 0)")
      << QStringLiteral(
             "CREATE TABLE sales(sales_id integer PRIMARY KEY AUTOINCREMENT,sales_No varchar(10),sales_name varchar(16),"
             "amount double,remark varchar(30))")
      << QStringLiteral("CREATE TABLE seller(seller text,pass text,admin integer)")
      << memberTable(QStringLiteral("member")) << memberTable(QStringLiteral("membertemp2"))
      << QStringLiteral(
             "CREATE TABLE setting(backup_every integer,autorun smallint,discount_policy smallint,low_warning integer,"
             "setupdate text,add_rate integer,zeromsg smallint,scurrency text,utf8check smallint,newsms integer DEFAULT 0,"
             "holidaydouble Integer DEFAULT 0,holidayfrom datetime,holidayto datetime,birthdouble Integer DEFAULT 0,"
             "jf2recharge Integer DEFAULT 0,jf Integer DEFAULT 100,manjian Integer DEFAULT 0,man Integer,jian Integer,"
             "coupon Integer DEFAULT 0,manjianex Integer DEFAULT -1,alldiscount Integer DEFAULT 0,"
             "allzhekou double DEFAULT 9.0,alldiscountex Integer DEFAULT -1,disdis Integer DEFAULT -1,"
             "checkfield varchar(20))")
      << QStringLiteral(
             "CREATE TABLE shop_info(shop_name text,tel text,addr text,print_title text,welcome_str text,discount integer,"
             "shopid text,needpsw smallint,viewpsw text,ver varchar(10),utf8 integer DEFAULT 0,checkdate varchar(10),"
             "fendian smallint)")
      << kCreateServices << kCreateExtrapay << kCreateRegmoney << kCreateEmployee << kCreateWorkbook << kCreateBarcode
      << kCreateTejia << kCreateGoodsSplit << kCreateCashbox << kCreateDx << kCreateTejiaView << kIndexGbarcode
      << kIndexSername << kIndexSetting << kIndexDx << kIndexCardId << kCreateTrigger << readIndexes();
    // readIndexes() comes last, so a new file gets the same lookup indexes that
    // ensureReadIndexes() adds to an existing one.
    return s;
}

}  // namespace tl::schema
