// The main window on a 1366x768 screen: the goods pages it opens with keep it at the size it
// opened with, so it stays on the screen.
#include "backoffice/app/mainform.h"
#include "tests/support/backoffice.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

using namespace tl;

class TestScreenFit : public QObject {
    Q_OBJECT

private slots:
    // The program's own font (a CJK face with tall lines), which sets the height of every row.
    void initTestCase() { back::setupBackOfficeApplication(); }

    void pagesKeepTheWindowOnTheScreen_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("page");
        QTest::newRow("商品录入") << "商品管理" << "商品录入" << "GoodsInsheet";
        QTest::newRow("商品浏览") << "商品管理" << "商品浏览" << "Goodsbrwsheet";
    }
    void pagesKeepTheWindowOnTheScreen()
    {
        QFETCH(QString, section);
        QFETCH(QString, item);
        QFETCH(QString, page);
        test::BackOfficeAfterLogin s(true);
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        const QSize opened = s.form->size();
        QToolButton* button = s.form->itemButton(section, item);
        QVERIFY(button);
        button->click();
        QVERIFY(s.form->page(page));
        QCOMPARE(s.form->currentPage(), s.form->page(page));
        QTest::qWait(50);   // the layout settles
        QCOMPARE(s.form->size(), opened);
        // Room left on a 768-pixel screen for a title bar and a task bar.
        QVERIFY2(s.form->minimumSizeHint().height() <= opened.height(),
                 qPrintable(QString::number(s.form->minimumSizeHint().height())));
        const QRect screen = s.form->screen()->availableGeometry();
        if (screen.width() < 1366 || screen.height() < 768)
            return;   // the offscreen platform's small screen: the sizes above say enough
        QVERIFY2(screen.contains(s.form->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(s.form->frameGeometry().x())
                                .arg(s.form->frameGeometry().y())
                                .arg(s.form->frameGeometry().width())
                                .arg(s.form->frameGeometry().height())));
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
