// Suspended sales on disk: the line file of one sale and the index "hlist.xml".
#include "tests/support/files.h"
#include "till/suspend/suspend.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;
using till::SaleLine;
using till::SaleList;
namespace sp = till::suspend;

namespace {

SaleLine lineNamed(const QString& caption, const QString& name, SaleLine::Marker marker = SaleLine::Normal)
{
    SaleLine l;
    l.caption = caption;
    const QStringList subs{name, "3.00", "", "100", "2", "6.00", "2", "4.00", "-1", "-1", "1", "7", "0"};
    for (int i = 0; i < SaleLine::SubItemCount; ++i)
        l[i] = subs[i];
    l.marker = marker;
    return l;
}

QString dirPath(const QTemporaryDir& d) { return d.path() + '/'; }

}  // namespace

class TestSuspend : public QObject {
    Q_OBJECT
private slots:
    // Any text a goods name or code can hold comes back exactly, with the marker, and the file
    // keeps one text line per sale line.
    void lineFileRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain Chinese") << "可口可乐 500ml";
        QTest::newRow("TAB") << "毛巾\t蓝色";
        QTest::newRow("line breaks") << "第一行\r\n第二行\n第三行\r";
        QTest::newRow("quotes") << "\"特价\" '促销' <b>&amp;";
        QTest::newRow("backslashes") << "C:\\temp\\new \\t not a tab\\";
        QTest::newRow("empty") << "";
        QTest::newRow("only separators") << "\t\t\n";
    }
    void lineFileRoundTrip()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        SaleList list;
        list.append(lineNamed("690001", name));
        list.append(lineNamed(name, "第二件", SaleLine::Returned));
        list.append(lineNamed("690003", "特价品", SaleLine::Special));
        QString error;
        QVERIFY2(sp::writeLineFile(dirPath(dir), "61130140509", list, &error), qPrintable(error));

        const QByteArray bytes = test::bytesOf(dirPath(dir) + "61130140509.txt");
        QCOMPARE(bytes.count('\n'), 3);
        QCOMPARE(QString::fromUtf8(bytes).count('\t'), 3 * 14);   // 15 fields a line, no TAB from a name

        const sp::LineFile back = sp::readLineFile(dirPath(dir), "61130140509");
        QVERIFY2(back.ok, qPrintable(back.error));
        QCOMPARE(back.list.count(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(back.list.at(i).caption, list.at(i).caption);
            QCOMPARE(back.list.at(i).sub, list.at(i).sub);
            QCOMPARE(back.list.at(i).marker, list.at(i).marker);
        }
    }

    // A damaged or missing file stops with a message that names the file; nothing half-read.
    void lineFileErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");   // empty: no file at all
        QTest::addColumn<QString>("expected");   // part of the message

        const QByteArray good = sp::lineFileText([] {
                                    SaleList l;
                                    l.append(lineNamed("690001", "可乐"));
                                    return l;
                                }())
                                    .toUtf8();
        QByteArray shortLine = good;
        shortLine.replace("\t-1\t-1", "\t-1");
        QByteArray badMarker = good;
        badMarker.replace("\t0\r\n", "\t5\r\n");
        QTest::newRow("missing file") << QByteArray() << "找不到挂单文件";
        QTest::newRow("14 fields") << good + shortLine << "第2行应有15个字段，实有14个";
        QTest::newRow("16 fields") << good.trimmed() + "\textra\r\n" << "第1行应有15个字段，实有16个";
        QTest::newRow("marker not 0, 1, 2") << badMarker << "第1行的标记不是0、1或2";
        QTest::newRow("cut in the middle") << good.left(20) << "第1行应有15个字段";
    }
    void lineFileErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dirPath(dir) + "61130140509.txt";
        if (!bytes.isEmpty())
            QVERIFY(test::writeBytes(path, bytes));
        const sp::LineFile r = sp::readLineFile(dirPath(dir), "61130140509");
        QVERIFY(!r.ok);
        QVERIFY(r.list.isEmpty());
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));
        QVERIFY2(r.error.contains(path), qPrintable(r.error));
        QCOMPARE(test::bytesOf(path), bytes);   // reading never changes the file
    }

    // Only an order number of 11 digits ever names a file.
    void numbersThatNameFiles_data()
    {
        QTest::addColumn<QString>("no");
        QTest::addColumn<bool>("valid");
        QTest::newRow("order number") << "61130140509" << true;
        QTest::newRow("10 digits") << "6113014050" << false;
        QTest::newRow("12 digits") << "611301405091" << false;
        QTest::newRow("parent folder") << "../../x/abc" << false;
        QTest::newRow("absolute path") << "/etc/passwd" << false;
        QTest::newRow("full-width digits") << "６１１３０１４０５０９" << false;
        QTest::newRow("empty") << "" << false;
    }
    void numbersThatNameFiles()
    {
        QFETCH(QString, no);
        QFETCH(bool, valid);
        QCOMPARE(sp::validNumber(no), valid);
        QTemporaryDir dir;
        QString error;
        SaleList list;
        list.append(lineNamed("1", "x"));
        QCOMPARE(sp::writeLineFile(dirPath(dir), no, list, &error), valid);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), valid ? 1 : 0);
    }

    // A missing index is created at the first item, with every attribute; items come back in
    // order with their values; removing one leaves the others and their order.
    void indexCreatedAndEdited()
    {
        QTemporaryDir dir;
        sp::HList index(dirPath(dir));
        QCOMPARE(index.load(), sp::HList::Status::Missing);
        QVERIFY(index.items().isEmpty());
        sp::SuspendedSale a{"61130140509", "2016-11-30 14:05", "12.50", "店员", "VIP8", "50", "90", true, 11, "001"};
        sp::SuspendedSale b{"61130140612", "2016-11-30 14:06", "3.00", "店员", "", "", "", false, -1, ""};
        index.add(a);
        index.add(b);
        QVERIFY(index.save());

        const QString xml = QString::fromUtf8(test::bytesOf(dirPath(dir) + "hlist.xml"));
        QVERIFY2(xml.contains("<item no=\"61130140509\" date=\"2016-11-30 14:05\" sum=\"12.50\" by=\"店员\" "
                              "card_id=\"VIP8\" jifen=\"50\" zhekou=\"90\" ismember=\"true\" sales_id=\"11\" "
                              "sales_no=\"001\"/>"),
                 qPrintable(xml));

        sp::HList again(dirPath(dir));
        QCOMPARE(again.load(), sp::HList::Status::Ok);
        const QList<sp::SuspendedSale> items = again.items();
        QCOMPARE(items.size(), 2);
        const sp::SuspendedSale& r = items[0];
        QCOMPARE((QStringList{r.no, r.date, r.sum, r.by, r.card_id, r.jifen, r.zhekou, r.sales_no}),
                 (QStringList{a.no, a.date, a.sum, a.by, a.card_id, a.jifen, a.zhekou, a.sales_no}));
        QCOMPARE(r.ismember, true);
        QCOMPARE(r.sales_id, 11);
        QCOMPARE(items[1].ismember, false);
        QCOMPARE(items[1].sales_id, -1);

        QVERIFY(again.remove(a.no));
        QVERIFY(!again.remove(a.no));
        QVERIFY(again.save());
        sp::HList third(dirPath(dir));
        third.load();
        QCOMPARE(third.items().size(), 1);
        QCOMPARE(third.items()[0].no, b.no);
    }

    // An index written elsewhere: its own root name, other elements, attributes and comments are
    // kept when an item is added; items whose "no" is no order number are never listed.
    void foreignIndexKept()
    {
        QTemporaryDir dir;
        const QString path = dirPath(dir) + "hlist.xml";
        QVERIFY(test::writeBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<guadan version=\"2\"><!-- shop 1 -->"
                                "<item no=\"../../etc/passwd\" sum=\"1\"/><item no=\"123\"/>"
                                "<item no=\"61130140509\" ismember=\"-1\" sales_id=\"x\" extra=\"keep\"/>"
                                "<note>keep me</note></guadan>"));
        sp::HList index(dirPath(dir));
        QCOMPARE(index.load(), sp::HList::Status::Ok);
        QCOMPARE(index.items().size(), 1);
        QVERIFY(index.items()[0].ismember);
        QCOMPARE(index.items()[0].sales_id, -1);
        QVERIFY(!index.find("../../etc/passwd", nullptr));
        index.add(sp::SuspendedSale{"61130140700", "", "0.00", "", "", "", "", false, -1, ""});
        QVERIFY(index.save());
        const QString xml = QString::fromUtf8(test::bytesOf(path));
        for (const char* kept : {"<guadan version=\"2\">", "<!-- shop 1 -->", "no=\"../../etc/passwd\"",
                                 "extra=\"keep\"", "<note>keep me</note>", "no=\"61130140700\""})
            QVERIFY2(xml.contains(QString::fromUtf8(kept)), kept);
    }

    // An index that cannot be parsed is reported and never written over; an empty file holds
    // nothing and counts as none.
    void unreadableIndex()
    {
        QTemporaryDir dir;
        const QString path = dirPath(dir) + "hlist.xml";
        const QByteArray damaged = "<hlist><item no=\"61130140509\"/><item no=";
        QVERIFY(test::writeBytes(path, damaged));
        sp::HList index(dirPath(dir));
        QCOMPARE(index.load(), sp::HList::Status::Unreadable);
        QVERIFY2(index.error().contains("hlist.xml"), qPrintable(index.error()));
        index.add(sp::SuspendedSale{"61130140700", "", "0.00", "", "", "", "", false, -1, ""});
        QString error;
        QVERIFY(!index.save(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(test::bytesOf(path), damaged);

        // Removing a sale from a damaged index removes nothing, not even its line file.
        SaleList list;
        list.append(lineNamed("1", "x"));
        QVERIFY(sp::writeLineFile(dirPath(dir), "61130140509", list, &error));
        QVERIFY(!sp::removeSuspended(dirPath(dir), "61130140509", &error));
        QVERIFY(QFile::exists(dirPath(dir) + "61130140509.txt"));
        QCOMPARE(test::bytesOf(path), damaged);

        QVERIFY(test::writeBytes(path, "  \n"));
        QCOMPARE(index.load(), sp::HList::Status::Missing);
    }

    // Removing a suspended sale takes its item and its file and nothing else.
    void removeSuspended()
    {
        QTemporaryDir dir;
        SaleList list;
        list.append(lineNamed("1", "x"));
        sp::HList index(dirPath(dir));
        index.load();
        QString error;
        for (const QString no : {"61130140509", "61130140510"}) {
            QVERIFY(sp::writeLineFile(dirPath(dir), no, list, &error));
            index.add(sp::SuspendedSale{no, "", "1.00", "", "", "", "", false, -1, ""});
        }
        QVERIFY(index.save());
        QVERIFY(sp::removeSuspended(dirPath(dir), "61130140509", &error));
        QVERIFY(!QFile::exists(dirPath(dir) + "61130140509.txt"));
        QVERIFY(QFile::exists(dirPath(dir) + "61130140510.txt"));
        index.load();
        QCOMPARE(index.items().size(), 1);
        QCOMPARE(index.items()[0].no, QString("61130140510"));
        // A number that is not there (or a file already gone) is no error.
        QVERIFY(sp::removeSuspended(dirPath(dir), "61130140509", &error));
    }
};

QTEST_MAIN(TestSuspend)
#include "tst_suspend.moc"
