/*
 * Text tests of cloud replies and a reader of their JSON fields. A ReplyFields parses the text
 * once and hands out nested objects and rows. These share one failure flag through a shared_ptr,
 * so a failed read anywhere marks the whole reply and a single ok() covers every read.
 */
#include "common/cloudreply.h"

#include "common/numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

namespace tl::cloud {

bool ReplySaysTrue(const QString& reply)
{
    // A plain substring test: "true" anywhere in the text counts, even inside another field's
    // value.
    return reply.contains(QLatin1String("true"));
}

bool ReplySaysOnline(const QString& reply)
{
    return reply.contains(QLatin1Char('1'));
}

bool ReplyHasFederatedUser(const QString& reply)
{
    return reply.contains(QLatin1String("FederatedUser"));
}

ReplyFields::ReplyFields(const QString& replyText)
    : m_failed(std::make_shared<bool>(false))
{
    QString text = replyText;
    // A leading byte-order mark is dropped before parsing.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A top-level array or scalar also fails. m_object then stays empty, so every later read fails
    // too.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail();
    else
        m_object = doc.object();
}

ReplyFields::ReplyFields(QJsonObject object, std::shared_ptr<bool> failed)
    : m_object(std::move(object))
    , m_failed(std::move(failed))
{
}

QString ReplyFields::str(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Integers keep every digit (ids may exceed a double's 53 bits).
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            return QString::number(v.toLongLong());
        return num::FloatToStr(value.toDouble());
    }
    default:
        // Null, arrays, objects and missing keys all count as missing here.
        fail();
        return {};
    }
}

ReplyFields ReplyFields::object(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isObject()) {
        fail();
        // The empty object still shares the flag, so chained reads keep failing harmlessly instead
        // of needing checks at each step.
        return ReplyFields(QJsonObject(), m_failed);
    }
    return ReplyFields(value.toObject(), m_failed);
}

QList<ReplyFields> ReplyFields::objects(const QString& key) const
{
    const QJsonValue value = m_object.value(key);
    if (!value.isArray()) {
        fail();
        return {};
    }
    QList<ReplyFields> rows;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            // One element that is not an object discards every row read so far.
            fail();
            return {};
        }
        rows.append(ReplyFields(element.toObject(), m_failed));
    }
    return rows;
}

} // namespace tl::cloud
