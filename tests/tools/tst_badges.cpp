// The badge pictures painted at build time: one per sales badge name of the till and one per
// profit star band of the back office, each a row of its symbols.
#include <QImage>
#include "tests/support/testpaths.h"
#include <QtTest>

class TestBadges : public QObject {
    Q_OBJECT

    static QImage load(const QString& name)
    {
        return QImage(tl::test::buildPath(QStringLiteral("img/") + name + QStringLiteral(".png")));
    }

private slots:
    void everyBadgeExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("symbols");
        QTest::newRow("0") << "0" << 1;
        for (const char* kind : {"xin", "zuan", "guan"})
            for (int n = 1; n <= 5; ++n)
                QTest::newRow(qPrintable(QString::number(n) + kind)) << QString::number(n) + kind << n;
        for (int n = 0; n <= 5; ++n)
            QTest::newRow(qPrintable("jibie" + QString::number(n))) << "jibie" + QString::number(n) << 5;
    }
    void everyBadgeExists()
    {
        QFETCH(QString, name);
        QFETCH(int, symbols);
        const QImage img = load(name);
        QVERIFY2(!img.isNull(), qPrintable(name));
        QCOMPARE(img.height(), 16);
        QCOMPARE(img.width(), symbols * 16 + (symbols - 1) * 2);
        // Something is painted in every symbol's place.
        for (int s = 0; s < symbols; ++s) {
            int painted = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = s * 18; x < s * 18 + 16; ++x)
                    painted += qAlpha(img.pixel(x, y)) > 0;
            QVERIFY2(painted > 40, qPrintable(name + " symbol " + QString::number(s)));
        }
    }

    // The stars of a band: filled stars in colour, the others grey.
    void starsFilledByBand()
    {
        auto coloured = [](const QImage& img, int symbol) {
            const QColor c = img.pixelColor(symbol * 18 + 8, 9);
            return c.saturation() > 100;
        };
        for (int n = 0; n <= 5; ++n) {
            const QImage img = load("jibie" + QString::number(n));
            for (int s = 0; s < 5; ++s)
                QCOMPARE(coloured(img, s), s < n);
        }
    }
};

QTEST_APPLESS_MAIN(TestBadges)
#include "tst_badges.moc"
