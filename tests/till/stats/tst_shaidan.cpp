// The share window "晒单" against the fake cloud: the exact body of "/wx/share/set" (the memo's
// lines joined by "<br>", the amount in the general format), the cases that send nothing, the QR
// code of the page drawn when the reply comes, replaced by the next page, and a window closed
// before its reply.
#include "common/cloudtask.h"
#include "common/qrbitmap.h"
#include "common/qrpaintbox.h"
#include "tests/support/fakecloud.h"
#include "till/core/globals.h"
#include "till/stats/shaidanform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace tl;
using namespace tl::till;

namespace {

const QString kHint = QStringLiteral("打开微信扫一扫，右上角分享到朋友圈，就可以晒单啦");

QByteArray urlReply(const QByteArray& url) { return "{\"result\":\"true\",\"url\":\"" + url + "\"}"; }

}  // namespace

class TestShaiDan : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeCloud> cloud;

    std::unique_ptr<TFrmShaiDan> openWindow()
    {
        auto form = std::make_unique<TFrmShaiDan>();
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the share window is not active");
        return form;
    }

    // Types the amount as a user would: select all, delete, then the digits.
    static void typeMoney(TFrmShaiDan& form, const QString& text)
    {
        form.moneyEdt->setFocus();
        form.moneyEdt->selectAll();
        QTest::keyClick(form.moneyEdt, Qt::Key_Delete);
        QTest::keyClicks(form.moneyEdt, text);
    }

private slots:
    void init()
    {
        resetGlobals();
        cloud = std::make_unique<test::FakeCloud>();
        QVERIFY(cloud->startTls());
        IsOnline = true;
        ShopId = "S1";
        Shop.shopname = QStringLiteral("小店");
    }

    void cleanup()
    {
        QVERIFY(cloud::WaitForTasks(10000));
        cloud.reset();
        resetGlobals();
    }

    // What the window opens with.
    void presets()
    {
        auto form = openWindow();
        QCOMPARE(form->windowTitle(), QStringLiteral("晒单"));
        QCOMPARE(form->moneyEdt->text(), QStringLiteral("0.00"));
        QCOMPARE(form->contentEdt->toPlainText(), QStringLiteral("啦啦啦\n本店刚刚成交了一笔大单\n忍不住秀一下\n人气爆棚"));
        QVERIFY(form->hintLabel->text().isEmpty());
        QVERIFY(form->QRCodeBitmap.isNull());
        QCOMPARE(form->PaintBox1->size(), QSize(180, 180));
    }

    // "生成页面" with a typed amount and memo: the body sent, or nothing at all.
    void request_data()
    {
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("memo");   // empty: the preset text
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("shopId");
        QTest::addColumn<QByteArray>("body"); // empty: no request

        const QByteArray head = "{\"shopid\":\"S1\",\"shopname\":\"小店\",\"content\":";
        QTest::newRow("one line") << "12.5" << "abc" << true << "S1" << head + "\"abc\",\"price\":\"12.5\"}";
        QTest::newRow("preset text, whole amount")
            << "1280.00" << "" << true << "S1"
            << head + "\"啦啦啦<br>本店刚刚成交了一笔大单<br>忍不住秀一下<br>人气爆棚\",\"price\":\"1280\"}";
        QTest::newRow("final line break, quote")
            << "0.1" << "好\"货\"\n\n超值\n" << true << "S1" << head + "\"好\\\"货\\\"<br><br>超值\",\"price\":\"0.1\"}";
        QTest::newRow("a return's amount") << "-3.5" << "abc" << true << "S1" << head + "\"abc\",\"price\":\"-3.5\"}";
        QTest::newRow("amount 0") << "0" << "abc" << true << "S1" << QByteArray();
        QTest::newRow("amount cleared") << "" << "abc" << true << "S1" << QByteArray();
        QTest::newRow("blank memo") << "12.5" << " \n " << true << "S1" << QByteArray();
        QTest::newRow("offline") << "12.5" << "abc" << false << "S1" << QByteArray();
        QTest::newRow("no shop id") << "12.5" << "abc" << true << "" << QByteArray();
    }

    void request()
    {
        QFETCH(QString, money);
        QFETCH(QString, memo);
        QFETCH(bool, online);
        QFETCH(QString, shopId);
        QFETCH(QByteArray, body);
        IsOnline = online;
        ShopId = shopId;
        cloud->on("/wx/share/set", urlReply("https://share.example/p/1"));
        auto form = openWindow();
        typeMoney(*form, money);
        QCOMPARE(form->moneyEdt->text(), money);
        if (!memo.isEmpty()) {
            form->contentEdt->setFocus();
            form->contentEdt->selectAll();
            QTest::keyClick(form->contentEdt, Qt::Key_Delete);
            // Line breaks typed as Enter, the text committed as an input method does.
            const QStringList lines = memo.split('\n');
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(form->contentEdt, Qt::Key_Return);
                QInputMethodEvent commit;
                commit.setCommitString(lines[i]);
                QApplication::sendEvent(form->contentEdt, &commit);
            }
            QCOMPARE(form->contentEdt->toPlainText(), memo);
        }
        QTest::mouseClick(form->createBtn, Qt::LeftButton);
        if (body.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(cloud->requests().isEmpty());
            QVERIFY(form->QRCodeBitmap.isNull());
            return;
        }
        QTRY_VERIFY(!form->QRCodeBitmap.isNull());
        const auto sent = cloud->requests("/wx/share/set");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].body, body);
        QCOMPARE(form->QRCodeBitmap, MakeQrModules("https://share.example/p/1"));
        QCOMPARE(form->PaintBox1->modules(), form->QRCodeBitmap);
        QCOMPARE(form->hintLabel->text(), kHint);
    }

    // Each page replaces the code of the one before; a refused reply, or one without an address,
    // leaves the window as it was.
    void laterPages()
    {
        cloud->onSequence("/wx/share/set", {{urlReply("https://share.example/p/1")},
                                            {"false"},
                                            {"{\"result\":\"true\"}"},
                                            {urlReply("https://share.example/p/2")}});
        auto form = openWindow();
        typeMoney(*form, "12.5");
        const auto click = [&](int requests) {
            QTest::mouseClick(form->createBtn, Qt::LeftButton);
            QTRY_COMPARE(cloud->requests("/wx/share/set").size(), requests);
            QTRY_VERIFY(form->createBtn->isEnabled());   // the reply was handled
        };
        click(1);
        QCOMPARE(form->QRCodeBitmap, MakeQrModules("https://share.example/p/1"));
        click(2);
        QCOMPARE(form->QRCodeBitmap, MakeQrModules("https://share.example/p/1"));
        click(3);
        QCOMPARE(form->PaintBox1->modules(), MakeQrModules("https://share.example/p/1"));
        click(4);
        QCOMPARE(form->QRCodeBitmap, MakeQrModules("https://share.example/p/2"));
        QCOMPARE(form->PaintBox1->modules(), MakeQrModules("https://share.example/p/2"));
        QCOMPARE(form->hintLabel->text(), kHint);
    }

    // While the page is made the button waits (a second click sends nothing); Esc closes the
    // window, whose late reply then goes nowhere.
    void closedBeforeReply()
    {
        cloud->on("/wx/share/set", {.body = urlReply("https://share.example/p/1"), .delayMs = 1000});
        auto form = openWindow();
        typeMoney(*form, "12.5");
        QTest::mouseClick(form->createBtn, Qt::LeftButton);
        QVERIFY(!form->createBtn->isEnabled());
        QTest::mouseClick(form->createBtn, Qt::LeftButton);
        QTest::keyClick(form->moneyEdt, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        form.reset();
        QVERIFY(cloud::WaitForTasks(10000));
        QCOMPARE(cloud->requests("/wx/share/set").size(), 1);
    }
};

QTEST_MAIN(TestShaiDan)
#include "tst_shaidan.moc"
