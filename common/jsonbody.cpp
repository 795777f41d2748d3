/*
 * Builds compact JSON text by hand. appendQuoted is the escaper, and quote wraps it for a QString.
 * JsonBody keeps each key together with its value already rendered as JSON, so toUtf8 only joins
 * the pairs with commas. put takes finished JSON text, so every public adder quotes or assembles
 * its value before calling it. JsonRows writes many objects with the same keys into one byte
 * array. It builds each key's prefix once and tracks the current column, so toUtf8 can close an
 * unfinished row.
 */
#include "common/jsonbody.h"

#include "common/numbers.h"

namespace tl {

void JsonBody::appendQuoted(QByteArray& out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const char* run = utf8.data();   // bytes that pass unchanged, appended in one piece
    const char* const end = utf8.data() + utf8.size();
    // Unchanged bytes are copied in runs, not one by one. For "a\nb", the run "a" is flushed when
    // the newline is met and "\\n" follows. The run then restarts at "b", which the append after
    // the loop writes.
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;   // ASCII and the bytes of multi-byte UTF-8 sequences
        out.append(run, p - run);
        run = p + 1;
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
    out.append(run, end - run);
    out += '"';
}

QByteArray JsonBody::quote(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // The size is exact when nothing needs escaping: the bytes plus the two quotation marks.
    out.reserve(utf8.size() + 2);
    appendQuoted(out, utf8);
    return out;
}

JsonBody& JsonBody::put(const QString& key, QByteArray jsonValue)
{
    // The linear search keeps a repeated key in its first position, so adding it again changes the
    // value but not the key order.
    for (auto& pair : m_pairs) {
        if (pair.first == key) {
            pair.second = std::move(jsonValue);
            return *this;
        }
    }
    m_pairs.emplace_back(key, std::move(jsonValue));
    return *this;
}

JsonBody& JsonBody::add(const QString& key, const QString& value)
{
    return put(key, quote(value));
}

JsonBody& JsonBody::add(const QString& key, const char* utf8Value)
{
    return put(key, quote(QString::fromUtf8(utf8Value)));
}

JsonBody& JsonBody::add(const QString& key, int value)
{
    // Integers are also sent as JSON strings, e.g. 42 is written as "42" with its quotation marks.
    return put(key, quote(QString::number(value)));
}

JsonBody& JsonBody::add(const QString& key, qint64 value)
{
    return put(key, quote(QString::number(value)));
}

JsonBody& JsonBody::addNumber(const QString& key, double value)
{
    return put(key, quote(num::FloatToStr(value)));
}

JsonBody& JsonBody::addYesNo(const QString& key, bool yes)
{
    return put(key, quote(yes ? QStringLiteral("-1") : QStringLiteral("0")));
}

JsonBody& JsonBody::addArray(const QString& key, const QStringList& values)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        out += quote(values[i]);
    }
    out += ']';
    return put(key, out);
}

JsonBody& JsonBody::addArray(const QString& key, const QList<JsonBody>& objects)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (i > 0)
            out += ',';
        out += objects[i].toUtf8();
    }
    out += ']';
    return put(key, out);
}

JsonBody& JsonBody::addArray(const QString& key, const JsonRows& rows)
{
    // JsonRows already holds the complete array text, bracketed, so it goes in unchanged.
    return put(key, rows.toUtf8());
}

QByteArray JsonBody::toUtf8() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto& [key, value] : m_pairs) {
        if (!first)
            out += ',';
        first = false;
        // Keys are stored as plain QStrings and escaped anew on every call to toUtf8.
        out += quote(key);
        out += ':';
        out += value;
    }
    out += '}';
    return out;
}

QString JsonBody::toString() const
{
    return QString::fromUtf8(toUtf8());
}

JsonRows::JsonRows(const QStringList& keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_prefixes << (i == 0 ? QByteArray("{") : QByteArray(",")) + JsonBody::quote(keys[i]) + ':';
}

JsonRows& JsonRows::add(QByteArrayView utf8)
{
    // With no keys there is no row to fill, so values are dropped and toUtf8 gives "[]".
    if (m_prefixes.isEmpty())
        return *this;
    // Example with keys a and b: add("1") writes {"a":"1", then add("2") writes ,"b":"2"} and ends
    // row one. The next add starts with a comma because m_column is back at 0.
    if (m_column == 0 && m_rows > 0)
        m_text += ',';
    m_text += m_prefixes[m_column];
    JsonBody::appendQuoted(m_text, utf8);
    if (++m_column == m_prefixes.size()) {
        m_text += '}';
        m_column = 0;
        ++m_rows;
    }
    return *this;
}

QByteArray JsonRows::toUtf8() const
{
    QByteArray out;
    // Reserves room for the brackets plus about 16 bytes for each key still missing in an open
    // row.
    out.reserve(m_text.size() + 2 + (m_prefixes.size() - m_column) * 16);
    out += '[';
    out += m_text;
    // The open row is padded only in the copy, and m_text and m_column stay as they were, so
    // adding can continue after toUtf8.
    if (m_column > 0) {
        for (qsizetype i = m_column; i < m_prefixes.size(); ++i)
            out += m_prefixes[i] + "\"\"";
        out += '}';
    }
    out += ']';
    return out;
}

} // namespace tl
