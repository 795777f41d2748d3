// The page 员工管理 and its dialogs: employees stored offline and online (the register request byte
// for byte, the QR code, a reply that fails, a dialog closed before the reply), the binding with its
// head picture, deleting through the unbind request, the notice to bound staff, and absences.
#include "backoffice/staff/employeesheet.h"
#include "backoffice/staff/staffdata.h"
#include "common/cloudtask.h"
#include "common/footergrid.h"
#include "common/qrbitmap.h"
#include "store/db.h"
#include "store/rowsmodel.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QInputMethodEvent>
#include <QtTest>

using namespace tl;
using namespace tl::staff;

namespace {

// Encodes a side x side image of one flat red in the given format. It is served as a head picture
// (JPG, 64) or stored as one (BMP, 32).
QByteArray pictureBytes(const char* format, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return bytes;
}

// Ticks a row as the owner does: a click on its box in the row-number column.
void tickRow(tl::ui::FooterGrid* grid, int row)
{
    QHeaderView* rows = grid->view()->verticalHeader();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(5, rows->sectionViewportPosition(row) + 4));
}

}  // namespace

// Each test gets a fresh program folder and database from init. online and shopId are read through
// the context's lambdas, so a test can change them at any point.
class TestEmployeeSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    db::Connection conn;
    bool online = true;
    QString shopId = QStringLiteral("S9");

    void exec(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::ExecQuerySQL(q, sql, p);
    }
    // Returns the first column of the first row. Tests join several columns with '|' so that one
    // comparison checks them all.
    QVariant scalar(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql, p);
        return q.value(0);
    }
    // today is fixed at 2026-12-13, so hire dates, absence dates and month ranges are the same on
    // every run. conn points at this object's connection.
    StaffContext context()
    {
        StaffContext c;
        c.conn = &conn;
        c.isOnline = [this] { return online; };
        c.shopId = [this] { return shopId; };
        c.today = [] { return QDate(2026, 12, 13); };
        return c;
    }
    // The work number has spaces on both sides, and the test expects it trimmed to "007". The
    // address holds double quotes, which must survive both the database and the JSON body. The
    // wages include decimals.
    static void fill(TFrmEmployee& d)
    {
        d.ghEdt->setText(" 007 ");
        d.nameEdt->setText("王小二");
        d.telEdt->setText("13900000000");
        d.addrEdt->setText("东街\"1\"号");
        d.idEdt->setText("110101199001011234");
        d.jobEdt->setText("收银员");
        d.baseMoneyEdt->setText("3000");
        d.totalbounsEdt->setText("12.5");
        d.otherbounsEdt->setText("0.1");
        d.remarkEdt->setPlainText("试用期");
    }
    // Returns the text each row shows in column c, after formatting, such as "￥2000.00".
    static QStringList column(const ui::FooterGrid* g, int c)
    {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->cellText(r, c);
        return out;
    }

private slots:
    // online and shopId are reset because the data-driven tests change them.
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
        online = true;
        shopId = QStringLiteral("S9");
    }
    void cleanup()
    {
        QVERIFY(cloud::WaitForTasks(20000));
        conn.close();
        folder.reset();
    }

    void saveEmployee_data()
    {
        QTest::addColumn<bool>("isOnline");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("qr");
        QTest::newRow("offline") << false << QByteArray() << false;
        QTest::newRow("online, the QR address") << true
                                                << QByteArray("{\"result\":\"true\",\"url\":\"https://wx.example/b?id=1\"}")
                                                << true;
        // A reply without "true" and one with no route at all (404) both leave the dialog without
        // a QR code.
        QTest::newRow("online, reply without true") << true << QByteArray(R"({"result":"false"})") << false;
        QTest::newRow("online, no reply") << true << QByteArray() << false;
    }
    // 下一步 stores the employee, then the binding page shows; online the register request goes out.
    void saveEmployee()
    {
        QFETCH(bool, isOnline);
        QFETCH(QByteArray, reply);
        QFETCH(bool, qr);
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // With no reply given, no route is set and the request fails.
        if (!reply.isEmpty())
            fake.on(kAddStaffPath, reply);
        online = isOnline;
        test::MessageRecorder messages;
        TFrmEmployee dlg(context());
        dlg.show();
        QCOMPARE(dlg.pages->currentWidget(), dlg.dataPage);
        fill(dlg);
        QTest::mouseClick(dlg.nextBtn, Qt::LeftButton);
        QCOMPARE(dlg.pages->currentWidget(), dlg.bindPage);
        // The new row's id, 1 in an empty table, becomes Employee_ID and is sent as work_id.
        QCOMPARE(dlg.Employee_ID, QStringLiteral("1"));
        // workid is stored trimmed, indate is today from the context, and basepay reads back as
        // the real 3000.0.
        QCOMPARE(scalar("select workid||'|'||name||'|'||addr||'|'||indate||'|'||basepay||'|'||totalbonus||'|'||"
                        "otherbonus||'|'||remark from employee")
                     .toString(),
                 QStringLiteral("007|王小二|东街\"1\"号|2026-12-13|3000.0|12.5|0.1|试用期"));
        QVERIFY(cloud::WaitForTasks(20000));
        // Offline, nothing goes out and no code is made; 保存 stores and accepts at once.
        if (!isOnline) {
            QVERIFY(fake.requests().isEmpty());
            QVERIFY(dlg.QRCodeBitmap.isNull());
            QTest::mouseClick(dlg.saveBtn, Qt::LeftButton);
            QCOMPARE(messages.texts(), QStringList{"保存成功!"});
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            return;
        }
        const auto sent = fake.requests(kAddStaffPath);
        QCOMPARE(sent.size(), 1);
        // The body sends the wages as typed ("3000", not "3000.0"), escapes the address's quotes
        // as \", and uses the trimmed work number.
        QCOMPARE(QString::fromUtf8(sent[0].body),
                 QStringLiteral(R"({"shopid":"S9","fendian":"0","job_number":"007","work_id":"1","username":"王小二",)"
                                "\"tel\":\"13900000000\",\"address\":\"东街\\\"1\\\"号\",\"card_number\":\"110101199001011234\","
                                R"("work_time":"2026-12-13","place":"收银员","basic_wage":"3000","perfect_wage":"12.5",)"
                                R"("other_wage":"0.1","remark":"试用期"})"));
        QCOMPARE(!dlg.QRCodeBitmap.isNull(), qr);
        // 保存 becomes usable again once the reply is handled, whatever it said.
        QVERIFY(dlg.saveBtn->isEnabled());
        if (qr) {
            QCOMPARE(dlg.QRCodeBitmap, MakeQrModules("https://wx.example/b?id=1"));
            QCOMPARE(dlg.Label12->text(), QStringLiteral("打开微信，扫一扫\n员工绑定微信后可以收到\n店主发送的微信通知"));
        } else {
            QVERIFY(dlg.Label12->text().contains(QStringLiteral("失败")));
        }
        // Online failures show up in the label, not as message boxes.
        QVERIFY(messages.shown.isEmpty());
    }

    // Editing keeps the hire date and the row; the request carries the same eid.
    void editKeepsTheHireDate()
    {
        // An existing employee whose hire date is not today.
        exec("insert into employee(workid,name,indate,basepay) values('1','甲','2020-05-01',2000)");
        online = false;
        test::MessageRecorder messages;
        TemployeeSheet page(context());
        page.show();
        page.employeesheetShow();
        // Column 6 shows the hire date and column 8 the base pay, formatted with ￥ and two
        // decimals.
        QCOMPARE(column(page.employeeGrid, 6), QStringList{"2020-05-01"});
        QCOMPARE(column(page.employeeGrid, 8), QStringList{"￥2000.00"});
        page.employeeGrid->selectRow(0);
        // Registered before the click, because the edit dialog runs modally. Offline, 下一步 goes
        // straight to the binding page, where 保存 closes the dialog.
        test::whenModalShown<TFrmEmployee>([](TFrmEmployee& d) {
            QCOMPARE(d.Employee_ID, QStringLiteral("1"));
            QCOMPARE(d.baseMoneyEdt->text(), QStringLiteral("2000.00"));
            d.baseMoneyEdt->setText("2500");
            QTest::mouseClick(d.nextBtn, Qt::LeftButton);
            QTest::mouseClick(d.saveBtn, Qt::LeftButton);
        });
        QTest::mouseClick(page.empEditBtn, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"保存成功!"});
        // Still one row, and the hire date is kept: editing updates the existing row and does not
        // stamp today.
        QCOMPARE(scalar("select count(*)||'|'||indate||'|'||basepay from employee").toString(),
                 QStringLiteral("1|2020-05-01|2500.0"));
        QCOMPARE(column(page.employeeGrid, 8), QStringList{"￥2500.00"});
    }

    // The dialog closed before the reply: the answer is dropped, the stored row stays.
    void closedBeforeTheReply()
    {
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The reply is held back for 800 ms, so the dialog closes while the request is still
        // pending.
        fake.on(kAddStaffPath, {.body = R"({"result":"true","url":"u"})", .delayMs = 800});
        // A QPointer becomes null when its object is deleted, which lets the test see the task's
        // end.
        QPointer<cloud::CloudTask> task;
        {
            TFrmEmployee dlg(context());
            dlg.show();
            fill(dlg);
            QTest::mouseClick(dlg.nextBtn, Qt::LeftButton);
            task = dlg.task;
            QVERIFY(task);
            QVERIFY(!dlg.saveBtn->isEnabled());
            QCOMPARE(dlg.Label12->text(), QStringLiteral("正在下载员工绑定二维码,请稍后......"));
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QVERIFY(!dlg.isVisible());
        }
        // Destroying the dialog also ended its task, so the late reply reaches no dialog.
        QVERIFY(!task);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kAddStaffPath).size(), 1);
        // The employee row stored by 下一步 is kept, even though the dialog was dismissed.
        QCOMPARE(scalar("select count(*) from employee").toInt(), 1);
    }

    void binding_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("picture");   // served at /head.jpg; empty: 404
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("openid");
        QTest::addColumn<bool>("hasPicture");
        QTest::addColumn<QStringList>("messages");
        // HEAD is replaced in the test with the fake server's address for /head.jpg.
        const QByteArray bound = R"({"result":"true","openid":"oX1","nickname":"小二","headimgurl":"HEAD"})";
        QTest::newRow("scanned") << bound << pictureBytes("JPG", 64) << true << "oX1" << true << QStringList{"保存成功!"};
        const QStringList noPicture = {"微信头像下载失败，已保存绑定信息（无头像）。", "保存成功!"};
        QTest::newRow("picture missing") << bound << QByteArray() << true << "oX1" << false << noPicture;
        // One byte over 1 MiB, which must be refused as a picture. As with a missing or
        // undecodable picture, the binding is still stored without a head picture.
        QTest::newRow("picture too big") << bound << QByteArray(1024 * 1024 + 1, 'x') << true << "oX1" << false
                                         << noPicture;
        QTest::newRow("not a picture") << bound << QByteArray("<html>nope</html>") << true << "oX1" << false
                                       << noPicture;
        // An empty openid means the code has not been scanned yet: nothing is stored, no message
        // is shown, and the dialog stays open.
        QTest::newRow("not scanned yet") << QByteArray(R"({"result":"true","openid":"","nickname":"","headimgurl":""})")
                                         << QByteArray() << false << "" << false << QStringList{};
        // "<null>" stands for a wxopenid column that stays NULL.
        QTest::newRow("reply without true") << QByteArray(R"({"result":"false"})") << QByteArray() << false << "<null>"
                                            << false << QStringList{"读取员工微信绑定信息失败，请检查网络后重试。"};
    }
    // 保存 on the binding page reads the binding and stores it with its 32 x 32 head picture.
    void binding()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, picture);
        QFETCH(bool, closes);
        QFETCH(QString, openid);
        QFETCH(bool, hasPicture);
        QFETCH(QStringList, messages);
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // The register reply is refused, so no QR code is made, but 保存 still becomes usable.
        fake.on(kAddStaffPath, "false");
        fake.on(kQueryStaffPath, QByteArray(reply).replace("HEAD", fake.url("/head.jpg").toUtf8()));
        if (!picture.isEmpty())
            fake.on("/head.jpg", picture);
        test::MessageRecorder recorder;
        TFrmEmployee dlg(context());
        dlg.show();
        fill(dlg);
        QTest::mouseClick(dlg.nextBtn, Qt::LeftButton);
        QVERIFY(cloud::WaitForTasks(20000));
        QTest::mouseClick(dlg.saveBtn, Qt::LeftButton);
        // 保存 is turned off while the binding query runs, so a second click cannot start another
        // query.
        QVERIFY(!dlg.saveBtn->isEnabled());
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(QString::fromUtf8(fake.requests(kQueryStaffPath).value(0).body),
                 QStringLiteral(R"({"shopid":"S9","fendian":"0","work_id":"1"})"));
        QCOMPARE(recorder.texts(), messages);
        QCOMPARE(dlg.isVisible(), !closes);
        const QVariant stored = scalar("select wxopenid from employee");
        QCOMPARE(stored.isNull() ? QStringLiteral("<null>") : stored.toString(), openid);
        const QVariant pic = scalar("select wxheadpic from employee");
        QCOMPARE(!pic.isNull(), hasPicture);
        if (hasPicture) {
            QImage image;
            // The 64 x 64 JPG is stored as a 32 x 32 bitmap.
            QVERIFY(image.loadFromData(pic.toByteArray(), "BMP"));
            QCOMPARE(image.size(), QSize(32, 32));
            QCOMPARE(scalar("select wxnickname from employee").toString(), QStringLiteral("小二"));
        }
        if (!closes)
            QVERIFY(dlg.saveBtn->isEnabled());
    }

    void deleteEmployee_data()
    {
        QTest::addColumn<bool>("isOnline");
        QTest::addColumn<QByteArray>("reply");   // empty: no reply (404)
        QTest::addColumn<bool>("deleted");
        QTest::newRow("offline") << false << QByteArray() << true;
        QTest::newRow("online, true") << true << QByteArray(R"({"result":"true"})") << true;
        QTest::newRow("online, other reply") << true << QByteArray(R"({"result":"false"})") << false;
        QTest::newRow("online, no reply") << true << QByteArray() << false;
    }
    void deleteEmployee()
    {
        QFETCH(bool, isOnline);
        QFETCH(QByteArray, reply);
        QFETCH(bool, deleted);
        // Two employees. The second, eid 42, has an absence in workbook.
        exec("insert into employee(eid,name) values(41,'甲'),(42,'乙')");
        exec("insert into workbook(empid,bookdate,booktime,reason) values(42,'2026-12-02','全天','病假')");
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        if (!reply.isEmpty())
            fake.on(kCancelBindPath, reply);
        online = isOnline;
        test::MessageRecorder messages;
        TemployeeSheet page(context());
        page.show();
        page.employeesheetShow();
        // Row 1 is 乙, eid 42.
        page.employeeGrid->selectRow(1);
        QTest::mouseClick(page.empDeleteBtn, Qt::LeftButton);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(messages.texts().value(0), QStringLiteral("确定删除该条数据吗？"));
        // A successful delete shows only the confirmation. A failed unbind adds a second message
        // and keeps the row.
        QCOMPARE(messages.shown.size(), deleted ? 1 : 2);
        QCOMPARE(scalar("select group_concat(name) from employee").toString(),
                 deleted ? QStringLiteral("甲") : QStringLiteral("甲,乙"));
        QCOMPARE(column(page.employeeGrid, 1), deleted ? QStringList{"甲"} : (QStringList{"甲", "乙"}));
        // The absences of a deleted employee stay.
        QCOMPARE(scalar("select count(*) from workbook").toInt(), 1);
        if (isOnline)
            QCOMPARE(QString::fromUtf8(fake.requests(kCancelBindPath).value(0).body),
                     QStringLiteral(R"({"shopid":"S9","fendian":"0","work_id":"42"})"));
        else
            QVERIFY(fake.requests().isEmpty());
        // The button is usable again after the request, whatever the outcome.
        QVERIFY(page.empDeleteBtn->isEnabled());
    }

    void notice_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("workIds");
        QTest::addColumn<QString>("message");
        // Employees 7 (甲) and 9 (丙) are bound and 8 (乙) is not. Ticked rows 0, 1 and 2 therefore
        // list 甲 and 丙 and send their eids.
        QTest::newRow("some bound") << QList<int>{0, 1, 2} << QByteArray(R"({"result":"true"})")
                                    << QStringList{"甲", "丙"} << R"(["7","9"])" << "微信通知成功!";
        // Ticking 2 and then 0 lists and sends 丙 before 甲, so the order follows the ticks.
        QTest::newRow("in tick order") << QList<int>{2, 0} << QByteArray(R"({"result":"true"})")
                                       << QStringList{"丙", "甲"} << R"(["9","7"])" << "微信通知成功!";
        // Only 乙 is ticked, so the list is empty; the request is still sent, with an empty work_id
        // array.
        QTest::newRow("none bound") << QList<int>{1} << QByteArray(R"({"result":"true"})") << QStringList{} << "[]"
                                    << "微信通知成功!";
        // Any reply other than the "true" result counts as a failure.
        QTest::newRow("other reply") << QList<int>{2} << QByteArray("fail") << QStringList{"丙"} << R"(["9"])"
                                     << "微信通知失败!";
    }
    // 微信通知 lists the ticked staff who are bound and sends to them.
    void notice()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, listed);
        QFETCH(QString, workIds);
        QFETCH(QString, message);
        // 甲 has a stored head picture, and 丙 is bound but has none.
        exec("insert into employee(eid,name,tel,addr,wxopenid,wxheadpic) values(7,'甲','1','a','o7',:p),"
             "(8,'乙','2','b',NULL,NULL),(9,'丙','3','c','o9',NULL)",
             {{":p", pictureBytes("BMP", 32)}});
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kBatchSendPath, reply);
        test::MessageRecorder messages;
        TemployeeSheet page(context());
        page.show();
        page.employeesheetShow();
        for (int r : ticked)
            tickRow(page.employeeGrid, r);
        // The notice dialog is modal, so it is driven from this handler. The message's line break
        // must be sent escaped as \n in the JSON body.
        test::whenModalShown<TFrmEmployeeNotice>([&](TFrmEmployeeNotice& d) {
            QStringList names;
            for (int i = 0; i < d.wxListView->topLevelItemCount(); ++i)
                names << d.wxListView->topLevelItem(i)->text(1);
            QCOMPARE(names, listed);
            QCOMPARE(d.wxListView->headerItem()->text(0), QStringLiteral("头像"));
            d.wxNoticeMemo->setPlainText("明天\n盘点");
            QTest::mouseClick(d.sendBtn, Qt::LeftButton);
            QVERIFY(cloud::WaitForTasks(20000));
            QVERIFY(d.isVisible());   // stays open either way
        });
        page.noticeClick();
        QCOMPARE(messages.texts(), QStringList{message});
        // work_id is put into the expected body as raw JSON, not as a string.
        QCOMPARE(QString::fromUtf8(fake.requests(kBatchSendPath).value(0).body),
                 QStringLiteral(R"({"shopid":"S9","fendian":"0","work_id":%1,"title":"员工通知：","msg":"明天\n盘点"})")
                     .arg(workIds));
    }

    void noticeNeedsTicksAndTheCloud()
    {
        exec("insert into employee(eid,name,wxopenid) values(7,'甲','o7')");
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        TemployeeSheet page(context());
        page.show();
        page.employeesheetShow();
        page.noticeClick();   // nothing ticked: no dialog
        QVERIFY(!QApplication::activeModalWidget());
        // Goes offline only after the page is shown. The dialog still opens for the ticked row,
        // but sending starts no task.
        online = false;
        tickRow(page.employeeGrid, 0);
        QCOMPARE(page.employeeGrid->selectedRows(), QList<int>{0});
        test::whenModalShown<TFrmEmployeeNotice>([](TFrmEmployeeNotice& d) {
            QCOMPARE(d.wxListView->topLevelItemCount(), 1);
            QTest::mouseClick(d.sendBtn, Qt::LeftButton);
            QVERIFY(!d.task);
            // With the list focused and its item current, Delete removes that employee from the
            // notice list.
            d.wxListView->setFocus();
            d.wxListView->setCurrentItem(d.wxListView->topLevelItem(0));
            QTest::keyClick(d.wxListView, Qt::Key_Delete);
            QCOMPARE(d.wxListView->topLevelItemCount(), 0);
        });
        page.noticeClick();
        QVERIFY(fake.requests().isEmpty());
    }

    void absenceName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("known") << "乙" << true;
        QTest::newRow("unknown") << "无名" << false;
        // The apostrophe must reach the lookup intact; the insert doubles it as O''Neil.
        QTest::newRow("quote in the name") << "O'Neil" << true;
    }
    // Leaving the name edit resolves the employee; an unknown name is refused there and at 保存.
    void absenceName()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        exec("insert into employee(eid,name,idcard) values(3,'乙','ID-3'),(4,'O''Neil','ID-4')");
        test::MessageRecorder messages;
        TFrmWorkBookInfo dlg(context());
        dlg.show();
        // The dialog must be active, with the name edit holding focus, before input is typed.
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTRY_COMPARE(QApplication::focusWidget(), dlg.nameEdt);
        // The date starts at today from the context.
        QCOMPARE(dlg.inDate->date(), QDate(2026, 12, 13));
        QInputMethodEvent typed;   // Chinese text arrives from the input method as one committed string
        typed.setCommitString(name);
        QApplication::sendEvent(dlg.nameEdt, &typed);
        // Leaving the edit with Tab triggers the lookup. A known name fills the ID field.
        QTest::keyClick(dlg.nameEdt, Qt::Key_Tab);
        if (known) {
            QTRY_VERIFY(!dlg.idEdt->text().isEmpty());
            QVERIFY(messages.shown.isEmpty());
        } else {
            // An unknown name is refused with a message, the edit is cleared, and focus goes back
            // to it.
            QTRY_COMPARE(messages.texts(), QStringList{"未找到该员工信息,请核查!"});
            QCOMPARE(dlg.nameEdt->text(), QString());
            QTRY_COMPARE(QApplication::focusWidget(), dlg.nameEdt);
            dlg.nameEdt->setText(name);   // typed again, straight to 保存
        }
        // Reason index 1 is stored as 事假 (see the expected row below), and the time text as typed.
        dlg.reasonEdt->setCurrentIndex(1);
        dlg.timeedit->setCurrentText("加班后");
        QTest::mouseClick(dlg.saveBtn, Qt::LeftButton);
        if (!known) {
            // 保存 looks the name up again and refuses a second time; the dialog stays open and
            // nothing is stored.
            QCOMPARE(messages.texts(), (QStringList{"未找到该员工信息,请核查!", "未找到该员工信息,请核查!"}));
            QVERIFY(dlg.isVisible());
            QCOMPARE(scalar("select count(*) from workbook").toInt(), 0);
            return;
        }
        QCOMPARE(messages.texts(), QStringList{"保存成功!"});
        // empid is the matched employee, 3 for 乙 or 4 for O'Neil, and bookdate is today.
        QCOMPARE(scalar("select empid||'|'||bookdate||'|'||booktime||'|'||reason from workbook").toString(),
                 QStringLiteral("%1|2026-12-13|加班后|事假").arg(name == "乙" ? 3 : 4));
    }

    // 缺勤查询 shows this month's absences, or only the ticked employees' of any day.
    void absencesOfTicked()
    {
        exec("insert into employee(eid,name,tel) values(1,'甲','11'),(2,'乙','22')");
        // Four absences: two within this month up to today (12-01, and 12-13 at 23:59:59), one in
        // the month before (11-30), and one after today (12-14).
        exec("insert into workbook(empid,bookdate,booktime,reason) values"
             "(1,'2026-12-01','全天','病假'),(2,'2026-12-13 23:59:59','上午班','事假'),"
             "(2,'2026-11-30','晚班','旷工'),(1,'2026-12-14','全天','其他')");
        TemployeeSheet page(context());
        page.show();
        page.employeesheetShow();
        // With nothing ticked, the page switches to the absences list for this month up to the end
        // of today. 甲's 12-01 and 乙's 12-13 23:59:59 show, while 11-30 and 12-14 do not.
        page.absencesClick();
        QCOMPARE(page.employeePage->currentIndex(), 1);
        QCOMPARE(page.workbookFromDate->date(), QDate(2026, 12, 1));
        QCOMPARE(column(page.DBGridEh7, 0), (QStringList{"甲", "乙"}));
        QCOMPARE(column(page.DBGridEh7, 1), (QStringList{"11", "22"}));
        page.employeePage->setCurrentIndex(0);
        // Ticks 乙.
        tickRow(page.employeeGrid, 1);
        QCOMPARE(page.employeeGrid->selectedRows(), QList<int>{1});
        page.absencesClick();
        // Both of 乙's absences show, including the one from the month before, with the later date
        // first.
        QCOMPARE(column(page.DBGridEh7, 2), (QStringList{"2026-12-13 23:59:59", "2026-11-30"}));

        test::MessageRecorder messages;
        // Row 1 is the 2026-11-30 absence.
        page.DBGridEh7->selectRow(1);
        QTest::mouseClick(page.workDeleteBtn, Qt::LeftButton);
        QCOMPARE(scalar("select count(*) from workbook where bookdate='2026-11-30'").toInt(), 0);
        // After the delete, the list goes back to the month view for everyone.
        QCOMPARE(column(page.DBGridEh7, 0), (QStringList{"甲", "乙"}));   // this month again
    }
};

QTEST_MAIN(TestEmployeeSheet)
#include "tst_employeesheet.moc"
