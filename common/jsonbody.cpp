#include "common/jsonbody.h"

#include "common/numbers.h"

namespace tl {

QByteArray JsonBody::quote(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch; // ASCII and the bytes of multi-byte UTF-8 sequences pass unchanged
            }
        }
    }
    out += '"';
    return out;
}

JsonBody& JsonBody::put(const QString& key, QByteArray jsonValue)
{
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

QByteArray JsonBody::toUtf8() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto& [key, value] : m_pairs) {
        if (!first)
            out += ',';
        first = false;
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

} // namespace tl
