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
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tl {

class JsonRows;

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
    JsonBody& addArray(const QString& key, const JsonRows& rows);

    bool isEmpty() const { return m_pairs.empty(); }

    // The compact text, "{}" when empty.
    QByteArray toUtf8() const;
    QString toString() const;

    // A JSON string literal: the text in quotation marks, escaped, as UTF-8.
    static QByteArray quote(const QString& text);
    // The same for text that is UTF-8 already, appended to `out`.
    static void appendQuoted(QByteArray& out, QByteArrayView utf8);

private:
    JsonBody& put(const QString& key, QByteArray jsonValue);

    std::vector<std::pair<QString, QByteArray>> m_pairs; // key, value already written as JSON
};

// A large array of objects that all have the same keys in the same order (thousands of rows):
// each value goes straight into the array's text as a JSON string, with no JsonBody per row.
//
//   JsonRows rows({"goods_id", "name"});
//   rows.add(id); rows.add(name);        // one row: a value for each key, in key order
//   body.addArray("rows", rows);
class JsonRows {
public:
    explicit JsonRows(const QStringList& keys);

    void reserve(qsizetype bytes) { m_text.reserve(bytes); }
    // The next value of the current row; the row ends with its last key's value.
    JsonRows& add(QByteArrayView utf8);
    JsonRows& add(const QString& value) { return add(QByteArrayView(value.toUtf8())); }

    qsizetype rowCount() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0 && m_column == 0; }
    // The array's text; a row still missing values is closed with empty strings.
    QByteArray toUtf8() const;

private:
    QList<QByteArray> m_prefixes; // "{\"key\":" for the first key, ",\"key\":" for the others
    QByteArray m_text;            // the rows so far, without the brackets
    int m_column = 0;
    qsizetype m_rows = 0;
};

} // namespace tl
