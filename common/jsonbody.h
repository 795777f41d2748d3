#pragma once

// The one writer of cloud request bodies: a compact JSON object whose keys keep the order in
// which they were added and whose scalar values are all JSON strings. Keys and values are
// escaped as RFC 8259 requires (quotation mark, backslash, control characters); other
// characters, Chinese text included, are written as raw UTF-8.
//
//   JsonBody body;
//   body.add("shopid", shopId).add("fendian", "0").addNumber("price", payable);
//   HttpPostText(url, body.toString());
//
// Numbers never go in implicitly: integers are written in decimal, a double needs addNumber
// (the general format) or a caller-formatted text (FormatFloat), a yes/no needs addYesNo.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tl {

class JsonBody {
public:
    // Adding a key that is already there replaces its value in its first place.
    JsonBody& add(const QString& key, const QString& value);
    JsonBody& add(const QString& key, const char* utf8Value);
    JsonBody& add(const QString& key, int value);
    JsonBody& add(const QString& key, qint64 value);
    JsonBody& add(const QString& key, double value) = delete; // use addNumber or a formatted text
    JsonBody& add(const QString& key, bool value) = delete;   // use addYesNo
    JsonBody& add(const QString& key, char value) = delete;

    // The general number format: at most 15 significant digits, no exponent, no trailing zeros.
    JsonBody& addNumber(const QString& key, double value);

    // Yes/no as the cloud expects it: "-1" or "0".
    JsonBody& addYesNo(const QString& key, bool yes);

    // An array of strings, or an array of objects.
    JsonBody& addArray(const QString& key, const QStringList& values);
    JsonBody& addArray(const QString& key, const QList<JsonBody>& objects);

    bool isEmpty() const { return m_pairs.empty(); }

    // The compact text, "{}" when empty.
    QByteArray toUtf8() const;
    QString toString() const;

    // A JSON string literal: the text in quotation marks, escaped, as UTF-8.
    static QByteArray quote(const QString& text);

private:
    JsonBody& put(const QString& key, QByteArray jsonValue);

    std::vector<std::pair<QString, QByteArray>> m_pairs; // key, value already written as JSON
};

} // namespace tl
