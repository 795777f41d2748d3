// The till's application object as the last boundary: an error that a window's handler did not
// catch is shown in Chinese and the program goes on.
#include "store/db.h"
#include "tests/support/messages.h"
#include "till/app/tillapplication.h"

#include <sqlite3.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tl;

class TestTillApplication : public QObject {
    Q_OBJECT

private slots:
    void uncaughtErrorsAreShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged file") << "corrupt" << "数据库文件已损坏";
        QTest::newRow("locked file") << "busy" << "数据库正被其他程序使用，请稍后再试";
        QTest::newRow("other exception") << "std" << "程序错误：未知错误（bad value）";
    }
    // The net catches what a queued call or a timer let through (a cloud answer applied, a
    // deferred step). Handlers of clicks and keys catch their own errors: an exception thrown
    // through Qt's widget code leaks Qt's event objects, since those libraries are built without
    // exception support.
    void uncaughtErrorsAreShown()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        test::MessageRecorder messages;
        QObject target;
        int calls = 0;
        const auto fail = [&] {
            ++calls;
            if (kind == "corrupt")
                throw db::DbError("database disk image is malformed", SQLITE_CORRUPT);
            if (kind == "busy")
                throw db::DbError("database is locked", SQLITE_BUSY);
            throw std::runtime_error("bad value");
        };
        QMetaObject::invokeMethod(&target, fail, Qt::QueuedConnection);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(messages.shown.first().icon, msg::Icon::Error);
        // The program goes on: the next call is handled (and fails the same way), a timer too.
        QTimer::singleShot(0, &target, fail);
        QTRY_COMPARE(calls, 2);
        QCOMPARE(messages.shown.size(), 2);
    }

    // Qt's own texts are Chinese: the buttons of the input boxes and standard dialogs.
    void qtTextsInChinese()
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove('&').remove("(Y)"), QString("是"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove('&').remove("(N)"), QString("否"));
    }
};

int main(int argc, char** argv)
{
    tl::till::TillApplication app(argc, argv);
    TestTillApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tillapplication.moc"
