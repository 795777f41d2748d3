/*
 * Serves a grid from one table by holding only the keys that pass the filter in m_keys. Row values
 * are fetched by key on demand, kPageSize rows per query, and cached in m_pages. refresh reads
 * every key at once. refreshInSteps reads kFirstKeys, then zero-delay timers run loadStep, which
 * reads further keys after the last one read into m_pendingKeys and appends them as rows in
 * batches; m_generation makes the steps of an older read do nothing. Edits of a single row wait in
 * m_edits until post writes them as one UPDATE by key, or cancel drops them.
 */
#include "store/tablemodel.h"

#include <QElapsedTimer>
#include <QTimer>
#include <utility>

namespace tl::db {

KeyedTableModel::KeyedTableModel(Connection& conn, const QString& table, const QString& key,
                                 const QList<ModelColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_conn(conn), m_table(table), m_key(key), m_columns(columns)
{
}

void KeyedTableModel::setFilter(const QString& where, const Params& params)
{
    m_where = where;
    m_params = params;
}

void KeyedTableModel::setOrder(int column, Qt::SortOrder order)
{
    // An out-of-range column falls back to -1 (key order), so orderBy never indexes past
    // m_columns.
    m_orderColumn = (column >= 0 && column < m_columns.size()) ? column : -1;
    m_order = order;
}

QString KeyedTableModel::selectList() const
{
    // The key comes first so a page read can map each returned row back to its slot; callers strip
    // it before exposing the values.
    QStringList fields{m_key};
    for (const auto& c : m_columns)
        fields << c.field;
    return fields.join(QLatin1Char(','));
}

QString KeyedTableModel::orderBy() const
{
    if (m_orderColumn < 0)
        return QStringLiteral(" order by ") + m_key;
    // The key follows as a tie-breaker in the same direction, giving equal values a fixed order:
    // field price with key id, descending, gives " order by price desc,id desc".
    const QString dir = m_order == Qt::DescendingOrder ? QStringLiteral(" desc") : QString();
    return QStringLiteral(" order by ") + m_columns[m_orderColumn].field + dir + QLatin1Char(',') + m_key + dir;
}

void KeyedTableModel::refresh()
{
    QString sql = QStringLiteral("select ") + m_key + QStringLiteral(" from ") + m_table;
    if (!m_where.isEmpty())
        sql += QStringLiteral(" where ") + m_where;
    sql += orderBy();
    // All keys are read before any member changes, so a throwing read leaves the model as it was.
    std::vector<qint64> keys;
    db::forEachRow(m_conn, sql, m_params, [&keys](const std::vector<QVariant>& r) { keys.push_back(r[0].toLongLong()); });
    // Bumping the generation turns any step queued by refreshInSteps into a no-op.
    ++m_generation;
    m_loading = false;
    m_pendingKeys.clear();
    beginResetModel();
    m_keys = std::move(keys);
    m_pages.clear();
    m_edits.clear();
    m_editRow = -1;
    endResetModel();
}

std::vector<qint64> KeyedTableModel::readKeys(const QVariant& after, int limit) const
{
    QString sql = QStringLiteral("select ") + m_key + QStringLiteral(" from ") + m_table;
    QStringList conditions;
    if (!m_where.isEmpty())
        conditions << QLatin1Char('(') + m_where + QLatin1Char(')');
    Params params = m_params;
    // Slices continue by key range (key greater than the last key read), so each slice starts
    // right after the previous one in key order. The caller's condition is parenthesised so an
    // "or" in it cannot swallow the added condition.
    if (!after.isNull()) {
        conditions << m_key + QStringLiteral(">:tlAfterKey");
        params.emplace_back(QStringLiteral(":tlAfterKey"), after);
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    sql += QStringLiteral(" order by ") + m_key;
    // A limit of 0 or less reads every remaining key, as finishLoading needs.
    if (limit > 0) {
        sql += QStringLiteral(" limit :tlLimit");
        params.emplace_back(QStringLiteral(":tlLimit"), limit);
    }
    std::vector<qint64> keys;
    if (limit > 0)
        keys.reserve(size_t(limit));
    Query q(m_conn, sql);
    for (const auto& [name, value] : params)
        q.bind(name, value);
    q.scan([&keys](const RowReader& r) { keys.push_back(r.value(0).toLongLong()); });
    return keys;
}

void KeyedTableModel::refreshInSteps()
{
    // Key-range slices only work in key order, so a column sort falls back to a full read.
    if (m_orderColumn >= 0) {
        refresh();
        return;
    }
    std::vector<qint64> keys = readKeys(QVariant(), kFirstKeys);
    ++m_generation;
    m_pendingKeys.clear();
    beginResetModel();
    // A first read shorter than kFirstKeys has already reached the end: 320 keys out of 500
    // schedule no steps.
    m_loading = int(keys.size()) == kFirstKeys;
    m_keys = std::move(keys);
    m_pages.clear();
    m_edits.clear();
    m_editRow = -1;
    endResetModel();
    if (m_loading)
        scheduleStep();
}

void KeyedTableModel::scheduleStep()
{
    const quint64 generation = m_generation;
    // A timer queued before a newer refresh or finishLoading sees a changed generation and does
    // nothing; with the model as context, the timer is dropped if the model is destroyed.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation && m_loading)
            loadStep();
    });
}

void KeyedTableModel::appendKeys(std::vector<qint64>&& keys)
{
    if (keys.empty())
        return;
    // Rows are appended only at the end, so existing row numbers and cached pages stay valid.
    const int first = int(m_keys.size());
    beginInsertRows(QModelIndex(), first, first + int(keys.size()) - 1);
    m_keys.insert(m_keys.end(), keys.begin(), keys.end());
    endInsertRows();
}

QVariant KeyedTableModel::lastKeyRead() const
{
    // Pending keys come after m_keys, so the next slice must start after the last pending key.
    if (!m_pendingKeys.empty())
        return QVariant(m_pendingKeys.back());
    return m_keys.empty() ? QVariant() : QVariant(m_keys.back());
}

void KeyedTableModel::loadStep()
{
    // Slices of keys until a few milliseconds are used, then the window's events run again. The
    // keys join the rows in a few large batches: each insertion costs the view time in
    // proportion to all its rows.
    constexpr int kSlice = 2000;
    constexpr size_t kBatch = 25000;
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    try {
        // Reads 2000-key slices for about 8 ms per call; a slice shorter than kSlice has reached
        // the table's end.
        while (!done && clock.elapsed() < 8) {
            std::vector<qint64> slice = readKeys(lastKeyRead(), kSlice);
            done = int(slice.size()) < kSlice;
            m_pendingKeys.insert(m_pendingKeys.end(), slice.begin(), slice.end());
        }
    } catch (const DbError& e) {
        // The keys already read still become rows; the failure goes out by signal, since throwing
        // from a timer callback would reach the event loop.
        m_loading = false;
        appendKeys(std::exchange(m_pendingKeys, {}));
        emit loadingFailed(describe(e));
        return;
    }
    // Pending keys become rows at the end or once 25000 wait: twelve full slices (24000 keys) stay
    // pending, and the thirteenth (26000) is appended.
    if (done || m_pendingKeys.size() >= kBatch)
        appendKeys(std::exchange(m_pendingKeys, {}));
    if (done) {
        m_loading = false;
        emit loadingFinished();
    } else {
        scheduleStep();
    }
}

void KeyedTableModel::finishLoading()
{
    if (!m_loading)
        return;
    // The rest is read before any state changes; if this throws, m_loading, the pending keys and a
    // queued step all remain.
    std::vector<qint64> rest = readKeys(lastKeyRead(), 0);
    ++m_generation;
    m_loading = false;
    std::vector<qint64> keys = std::exchange(m_pendingKeys, {});
    keys.insert(keys.end(), rest.begin(), rest.end());
    appendKeys(std::move(keys));
    emit loadingFinished();
}

void KeyedTableModel::reloadRows()
{
    m_pages.clear();
    if (!m_keys.empty())
        emit dataChanged(index(0, 0), index(int(m_keys.size()) - 1, columnCount() - 1));
}

int KeyedTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

int KeyedTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

const std::vector<QVariant>* KeyedTableModel::rowValues(int row) const
{
    if (row < 0 || row >= int(m_keys.size()))
        return nullptr;
    // Row 250 lies in page 2 (rows 200 to 299) at offset 50.
    const int page = row / kPageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        // Screens move a page or two at a time; an old page is simply read again when needed.
        if (m_pages.size() > 64)
            m_pages.clear();
        const int first = page * kPageSize;
        const int last = std::min(int(m_keys.size()), first + kPageSize);
        QStringList names;
        Params params;
        // The IN query returns rows in any order, so each key's offset in the page places its
        // values. A key whose row is gone since the key read keeps an empty vector, which returns
        // null below.
        std::unordered_map<qint64, int> slot;
        for (int r = first; r < last; ++r) {
            const QString n = QStringLiteral(":k%1").arg(r - first);
            names << n;
            params.emplace_back(n, QVariant(m_keys[size_t(r)]));
            slot[m_keys[size_t(r)]] = r - first;
        }
        std::vector<std::vector<QVariant>> rows(size_t(last - first));
        const QString sql = QStringLiteral("select ") + selectList() + QStringLiteral(" from ") + m_table
            + QStringLiteral(" where ") + m_key + QStringLiteral(" in (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
        try {
            db::forEachRow(m_conn, sql, params, [&](const std::vector<QVariant>& r) {
                const auto s = slot.find(r[0].toLongLong());
                if (s != slot.end())
                    rows[size_t(s->second)] = std::vector<QVariant>(r.begin() + 1, r.end());
            });
        } catch (const DbError&) {
            // A busy or failing read shows empty cells; the next paint tries again.
            return nullptr;
        }
        it = m_pages.emplace(page, std::move(rows)).first;
    }
    const auto& values = it->second[size_t(row - page * kPageSize)];
    return values.empty() ? nullptr : &values;
}

QVariant KeyedTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The row being edited shows its pending values over the stored ones until post or cancel.
    if (index.row() == m_editRow) {
        const auto e = m_edits.find(index.column());
        if (e != m_edits.end())
            return e->second;
    }
    const auto* values = rowValues(index.row());
    if (!values || index.column() >= int(values->size()))
        return {};
    return (*values)[size_t(index.column())];
}

QVariant KeyedTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags KeyedTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid() && m_columns[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool KeyedTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    if (m_editRow >= 0 && m_editRow != index.row())
        return false;   // the other row must be posted or cancelled first
    m_editRow = index.row();
    m_edits[index.column()] = value;
    emit dataChanged(index, index);
    return true;
}

void KeyedTableModel::sort(int column, Qt::SortOrder order)
{
    const int oldColumn = m_orderColumn;
    const Qt::SortOrder oldOrder = m_order;
    setOrder(column, order);
    // If the key read throws, the previous order is restored before rethrowing, so orderColumn
    // still matches the rows shown.
    try {
        refresh();
    } catch (...) {
        setOrder(oldColumn, oldOrder);
        throw;
    }
}

int KeyedTableModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qint64 KeyedTableModel::keyAt(int row) const
{
    return (row >= 0 && row < int(m_keys.size())) ? m_keys[size_t(row)] : -1;
}

int KeyedTableModel::rowOfKey(qint64 key) const
{
    // A linear scan over every key.
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key)
            return int(i);
    return -1;
}

QVariant KeyedTableModel::value(int row, const QString& field) const
{
    const int c = columnOf(field);
    return c < 0 ? QVariant() : data(index(row, c), Qt::EditRole);
}

void KeyedTableModel::setEditable(bool on)
{
    m_editable = on;
}

void KeyedTableModel::post()
{
    if (m_edits.empty() || m_editRow < 0)
        return;
    QStringList sets;
    Params params;
    for (const auto& [column, value] : m_edits) {
        // Parameters are named by column number, so they never collide with each other or with
        // :key; column 2 binds :v2.
        const QString name = QStringLiteral(":v%1").arg(column);
        sets << m_columns[column].field + QLatin1Char('=') + name;
        // An emptied number cell stores NULL rather than text in a number column.
        QVariant v = value;
        if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
            v = QVariant();
        params.emplace_back(name, v);
    }
    params.emplace_back(QStringLiteral(":key"), QVariant(m_keys[size_t(m_editRow)]));
    Query q(m_conn);
    ExecQuerySQL(q, QStringLiteral("update ") + m_table + QStringLiteral(" set ") + sets.join(QLatin1Char(','))
                        + QStringLiteral(" where ") + m_key + QStringLiteral("=:key"),
                 params);
    // This is reached only after the update succeeded, so a throw keeps the edits.
    const int row = m_editRow;
    m_edits.clear();
    m_editRow = -1;
    // Only the page holding the edited row is dropped, so its next paint reads the stored values.
    m_pages.erase(row / kPageSize);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void KeyedTableModel::cancel()
{
    if (m_editRow < 0)
        return;
    const int row = m_editRow;
    m_edits.clear();
    m_editRow = -1;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void KeyedTableModel::forEachRow(const std::function<void(const std::vector<QVariant>&)>& row) const
{
    // The same filter and order as refresh, but with every column; the key in front is stripped
    // from each row before the callback.
    QString sql = QStringLiteral("select ") + selectList() + QStringLiteral(" from ") + m_table;
    if (!m_where.isEmpty())
        sql += QStringLiteral(" where ") + m_where;
    sql += orderBy();
    try {
        db::forEachRow(m_conn, sql, m_params, [&row](const std::vector<QVariant>& r) {
            row(std::vector<QVariant>(r.begin() + 1, r.end()));
        });
    } catch (const db::DbError& e) {
        // The export shows what() to the user: the reason in Chinese.
        throw std::runtime_error(db::describe(e).toStdString());
    }
}

}  // namespace tl::db
