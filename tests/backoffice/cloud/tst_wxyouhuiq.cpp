// The vouchers dialog against the fake cloud: the bodies byte for byte, counts that send nothing,
// a created voucher's QR code, a refused creation, paging through one and three pages, a voucher
// found by code (no QR code), offline, and a slow reply after the dialog was closed.
#include "backoffice/cloud/wxyouhuiq.h"
#include "common/cloudtask.h"
#include "common/qrbitmap.h"
#include "common/qrpaintbox.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using cloudpages::TFrmWxYouhuiQ;

namespace {

// Request paths come from the dialog's own constants, so the fake cloud's routes and the later
// lookups of what was sent follow whatever paths the dialog posts to.
const QString kAdd = QString::fromLatin1(cloudpages::kVoucherAddPath);
const QString kList = QString::fromLatin1(cloudpages::kVoucherListPath);
const QString kDetail = QString::fromLatin1(cloudpages::kVoucherDetailPath);

// Left click at the centre of the widget's own rect, used for buttons so that their clicked
// handlers run as for a user.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Builds a list reply of one page: total_number is totalPage times 100, so listReply(3, 100)
// reports 300 as checked by totalNumber(). Codes are the prefix plus a 1-based index, so the third
// row is "C3", and each QR URL ends in the same index, so the fifth row's is ".../5".
QByteArray listReply(int totalPage, int rows, const char* prefix = "C")
{
    QByteArray r = "{\"success\":\"true\",\"total_page\":" + QByteArray::number(totalPage) +
                   ",\"total_number\":" + QByteArray::number(totalPage * 100) + ",\"rows\":[";
    // A comma goes before every row but the first, keeping the array valid for zero, one or many
    // rows.
    for (int i = 0; i < rows; ++i) {
        if (i)
            r += ',';
        r += "{\"code\":\"" + QByteArray(prefix) + QByteArray::number(i + 1) +
             "\",\"money\":\"100\",\"type\":\"20\",\"status\":\"未使用\",\"qrcode\":\"https://q.example/" +
             QByteArray::number(i + 1) + "\"}";
    }
    return r + "]}";
}

// The exact body the dialog must send for a list page: shop S9, empty type and dates, a limit of
// 100 and the page number as a quoted decimal string.
QByteArray listBody(int page)
{
    return R"({"shopid":"S9","type":"","limit":"100","page":")" + QByteArray::number(page) +
           R"(","datestart":"","dateend":""})";
}

}  // namespace

class TestWxYouhuiQ : public QObject {
    Q_OBJECT

private slots:
    // Waits for every cloud task so that a reply still running from one test cannot reach the next
    // test's fake server or message recorder.
    void cleanup() { QVERIFY(cloud::WaitForTasks(20000)); }

    void created()
    {
        test::ProgramFolder folder;
        // The constructor alone must create the qrcode folder under the program folder; nothing
        // else has run yet.
        TFrmWxYouhuiQ f(folder.path(), true, "S9");
        QVERIFY(QDir(folder.path()).exists("qrcode"));
        QCOMPARE(f.windowTitle(), QStringLiteral("微信优惠券"));
        QCOMPARE(f.typeCbx->count(), 11);
        QCOMPARE(f.typeCbx->currentText(), QStringLiteral("3"));
        QCOMPARE(f.pageLabel->text(), QStringLiteral("第1页"));
        QVERIFY(f.psBarcode1->isEmpty());
        QStringList titles;
        for (int i = 0; i < f.ListView->columnCount(); ++i)
            titles << f.ListView->headerItem()->text(i);
        QCOMPARE(titles, (QStringList{"优惠券", "号码", "满多少使用", "金额", "使用状态"}));
    }

    // 新增: what is sent for a count, and what the dialog shows for each reply.
    void add_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("use");
        QTest::addColumn<QByteArray>("reply");
        // The expected messages column compares the whole list, so an extra or missing dialog
        // message fails the row.
        QTest::addColumn<QByteArray>("body");   // empty: nothing is sent
        QTest::addColumn<bool>("qr");
        QTest::addColumn<QStringList>("messages");
        const QByteArray ok = R"({"success":"true","qrcode":"https://q.example/new"})";
        // Counts of zero, non-numbers and negative numbers are refused before any request and
        // without a message.
        QTest::newRow("count 0") << "0" << "20" << "100" << ok << QByteArray() << false << QStringList{};
        QTest::newRow("count abc") << "abc" << "20" << "100" << ok << QByteArray() << false << QStringList{};
        QTest::newRow("count -3") << "-3" << "20" << "100" << ok << QByteArray() << false << QStringList{};
        QTest::newRow("20 x 50 with 100") << "50" << "20" << "100" << ok
                                          << QByteArray(R"({"shopid":"S9","number":"50","type":"20","use":"100"})")
                                          << true << QStringList{};
        // The count is trimmed to "7", and a spend of "12.50" goes out as the number 12.5, not as
        // typed.
        QTest::newRow("count typed with blanks, spend 12.50")
            << " 7 " << "5" << "12.50" << ok << QByteArray(R"({"shopid":"S9","number":"7","type":"5","use":"12.5"})")
            << true << QStringList{};
        // An empty spend is sent as "0"; success "false" gives the failure message and no QR code.
        QTest::newRow("refused") << "5" << "3" << "" << QByteArray(R"({"success":"false"})")
                                 << QByteArray(R"({"shopid":"S9","number":"5","type":"3","use":"0"})") << false
                                 << QStringList{"新增失败!请检查!"};
        // An empty reply column makes the route answer status 500 with no body, which must end
        // like a refusal.
        QTest::newRow("no reply") << "5" << "3" << "8" << QByteArray()
                                  << QByteArray(R"({"shopid":"S9","number":"5","type":"3","use":"8"})") << false
                                  << QStringList{"新增失败!请检查!"};
        // Success without a qrcode field leaves the QR box empty and says nothing.
        QTest::newRow("true without qrcode") << "5" << "3" << "8" << QByteArray(R"({"success":"true"})")
                                             << QByteArray(R"({"shopid":"S9","number":"5","type":"3","use":"8"})")
                                             << false << QStringList{};
    }
    void add()
    {
        QFETCH(QString, count);
        QFETCH(QString, face);
        QFETCH(QString, use);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, body);
        QFETCH(bool, qr);
        QFETCH(QStringList, messages);
        test::ProgramFolder folder;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        if (reply.isEmpty())
            fake.on(kAdd, QByteArray(), 500);
        else
            fake.on(kAdd, reply);
        test::MessageRecorder shown;
        TFrmWxYouhuiQ f(folder.path(), true, "S9");
        f.show();
        f.countEdit->setText(count);
        f.typeCbx->setCurrentText(face);
        f.useEdit->setText(use);
        click(f.addBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        const auto sent = fake.requests(kAdd);
        if (body.isEmpty()) {
            QCOMPARE(sent.size(), 0);
        } else {
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent[0].body, body);
        }
        // The QR box is filled exactly when the row expects a QR code, and then holds the modules
        // of the reply's URL.
        QCOMPARE(!f.psBarcode1->isEmpty(), qr);
        if (qr)
            QCOMPARE(f.psBarcode1->modules(), MakeQrModules("https://q.example/new"));
        QCOMPARE(shown.texts(), messages);
        // The add button is enabled again after every outcome, including counts refused before
        // sending.
        QVERIFY(f.addBtn->isEnabled());
    }

    // 查询, 下一页 and 上一页 on a list of one page and of three pages.
    void paging()
    {
        test::ProgramFolder folder;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kList, listReply(1, 3));
        TFrmWxYouhuiQ f(folder.path(), true, "S9");
        f.show();
        // Before any search, no total is known, so neither paging button works.
        QVERIFY(!f.prevpageBtn->isEnabled() && !f.nextpageBtn->isEnabled());
        click(f.SearchBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        // value(0) yields an empty request when nothing was sent, so this compare fails instead of
        // indexing past the end.
        QCOMPARE(fake.requests(kList).value(0).body, listBody(1));
        QCOMPARE(f.pageLabel->text(), QStringLiteral("第1页,共1页"));
        QCOMPARE(f.ListView->topLevelItemCount(), 3);
        QCOMPARE(f.ListView->topLevelItem(2)->text(0), QStringLiteral("3"));
        QCOMPARE(f.ListView->topLevelItem(2)->text(1), QStringLiteral("C3"));
        QVERIFY(!f.prevpageBtn->isEnabled());
        QVERIFY(!f.nextpageBtn->isEnabled());

        // From here the request list holds only the three-page search and the paging after it,
        // which the page sequence below relies on.
        fake.clearRequests();
        fake.on(kList, listReply(3, 100));
        click(f.SearchBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(f.page(), 1);
        QCOMPARE(f.totalPage(), 3);
        QCOMPARE(f.totalNumber(), 300);
        QCOMPARE(f.ListView->topLevelItemCount(), 100);
        QVERIFY(!f.prevpageBtn->isEnabled());
        QVERIFY(f.nextpageBtn->isEnabled());
        click(f.nextpageBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(f.pageLabel->text(), QStringLiteral("第2页,共3页"));
        QVERIFY(f.prevpageBtn->isEnabled() && f.nextpageBtn->isEnabled());
        click(f.nextpageBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(f.page(), 3);
        QVERIFY(f.prevpageBtn->isEnabled());
        QVERIFY(!f.nextpageBtn->isEnabled());   // never past the last page

        // A page that fails to arrive keeps the page number and its label.
        fake.on(kList, QByteArray("{\"success\":\"false\"}"));
        click(f.prevpageBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(f.page(), 3);
        QCOMPARE(f.pageLabel->text(), QStringLiteral("第3页,共3页"));
        QCOMPARE(f.ListView->topLevelItemCount(), 0);
        fake.on(kList, listReply(3, 100));
        click(f.prevpageBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        // The first click asked again for page 2 because the failed one left the page at 3; this
        // one reaches page 1.
        click(f.prevpageBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(f.page(), 1);
        QVERIFY(!f.prevpageBtn->isEnabled());
        QVERIFY(f.nextpageBtn->isEnabled());
        // Reads the single character after "page":" in each body, which holds only because every
        // page here has one digit.
        const auto sent = fake.requests(kList);
        QStringList pages;
        for (const auto& r : sent)
            pages << QString::fromUtf8(r.body.mid(r.body.indexOf("\"page\":\"") + 8, 1));
        // Search 1, next 2, next 3, failed back 2, repeated back 2, back 1.
        QCOMPARE(pages, (QStringList{"1", "2", "3", "2", "2", "1"}));

        // A row's QR code shows when it is clicked.
        QTreeWidgetItem* row = f.ListView->topLevelItem(4);
        QTest::mouseClick(f.ListView->viewport(), Qt::LeftButton, {}, f.ListView->visualItemRect(row).center());
        QCOMPARE(f.psBarcode1->modules(), MakeQrModules("https://q.example/5"));
    }

    // A code typed in the edit finds one voucher, which has no QR code.
    void byCode()
    {
        test::ProgramFolder folder;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kList, listReply(3, 100));
        // The detail reply has no qrcode field, and its total_page of 1 makes the label read one
        // page.
        fake.on(kDetail, R"({"success":"true","money":"50","type":"10","status":"已使用","total_page":"1"})");
        TFrmWxYouhuiQ f(folder.path(), true, "S9");
        f.show();
        click(f.SearchBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QTreeWidgetItem* first = f.ListView->topLevelItem(0);
        // Fills the QR box first, so the later checks show what the code search and its row do to
        // it.
        QTest::mouseClick(f.ListView->viewport(), Qt::LeftButton, {}, f.ListView->visualItemRect(first).center());
        QVERIFY(!f.psBarcode1->isEmpty());
        // Leading and trailing blanks are trimmed; the body carries "V0042".
        f.codeEdit->setText("  V0042 ");
        click(f.SearchBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kDetail).value(0).body, QByteArray(R"({"shopid":"S9","code":"V0042"})"));
        QCOMPARE(f.ListView->topLevelItemCount(), 1);
        QTreeWidgetItem* row = f.ListView->topLevelItem(0);
        QCOMPARE((QStringList{row->text(0), row->text(1), row->text(2), row->text(3), row->text(4)}),
                 (QStringList{"1", "V0042", "50", "10", "已使用"}));
        QCOMPARE(f.pageLabel->text(), QStringLiteral("第1页,共1页"));
        QVERIFY(!f.prevpageBtn->isEnabled() && !f.nextpageBtn->isEnabled());
        // Clearing the box first makes the next click prove that the found voucher's row brings no
        // QR code.
        f.psBarcode1->clear();
        QTest::mouseClick(f.ListView->viewport(), Qt::LeftButton, {}, f.ListView->visualItemRect(row).center());
        QVERIFY(f.psBarcode1->isEmpty());

        // Not found: the list stays empty.
        fake.on(kDetail, R"({"success":"false"})");
        // With the code still typed, the search asks for the detail again and a refusal leaves no
        // row.
        click(f.SearchBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(f.ListView->topLevelItemCount(), 0);
    }

    // Offline or without a shop id nothing is sent and nothing is said.
    void offline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("shopId");
        QTest::newRow("offline") << false << "S9";
        QTest::newRow("no shop id") << true << "";
    }
    void offline()
    {
        QFETCH(bool, online);
        QFETCH(QString, shopId);
        test::ProgramFolder folder;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        test::MessageRecorder shown;
        // Online state and shop id are fixed at construction; the dialog is given nothing else
        // about the cloud.
        TFrmWxYouhuiQ f(folder.path(), online, shopId);
        f.show();
        f.countEdit->setText("5");
        click(f.addBtn);
        click(f.SearchBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        // requests() without a path counts every route, so neither add nor search may send
        // anything.
        QCOMPARE(fake.requests().size(), 0);
        QCOMPARE(shown.texts(), QStringList{});
    }

    // The dialog closed before a slow reply: the answer is dropped, nothing is shown.
    void closedBeforeReply()
    {
        test::ProgramFolder folder;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The refusal is held back 800 ms, long enough for the dialog to be deleted first.
        fake.on(kAdd, {.body = R"({"success":"false"})", .delayMs = 800});
        test::MessageRecorder shown;
        {
            auto* f = new TFrmWxYouhuiQ(folder.path(), true, "S9");
            f->show();
            f->countEdit->setText("5");
            click(f->addBtn);
            // The add button stays disabled while the request is running.
            QVERIFY(!f->addBtn->isEnabled());
            delete f;
        }
        QVERIFY(cloud::WaitForTasks(20000));
        // The request still reaches the server once even though its dialog is gone.
        QCOMPARE(fake.requests(kAdd).size(), 1);
        // The refusal's failure message is never shown once the dialog has been deleted.
        QCOMPARE(shown.texts(), QStringList{});
    }
};

// QTEST_MAIN creates the application object the dialog's widgets need before any test runs.
QTEST_MAIN(TestWxYouhuiQ)
#include "tst_wxyouhuiq.moc"
