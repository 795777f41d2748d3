// The end of the till: closed in its first seconds while online with an upload still out, it opens
// no window and ends within two seconds, leaving no lock file of "cash.ini"; the unsent orders stay
// unsent. The till runs in a child
// process (this program with "--till-child"), as the real program runs it, so a window that blocks
// the end shows as a process that does not end.
#include "common/cloudtask.h"
#include "store/db.h"
#include "tests/support/fakecloud.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/cloud/onlinescreen.h"
#include "till/sale/mainform.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

using namespace tl;

namespace {

void say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// Reports every window shown after the close.
class WindowWatch : public QObject {
public:
    bool closing = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (closing && event->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isWindow())
                say("shown " + QByteArray(w->metaObject()->className()) + " " + w->windowTitle().toUtf8());
        }
        return false;
    }
};

// The till in `folder` as the program runs it: online, the batch upload of the unsent orders
// waiting for the cloud's answer; the sale screen closed 2.5 s after it appeared.
int runChild(const QString& folder)
{
    test::FakeCloud cloud;
    if (!cloud.startTls())
        return 2;
    cloud.on("/common/shop/check_network", "1");
    cloud.on("/common/order/batch_add", {.body = "true", .delayMs = 60000});
    till::online::setDailyInfoCall([](till::TmainForm& form) { form.ShowBirthRemind(); });
    WindowWatch watch;
    qApp->installEventFilter(&watch);

    auto app = std::make_unique<till::TillApp>();
    test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
    if (till::startTill(folder, *app) != till::StartResult::Started)
        return 3;
    till::TmainForm* form = app->mainForm.get();
    QElapsedTimer closedAt;
    QTimer::singleShot(2500, form, [&] {
        say(till::IsOnline && till::online::batchesRunning() > 0 ? "uploading" : "not uploading");
        watch.closing = true;
        closedAt.start();
        form->close();
    });
    till::runTill(*app);
    app.reset();
    say("ended " + QByteArray::number(closedAt.isValid() ? closedAt.elapsed() : -1));
    // The program ends here; the fake cloud's answer, freed by its shutdown, must not reach the
    // worker that still waits for it.
    std::_Exit(0);
}

}  // namespace

class TestTillExit : public QObject {
    Q_OBJECT

private slots:
    void closedInTheFirstSeconds()
    {
        test::ProgramFolder folder;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            c.execScript("update shop_info set shopid='S1';"
                         "insert into orderlist(order_id,total_money,order_date,send) values"
                         " ('61201000001',5,'2026-12-01 10:00:00',0)");
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--till-child", folder.path()});
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(20000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(ended, qPrintable("the till did not end: " + lines.join(" | ")));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(lines.value(0), QString("uploading"));
        QCOMPARE(lines.size(), 2);   // no window shown after the close
        QVERIFY(lines.value(1).startsWith("ended "));
        const int ms = lines.value(1).mid(6).toInt();
        QVERIFY2(ms >= 0 && ms < 2000, qPrintable(lines.value(1)));
        // The close wrote the window's place into "cash.ini" and left no lock file beside it.
        QVERIFY(QFile::exists(folder.file("cash.ini")));
        QVERIFY(!QFile::exists(folder.file("cash.ini.lock")));

        db::Connection c;
        c.open(folder.dbPath(), folder.currentKey());
        db::Query q(c, "select ifnull(send,0) from orderlist");
        q.open();
        QCOMPARE(q.value(0).toInt(), 0);   // still unsent: the batch upload sends it next time
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--till-child")
        return runChild(QString::fromLocal8Bit(argv[2]));
    TestTillExit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tillexit.moc"
