#include "common/memberbody.h"

#include "common/numbers.h"

#include <QDateTime>

namespace tl::members {

namespace {

const char* const kRowKeys[] = {"name",   "card_id", "addup",    "tel",       "email",    "addr",
                                "birthday", "lunar", "mtype",    "discount",  "enddate",  "remark",
                                "status", "buy_times", "exchange", "totalrecharge", "balance"};
const char* const kRecordKeys[] = {"name",     "tel",      "email",    "addr",  "birthday", "lunar",
                                   "mtype",    "discount", "buy_times", "exchange", "addup", "fromdate",
                                   "enddate",  "remark",   "status"};

bool isDateColumn(const QString& column)
{
    return column == QLatin1String("fromdate") || column == QLatin1String("enddate");
}

}  // namespace

QString MemberValueText(const QString& column, const QVariant& value)
{
    if (value.isNull())
        return QString();
    if (isDateColumn(column) && value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!moment.isValid())
            moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm"));
        if (!moment.isValid())
            moment = QDateTime::fromString(text, Qt::ISODate);
        if (!moment.isValid()) {
            const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (day.isValid())
                return day.toString(QStringLiteral("yyyy-MM-dd"));
            return value.toString();   // not a date: sent as stored
        }
        QString out = moment.date().toString(QStringLiteral("yyyy-MM-dd"));
        if (moment.time() != QTime(0, 0))
            out += moment.time().toString(QStringLiteral(" hh:mm:ss"));
        return out;
    }
    return num::StoredText(value);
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
    body.add(QStringLiteral("shopid"), shopId).add(QStringLiteral("card_id"), cardId.trimmed());
    for (const char* key : kRecordKeys) {
        const QString k = QString::fromLatin1(key);
        body.add(k, MemberValueText(k, value(k)));
    }
    return body;
}

MemberListBody::MemberListBody(const QString& shopId)
{
    m_text = "{\"shopid\":" + JsonBody::quote(shopId) + ",\"rows\":[";
}

void MemberListBody::addRow(const MemberColumn& value)
{
    if (m_rows > 0)
        m_text += ',';
    m_text += MemberRow(value).toUtf8();
    ++m_rows;
}

QByteArray MemberListBody::finish() const
{
    return m_text + "]}";
}

}  // namespace tl::members
