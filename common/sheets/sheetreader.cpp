/*
 * Reads the first worksheet of a .xlsx or .xls file into a rectangular grid of cell texts.
 * readFirstSheet checks that the path is a file that livefile does not refuse, then picks a reader
 * by extension. The xlsx reader opens the archive through Zip and loads the shared strings and
 * per-style date flags. It finds the first sheet through the workbook's relationships, then
 * streams that sheet's cells and turns each into text. The xls reader walks freexl's cell values
 * instead. Both readers feed GridBuilder, whose take pads every row to the widest one.
 */
#include "common/sheets/sheetreader.h"

#include "common/livefile.h"
#include "common/msgbox.h"
#include "common/numbers.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <freexl.h>
#include <zip.h>

namespace tl::sheets {

namespace {

const QString kUnreadable = QStringLiteral("无法读取文件：%1");

// Cells as they come, then made a rectangle.
class GridBuilder {
public:
    void set(int row, int column, const QString& text)
    {
        // Empty texts create neither rows nor columns, so a sheet with no non-empty cell yields no
        // rows, and trailing empty cells never widen the grid.
        if (text.isEmpty() || row < 0 || column < 0)
            return;
        while (m_rows.size() <= row)
            m_rows.append(QStringList());
        QStringList& r = m_rows[row];
        while (r.size() <= column)
            r.append(QString());
        r[column] = text;
        m_width = qMax(m_width, column + 1);
    }
    QList<QStringList> take()
    {
        // Rows that are shorter than the widest one, including rows that were never set, are
        // padded with empty strings.
        for (QStringList& r : m_rows)
            while (r.size() < m_width)
                r.append(QString());
        return std::move(m_rows);
    }

private:
    QList<QStringList> m_rows;
    int m_width = 0;
};

// ---- .xlsx ----

class Zip {
public:
    explicit Zip(const QString& path)
    {
        int error = 0;
        // The libzip error code is not used; only a null handle marks failure, and isOpen reports
        // it.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    }
    ~Zip()
    {
        // The archive is opened read-only, so discarding it just releases it.
        if (m_zip)
            zip_discard(m_zip);
    }
    bool isOpen() const { return m_zip != nullptr; }
    bool has(const QString& name) const { return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }
    // The whole entry; *ok false when it is missing or damaged.
    QByteArray read(const QString& name, bool* ok) const
    {
        *ok = false;
        if (!m_zip)
            return {};
        zip_stat_t st;
        zip_stat_init(&st);
        const QByteArray n = name.toUtf8();
        // The entry must exist and its size must be known, because the buffer is sized from that
        // size.
        if (zip_stat(m_zip, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return {};
        zip_file_t* f = zip_fopen(m_zip, n.constData(), 0);
        if (!f)
            return {};
        QByteArray data;
        data.resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // A short or failed read counts as damaged and returns nothing, with *ok left false.
        if (got < 0 || zip_uint64_t(got) != st.size)
            return {};
        *ok = true;
        return data;
    }

private:
    zip_t* m_zip = nullptr;
};

// The column of a cell reference ("AB12" -> 27), -1 when it has no letters.
int columnOf(QStringView ref)
{
    // Letters form a bijective base-26 number that stops at the first non-letter. For "AB12", A
    // gives 1 and B gives 1*26+2 = 28, and subtracting one makes it zero-based 27.
    int col = 0;
    int letters = 0;
    for (QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        col = col * 26 + (u - 'A' + 1);
        ++letters;
    }
    return letters ? col - 1 : -1;
}

int rowOf(QStringView ref)
{
    // Leading letters are skipped and the rest is parsed. "AB12" gives row 11; a reference with no
    // digits, or one with row 0, gives -1, and GridBuilder::set drops such cells.
    int i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    return ok ? r - 1 : -1;
}

// Number formats that show a date or a time: the built-in ones by id, a custom one when its code
// holds a date or time letter outside quoted text, escapes and bracketed parts.
bool builtinDate(int id) { return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58); }

bool customDate(const QString& code)
{
    // The scan remembers whether it is inside quoted text or a bracketed part, and ignores
    // everything up to the closing quote or bracket. For example, "#,##0\"d\"" is not a date,
    // because its d is quoted, while "yyyy-mm-dd" is a date at its first y.
    bool quoted = false;
    bool bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (bracket) {
            bracket = c != QLatin1Char(']');
            continue;
        }
        // These branches only run outside quotes and brackets. A backslash, underscore or star
        // also skips the character after it, so the escaped character never counts as a date
        // letter.
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('['))
            bracket = true;
        else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
            ++i;
        else if (QStringLiteral("yYdDmMhHsS").contains(c))
            return true;
    }
    return false;
}

QString allText(QXmlStreamReader& x, const QString& end)
{
    // The text of every <t> up to the end of `end`, phonetic runs (<rPh>) left out.
    QString out;
    // skip counts open rPh elements, so <t> elements inside nested phonetic runs are left out.
    // readElementText consumes each <t> up to its end, so the loop never sees </t>. The loop stops
    // just past the end element named `end`.
    int skip = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++skip;
            else if (x.name() == QLatin1String("t") && !skip)
                out += x.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --skip;
            else if (x.name() == end)
                break;
        }
    }
    return out;
}

QStringList sharedStrings(const QByteArray& xml)
{
    QStringList out;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        // Every <si> adds exactly one entry, even an empty one, so an entry's position matches the
        // index that type "s" cells refer to.
        if (x.isStartElement() && x.name() == QLatin1String("si"))
            out << allText(x, QStringLiteral("si"));
    }
    return out;
}

// For each cell style (index into cellXfs): whether its number format is a date.
QList<bool> dateStyles(const QByteArray& xml)
{
    QHash<int, QString> custom;
    QList<bool> out;
    QXmlStreamReader x(xml);
    // Only <xf> elements inside <cellXfs> are counted; xf elements elsewhere, such as in
    // cellStyleXfs, are not. The resulting list index is therefore the cell's `s` attribute. A
    // custom numFmt id overrides the built-in ranges, but only when it was read before the xf that
    // uses it.
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt"))
                custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                              x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                out << (custom.contains(id) ? customDate(custom.value(id)) : builtinDate(id));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return out;
}

// The path inside the archive of the workbook's first worksheet.
QString firstSheetPath(const Zip& zip)
{
    bool ok = false;
    QString rid;
    {
        QXmlStreamReader x(zip.read(QStringLiteral("xl/workbook.xml"), &ok));
        if (!ok)
            return {};
        // The first <sheet> element supplies its prefixed `id` attribute, the relationship id; the
        // loop stops as soon as one is found.
        while (!x.atEnd() && rid.isEmpty()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id") && !a.prefix().isEmpty())
                        rid = a.value().toString();
        }
    }
    if (!rid.isEmpty()) {
        QXmlStreamReader x(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &ok));
        while (ok && !x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship")
                && x.attributes().value(QLatin1String("Id")) == rid) {
                // A Target starting with "/" is relative to the archive root, so the slash is
                // dropped. Any other Target is relative to "xl/", so "worksheets/sheet1.xml"
                // becomes "xl/worksheets/sheet1.xml".
                QString target = x.attributes().value(QLatin1String("Target")).toString();
                if (target.startsWith(QLatin1Char('/')))
                    return target.mid(1);
                return QStringLiteral("xl/") + target;
            }
        }
    }
    // When there is no relationship id, the rels file cannot be read, or nothing matches, the
    // conventional first-sheet entry is used if present; otherwise the path is empty.
    return zip.has(QStringLiteral("xl/worksheets/sheet1.xml")) ? QStringLiteral("xl/worksheets/sheet1.xml") : QString();
}

QString isoDateText(const QString& text)
{
    // Used for type "d" cells. Text that is not a valid ISO date-time stays as written, and a
    // value at exactly midnight is shown as the date alone.
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return text;
    return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                    : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

QString serialDateText(double serial)
{
    // floor sends negative serials to the earlier day. The fraction is rounded to whole seconds,
    // so serial 1.5 is one day after the base date plus 43200 seconds, shown with " 12:00:00".
    const double days = std::floor(serial);
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    // Rounding can reach a full day, for example a fraction of 0.999999999. That case moves to the
    // next day at zero seconds, which then prints as the date alone.
    if (seconds >= 86400) {
        date = date.addDays(1);
        seconds -= 86400;
    }
    if (seconds == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("hh:mm:ss"));
}

Sheet readXlsx(const QString& path)
{
    Sheet s;
    Zip zip(path);
    if (!zip.isOpen()) {
        s.error = kUnreadable.arg(QStringLiteral("不是有效的 xlsx 文件"));
        return s;
    }
    bool ok = false;
    QStringList strings;
    // If sharedStrings.xml or styles.xml cannot be read, read returns empty data and the list
    // stays empty. String cells then resolve to "" and no style counts as a date.
    if (zip.has(QStringLiteral("xl/sharedStrings.xml")))
        strings = sharedStrings(zip.read(QStringLiteral("xl/sharedStrings.xml"), &ok));
    QList<bool> dates;
    if (zip.has(QStringLiteral("xl/styles.xml")))
        dates = dateStyles(zip.read(QStringLiteral("xl/styles.xml"), &ok));
    const QString sheetPath = firstSheetPath(zip);
    // From here on, `ok` reflects only the worksheet read.
    const QByteArray xml = sheetPath.isEmpty() ? QByteArray() : zip.read(sheetPath, &ok);
    if (sheetPath.isEmpty() || !ok) {
        s.error = kUnreadable.arg(QStringLiteral("找不到工作表"));
        return s;
    }

    GridBuilder grid;
    QXmlStreamReader x(xml);
    int row = -1;
    int nextColumn = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            const int r = x.attributes().value(QLatin1String("r")).toInt();
            // A <row> without a positive `r` follows the previous row, so unnumbered rows count 0,
            // 1, 2 and so on. A new row restarts the implicit column at 0.
            row = r > 0 ? r - 1 : row + 1;
            nextColumn = 0;
        } else if (x.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = x.attributes();
            const QStringView ref = a.value(QLatin1String("r"));
            // A cell without a reference, or whose reference has no letters, takes the column
            // after the previous cell in the same row.
            int column = ref.isEmpty() ? nextColumn : columnOf(ref);
            if (column < 0)
                column = nextColumn;
            // A row is taken from the reference only while no <row> has set one. If it stays -1,
            // the cell is dropped by set.
            if (!ref.isEmpty() && row < 0)
                row = rowOf(ref);
            nextColumn = column + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            // A missing `s` parses as 0, so such cells use style 0's date flag.
            const int style = a.value(QLatin1String("s")).toInt();
            QString value;
            bool haveValue = false;
            QString inline_;
            // The inner loop consumes everything up to this cell's </c>, so the outer loop never
            // sees the cell's children. A formula's <f> is ignored and its cached <v> is used.
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    value = x.readElementText();
                    haveValue = true;
                } else if (x.isStartElement() && x.name() == QLatin1String("is")) {
                    inline_ = allText(x, QStringLiteral("is"));
                } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                    break;
                }
            }
            QString text;
            // The type picks the text. An inline string comes from <is>, "s" indexes the shared
            // strings, "b" gives TRUE only for "1", "str" and "e" are shown as stored, and "d" is
            // ISO text.
            if (type == QLatin1String("inlineStr"))
                text = inline_;
            else if (!haveValue)
                text.clear();
            else if (type == QLatin1String("s"))
                text = strings.value(value.toInt());
            else if (type == QLatin1String("b"))
                text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            else if (type == QLatin1String("str") || type == QLatin1String("e"))
                text = value;
            else if (type == QLatin1String("d"))
                text = isoDateText(value);
            else {
                // Any other type, including a missing one, is treated as a number. It is shown as
                // a date when the cell's style is flagged as a date, for example value "1.5" with
                // style 3 when dates[3] is true. Non-numeric text is kept as written.
                bool number = false;
                const double v = value.toDouble(&number);
                if (!number)
                    text = value;
                else if (style >= 0 && style < dates.size() && dates.at(style))
                    text = serialDateText(v);
                else
                    text = num::FloatToStr(v);
            }
            grid.set(row, column, text);
        }
    }
    // An XML error in the worksheet discards every cell read so far; only the error text is
    // returned.
    if (x.hasError()) {
        s.error = kUnreadable.arg(msg::chineseReason(x.errorString()));
        return s;
    }
    s.rows = grid.take();
    s.ok = true;
    return s;
}

Sheet readXls(const QString& path)
{
    Sheet s;
    const void* handle = nullptr;
    // freexl may leave a handle behind even when the open fails, so it is closed here before
    // returning.
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        s.error = kUnreadable.arg(QStringLiteral("不是有效的 xls 文件"));
        return s;
    }
    // From here on, Close releases the handle on every return.
    struct Close {
        const void* h;
        ~Close() { freexl_close(h); }
    } close{handle};
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Only the worksheet at index 0 is selected; its dimensions bound the row and column loop.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        s.error = kUnreadable.arg(QStringLiteral("找不到工作表"));
        return s;
    }
    GridBuilder grid;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            // Cells that freexl cannot return are skipped and stay empty.
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                continue;
            QString text;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = QString::number(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = num::FloatToStr(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(cell.value.text_value);
                break;
            case FREEXL_CELL_DATETIME:
                text = QString::fromUtf8(cell.value.text_value);
                // A datetime exactly at midnight loses its 9-character " 00:00:00", matching the
                // date-only form of the xlsx reader. Other cell types, such as empty cells, keep
                // empty text that set drops.
                if (text.endsWith(QLatin1String(" 00:00:00")))
                    text.chop(9);
                break;
            default:
                break;
            }
            grid.set(int(r), int(c), text);
        }
    s.rows = grid.take();
    s.ok = true;
    return s;
}

Sheet readFirstSheet(const QString& path)
{
    // A missing path or a directory fails here, before any reader runs.
    if (!QFileInfo(path).isFile()) {
        Sheet s;
        s.error = kUnreadable.arg(QStringLiteral("文件不存在"));
        return s;
    }
    // livefile's refusal text becomes the error as it stands.
    if (const QString refused = livefile::refusalFor(path); !refused.isEmpty()) {
        Sheet s;
        s.error = refused;
        return s;
    }
    // The extension check ignores case. Every other extension goes to the xls reader, whose open
    // failure reports the file as invalid.
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return readXlsx(path);
    return readXls(path);
}

}  // namespace tl::sheets
