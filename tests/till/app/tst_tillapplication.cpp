// The till's application object as the last boundary: an error that a window's handler did not
// catch is shown in Chinese and the program goes on.
#include "store/db.h"
#include "tests/support/messages.h"
#include "till/app/tillapplication.h"

#include <sqlite3.h>

#include <QPushButton>
#include <QtTest>

using namespace tl;

class TestTillApplication : public QObject {
    Q_OBJECT

private slots:
    void uncaughtErrorsAreShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged file") << "corrupt" << "数据库文件已损坏（database disk image is malformed）";
        QTest::newRow("locked file") << "busy" << "数据库正被其他程序使用，请稍后再试（database is locked）";
        QTest::newRow("other exception") << "std" << "程序错误：bad value";
    }
    void uncaughtErrorsAreShown()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        test::MessageRecorder messages;
        QPushButton button("结账");
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&] {
            ++clicks;
            if (kind == "corrupt")
                throw db::DbError("database disk image is malformed", SQLITE_CORRUPT);
            if (kind == "busy")
                throw db::DbError("database is locked", SQLITE_BUSY);
            throw std::runtime_error("bad value");
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(messages.shown.first().icon, msg::Icon::Error);
        // The program goes on: the next click is handled (and fails the same way).
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(messages.shown.size(), 2);
    }
};

int main(int argc, char** argv)
{
    tl::till::TillApplication app(argc, argv);
    TestTillApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tillapplication.moc"
