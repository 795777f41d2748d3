// The member sync bodies: value forms (general numbers, dates with a time only when not midnight,
// NULL as ""), the keys' order of a list row and of a member record, and escaping.
#include "common/memberbody.h"

#include <QtTest>

using namespace tl;
using namespace tl::members;

class TestMemberBody : public QObject {
    Q_OBJECT

    static MemberColumn from(const QVariantMap& row)
    {
        // The lambda copies the map, so the returned MemberColumn stays valid after the temporary
        // map passed to addRow is gone. A column the map lacks gives an invalid QVariant, which
        // the bodies write as "", as the B2 row shows.
        return [row](const QString& c) { return row.value(c); };
    }

private slots:
    void valueText_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << "addup" << QVariant() << "";
        QTest::newRow("real whole") << "addup" << QVariant(350.0) << "350";
        QTest::newRow("real fraction") << "balance" << QVariant(12.35) << "12.35";
        // 0.1 + 0.2 is not exactly 0.3 as a double, so "0.3" pins a short general form rather than
        // every digit the double holds.
        QTest::newRow("real sum of cents") << "balance" << QVariant(0.1 + 0.2) << "0.3";
        QTest::newRow("integer") << "status" << QVariant(qint64(-1)) << "-1";
        QTest::newRow("day") << "enddate" << QVariant("2027-01-01") << "2027-01-01";
        // Only an exact midnight time is dropped; a time without seconds is padded to ":00" two
        // rows below.
        QTest::newRow("midnight") << "enddate" << QVariant("2027-01-01 00:00:00") << "2027-01-01";
        QTest::newRow("moment") << "fromdate" << QVariant("2027-06-30 10:30:00") << "2027-06-30 10:30:00";
        QTest::newRow("moment without seconds") << "fromdate" << QVariant("2027-06-30 10:30") << "2027-06-30 10:30:00";
        // Date forms apply to enddate and fromdate only: text that is not a date passes through
        // unchanged, and birthday and remark keep date-like text as written.
        QTest::newRow("not a date") << "enddate" << QVariant("明年") << "明年";
        QTest::newRow("birthday is text") << "birthday" << QVariant("12月5日") << "12月5日";
        QTest::newRow("text like a date elsewhere") << "remark" << QVariant("2027-01-01 00:00:00") << "2027-01-01 00:00:00";
    }
    void valueText()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(MemberValueText(column, value), text);
    }

    void listBodyKeepsOrderAndEscapes()
    {
        MemberListBody body("S1");
        // finish is called again after more rows are added and a third time for parsing, so it
        // returns the body so far without closing it.
        QCOMPARE(body.finish(), QByteArray(R"({"shopid":"S1","rows":[]})"));
        body.addRow(from({{"card_id", "A1"}, {"name", "张三"}, {"addup", 350.0}, {"remark", "say \"hi\"\\\nnext"},
                          {"status", qint64(-1)}, {"enddate", "2027-01-01 00:00:00"}, {"balance", 10.5}}));
        body.addRow(from({{"card_id", "B2"}}));
        const QByteArray expected =
            R"({"shopid":"S1","rows":[{"name":"张三","card_id":"A1","addup":"350","tel":"","email":"","addr":"",)"
            R"("birthday":"","lunar":"","mtype":"","discount":"","enddate":"2027-01-01",)" "\"remark\":\"say \\\"hi\\\"\\\\\\nnext\"," R"()"
            R"("status":"-1","buy_times":"","exchange":"","totalrecharge":"","balance":"10.5"},)"
            R"({"name":"","card_id":"B2","addup":"","tel":"","email":"","addr":"","birthday":"","lunar":"","mtype":"",)"
            R"("discount":"","enddate":"","remark":"","status":"","buy_times":"","exchange":"","totalrecharge":"","balance":""}]})";
        QCOMPARE(body.finish(), expected);
        QCOMPARE(body.rows(), 2);
        QJsonParseError error;
        // Parsing the finished body checks that the escaping leaves valid JSON.
        QJsonDocument::fromJson(body.finish(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    void recordBodyTrimsTheCardAndReadsTheRest()
    {
        // The card argument " a1 " is trimmed to "a1" and wins over the row's stored card_id. The
        // record body has its own key order: card_id precedes name, and fromdate and enddate are
        // included.
        const JsonBody b = MemberRecordBody("S1", " a1 ", from({{"card_id", "stored"}, {"name", "张三"}, {"lunar", qint64(-1)},
                                                               {"discount", qint64(90)}, {"addup", 12.35},
                                                               {"fromdate", "2026-01-01"}, {"enddate", "2027-06-30 10:30:00"}}));
        QCOMPARE(b.toUtf8(),
                 QByteArray(R"({"shopid":"S1","card_id":"a1","name":"张三","tel":"","email":"","addr":"","birthday":"",)"
                            R"("lunar":"-1","mtype":"","discount":"90","buy_times":"","exchange":"","addup":"12.35",)"
                            R"("fromdate":"2026-01-01","enddate":"2027-06-30 10:30:00","remark":"","status":""})"));
    }
};

QTEST_GUILESS_MAIN(TestMemberBody)
#include "tst_memberbody.moc"
