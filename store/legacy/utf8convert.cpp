/*
 * Converts the GBK text of an older database to UTF-8 in place, inside one transaction opened by
 * convertToUtf8. tableWork lists the tables, and convertToUtf8 runs them by position. convertTable
 * walks each table in rowid batches and rereads every listed text value through storedReading,
 * which keeps valid UTF-8 that reads as GB2312 text and otherwise takes the GBK reading. It
 * updates only the rows whose stored bytes would change. Before the member table is converted,
 * members with empty or repeated card numbers move to an archive table, which is then converted
 * with the member table's settings.
 */
#include "store/legacy/utf8convert.h"

#include "common/pinyin.h"
#include "common/textfile.h"
#include "store/schema.h"

#include <QStringDecoder>
#include <limits>
#include <set>

namespace tl::store::legacy {

namespace {

// Rows per select. Each batch is read fully into memory before any of its rows is updated.
constexpr int kBatch = 2000;

// Each hook is optional: an empty std::function is skipped, so a conversion without a window or
// tests passes default hooks.
void reach(const Utf8Hooks& hooks, const char* point)
{
    if (hooks.reached)
        hooks.reached(point);
}

void stepLabel(const Utf8Hooks& hooks, const QString& text)
{
    if (hooks.step)
        hooks.step(text);
}

void progressLine(const Utf8Hooks& hooks, const QString& text)
{
    if (hooks.progress)
        hooks.progress(text);
}

// Only values SQLite holds as text count. NULL, blobs, reals and integers are written back
// unchanged and never re-read as GBK.
bool isText(const db::RowReader& r, int column)
{
    return !r.isNull(column) && !r.isBlob(column) && !r.isReal(column) && r.value(column).typeId() == QMetaType::QString;
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF. (A stateless QStringDecoder replaces bad bytes without reporting them.)
bool validUtf8(const QByteArray& bytes)
{
    // Walks one encoded character at a time. The lead byte fixes how many continuation bytes
    // follow and the allowed range of the first of them.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;   // allowed range of the second byte
        // C0 and C1 are excluded because they could only encode overlong ASCII, and F5 to FF
        // because no code point needs them.
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // E0 with a second byte below A0 would be an overlong three-byte form. ED with one
            // above 9F would encode a surrogate (U+D800 to U+DFFF).
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            // F0 needs a second byte of at least 90 to avoid overlong four-byte forms. F4 allows
            // at most 8F, which keeps the code point at or below U+10FFFF.
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // A truncated sequence at the end is invalid. For example, E4 B8 has n = 2, i = 0 and more
        // = 2, so 0 + 2 >= 2 returns false.
        if (i + more >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += more + 1;
    }
    return true;
}

// A value already stored as UTF-8 (written by the current programs into a file not converted yet)
// stays as it is; other bytes are GBK. ASCII reads alike both ways. Most GBK text is no valid
// UTF-8, but a short value can be ("瓶" is C6 BF, which UTF-8 reads as "ƿ"): valid UTF-8 whose
// reading is not GB2312 text while its GBK reading is, is GBK.
QString storedReading(const QByteArray& bytes)
{
    // Bytes that are not valid UTF-8 can only be GBK. For ASCII-only bytes both readings agree, so
    // the first test below already returns them.
    if (!validUtf8(bytes))
        return legacyReading(bytes);
    const QString unicode = unicodeReading(bytes);
    if (IsGB2312Text(unicode))
        return unicode;
    const QString legacy = legacyReading(bytes);
    return IsGB2312Text(legacy) ? legacy : unicode;
}

// One table's conversion: the columns written back from the legacy reading, an optional name
// column from the better reading, and values set on every row.
struct TableWork {
    QString table;
    QStringList reencoded;
    QString chosen;                                   // empty: none
    bool shortname = false;                           // goods: initials of the new name
    std::vector<std::pair<QString, QString>> fixed;   // column := text on every row
    int progressEvery = 0;                            // 0: no progress lines
    QString progressColumn;                           // its value follows "升级数据："; empty: the row id
};

QStringList existingColumns(db::Connection& conn, const QString& table, const QStringList& wanted)
{
    QStringList out;
    for (const QString& c : wanted)
        if (db::columnExists(conn, table, c))
            out << c;
    return out;
}

struct Cell {
    QVariant stored;      // as stored (for columns that are not text)
    QByteArray bytes;     // text bytes as stored
    bool text = false;
};

void convertTable(db::Connection& conn, const TableWork& work, const Utf8Hooks& hooks)
{
    // Files that lack a table or a column are converted as far as they go: a missing table is
    // skipped, and missing columns are dropped from the lists below.
    if (!db::objectExists(conn, work.table))
        return;
    const QStringList columns = existingColumns(conn, work.table, work.reencoded);
    const bool hasChosen = !work.chosen.isEmpty() && db::columnExists(conn, work.table, work.chosen);
    // The initials need the name column, because they are derived from its new reading.
    const bool hasShort = work.shortname && hasChosen && db::columnExists(conn, work.table, QStringLiteral("shortname"));
    std::vector<std::pair<QString, QString>> fixed;
    for (const auto& f : work.fixed)
        if (db::columnExists(conn, work.table, f.first))
            fixed.push_back(f);

    QStringList read = columns;
    if (hasChosen)
        read << work.chosen;
    if (hasShort)
        read << QStringLiteral("shortname");
    // With nothing to read and nothing to set, no statement is built. An update with an empty set
    // list would be invalid SQL.
    if (read.isEmpty() && fixed.empty())
        return;

    QStringList sets;
    for (const QString& c : columns)
        sets << QStringLiteral("\"%1\"=:%1").arg(c);
    if (hasChosen)
        sets << QStringLiteral("\"%1\"=:%1").arg(work.chosen);
    if (hasShort)
        sets << QStringLiteral("shortname=:shortname");
    for (const auto& f : fixed)
        sets << QStringLiteral("\"%1\"=:%1").arg(f.first);
    // Every parameter is named after its column, so put binds ":" plus the column name. The
    // statement stays prepared and is reused for every row.
    db::Query update(conn, QStringLiteral("update \"%1\" set %2 where rowid=:rowid").arg(work.table, sets.join(QLatin1Char(','))));
    update.keepPrepared();

    QStringList select{QStringLiteral("rowid")};
    for (const QString& c : read)
        select << QStringLiteral("\"%1\"").arg(c);
    // The index into `columns` equals the index into each row's cells, because the reencoded
    // columns come first in `read`. A progress column outside `reencoded` gives -1, and the row id
    // is shown instead.
    const int progressIndex = work.progressColumn.isEmpty() ? -1 : int(columns.indexOf(work.progressColumn));
    // Keyset paging: each batch takes the next kBatch rows after the last rowid seen, so rows
    // already updated are never selected again.
    db::Query batch(conn, QStringLiteral("select %1 from \"%2\" where rowid>:last order by rowid limit %3")
                              .arg(select.join(QLatin1Char(',')), work.table).arg(kBatch));
    batch.keepPrepared();

    // Starting at the smallest qint64 lets the first batch include every rowid, negative ones too.
    qint64 last = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    for (;;) {
        std::vector<std::pair<qint64, std::vector<Cell>>> rows;
        batch.bind(QStringLiteral(":last"), last);
        batch.scan([&](const db::RowReader& r) {
            std::vector<Cell> cells(read.size());
            for (int i = 0; i < read.size(); ++i) {
                Cell& cell = cells[i];
                // Result column 0 is the rowid, so read column i sits at result index i + 1.
                cell.text = isText(r, i + 1);
                if (cell.text)
                    cell.bytes = r.bytes(i + 1);
                else
                    cell.stored = r.value(i + 1);
            }
            rows.emplace_back(r.value(0).toLongLong(), std::move(cells));
        });
        if (rows.empty())
            break;
        for (const auto& [rowid, cells] : rows) {
            // Fixed values are written to every row, so a table with any of them updates each row.
            // Otherwise a row is written only when some value's UTF-8 differs from its stored
            // bytes.
            bool changed = !fixed.empty();
            int i = 0;
            // A value that is not text is bound back exactly as read, so the update leaves it
            // unchanged.
            const auto put = [&](const QString& column, const Cell& cell, const QString& value) {
                if (!cell.text) {
                    update.bind(QLatin1Char(':') + column, cell.stored);
                    return;
                }
                if (value.toUtf8() != cell.bytes)
                    changed = true;
                update.bind(QLatin1Char(':') + column, value);
            };
            for (; i < columns.size(); ++i)
                put(columns[i], cells[i], storedReading(cells[i].bytes));
            if (hasChosen) {
                const Cell& cell = cells[i++];
                // Value by value, as the other columns: a column's count would turn the UTF-8 names
                // of a column with more GBK ones into garbage.
                const QString name = storedReading(cell.bytes);
                put(work.chosen, cell, name);
                if (hasShort) {
                    const Cell& old = cells[i++];
                    // A name that is not text gets a string-typed variant with no text instead of
                    // initials.
                    const QString initials = cell.text ? PinyinInitials(name).toUpper() : QString();
                    const QVariant value = cell.text ? QVariant(initials) : QVariant(QMetaType(QMetaType::QString));
                    // The stored shortname counts as changed when it is not text or differs from
                    // the new uppercase initials.
                    if (!old.text || old.bytes != initials.toUtf8())
                        changed = true;
                    update.bind(QStringLiteral(":shortname"), value);
                }
            }
            for (const auto& f : fixed)
                update.bind(QLatin1Char(':') + f.first, f.second);
            if (changed) {
                update.bind(QStringLiteral(":rowid"), rowid);
                update.exec();
            }
            // Counts every row visited, updated or not. With progressEvery 1 (member) each row
            // reports; with 4000 (orders) every 4000th row does.
            ++done;
            if (work.progressEvery > 0 && done % work.progressEvery == 0) {
                const QString shown = progressIndex >= 0 ? storedReading(cells[progressIndex].bytes)
                                                         : QString::number(rowid);
                progressLine(hooks, QStringLiteral("升级数据：") + shown);
            }
        }
        // The next batch starts after the highest rowid of this one, since rows come in rowid
        // order.
        last = rows.back().first;
    }
}

// Members without a card number, and every member whose card number (letters compared without
// regard to case) an earlier member in table order has, move to the archive table.
void removeUnkeptMembers(db::Connection& conn)
{
    // Without the table or its card column there is nothing to dedupe, and the member conversion
    // skips the same way.
    if (!db::objectExists(conn, QStringLiteral("member")) || !db::columnExists(conn, QStringLiteral("member"), QStringLiteral("card_id")))
        return;
    std::vector<qint64> removed;
    std::set<QString> seen;
    db::Query all(conn, QStringLiteral("select rowid,card_id from member order by rowid"));
    all.scan([&](const db::RowReader& r) {
        const qint64 rowid = r.value(0).toLongLong();
        if (r.isNull(1)) {
            removed.push_back(rowid);
            return;
        }
        // Card numbers are compared in their converted reading, so a GBK card and the same card
        // already stored as UTF-8 count as one. A non-text card, such as a number, is compared as
        // its string form.
        const QString card = isText(r, 1) ? storedReading(r.bytes(1)) : r.value(1).toString();
        // Case folding makes "ab12" and "AB12" the same card. The first in rowid order is kept and
        // later ones are removed. An empty card is always removed.
        if (card.isEmpty() || !seen.insert(card.toCaseFolded()).second)
            removed.push_back(rowid);
    });
    if (removed.empty())
        return;
    // The archive has the member table's columns; it exists only where a member was removed.
    if (!db::objectExists(conn, QString::fromLatin1(kMemberArchive)))
        conn.execScript(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM member WHERE 0").arg(QString::fromLatin1(kMemberArchive)));
    db::Query keep(conn, QStringLiteral("insert into %1 select * from member where rowid=:r").arg(QString::fromLatin1(kMemberArchive)));
    keep.keepPrepared();
    db::Query drop(conn, QStringLiteral("delete from member where rowid=:r"));
    drop.keepPrepared();
    // Each row is copied to the archive before it is deleted, all inside the caller's transaction.
    for (qint64 rowid : removed) {
        keep.bind(QStringLiteral(":r"), rowid);
        keep.exec();
        drop.bind(QStringLiteral(":r"), rowid);
        drop.exec();
    }
}

// Column names here are plain ASCII, so Latin-1 is enough.
QStringList kStrings(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

// The tables in the order of conversion.
TableWork tw(const QString& table, const QStringList& reencoded, const QString& chosen = {}, bool shortname = false,
             const std::vector<std::pair<QString, QString>>& fixed = {}, int progressEvery = 0, const QString& progressColumn = {})
{
    TableWork w;
    w.table = table;
    w.reencoded = reencoded;
    w.chosen = chosen;
    w.shortname = shortname;
    w.fixed = fixed;
    w.progressEvery = progressEvery;
    w.progressColumn = progressColumn;
    return w;
}

// convertToUtf8 runs this list by position: 0–3 small tables, 4 goods, 5–6 goodschange and
// goodsIn, 7 member, 8 orderlist, 9 order_detail, then the rest. Inserting or reordering entries
// shifts those steps.
std::vector<TableWork> tableWork()
{
    return {
        tw(QStringLiteral("barcode"), kStrings({"goods_No", "goods_Name"})),
        tw(QStringLiteral("class"), kStrings({"class_name"})),
        tw(QStringLiteral("disrate"), kStrings({"mtype"})),
        tw(QStringLiteral("dx"), kStrings({"user", "pass"})),
        tw(QStringLiteral("goods"), kStrings({"barcode", "goods_no", "guige", "unit", "class_name", "remark"}), QStringLiteral("name"), true),
        tw(QStringLiteral("goodschange"), kStrings({"barcode", "reason", "remark", "guige"}), QStringLiteral("name")),
        tw(QStringLiteral("goodsIn"), kStrings({"in_no", "barcode"})),
        tw(QStringLiteral("member"), kStrings({"card_id", "tel", "birthday", "addr", "email", "mtype", "remark"}), QStringLiteral("name"),
         false, {}, 1, QStringLiteral("card_id")),
        tw(QStringLiteral("orderlist"), kStrings({"order_id", "card_id", "seller"}), {}, false, {}, 4000, QStringLiteral("order_id")),
        tw(QStringLiteral("order_detail"), kStrings({"order_id", "barcode"}), {}, false, {}, 4000),
        tw(QStringLiteral("recharge_his"), kStrings({"card_id", "seller", "remark"})),
        tw(QStringLiteral("sales"), kStrings({"sales_No", "sales_name", "remark"})),
        tw(QStringLiteral("seller"), kStrings({"seller", "pass"})),
        tw(QStringLiteral("setting"), kStrings({"backup_every", "setupdate", "scurrency"})),
        tw(QStringLiteral("shop_info"), kStrings({"shop_name", "tel", "addr", "print_title", "welcome_str", "shopid", "viewpsw"}), {}, false,
         {{QStringLiteral("ver"), QStringLiteral("Velmont")}}),
        tw(QStringLiteral("supplier"), kStrings({"sup_name", "tel", "url", "contact", "addr", "bank", "remark"})),
    };
}

}  // namespace

// Lists reencoded columns plus the name column where one is set. The shortname and fixed columns
// are not read as GBK, so they are not listed.
std::vector<ConvertedTable> convertedColumns()
{
    std::vector<ConvertedTable> out;
    for (const TableWork& w : tableWork()) {
        ConvertedTable t{w.table, w.reencoded};
        if (!w.chosen.isEmpty())
            t.columns << w.chosen;
        out.push_back(t);
    }
    return out;
}

QString legacyReading(const QByteArray& bytes) { return textfile::fromGbk(bytes); }
QString unicodeReading(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// A non-text value counts for both readings or for neither, so it never tips the result. Example:
// two rows valid only as GBK text and one ASCII row give legacy 3, unicode 1, so the result is
// true.
bool ChooseBetterReading(db::Connection& conn, const QString& table, const QString& column)
{
    qint64 legacy = 0;
    qint64 unicode = 0;
    db::Query q(conn, QStringLiteral("select \"%1\" from \"%2\"").arg(column, table));
    q.scan([&](const db::RowReader& r) {
        if (!isText(r, 0)) {
            const QString v = r.value(0).toString();   // a number or NULL reads alike both ways
            const int pass = IsGB2312Text(v) ? 1 : 0;
            legacy += pass;
            unicode += pass;
            return;
        }
        const QByteArray b = r.bytes(0);
        if (IsGB2312Text(legacyReading(b)))
            ++legacy;
        if (validUtf8(b) && IsGB2312Text(unicodeReading(b)))
            ++unicode;
    });
    return legacy > unicode;
}

Utf8Result convertToUtf8(db::Connection& conn, const Utf8Hooks& hooks)
{
    Utf8Result result;
    try {
        db::Transaction tx(conn);
        // Files from before the conversion lack the marker column. It is added inside the same
        // transaction as everything else.
        if (!db::columnExists(conn, QStringLiteral("setting"), QStringLiteral("utf8check")))
            conn.execScript(QStringLiteral("alter TABLE setting add utf8check smallint"));
        {
            db::Query q(conn, QStringLiteral("select utf8check from setting"));
            q.open();
            // An empty setting table or a marker other than 1 means the file still needs
            // converting. An already-marked file returns with converted false and ok true.
            if (!q.isEmpty() && q.integer(QStringLiteral("utf8check")) == 1) {
                stepLabel(hooks, QStringLiteral("数据库升级完成,即将进入程序!"));
                return result;
            }
        }
        reach(hooks, "utf8.begin");
        const std::vector<TableWork> work = tableWork();
        const auto run = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                convertTable(conn, work[i], hooks);
        };
        run(0, 4);
        reach(hooks, "utf8.small");
        stepLabel(hooks, QStringLiteral("正在升级商品信息表..."));
        run(4, 5);
        reach(hooks, "utf8.goods");
        run(5, 7);
        reach(hooks, "utf8.movements");
        stepLabel(hooks, QStringLiteral("正在升级会员信息表..."));
        // Removal runs before the member table is converted, so this step compares card numbers
        // through storedReading itself.
        removeUnkeptMembers(conn);
        {
            // The archived members are kept readable too.
            TableWork archive = work[7];
            // The archive reuses member's columns and its name column, without progress lines.
            // convertTable skips it when no member was removed and the table does not exist.
            archive.table = QString::fromLatin1(kMemberArchive);
            archive.progressEvery = 0;
            convertTable(conn, archive, hooks);
        }
        reach(hooks, "utf8.memberkept");
        run(7, 8);
        // The unique card index, which the repeated cards kept out, comes with the same commit.
        if (db::columnExists(conn, QStringLiteral("member"), QStringLiteral("card_id"))) {
            // The index is created only when no index of that name exists yet.
            db::Query index(conn, QStringLiteral("select 1 from sqlite_master where type='index' and name='cardid_idx1'"));
            index.open();
            if (index.isEmpty()) {
                try {
                    conn.execScript(schema::kIndexCardId);
                } catch (const db::DbError&) {
                    // Only this statement is undone; the start's index step tries again.
                }
            }
        }
        reach(hooks, "utf8.members");
        stepLabel(hooks, QStringLiteral("正在升级订单信息表..."));
        run(8, 9);
        reach(hooks, "utf8.orders");
        stepLabel(hooks, QStringLiteral("正在升级订单明细表..."));
        run(9, 10);
        reach(hooks, "utf8.lines");
        run(10, work.size());
        reach(hooks, "utf8.rest");

        db::Query mark(conn, QStringLiteral("update setting set utf8check=1"));
        // When the update touches no row, because setting is empty, a row holding only utf8check
        // is inserted.
        if (mark.exec() == 0) {
            db::Query add(conn, QStringLiteral("insert into setting(utf8check) values(1)"));
            add.exec();
        }
        reach(hooks, "utf8.marked");
        tx.commit();
        result.converted = true;
        stepLabel(hooks, QStringLiteral("数据库升级完成,即将进入程序!"));
    } catch (const db::DbError& e) {
        result.ok = false;
        result.converted = false;
        result.error = db::describe(e);
    }
    return result;
}

}  // namespace tl::store::legacy
