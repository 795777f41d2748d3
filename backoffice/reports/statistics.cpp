/*
 * Computes the figures of the statistics pages from the store database: the orders of one day,
 * sums by date and by class over a range, year totals, stock value by class, and the counting and
 * clearing of old orders. Each run opens a read transaction around its queries, fills Grid rows in
 * the order of the grid's columns and works out the footer sums. Grid and FooterCell format their
 * values through ui::formatCell. Clearing backs up the database first, then deletes in one write
 * transaction; BackupAndClear turns a failure at either step into a message.
 */
#include "backoffice/reports/statistics.h"

#include "common/numbers.h"
#include "store/backup.h"
#include "store/db.h"

#include <map>

namespace tl::reports {

using db::Query;
using num::FormatMoney;

namespace {

const QString kDay = QStringLiteral("yyyy-MM-dd");

QString dayText(const QDate& d) { return d.toString(kDay); }

// NULL, and values that do not convert to a number, count as 0, so a text like "abc" adds nothing
// to a sum.
double toNumber(const QVariant& v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// Fills a grid from a query whose columns are the grid's columns, in order.
void fill(Grid& grid, Query& q)
{
    // Copies only the first columns.size() result columns, so extra query columns such as
    // total_cost stay out of the grid.
    grid.rows.clear();
    grid.rows.reserve(size_t(q.rowCount()));
    const int n = int(grid.columns.size());
    for (q.first(); !q.eof(); q.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int c = 0; c < n; ++c)
            row.push_back(q.value(c));
        grid.rows.push_back(std::move(row));
    }
}

double columnSum(const Grid& grid, int column)
{
    double s = 0;
    for (const auto& row : grid.rows)
        s += toNumber(row[size_t(column)]);
    return s;
}

QString moneyText(const QString& sign, double v) { return FormatMoney(sign, QStringLiteral("0.00"), v); }

FooterCell label(const char* text) { return {QString::fromUtf8(text), {}, {}}; }
FooterCell empty() { return {}; }
// CurrencySign + "#0.00" / "0.00" (the same for a number), "0.0", "%.2n" + "%".
FooterCell moneyCell(const QString& sign, double v) { return {{}, v, {ui::ColumnKind::Money, 2, sign, true}}; }
FooterCell oneDecimal(double v) { return {{}, v, {ui::ColumnKind::Money, 1, {}, true}}; }
FooterCell groupedPercent(double v) { return {{}, v, {ui::ColumnKind::Percent, 2, {}, true, true}}; }

} // namespace

// An empty name and the all-cashiers entry both mean no filter.
bool filtersCashier(const QString& cashier)
{
    return !cashier.isEmpty() && cashier != QString::fromUtf8(kAllCashiers);
}

ui::ColumnFormat FormatOf(Show show, const QString& currencySign)
{
    using ui::ColumnKind;
    switch (show) {
    case Show::Text:
        return {ColumnKind::Text, 0, {}};
    case Show::Number:
        return {ColumnKind::Number, -1, {}};
    case Show::Money:
        return {ColumnKind::Money, 2, currencySign};
    case Show::MoneyField:
        return {ColumnKind::Money, 2, currencySign, true};
    case Show::Percent:
        return {ColumnKind::Percent, 2, {}, true};
    }
    // Reached only by a Show value outside the enum's cases.
    return {};
}

QString ShowValue(const QVariant& value, Show show, const QString& currencySign)
{
    return ui::formatCell(value, FormatOf(show, currencySign));
}

std::vector<Column> DayColumns()
{
    return {{QStringLiteral("order_id"), QStringLiteral("流水号"), Show::Text},
                      {QStringLiteral("card_id"), QStringLiteral("会员卡"), Show::Text},
                      {QStringLiteral("total_money"), QStringLiteral("销售额"), Show::Money},
                      {QStringLiteral("maolirun"), QStringLiteral("毛利润"), Show::MoneyField},
                      {QStringLiteral("seller"), QStringLiteral("收银员"), Show::Text},
                      {QStringLiteral("sales_name"), QStringLiteral("销售人员"), Show::Text}};
}

std::vector<Column> DateColumns()
{
    return {{QStringLiteral("日期"), QStringLiteral("日期"), Show::Text},
                        {QStringLiteral("销售额"), QStringLiteral("销售额"), Show::MoneyField},
                        {QStringLiteral("毛利润"), QStringLiteral("毛利润"), Show::MoneyField}};
}

std::vector<Column> ClassColumns()
{
    return {{QStringLiteral("类别"), QStringLiteral("类别"), Show::Text},
                         {QStringLiteral("销售数量"), QStringLiteral("销售数量"), Show::Number},
                         {QStringLiteral("销售额"), QStringLiteral("销售额"), Show::MoneyField}};
}

std::vector<Column> StockColumns()
{
    return {{QStringLiteral("class_name"), QStringLiteral("商品类别"), Show::Text},
                      {QStringLiteral("库存数量"), QStringLiteral("库存数量"), Show::Number},
                      {QStringLiteral("进货价值"), QStringLiteral("进货价值"), Show::MoneyField},
                      {QStringLiteral("预计销售"), QStringLiteral("预计销售"), Show::MoneyField},
                      {QStringLiteral("预计毛利额"), QStringLiteral("预计毛利额"), Show::MoneyField},
                      {QStringLiteral("maolilv"), QStringLiteral("平均毛利率"), Show::Percent}};
}

// A cell holding a value shows it formatted; otherwise it shows its label, which is empty for
// empty().
QString FooterCell::shown() const { return value.isValid() ? ui::formatCell(value, format) : label; }

QStringList FooterTexts(const Footer& footer)
{
    QStringList out;
    for (const FooterCell& c : footer)
        out << c.shown();
    return out;
}

QString Grid::shown(int row, int column, const QString& currencySign) const
{
    // Out-of-range cells show as an empty string.
    if (row < 0 || row >= int(rows.size()) || column < 0 || column >= int(columns.size()))
        return {};
    return ShowValue(rows[size_t(row)][size_t(column)], columns[size_t(column)].show, currencySign);
}

QStringList Grid::shownRow(int row, const QString& currencySign) const
{
    QStringList out;
    for (int c = 0; c < int(columns.size()); ++c)
        out << shown(row, c, currencySign);
    return out;
}

// ---------------------------------------------------------------------------------------------

Footer DayFigures::footerCells(const QString& sign) const
{
    // Six cells matching DayColumns, with the money sum under 销售额 and the profit sum under 毛利润.
    return {label("合计:"), empty(), moneyCell(sign, moneySum), moneyCell(sign, profitSum), empty(), empty()};
}

DayFigures DayStatistics::run(db::Connection& conn) const
{
    DayFigures f;
    f.grid.columns = DayColumns();
    const bool bySeller = filtersCashier(m_cashier);
    QString where = QStringLiteral(" where order_date>=:from and order_date<:to");
    if (bySeller)
        where += QStringLiteral(" and seller=:seller");

    db::ReadTransaction read(conn);
    // The left join keeps orders that have no salesperson; ordering by date and then rowid lists
    // orders of the same moment in the order they were stored.
    Query q(conn,
            QStringLiteral("select order_id,card_id,total_money,total_money-total_cost as maolirun,seller,sales_name,"
                           "total_cost from orderlist left join sales on sales.sales_id=orderlist.Sales_id")
                + where + QStringLiteral(" order by order_date,orderlist.rowid"));
    // The end bound is the day after, exclusive, so every time on m_day counts.
    q.bind(QStringLiteral("from"), dayText(m_day)).bind(QStringLiteral("to"), dayText(m_day.addDays(1)));
    if (bySeller)
        q.bind(QStringLiteral("seller"), m_cashier);
    q.open();
    fill(f.grid, q);
    // total_cost lies beyond the grid's six columns, so it is summed in a second pass over the
    // same result.
    double cost = 0;
    for (q.first(); !q.eof(); q.next())
        cost += q.number(QStringLiteral("total_cost"));
    f.moneySum = columnSum(f.grid, 2);
    f.profitSum = f.moneySum - cost;
    return f;
}

// ---------------------------------------------------------------------------------------------

Footer RangeFigures::dateFooterCells(const QString& sign) const
{
    return {label("合计:"), moneyCell(sign, moneySum), moneyCell(sign, profitSum)};
}

Footer RangeFigures::classFooterCells(const QString& sign) const
{
    return {label("合计:"), oneDecimal(amountSum), moneyCell(sign, classMoneySum)};
}

RangeFigures RangeStatistics::run(db::Connection& conn) const
{
    RangeFigures f;
    f.byDate.columns = DateColumns();
    f.byClass.columns = ClassColumns();
    const bool bySeller = filtersCashier(m_cashier);
    const QString seller = bySeller ? QStringLiteral(" and o.seller=:seller") : QString();
    auto bindAll = [&](Query& q) {
        q.bind(QStringLiteral("from"), dayText(m_from)).bind(QStringLiteral("to"), dayText(m_to.addDays(1)));
        if (bySeller)
            q.bind(QStringLiteral("seller"), m_cashier);
    };

    db::ReadTransaction read(conn);
    // total() gives 0.0 rather than NULL, so a group whose values are all NULL still sums to 0.
    Query days(conn, QStringLiteral("select date(o.order_date) as 日期,total(o.total_money) as 销售额,"
                                    "total(o.total_money)-total(o.total_cost) as 毛利润,total(o.total_cost) "
                                    "from orderlist o where o.order_date>=:from and o.order_date<:to")
                         + seller + QStringLiteral(" group by 日期 order by 日期"));
    bindAll(days);
    days.open();
    fill(f.byDate, days);
    double cost = 0;
    for (days.first(); !days.eof(); days.next())
        cost += toNumber(days.value(3));
    f.moneySum = columnSum(f.byDate, 1);
    f.profitSum = f.moneySum - cost;

    // Driven from the orders of the range (order date index), their lines by order number.
    Query classes(conn, QStringLiteral("select ifnull(nullif(g.class_name,''),'未分类') as 类别,"
                                       "total(d.amount) as 销售数量,total(d.subtotal) as 销售额 "
                                       "from orderlist o cross join order_detail d on d.order_id=o.order_id "
                                       "left join goods g on g.goods_id=d.goods_id "
                                       "where o.order_date>=:from and o.order_date<:to")
                            + seller + QStringLiteral(" group by 类别 order by 销售额 desc,类别"));
    bindAll(classes);
    classes.open();
    fill(f.byClass, classes);
    f.amountSum = columnSum(f.byClass, 1);
    f.classMoneySum = columnSum(f.byClass, 2);
    return f;
}

// ---------------------------------------------------------------------------------------------

QStringList YearFigures::labels(const QString& sign) const
{
    // The profit as a percent of sales, e.g. 250 on 1000 gives 25.00, and 0.00 for a year without
    // sales.
    const QString rate = yearSum != 0 ? num::Format2n(profit / yearSum * 100) : QStringLiteral("0.00");
    return {QStringLiteral("年销售额:") + moneyText(sign, yearSum),
            QStringLiteral("年毛利润:") + moneyText(sign, profit),
            QStringLiteral("销售单数: ") + QString::number(orders),
            QStringLiteral("年利润率: ") + rate + u'%',
            QStringLiteral("会员总数: ") + QString::number(members),
            QStringLiteral("累计充值:") + moneyText(sign, recharge),
            QStringLiteral("充值赠送:") + moneyText(sign, gifts)};
}

// 本年度 stands for currentYear; any other text must parse as a whole number, or false is returned
// with the outputs untouched. For year Y, from is Y-01-01 and to is (Y+1)-01-01, exclusive. Null
// output pointers are skipped.
bool YearBounds(const QString& yearText, int currentYear, QString* from, QString* to)
{
    int year = currentYear;
    const QString t = yearText.trimmed();
    if (t != QStringLiteral("本年度")) {
        bool ok = false;
        year = t.toInt(&ok);
        if (!ok)
            return false;
    }
    if (from)
        *from = QString::number(year) + QStringLiteral("-01-01");
    if (to)
        *to = QString::number(year + 1) + QStringLiteral("-01-01");
    return true;
}

YearFigures YearStatistics::run(db::Connection& conn) const
{
    YearFigures f;
    db::ReadTransaction read(conn);
    // count(total_money) counts only the orders whose money is not NULL.
    Query q(conn, QStringLiteral("select total(total_money),total(total_money)-total(total_cost),count(total_money) "
                                 "from orderlist where order_date>=:from and order_date<:to"));
    q.bind(QStringLiteral("from"), m_from).bind(QStringLiteral("to"), m_to);
    q.open();
    f.yearSum = toNumber(q.value(0));
    f.profit = toNumber(q.value(1));
    f.orders = q.value(2).toLongLong();
    // The member count covers the whole table, not the range.
    q.setSql(QStringLiteral("select count(*) from member"));
    q.open();
    f.members = q.value(0).toLongLong();
    q.setSql(QStringLiteral("select total(recharge),total(gifts) from recharge_his "
                            "where recharge_date>=:from and recharge_date<:to"));
    q.bind(QStringLiteral("from"), m_from).bind(QStringLiteral("to"), m_to);
    q.open();
    f.recharge = toNumber(q.value(0));
    f.gifts = toNumber(q.value(1));
    return f;
}

// ---------------------------------------------------------------------------------------------

Footer StockFigures::footerCells(const QString& sign) const
{
    return {label("合计:"),          oneDecimal(amountSum),      moneyCell(sign, costSum),
            moneyCell(sign, priceSum), moneyCell(sign, profitSum), groupedPercent(rate)};
}

StockFigures StockStatistics::run(db::Connection& conn) const
{
    // The same groups and sums as "group by class_name order by class_name DESC" over the goods
    // in stock, added up here from one pass over the table: SQLite's grouping would sort every
    // row first, which costs several times the scan itself on a large catalogue.
    struct Sums {
        QVariant name;
        double amount = 0, cost = 0, price = 0;
    };
    // Ordered as SQLite orders the text column: NULL, then text by its bytes, then blobs.
    using Key = std::pair<int, QByteArray>;
    std::map<Key, Sums> groups;

    StockFigures f;
    f.grid.columns = StockColumns();
    db::ReadTransaction read(conn);
    Query q(conn, QStringLiteral("select class_name,amount,costprice*amount,price*amount from goods "
                                 "where hide=0 and amount>0"));
    q.scan([&groups](const db::RowReader& row) {
        const int rank = row.isNull(0) ? 0 : row.isBlob(0) ? 2 : 1;
        // The key is the rank plus the raw bytes, so text groups compare byte by byte; the first
        // row of a group supplies the name shown.
        const auto [it, made] = groups.try_emplace(Key(rank, rank ? row.bytes(0) : QByteArray()));
        Sums& s = it->second;
        if (made)
            s.name = row.value(0);
        // total() skips NULL; a NULL price or cost adds nothing.
        s.amount += row.number(1);
        s.cost += row.number(2);
        s.price += row.number(3);
    });
    // Walking in reverse gives the descending order: blobs, then text from the highest bytes down,
    // and NULL last.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        const Sums& s = it->second;
        // Margin on the sale price: price 200 and cost 150 give 25; a zero price gives 0 rather
        // than a division by zero.
        const double rate = s.price == 0 ? 0 : (s.price - s.cost) / s.price * 100;
        f.grid.rows.push_back({s.name, s.amount, s.cost, s.price, s.price - s.cost, rate});
    }
    f.amountSum = columnSum(f.grid, 1);
    f.costSum = columnSum(f.grid, 2);
    f.priceSum = columnSum(f.grid, 3);
    f.profitSum = f.priceSum - f.costSum;
    f.rate = f.priceSum == 0 ? 0 : (f.priceSum - f.costSum) / f.priceSum * 100;
    return f;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Orders dated before the cut-off by SQLite's date(): a date it cannot read (empty, NULL,
// "2025/06/01") is not before the cut-off and stays. A plain text comparison would delete those.
const QString kBeforeCut = QStringLiteral("date(order_date)<:cut");

// Orders that the clearing deletes; NULL (no date) counts as "no".
QString goingCondition(const ClearPlan& plan)
{
    // With keepUnsent, an old order whose send is NULL or 0 is kept.
    return plan.keepUnsent ? QStringLiteral("(%1 and ifnull(send,0)<>0)").arg(kBeforeCut)
                           : QStringLiteral("(%1)").arg(kBeforeCut);
}

} // namespace

ClearCount CountOldSales(db::Connection& conn, const ClearPlan& plan)
{
    ClearCount c;
    db::ReadTransaction read(conn);
    // Example: 100 orders, 40 of them before the cut, 30 of those sent, with keepUnsent set: going
    // is 30, keptUnsent is 10 and remaining is 70.
    Query q(conn, QStringLiteral("select total(ifnull(%1,0)),total(ifnull(%2,0)),count(*) from orderlist")
                      .arg(goingCondition(plan), kBeforeCut));
    q.bind(QStringLiteral("cut"), plan.cutoff);
    q.open();
    c.going = q.value(0).toLongLong();
    const qint64 before = q.value(1).toLongLong();
    c.keptUnsent = before - c.going;
    c.remaining = q.value(2).toLongLong() - c.going;
    return c;
}

ClearCount ClearOldSales(db::Connection& conn, const ClearPlan& plan)
{
    const QString going = goingCondition(plan);
    // Both deletes and the recount run in one write transaction, committed only after the recount.
    db::Transaction tx(conn);
    Query q(conn);
    // Lines go with their order, unless an order that stays has the same number (numbers repeat).
    db::ExecQuerySQL(q,
                     QStringLiteral("delete from order_detail where order_id in (select order_id from orderlist where %1) "
                                    "and order_id not in (select order_id from orderlist where order_id is not null "
                                    "and not ifnull(%1,0))")
                         .arg(going),
                     {{QStringLiteral("cut"), plan.cutoff}});
    // Orders are deleted after their lines, because the first statement finds the lines through
    // the orders.
    db::ExecQuerySQL(q, QStringLiteral("delete from orderlist where %1").arg(going), {{QStringLiteral("cut"), plan.cutoff}});
    ClearCount after;
    // changes() reports the last statement, i.e. the number of orders deleted.
    after.going = conn.changes();
    db::OpenQuerySQL(q,
                     QStringLiteral("select count(*),total(ifnull(%1,0)) from orderlist").arg(kBeforeCut),
                     {{QStringLiteral("cut"), plan.cutoff}});
    after.remaining = q.value(0).toLongLong();
    // The old orders still present after the delete, i.e. those kept as unsent.
    after.keptUnsent = q.value(1).toLongLong();
    tx.commit();
    return after;
}

ClearOutcome BackupAndClear(db::Connection& conn, const QByteArray& key, const QString& backupPath,
                            const ClearPlan& plan)
{
    ClearOutcome out;
    // The backup comes first; if it fails, the function returns before anything is deleted.
    try {
        store::BackupDatabase(conn, backupPath, key);
    } catch (const db::DbError& e) {
        out.error = QStringLiteral("备份数据库失败，历史销售数据没有清除。\n%1").arg(db::describe(e));
        return out;
    }
    try {
        out.count = ClearOldSales(conn, plan);
    } catch (const db::DbError& e) {
        out.error = QStringLiteral("清除历史销售数据出错，数据没有改变。\n%1").arg(db::describe(e));
        return out;
    }
    // ok is set only when both the backup and the clearing have succeeded.
    out.ok = true;
    return out;
}

} // namespace tl::reports
