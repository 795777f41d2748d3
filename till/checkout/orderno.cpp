/*
 * Builds order numbers from the local time and checks each against two places a number can already
 * be used: the "item" entries of the suspended-sale file and the `orderlist` table. NewOrderNo
 * reads the file once and then asks the database once per candidate second, while orderNumberTaken
 * reads the file again on every call.
 */
#include "till/checkout/orderno.h"

#include "store/db.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

namespace tl::till {

namespace {

// The "no" attributes of the items of "hlist.xml"; none when the file is missing or unreadable.
QSet<QString> suspendedNumbers(const QString& appPath)
{
    QSet<QString> out;
    QFile f(appPath + QStringLiteral("hlist.xml"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        // Every "item" start element counts, at any depth; its "no" is trimmed and an empty one is
        // skipped.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("item")) {
            const QString no = xml.attributes().value(QLatin1String("no")).toString().trimmed();
            if (!no.isEmpty())
                out.insert(no);
        }
    }
    return out;
}

bool storedNumber(db::Connection& conn, const QString& number)
{
    db::Query q(conn);
    db::OpenQuerySQL(q, QStringLiteral("select 1 from orderlist where order_id=:id limit 1"), {{QStringLiteral(":id"), number}});
    return !q.isEmpty();
}

}  // namespace

QString orderNumberAt(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyMMddhhmmss")).mid(1);
}

bool orderNumberTaken(db::Connection& conn, const QString& appPath, const QString& number)
{
    return suspendedNumbers(appPath).contains(number) || storedNumber(conn, number);
}

QString NewOrderNo(db::Connection& conn, const QString& appPath, const QDateTime& now)
{
    const QSet<QString> suspended = suspendedNumbers(appPath);
    QDateTime t = now;
    for (;;) {
        const QString number = orderNumberAt(t);
        // If the number for 14:05:09 on 2016-11-30 ("61130140509") is taken, the next try is
        // 14:05:10, giving "61130140510".
        if (!suspended.contains(number) && !storedNumber(conn, number))
            return number;
        t = t.addSecs(1);
    }
}

}  // namespace tl::till
