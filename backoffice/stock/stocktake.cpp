/*
 * This file finds goods for a scan, keeps the scanned rows in the CountList table model with a
 * running summary, and reads and writes them as a tab-separated file. ApplyCounts writes the
 * counts into the goods table. CountList holds m_rows, an index from goods id to row, and
 * m_summary. Each in-place change subtracts a row's share with account(row, -1) before changing it
 * and adds it back after, while removals and resets rebuild the index and summary completely.
 * ApplyCounts stages the rows in a temporary table and then, in one transaction, sets visibility
 * and amounts pass by pass.
 */
#include "backoffice/stock/stocktake.h"

#include "common/numbers.h"
#include "store/db.h"

#include <QBrush>
#include <QColor>
#include <QDate>
#include <QDir>
#include <QLocale>

namespace tl::stock {

namespace {

const char* const kSelect = "select name,class_name,amount,goods_id,guige,unit from goods where ";

ScannedGoods readGoods(const db::Query& q)
{
    ScannedGoods g;
    g.name = q.text(QStringLiteral("name"));
    g.className = q.text(QStringLiteral("class_name"));
    // A NULL amount becomes empty text, which marks a row as having no stock: it gets no colour
    // and is never counted when the counts are applied.
    g.stockText = StockText(q.value(QStringLiteral("amount")));
    g.goodsId = q.integer(QStringLiteral("goods_id"));
    g.guige = q.text(QStringLiteral("guige"));
    g.unit = q.text(QStringLiteral("unit"));
    return g;
}

// A number as the list compares it; false for an empty or unreadable text.
bool numberOf(const QString& text, double& v)
{
    // Whitespace-only text is not a number, so compare gives 2 for it.
    if (text.trimmed().isEmpty())
        return false;
    bool ok = false;
    v = num::StrToFloatDef(text, 0, &ok);
    if (!ok)
        v = text.trimmed().toDouble(&ok);   // a stock text may carry an exponent
    return ok;
}

QString fieldText(QString s)
{
    // Tabs and line breaks separate fields and lines in the file, so inside a field they become
    // spaces; without this a row would not read back as six fields.
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

}  // namespace

std::vector<ScannedGoods> FindByBarcode(db::Connection& conn, const QString& barcode)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QLatin1String(kSelect) + QStringLiteral("barcode=:code"), {{QStringLiteral(":code"), barcode}});
    std::vector<ScannedGoods> out;
    // Each goods row with this barcode gives one entry; no match gives an empty vector.
    for (q.first(); !q.eof(); q.next())
        out.push_back(readGoods(q));
    return out;
}

bool FindById(db::Connection& conn, qint64 goodsId, ScannedGoods& out)
{
    db::Query q(conn);
    db::OpenReadOnlySQL(q, QLatin1String(kSelect) + QStringLiteral("goods_id=:id"), {{QStringLiteral(":id"), goodsId}});
    // Only the first row is read.
    if (q.isEmpty())
        return false;
    out = readGoods(q);
    return true;
}

QString StockText(const QVariant& amount)
{
    if (amount.isNull())
        return QString();
    bool ok = false;
    const double v = amount.toDouble(&ok);
    if (!ok)
        return amount.toString();
    // Shortest 'g' formatting turns 12.0 into "12" and 0.5 into "0.5"; a value that does not
    // convert to a number is shown as its own text.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString CountSummary::text() const
{
    return QStringLiteral("盘点合计：") + num::FormatFloat(QStringLiteral("0.0"), total) + QStringLiteral("。  ")
        + QString::number(equal) + QStringLiteral("条库存相符,") + QString::number(above) + QStringLiteral("条库存少于盘点,")
        + QString::number(below) + QStringLiteral("条库存多于盘点");
}

CountList::CountList(QObject* parent) : QAbstractTableModel(parent) {}

// The model is a flat table, so any valid parent has no rows.
int CountList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int CountList::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant CountList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const CountRow& r = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return r.barcode;
        case 1: return r.name;
        case 2: return r.className;
        case 3: return r.stockText;
        case 4: return r.countText;
        }
    } else if (role == Qt::CheckStateRole && index.column() == 0) {
        return r.written ? Qt::Checked : Qt::Unchecked;
    } else if (role == Qt::ForegroundRole) {
        // Rows without a stock get no colour. Equal counts show dark green; any difference, or an
        // unreadable count, shows red.
        if (r.stockText.isEmpty())
            return {};
        return QBrush(compare(r) == 0 ? QColor(Qt::darkGreen) : QColor(Qt::red));
    }
    return {};
}

QVariant CountList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[] = {"条码", "名称", "类别", "原库存", "盘点库存"};
    return section >= 0 && section < 5 ? QString::fromUtf8(titles[section]) : QVariant();
}

Qt::ItemFlags CountList::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

int CountList::rowOfGoods(qint64 goodsId) const
{
    const auto it = m_index.find(goodsId);
    // When a goods id appears on several rows after loading a file, the index points to the last
    // of them, and addScan raises that row.
    return it == m_index.end() ? -1 : it->second;
}

int CountList::compare(const CountRow& row)
{
    double stock = 0, counted = 0;
    if (!numberOf(row.stockText, stock) || !numberOf(row.countText, counted))
        return 2;
    // Gives 2 when either text is unreadable. For example, stock "5" with count "7" gives 1, which
    // the summary adds to above.
    return counted == stock ? 0 : (counted > stock ? 1 : -1);
}

void CountList::account(const CountRow& row, int sign)
{
    double counted = 0;
    // The total sums only readable counts, and a sign of -1 takes back what an earlier call added.
    if (numberOf(row.countText, counted))
        m_summary.total += sign * counted;
    switch (compare(row)) {
    case 0: m_summary.equal += sign; break;
    case 1: m_summary.above += sign; break;
    case -1: m_summary.below += sign; break;
    default: break;
    }
}

int CountList::addScan(const QString& barcode, const ScannedGoods& goods)
{
    // A repeat scan is matched by goods id, so it raises the existing row even under another
    // barcode, and that row keeps its first barcode.
    const int r = rowOfGoods(goods.goodsId);
    if (r >= 0) {
        CountRow& row = m_rows[size_t(r)];
        account(row, -1);
        double counted = 0;
        // An unreadable count counts as 0, so a count of "abc" becomes "1" after a scan.
        numberOf(row.countText, counted);
        row.countText = num::FloatToStr(counted + 1);
        account(row, 1);
        emit dataChanged(index(r, 0), index(r, 4));
        return r;
    }
    CountRow row;
    row.barcode = barcode;
    row.name = goods.name;
    row.className = goods.className;
    row.stockText = goods.stockText;
    row.countText = QStringLiteral("1");
    row.goodsId = goods.goodsId;
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(row);
    m_index[row.goodsId] = at;
    account(row, 1);
    endInsertRows();
    return at;
}

bool CountList::setCount(int r, const QString& text)
{
    if (r < 0 || r >= int(m_rows.size()))
        return false;
    bool ok = false;
    // The text is only checked here. It is stored exactly as typed, and compare and account parse
    // it again.
    num::StrToFloatDef(text, 0, &ok);
    if (!ok)
        return false;
    CountRow& row = m_rows[size_t(r)];
    account(row, -1);
    row.countText = text;
    account(row, 1);
    emit dataChanged(index(r, 0), index(r, 4));
    return true;
}

void CountList::removeRow(int r)
{
    if (r < 0 || r >= int(m_rows.size()))
        return;
    beginRemoveRows({}, r, r);
    m_rows.erase(m_rows.begin() + r);
    endRemoveRows();
    // Erasing shifts the later rows down, so the goods-id index is rebuilt and the summary
    // recomputed from every row.
    reindex();
    recompute();
}

void CountList::setWritten(int r, bool written)
{
    if (r < 0 || r >= int(m_rows.size()))
        return;
    m_rows[size_t(r)].written = written;
    // Only the check state of column 0 changes, so only that cell and role are signalled.
    emit dataChanged(index(r, 0), index(r, 0), {Qt::CheckStateRole});
}

void CountList::clear() { setRows({}); }

void CountList::setRows(std::vector<CountRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    reindex();
    recompute();
    endResetModel();
}

void CountList::reindex()
{
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_index[m_rows[i].goodsId] = int(i);
}

void CountList::recompute()
{
    m_summary = {};
    for (const CountRow& r : m_rows)
        account(r, 1);
}

QString CountList::fileText() const
{
    QString out;
    out.reserve(int(m_rows.size()) * 48);
    const QChar tab = QLatin1Char('\t');
    for (const CountRow& r : m_rows) {
        // Each row is six tab-separated fields ending in CRLF, with the goods id last, which is
        // the layout parseFile expects.
        out += fieldText(r.barcode) + tab + fieldText(r.name) + tab + fieldText(r.className) + tab + fieldText(r.stockText) + tab
            + fieldText(r.countText) + tab + QString::number(r.goodsId) + QStringLiteral("\r\n");
    }
    return out;
}

std::vector<CountRow> CountList::parseFile(const QString& text, int* skipped)
{
    std::vector<CountRow> rows;
    int bad = 0;
    // Splitting on LF and then chopping a trailing CR reads both LF and CRLF files.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only an empty final piece is skipped silently; an empty line anywhere else fails the
        // six-field test and is counted as skipped.
        if (line.isEmpty() && i == lines.size() - 1)
            break;   // the line break after the last line
        const QStringList f = line.split(QLatin1Char('\t'));
        bool ok = false;
        // A line needs exactly six fields and an integer goods id, or it is counted in skipped.
        // The stock and count texts are taken as they are.
        const qint64 id = f.size() == 6 ? f[5].trimmed().toLongLong(&ok) : 0;
        if (!ok) {
            ++bad;
            continue;
        }
        CountRow r;
        r.barcode = f[0];
        r.name = f[1];
        r.className = f[2];
        r.stockText = f[3];
        r.countText = f[4];
        r.goodsId = id;
        rows.push_back(r);
    }
    if (skipped)
        *skipped = bad;
    return rows;
}

QString StocktakeBackupPath(const QString& appPath, const QDate& day)
{
    // The backup file is named by the day, under a backup folder in the program folder.
    return appPath + QStringLiteral("数据库备份/") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("盘点前备份.nbak");
}

namespace {

// The counts staged on the back office's own connection, in a table of its temporary database:
// writing it takes no lock on the shop's file. `pass` numbers the repeats of one goods row in
// list order (1 for its first row), so a list that names goods twice applies them in turn.
void stageCounts(db::Connection& conn, const std::vector<CountRow>& rows)
{
    // The temporary table is dropped and created again on each call, so earlier staged rows never
    // mix in.
    conn.execScript(QStringLiteral("DROP TABLE IF EXISTS temp.stocktake_counts;"
                                   "CREATE TEMP TABLE stocktake_counts(seq INTEGER PRIMARY KEY,goods_id INTEGER NOT NULL,"
                                   "pass INTEGER NOT NULL,counted REAL,stock REAL);"
                                   "CREATE INDEX temp.stocktake_counts_goods ON stocktake_counts(goods_id,pass);"));
    // A deferred transaction that writes only the temporary database locks nothing of the file.
    conn.execScript(QStringLiteral("BEGIN"));
    try {
        db::Query ins(conn, QStringLiteral("insert into temp.stocktake_counts(seq,goods_id,pass,counted,stock) values(?1,?2,?3,?4,?5)"));
        ins.keepPrepared();
        std::unordered_map<qint64, int> seen;
        seen.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const CountRow& r = rows[i];
            // seq is the list index. pass numbers the repeats of a goods id: goods 7 on rows 0 and
            // 3 gets pass 1 and then pass 2.
            ins.bind(1, qint64(i)).bind(2, r.goodsId).bind(3, ++seen[r.goodsId]);
            if (r.stockText.isEmpty()) {
                // Listed without a stock: only shown again (with 自动删除), never counted.
                ins.bind(4, QVariant()).bind(5, QVariant());
            } else {
                bool ok = false;
                // The stock is parsed the same way numberOf does it. A count that cannot be read
                // is staged as 0.
                double stock = num::StrToFloatDef(r.stockText, 0, &ok);
                if (!ok)
                    stock = r.stockText.trimmed().toDouble(&ok);
                ins.bind(4, num::StrToFloatDef(r.countText, 0)).bind(5, stock);
            }
            ins.exec();
        }
        conn.execScript(QStringLiteral("COMMIT"));
    } catch (...) {
        // Errors from the rollback are swallowed so that the original exception is the one
        // rethrown.
        try {
            conn.execScript(QStringLiteral("ROLLBACK"));
        } catch (const db::DbError&) {
        }
        throw;
    }
}

}  // namespace

ApplyResult ApplyCounts(db::Connection& conn, const std::vector<CountRow>& rows, bool autoDelete, const QDate& today)
{
    ApplyResult result;
    try {
        stageCounts(conn, rows);
        int passes = 0;
        {
            db::Query q(conn);
            // passes is the largest repeat count; an empty list gives 0, and the pass loop below
            // then does not run.
            db::OpenQuerySQL(q, QStringLiteral("select ifnull(max(pass),0) from temp.stocktake_counts"));
            passes = q.value(0).toInt();
        }
        // The write itself: a few set-based statements, each goods row touched once per pass, so
        // the till waits for the file only briefly.
        db::Transaction tx(conn);
        db::Query q(conn);
        // Visibility in one statement: with 自动删除 every listed row is shown and every other row
        // hidden (one pass over the goods); without it the counted rows are shown.
        if (autoDelete) {
            // The listed rows include those staged without a stock. Comparing with "is not" skips
            // rows that already have the target value and also treats a NULL hide as different.
            const QString listed = QStringLiteral("(case when goods_id in (select goods_id from temp.stocktake_counts) then 0 else -1 end)");
            db::ExecQuerySQL(q, QStringLiteral("update goods set hide=%1 where hide is not %1").arg(listed));
        } else {
            db::ExecQuerySQL(q, QStringLiteral("update goods set hide=0 where hide is not 0 and goods_id in "
                                               "(select goods_id from temp.stocktake_counts where counted is not null)"));
        }
        // The stock moves by what sold since the scan: counted + (amount now - stock at the scan).
        // Each counted row is rewritten once, and the index on the amount is touched only where
        // the amount changes: a stocktake mostly confirms the stock.
        const QString counted = QStringLiteral("select goods_id from temp.stocktake_counts where pass=:pass and counted is not null");
        // For example, a stock of 10 at the scan, a count of 8 and a stored amount now of 7 give
        // 8+(7-10)=5. A NULL amount falls back to the stock at the scan, which leaves just the
        // count.
        const QString newAmount = QStringLiteral("(select c.counted+(coalesce(goods.amount,c.stock)-c.stock) from temp.stocktake_counts c "
                                                 "where c.goods_id=goods.goods_id and c.pass=:pass)");
        const db::Params params = {{QStringLiteral(":pass"), 0}, {QStringLiteral(":in_date"), today.toString(QStringLiteral("yyyy-MM-dd"))}};
        for (int pass = 1; pass <= passes; ++pass) {
            db::Params p = params;
            // The first parameter is :pass, because of the order in which params lists its
            // entries.
            p[0].second = pass;
            // Each later pass starts from the amount the earlier pass stored, because the subquery
            // reads goods.amount as it is at that moment.
            db::ExecQuerySQL(q, QStringLiteral("update goods set amount=%1,in_date=:in_date where goods_id in (%2) and amount is not %1")
                                    .arg(newAmount, counted), p);
            // The first statement already set the date where the amount changed; this one dates
            // the remaining counted rows and skips rows already dated today.
            db::ExecQuerySQL(q, QStringLiteral("update goods set in_date=:in_date where goods_id in (%1) and in_date is not :in_date")
                                    .arg(counted), p);
        }
        tx.commit();
        // ok is set once the commit succeeds. If the read below then fails, ok stays true, message
        // is set and written stays empty.
        result.ok = true;
        // The rows written: counted, and their goods row there. Read after the commit, outside
        // the lock: the till deletes no goods rows, and this program does not while this runs.
        std::vector<int> written;
        // seq is the list index, so these are list rows. Counted rows whose goods row no longer
        // exists are left out.
        db::Query w(conn, QStringLiteral("select seq from temp.stocktake_counts c where counted is not null "
                                         "and exists(select 1 from goods g where g.goods_id=c.goods_id) order by seq"));
        w.scan([&written](const db::RowReader& r) { written.push_back(int(r.number(0))); });
        result.written = std::move(written);
    } catch (const db::DbError& e) {
        // On a failure ok stays false and only the message is filled.
        result.message = db::describe(e);
    }
    try {
        // The staging table is dropped on both paths, and any error from the drop is ignored.
        conn.execScript(QStringLiteral("DROP TABLE IF EXISTS temp.stocktake_counts"));
    } catch (const db::DbError&) {
    }
    return result;
}

}  // namespace tl::stock
