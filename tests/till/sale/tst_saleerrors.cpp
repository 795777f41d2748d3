// The sale screen meeting faults at the counter: a goods input too long for the fuzzy look-up,
// and a database error in the middle of a sale, which is shown while the sale stays as it was.
#include "store/db.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/tdm.h"
#include "till/sale/mainform.h"

#include <sqlite3.h>

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using till::SaleLine;

class TestSaleErrors : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;

    // Puts the text into the goods input (a scanner or a paste) and presses Enter.
    void enter(const QString& text)
    {
        form->barcodeinputEdit->setFocus();
        form->barcodeinputEdit->setText(text);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    QStringList lines() const
    {
        QStringList out;
        for (const SaleLine& l : form->Sale.lines)
            out << l.caption + "|" + l[SaleLine::Quantity] + "|" + l[SaleLine::Amount];
        return out;
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,costprice,amount,ifdis,ifaddup,unit)"
                     " values (1,'690001','A1','可乐',3.5,2,50,-1,-1,'瓶'), (2,'690002','A2','饼干',20,12,50,-1,-1,'包')");
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        messages->shown.clear();
    }
    void cleanup()
    {
        app.reset();
        messages.reset();
        folder.reset();
    }

    void longInput_data()
    {
        QTest::addColumn<int>("limit");     // LIKE pattern limit of the connection; 0 keeps the engine's
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        // The pattern is "%" + text + "%" with "%", "_" and "\" escaped, counted in UTF-8 bytes.
        QTest::newRow("at the limit") << 100 << QString(98, 'x') << false;
        QTest::newRow("one byte over") << 100 << QString(99, 'x') << true;
        QTest::newRow("escaped wildcards at the limit") << 100 << QString(49, '%') << false;
        QTest::newRow("escaped wildcards over") << 100 << QString(50, '_') << true;
        QTest::newRow("Chinese over") << 100 << QString(33, u'货') << true;
        QTest::newRow("pasted page, engine's limit") << 0 << QString(20000, u'货') << true;
    }
    void longInput()
    {
        QFETCH(int, limit);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        if (limit > 0)
            sqlite3_limit(app->dm->ZConnection.handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, limit);
        enter("690001");
        const QStringList before = lines();
        messages->answers = {msg::Answer::No};   // an unknown code: no quick entry
        enter(text);
        if (refused) {
            QCOMPARE(messages->texts(), QStringList{"输入的内容太长，请重新输入商品编号或条码"});
            QVERIFY(form->barcodeinputEdit->text().isEmpty());
        } else {
            QCOMPARE(messages->texts(), QStringList{"无此条码，是否现在启用快速录入？"});   // looked up, not found
        }
        QCOMPARE(lines(), before);
    }

    // A database error while goods are being added: the message, and the sale as it was.
    void databaseErrorDuringSale()
    {
        enter("690001");
        enter("690002");
        enter("690001");
        const QStringList before = lines();
        QCOMPARE(before.size(), 2);
        const QString total = form->totalLabel->text();

        // The file goes away under the till (a damaged connection).
        app->dm->ZConnection.close();
        enter("690002");
        QCOMPARE(messages->shown.size(), 1);
        QVERIFY2(messages->shown.first().text.contains("数据库"), qPrintable(messages->shown.first().text));
        QCOMPARE(lines(), before);
        QCOMPARE(form->totalLabel->text(), total);
        QVERIFY(form->isVisible());
    }
};

QTEST_MAIN(TestSaleErrors)
#include "tst_saleerrors.moc"
