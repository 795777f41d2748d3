/*
 * Renders member records as text for the two member sync bodies. MemberValueText turns a stored
 * value into text; for fromdate and enddate it writes the day, plus a time only when that time is
 * not midnight. MemberRow and MemberRecordBody build JsonBody objects from it. MemberListBody
 * appends rows to one byte array after a fixed head, and finish adds the closing "]}". The
 * QVariant addRow goes through MemberRow. The cell-based addRow writes reals, texts and plain days
 * directly and uses MemberValueText only for dates in other forms.
 */
#include "common/memberbody.h"

#include "common/numbers.h"

#include <QDateTime>

#include <cmath>

namespace tl::members {

namespace {

// This order sets both the key order of each list row and the cell index the cell-based addRow
// passes for each key (17 keys).
const char* const kRowKeys[] = {"name",   "card_id", "addup",    "tel",       "email",    "addr",
                                "birthday", "lunar", "mtype",    "discount",  "enddate",  "remark",
                                "status", "buy_times", "exchange", "totalrecharge", "balance"};
// The record body's keys after shopid and card_id; card_id is absent because the caller supplies
// it.
const char* const kRecordKeys[] = {"name",     "tel",      "email",    "addr",  "birthday", "lunar",
                                   "mtype",    "discount", "buy_times", "exchange", "addup", "fromdate",
                                   "enddate",  "remark",   "status"};

// JSON string of UTF-8 bytes, escaped as JsonBody::quote escapes.
void appendQuoted(QByteArray& out, const QByteArray& utf8)
{
    // The same escaping as JsonBody::appendQuoted, copied byte by byte.
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            out += ch;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out += '"';
}

// "yyyy-MM-dd" or "yyyy-MM-dd 00:00:00" of a real day: the day alone is sent.
bool plainDay(const QByteArray& b)
{
    // Only two lengths qualify: 10, or 19 ending at midnight. Any other time fails here, so the
    // row writer's fallback, MemberValueText, keeps that time.
    if (b.size() != 10 && !(b.size() == 19 && b.endsWith(" 00:00:00")))
        return false;
    auto digit = [&b](int i) { return b[i] >= '0' && b[i] <= '9'; };
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digit(i))
            return false;
    if (b[4] != '-' || b[7] != '-')
        return false;
    // Digit and dash positions are checked first so the toInt calls see digits. QDate then
    // rejects, for example, month 13 or day 31 of a 30-day month.
    return QDate(b.left(4).toInt(), b.mid(5, 2).toInt(), b.mid(8, 2).toInt()).isValid();
}

bool isDateColumn(const QString& column)
{
    return column == QLatin1String("fromdate") || column == QLatin1String("enddate");
}

}  // namespace

namespace {

bool digits(const QString& t, int from, int n)
{
    // The caller must keep from + n within the text; quickMoment checks the length before each
    // call.
    for (int i = from; i < from + n; ++i)
        if (!t[i].isDigit())
            return false;
    return true;
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm" or "yyyy-MM-dd hh:mm:ss" read by hand (QDateTime's parser is
// slow for a list of every member); false for anything else.
bool quickMoment(const QString& t, QString* out)
{
    const int n = int(t.size());
    if (n < 10 || !digits(t, 0, 4) || t[4] != QLatin1Char('-') || !digits(t, 5, 2) || t[7] != QLatin1Char('-')
        || !digits(t, 8, 2))
        return false;
    const QDate day(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
    if (!day.isValid())
        return false;
    QTime time(0, 0);
    // Only lengths 16 and 19 are accepted, with a space or 'T' after the day. A day followed by
    // "T08:05" gives the day plus " 08:05:00", while 00:00 or 00:00:00 gives the day alone. Any
    // other length returns false, so the caller tries ISO parsing.
    if (n > 10) {
        if ((n != 16 && n != 19) || (t[10] != QLatin1Char(' ') && t[10] != QLatin1Char('T')) || !digits(t, 11, 2)
            || t[13] != QLatin1Char(':') || !digits(t, 14, 2))
            return false;
        int seconds = 0;
        if (n == 19) {
            if (t[16] != QLatin1Char(':') || !digits(t, 17, 2))
                return false;
            seconds = t.mid(17, 2).toInt();
        }
        time = QTime(t.mid(11, 2).toInt(), t.mid(14, 2).toInt(), seconds);
        if (!time.isValid())
            return false;
    }
    *out = t.left(10);
    if (time != QTime(0, 0))
        *out += time.toString(QStringLiteral(" hh:mm:ss"));
    return true;
}

}  // namespace

QString MemberValueText(const QString& column, const QVariant& value)
{
    // NULL becomes an empty QString, which the bodies write as "".
    if (value.isNull())
        return QString();
    // Only text values of the two date columns are reformatted; every other case goes to
    // num::StoredText.
    if (isDateColumn(column) && value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        QString out;
        if (quickMoment(text, &out))
            return out;
        const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
        // The original value is returned untrimmed.
        if (!moment.isValid())
            return value.toString();   // not a date: sent as stored
        out = moment.date().toString(QStringLiteral("yyyy-MM-dd"));
        if (moment.time() != QTime(0, 0))
            out += moment.time().toString(QStringLiteral(" hh:mm:ss"));
        return out;
    }
    return num::StoredText(value);
}

const QStringList& MemberRowKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const char* key : kRowKeys)
            k << QString::fromLatin1(key);
        return k;
    }();
    return keys;
}

JsonBody MemberRow(const MemberColumn& value)
{
    JsonBody row;
    for (const char* key : kRowKeys) {
        const QString k = QString::fromLatin1(key);
        row.add(k, MemberValueText(k, value(k)));
    }
    return row;
}

JsonBody MemberRecordBody(const QString& shopId, const QString& cardId, const MemberColumn& value)
{
    JsonBody body;
    // shopid and card_id come first; the given card_id is trimmed and the stored columns follow.
    body.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("card_id"), cardId.trimmed());
    for (const char* key : kRecordKeys) {
        const QString k = QString::fromLatin1(key);
        body.add(k, MemberValueText(k, value(k)));
    }
    return body;
}

MemberListBody::MemberListBody(const QString& shopId)
{
    m_text.reserve(1 << 20);
    // The head is written once, rows are appended after it, and finish supplies the closing
    // brackets.
    m_text = "{\"shopid\":" + JsonBody::quote(shopId) + ",\"rows\":[";
}

void MemberListBody::addRow(const MemberColumn& value)
{
    if (m_rows > 0)
        m_text += ',';
    m_text += MemberRow(value).toUtf8();
    ++m_rows;
}

void MemberListBody::addRow(const std::function<Cell(int index)>& cell)
{
    // The key prefixes are built once per process, without a leading comma; the comma is added per
    // key below.
    static const QList<QByteArray> prefixes = [] {
        QList<QByteArray> p;
        for (const QString& k : MemberRowKeys())
            p << JsonBody::quote(k) + ':';
        return p;
    }();
    const QStringList& keys = MemberRowKeys();
    if (m_rows > 0)
        m_text += ',';
    m_text += '{';
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0)
            m_text += ',';
        m_text += prefixes[i];
        // cell is called once per key, in MemberRowKeys order, so the reader's columns must follow
        // that order.
        const Cell c = cell(i);
        switch (c.kind) {
        case Cell::Null:
            m_text += "\"\"";
            break;
        case Cell::Real:
            // Whole numbers (most points and balances) print as integers, the rest in the general format.
            if (c.real == std::trunc(c.real) && std::fabs(c.real) < 1e15) {
                m_text += '"';
                m_text += QByteArray::number(qint64(c.real));
                m_text += '"';
            } else {
                m_text += JsonBody::quote(num::FloatToStr(c.real));
            }
            break;
        case Cell::Bytes:
            // Texts of other columns are escaped as they are. For a date column, a plain day is
            // cut to its first 10 bytes, which drops " 00:00:00". Any other date form is decoded
            // and sent through MemberValueText.
            if (!isDateColumn(keys[i]))
                appendQuoted(m_text, c.bytes);
            else if (plainDay(c.bytes))
                appendQuoted(m_text, c.bytes.left(10));
            else
                m_text += JsonBody::quote(MemberValueText(keys[i], QString::fromUtf8(c.bytes)));
            break;
        }
    }
    m_text += '}';
    ++m_rows;
}

QByteArray MemberListBody::finish() const
{
    // Returns a copy with the closing brackets added; m_text is unchanged, so more rows may follow
    // and finish may be called again.
    return m_text + "]}";
}

}  // namespace tl::members
