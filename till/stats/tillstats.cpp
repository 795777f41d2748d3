/*
 * Runs the day statistics and the daily information as separate queries on a db::Connection, and
 * formats their results. A day is a half-open range on the order_date text. where() builds
 * order_date>=:d0 and <:d1 with an optional seller clause, and bindFilter binds exactly those
 * names, so the two are always used on the same query. printText, smsText, smsParm and pushBody
 * take a Summary that the caller has filled from dayOrders, dayQuantity and daySums, and turn it
 * into print, SMS and cloud forms. The daily-information part reads the low-stock goods and the
 * members whose civil or lunar birthday falls on a given day.
 */
#include "till/stats/tillstats.h"

#include "common/numbers.h"
#include "till/members/lunar.h"

#include <cmath>

namespace tl::till::stats {

namespace {

QString dayText(const QDate& d)
{
    // A stored "yyyy-MM-dd hh:mm:ss" text sorts after its own day's "yyyy-MM-dd" and before the
    // next day's, so the string range covers the whole day.
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// " and o.seller=:seller" when one cashier is chosen; binds the range and the cashier.
QString where(const Filter& f, const QString& table)
{
    // The table alias is spliced into the SQL text; only the values go through binds.
    QString w = QStringLiteral(" where ") + table + QStringLiteral(".order_date>=:d0 and ") + table
                + QStringLiteral(".order_date<:d1");
    // This clause and the :seller bind in bindFilter both depend on f.seller being non-empty, so
    // they must change together.
    if (!f.seller.isEmpty())
        w += QStringLiteral(" and ") + table + QStringLiteral(".seller=:seller");
    return w;
}

void bindFilter(db::Query& q, const Filter& f)
{
    q.bind(QStringLiteral(":d0"), dayText(f.day));
    // addDays(1) rolls over month and year ends, and the upper bound is exclusive.
    q.bind(QStringLiteral(":d1"), dayText(f.day.addDays(1)));
    if (!f.seller.isEmpty())
        q.bind(QStringLiteral(":seller"), f.seller);
}

double cents(double v)
{
    // Rounds to two decimals for the push body; for example 12.3456 becomes 1234.56, then 1235,
    // then 12.35.
    return std::round(v * 100) / 100;
}

}  // namespace

std::vector<OrderRow> dayOrders(db::Connection& conn, const Filter& f)
{
    // kafu is what is left of total_money after the six other payment columns; the left join keeps
    // orders with no sales row, and their salesperson number is empty.
    db::Query q(conn, QStringLiteral("select o.order_id,o.total_money,o.cash,o.yinlian,o.weixin,o.zhifb,o.wxtransfer,"
                                     "o.alitransfer,(o.total_money-o.cash-o.yinlian-o.weixin-o.zhifb-o.wxtransfer-o.alitransfer) as kafu,"
                                     "o.card_id,o.seller,s.Sales_no from orderlist o left join sales s on s.sales_id=o.sales_id")
                          + where(f, QStringLiteral("o")) + QStringLiteral(" order by o.order_id"));
    bindFilter(q, f);
    std::vector<OrderRow> rows;
    // Columns are read by position, so this order must follow the select list.
    q.scan([&rows](const db::RowReader& r) {
        OrderRow o;
        o.orderId = r.text(0);
        o.total = r.number(1);
        o.cash = r.number(2);
        o.yinlian = r.number(3);
        o.weixin = r.number(4);
        o.zhifb = r.number(5);
        o.wxtransfer = r.number(6);
        o.alitransfer = r.number(7);
        o.kafu = r.number(8);
        o.cardId = r.text(9);
        o.seller = r.text(10);
        o.salesNo = r.text(11);
        rows.push_back(std::move(o));
    });
    return rows;
}

double dayQuantity(db::Connection& conn, const Filter& f)
{
    // The inner join counts only orders that have detail lines; SQLite's total() gives 0.0 instead
    // of NULL over no rows, so an empty day reads 0.
    db::Query q(conn, QStringLiteral("select total(d.amount) as sum1 from orderlist o join order_detail d on d.order_id=o.order_id")
                          + where(f, QStringLiteral("o")));
    bindFilter(q, f);
    q.open();
    return q.number(QStringLiteral("sum1"));
}

Sums daySums(db::Connection& conn, const Filter& f)
{
    // The same kafu difference as in dayOrders, summed; every sum uses total(), so an empty day
    // gives zeros.
    db::Query q(conn, QStringLiteral("select total(total_money) as moneysum,total(cash) as cashsum,total(yinlian) as yinliansum,"
                                     "total(total_money-cash-yinlian-weixin-zhifb-wxtransfer-alitransfer) as kafusum,"
                                     "total(weixin) as wxpay,total(zhifb) as zfbpay,total(wxtransfer) as wxtransfersum,"
                                     "total(alitransfer) as alitransfersum from orderlist o")
                          + where(f, QStringLiteral("o")));
    bindFilter(q, f);
    q.open();
    Sums s;
    s.money = q.number(QStringLiteral("moneysum"));
    s.cash = q.number(QStringLiteral("cashsum"));
    s.yinlian = q.number(QStringLiteral("yinliansum"));
    s.kafu = q.number(QStringLiteral("kafusum"));
    s.weixin = q.number(QStringLiteral("wxpay"));
    s.zhifb = q.number(QStringLiteral("zfbpay"));
    s.wxtransfer = q.number(QStringLiteral("wxtransfersum"));
    s.alitransfer = q.number(QStringLiteral("alitransfersum"));
    return s;
}

std::vector<GoodsRow> dayGoods(db::Connection& conn, const Filter& f)
{
    // Quantity and amount are summed per group, and the rows come out in the order of the grouping
    // key.
    db::Query q(conn, QStringLiteral("select g.barcode as bcode,g.name,g.class_name,total(d.amount) as shuliang,"
                                     "total(d.subtotal) as jine from orderlist o join order_detail d on d.order_id=o.order_id "
                                     "left join goods g on g.goods_id=d.goods_id")
                          + where(f, QStringLiteral("o"))
                          + QStringLiteral(" group by g.barcode,g.name,g.class_name order by g.barcode,g.name,g.class_name"));
    bindFilter(q, f);
    std::vector<GoodsRow> rows;
    q.scan([&rows](const db::RowReader& r) {
        GoodsRow g;
        g.barcode = r.text(0);
        g.name = r.text(1);
        g.className = r.text(2);
        g.quantity = r.number(3);
        g.amount = r.number(4);
        rows.push_back(std::move(g));
    });
    return rows;
}

QString moneyCell(const QString& sign, double v)
{
    // Anything under half a cent shows as an empty cell: 0.004 becomes 0.4, which rounds to 0,
    // while 0.005 becomes 0.5, which rounds to 1 and is shown.
    if (std::llround(v * 100) == 0)
        return QString();
    return num::FormatMoney(sign, QStringLiteral("#0.00"), v);
}

QString moneyFooter(double v)
{
    return num::FormatMoney(QStringLiteral("￥"), QStringLiteral("0.00"), v);
}

QString printText(const Summary& s, const QDate& day, const QDateTime& now)
{
    // A 30-dash rule separates the title, the date, time and cashier block, and the figures.
    const QString line(30, QLatin1Char('-'));
    QStringList l;
    // The leading spaces line up the labels' colons; the wxtransfer and alitransfer sums are not
    // among the printed lines.
    l << QStringLiteral("            日小结") << line << QStringLiteral("打印日期:") + dayText(day)
      << QStringLiteral("打印时间:") + now.toString(QStringLiteral("hh:mm:ss")) << QStringLiteral("收银员:") + s.cashier << line
      << QStringLiteral("本日销售单数：") + QString::number(s.orders)
      << QStringLiteral("销售商品数量：") + num::FloatToStr(s.quantity)
      << QStringLiteral("  本日销售额：") + moneyFooter(s.sums.money) << QStringLiteral("    收来现金：") + moneyFooter(s.sums.cash)
      << QStringLiteral("    银联支付：") + moneyFooter(s.sums.yinlian) << QStringLiteral("  充值卡支付：") + moneyFooter(s.sums.kafu)
      << QStringLiteral("    微信支付：") + moneyFooter(s.sums.weixin) << QStringLiteral("  支付宝支付：") + moneyFooter(s.sums.zhifb)
      << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral("签字：");
    // Five blank lines follow the signature line on the receipt.
    for (int i = 0; i < 5; ++i)
        l << QStringLiteral(" ");
    // CRLF line ends, including one after the last line.
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

namespace {
QString stamp(const QDate& day, const QDateTime& now)
{
    // Gives "(MM月dd日hh:mm)": the month and day come from the queried day, and the time comes from
    // now.
    return day.toString(QStringLiteral("(MM月dd日")) + now.toString(QStringLiteral("hh:mm)"));
}
}  // namespace

QString smsText(const Summary& s, const QDate& day, const QDateTime& now)
{
    // The same four figures as smsParm, written as one sentence for the kit.
    return QStringLiteral("日统计通知:累计销售单数:") + QString::number(s.orders) + QStringLiteral(",卖出商品数量:")
           + num::FloatToStr(s.quantity) + QStringLiteral("销售额:") + moneyFooter(s.sums.money) + stamp(day, now);
}

QString smsParm(const Summary& s, const QDate& day, const QDateTime& now)
{
    // The four values are positional and separated by "|&|", so their order is part of the format.
    return QStringList{QString::number(s.orders), num::FloatToStr(s.quantity), moneyFooter(s.sums.money), stamp(day, now)}.join(
        QStringLiteral("|&|"));
}

int dayReturns(db::Connection& conn, const QDate& day)
{
    // Counts every cashier's orders with a negative total that day, because it takes no Filter.
    db::Query q(conn, QStringLiteral("select count(1) as backtimes from orderlist where total_money<0 and order_date>=:d0 "
                                     "and order_date<:d1"));
    q.bind(QStringLiteral(":d0"), dayText(day));
    q.bind(QStringLiteral(":d1"), dayText(day.addDays(1)));
    q.open();
    return int(q.integer(QStringLiteral("backtimes")));
}

JsonBody pushBody(const QString& shopId, const QString& shopName, const Summary& s, const QString& seller, int returns)
{
    JsonBody b;
    b.add(QStringLiteral("shopid"), shopId);
    b.add(QStringLiteral("shopname"), shopName);
    // Money goes as numbers rounded by cents(); the quantity goes as text, and the order and
    // return counts as integers.
    b.addNumber(QStringLiteral("sale"), cents(s.sums.money));
    b.add(QStringLiteral("number"), s.orders);
    b.add(QStringLiteral("amount"), num::FloatToStr(s.quantity));
    b.addNumber(QStringLiteral("cash"), cents(s.sums.cash));
    b.addNumber(QStringLiteral("bank"), cents(s.sums.yinlian));
    b.addNumber(QStringLiteral("card"), cents(s.sums.kafu));
    b.add(QStringLiteral("seller"), seller);
    b.add(QStringLiteral("back"), returns);
    return b;
}

QString solarText(const QDate& day)
{
    // No zero padding: month 3, day 5 gives "3月5日", the form that member.birthday is compared
    // against.
    return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day());
}

QString lunarText(const QDate& day)
{
    return lunar::birthdayText(day);
}

double lowWarning(db::Connection& conn)
{
    db::Query q(conn, QStringLiteral("select low_warning from setting limit 1"));
    q.open();
    // A missing setting row, or a blank value, gives the default threshold 3.
    if (q.isEmpty() || q.text(QStringLiteral("low_warning")).trimmed().isEmpty())
        return 3;
    return q.number(QStringLiteral("low_warning"));
}

int lowStockCount(db::Connection& conn, double threshold)
{
    // Unlike lowStock this also counts hidden goods, so the count can be larger than the number of
    // rows lowStock returns.
    db::Query q(conn, QStringLiteral("select count(1) as count from goods where amount<=:t"));
    q.bind(QStringLiteral(":t"), threshold);
    q.open();
    return int(q.integer(QStringLiteral("count")));
}

std::vector<LowStockRow> lowStock(db::Connection& conn, double threshold)
{
    // The correlated subquery takes the supplier of the purchase line with the highest in_id;
    // goods never purchased, or whose supplier row is gone, get a NULL supplier, which SQLite
    // sorts first.
    db::Query q(conn, QStringLiteral("select g.barcode,g.goods_no,g.name,g.guige,g.amount,"
                                     "(select s.sup_name from goodsIn i left join supplier s on s.sup_id=i.pifa_id "
                                     "where i.goods_id=g.goods_id order by i.in_id desc limit 1) as sup_name "
                                     "from goods g where g.hide=0 and g.amount<=:t order by sup_name,g.amount,g.goods_id"));
    q.bind(QStringLiteral(":t"), threshold);
    std::vector<LowStockRow> rows;
    q.scan([&rows](const db::RowReader& r) {
        LowStockRow l;
        l.barcode = r.text(0);
        l.goodsNo = r.text(1);
        l.name = r.text(2);
        l.guige = r.text(3);
        l.amount = r.number(4);
        l.supplier = r.text(5);
        rows.push_back(l);
    });
    return rows;
}

std::vector<BirthdayRow> birthdays(db::Connection& conn, const QDate& day)
{
    // An unknown lunar day (outside the tables) matches no lunar birthday.
    const QString lunarDay = lunarText(day);
    // jifen is points earned minus points exchanged; a civil match needs lunar=0 and a lunar match
    // needs lunar=-1.
    db::Query q(conn, QStringLiteral("select card_id,name,tel,birthday,lunar,fromdate,enddate,(addup-exchange) as jifen,buy_times "
                                     "from member where (birthday=:solar and lunar=0) or (:lunarday<>'' and birthday=:lunarday "
                                     "and lunar=-1) order by birthday"));
    q.bind(QStringLiteral(":solar"), solarText(day));
    q.bind(QStringLiteral(":lunarday"), lunarDay);
    std::vector<BirthdayRow> rows;
    q.scan([&rows](const db::RowReader& r) {
        BirthdayRow b;
        b.cardId = r.text(0);
        b.name = r.text(1);
        b.tel = r.text(2);
        b.birthday = r.text(3);
        // Any nonzero stored lunar value reads as lunar.
        b.lunar = r.number(4) != 0;
        b.regDate = r.text(5);
        b.validDate = r.text(6);
        // Points are rounded to the nearest whole number, while buy_times is truncated by the
        // cast.
        b.points = qint64(std::llround(r.number(7)));
        b.buyTimes = qint64(r.number(8));
        rows.push_back(b);
    });
    return rows;
}

QString birthdayMessage(const QString& text, const QString& memberName, const QString& shopName)
{
    QString s = text;
    // Every occurrence is replaced, the member name first and then the shop name.
    s.replace(QStringLiteral("[会员名]"), memberName);
    s.replace(QStringLiteral("[店名]"), shopName);
    return s;
}

QString defaultBirthdayText()
{
    return QStringLiteral("亲爱的[会员名],今天是你的生日.在这个特别的日子里,[店名]全体员工衷心地祝福你:生日快乐!天天开心!");
}

}  // namespace tl::till::stats
