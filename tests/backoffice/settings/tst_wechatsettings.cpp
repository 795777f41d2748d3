// The WeChat parts of the settings page against the fake cloud: the notice QR code, the bound
// accounts with their head pictures (one without between two with), 刷新, 解除绑定 with and
// without a selection, the member-card QR code saved as "zsqrcode.jpg" in bitmap form, 二维码另存为,
// the cloud-service password (mismatch, empty, digest, body), and the owner's way through the
// real main window: 系统设置 → 微信设置 and 高级设置 → 设置优惠券 → 新增, and 短信业务 sending a
// template SMS to two ticked members.
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/cloud/wxyouhuiq.h"
#include "backoffice/messaging/smsform.h"
#include "backoffice/settings/settingsheet.h"
#include "backoffice/settings/wechatsettings.h"
#include "common/cloudpassword.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "common/qrbitmap.h"
#include "common/qrpaintbox.h"
#include "store/datamodule.h"
#include "tests/support/backoffice.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using bo::TcloudPasswordBox;
using bo::TmemberCardQr;
using bo::TwxSettingsTab;

namespace {

// The page's cloud paths as QString, so one key serves both fake.on, which sets a reply, and
// fake.requests, which reads back what was sent.
const QString kImage = QString::fromLatin1(bo::kNoticeQrPath);
const QString kLists = QString::fromLatin1(bo::kBoundListPath);
const QString kCancel = QString::fromLatin1(bo::kCancelBindPath);
const QString kMemberQr = QString::fromLatin1(bo::kMemberQrPath);

// Presses the left button at the widget's centre, so the click runs through the widget's own mouse
// handling and signals rather than calling a slot directly.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Clicks the centre of the item's visual rectangle in the viewport, so the selection changes the
// way a mouse changes it. The list must already hold that row.
void clickItem(QTreeWidget* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Encodes a 64 x 64 image of one flat colour as JPG in memory and serves it as a head picture. A
// flat colour stays close to its value through JPEG loss, so the icon's centre pixel can be tested
// against loose bounds.
QByteArray jpeg(QColor colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPG");
    return bytes;
}

// Three accounts: the middle one without a picture address.
QByteArray listsReply(const test::FakeCloud& fake)
{
    // %1 and %2 become the fake server's own addresses, so the head-picture downloads reach the
    // same fake. The middle row has an empty headimgurl and an empty province and city.
    return QString::fromUtf8("{\"success\":\"true\",\"rows\":["
                          "{\"headimgurl\":\"%1\",\"nickname\":\"老板\",\"sex\":\"男\",\"country\":\"中国\",\"province\":\"广东\",\"city\":\"深圳\",\"openid\":\"o1\"},"
                          "{\"headimgurl\":\"\",\"nickname\":\"店长\",\"sex\":\"女\",\"country\":\"中国\",\"province\":\"\",\"city\":\"\",\"openid\":\"o2\"},"
                          "{\"headimgurl\":\"%2\",\"nickname\":\"会计\",\"sex\":\"\",\"country\":\"\",\"province\":\"\",\"city\":\"\",\"openid\":\"o3\"}]}")
        .arg(fake.url("/head/1.jpg"), fake.url("/head/3.jpg"))
        .toUtf8();
}

// Holds the state that the context's lambdas read. online, shopId and opened are read through this
// on every call, so a change made after context() still takes effect, and a Cloudy must outlive
// every page built from it. appPath copies the folder path once, when context() is called.
struct Cloudy {
    test::ProgramFolder folder;
    bool online = true;
    QString shopId = QStringLiteral("S9");
    QStringList opened;
    bo::WeChatContext context()
    {
        bo::WeChatContext c;
        c.isOnline = [this] { return online; };
        c.shopId = [this] { return shopId; };
        const QString path = folder.path();
        c.appPath = [path] { return path; };
        // Records every address the page asks to open, so a test can check it without opening a
        // browser.
        c.openPage = [this](const QString& a) { opened << a; };
        return c;
    }
};

}  // namespace

class TestWeChatSettings : public QObject {
    Q_OBJECT

private slots:
    // Waits for any unfinished cloud task, so no reply from this test reaches the next one. It
    // also clears the file handler, so a lambda that captured this test's locals is never called
    // later.
    void cleanup()
    {
        QVERIFY(cloud::WaitForTasks(20000));
        msg::setFileHandler({});
    }

    // Three rows: plain ASCII, the empty string, and Chinese text, which pins down how non-ASCII
    // characters are encoded before hashing. The expected values are 32 uppercase hex digits.
    void digest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        QTest::newRow("abc") << "abc" << "900150983CD24FB0D6963F7D28E17F72";
        QTest::newRow("empty") << "" << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("密码") << "密码" << "A8105204604A0B11E916F3879AAE3B0B";
    }
    void digest()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        QCOMPARE(cloud::CloudPasswordDigest(text), digest);
    }

    // The page shown online: the notice QR code, then the three accounts with the two pictures.
    void noticeAndAccounts()
    {
        Cloudy c;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kImage, "{\"success\":\"true\",\"url\":\"https://wx.example/notice\"}");
        fake.on(kLists, listsReply(fake));
        fake.on("/head/1.jpg", jpeg(Qt::red));
        fake.on("/head/3.jpg", jpeg(Qt::blue));
        TwxSettingsTab tab(c.context());
        tab.show();
        // pageShown starts both downloads. The labels are checked before waiting, which shows they
        // switch to their downloading text at once, before any reply arrives.
        tab.pageShown();
        QCOMPARE(tab.qrLabel->text(), QStringLiteral("正在下载店铺二维码,请稍后......"));
        QCOMPARE(tab.listLabel->text(), QStringLiteral("正在下载绑定微信数据,请稍后......"));
        QVERIFY(cloud::WaitForTasks(20000));
        // Each request body carries only the shop id from the context, here "S9".
        QCOMPARE(fake.requests(kImage).value(0).body, QByteArray("{\"shopid\":\"S9\"}"));
        QCOMPARE(fake.requests(kLists).value(0).body, QByteArray("{\"shopid\":\"S9\"}"));
        // The painted modules must equal those made from the url in the reply, so the box shows
        // the code for that exact address.
        QCOMPARE(tab.PaintBox1->modules(), MakeQrModules("https://wx.example/notice"));
        QCOMPARE(tab.qrLabel->text(), QStringLiteral("打开微信“扫一扫”,\n关注后即可接收微信通知"));
        QCOMPARE(tab.listLabel->text(), QStringLiteral("已绑定微信列表："));
        QCOMPARE(tab.ListView->topLevelItemCount(), 3);
        QTreeWidgetItem* first = tab.ListView->topLevelItem(0);
        // Columns 1 to 3 hold nickname, sex and place. The place joins country, province and city
        // with no separator: 中国 + 广东 + 深圳 gives "中国广东深圳".
        QCOMPARE((QStringList{first->text(1), first->text(2), first->text(3)}), (QStringList{"老板", "男", "中国广东深圳"}));
        QVERIFY(!tab.ListView->topLevelItem(0)->icon(0).isNull());
        // The middle account has no picture address, so its icon stays null while the accounts on
        // either side get theirs.
        QVERIFY(tab.ListView->topLevelItem(1)->icon(0).isNull());
        QVERIFY(!tab.ListView->topLevelItem(2)->icon(0).isNull());
        const QImage third = tab.ListView->topLevelItem(2)->icon(0).pixmap(32, 32).toImage();
        // The third icon must be blue, not red, which proves /head/3.jpg went to row 3 and not to
        // row 1. The bounds of more than 200 blue and less than 60 red leave room for JPEG loss.
        QVERIFY(qBlue(third.pixel(16, 16)) > 200 && qRed(third.pixel(16, 16)) < 60);

        // 刷新 asks again; a refusal says the shop has no binding.
        fake.on(kLists, "{\"success\":\"false\"}");
        click(tab.refreshBtn);
        // The list is emptied at the click, before the reply arrives.
        QCOMPARE(tab.ListView->topLevelItemCount(), 0);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kLists).size(), 2);
        QCOMPARE(tab.listLabel->text(), QStringLiteral("该商店还未绑定微信!"));
    }

    // A bare "true" names no list: the label keeps saying it downloads. A later showing whose QR
    // download fails does not keep the earlier code under the downloading label.
    void repliesThatShowNothing()
    {
        Cloudy c;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kImage, "{\"success\":\"true\",\"url\":\"https://wx.example/notice\"}");
        // A bare JSON "true" with no rows: the page builds no list and leaves the label as it was.
        fake.on(kLists, "true");
        TwxSettingsTab tab(c.context());
        tab.show();
        tab.pageShown();
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(tab.PaintBox1->modules(), MakeQrModules("https://wx.example/notice"));
        QCOMPARE(tab.listLabel->text(), QStringLiteral("正在下载绑定微信数据,请稍后......"));
        QCOMPARE(tab.ListView->topLevelItemCount(), 0);

        // On this second showing the QR request is refused. The box must be emptied and the label
        // go back to its downloading text, not keep the code from the first showing.
        fake.on(kImage, "{\"success\":\"false\"}");
        tab.pageShown();
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kImage).size(), 2);
        QVERIFY(tab.PaintBox1->isEmpty());
        QCOMPARE(tab.qrLabel->text(), QStringLiteral("正在下载店铺二维码,请稍后......"));
    }

    // 解除绑定: nothing without a selection; the selected account's openid, then each reply.
    void unbind_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");
        // Each row gives the reply to 解除绑定, the one message expected, and how many of the three
        // accounts remain. Only success removes a row.
        QTest::newRow("true") << QByteArray("{\"success\":\"true\"}") << "解除成功!" << 2;
        QTest::newRow("other") << QByteArray("{\"success\":\"false\"}") << "解除失败!" << 3;
        QTest::newRow("no reply") << QByteArray() << "解除失败!" << 3;
    }
    void unbind()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QFETCH(int, left);
        Cloudy c;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kLists, listsReply(fake));
        // An empty reply is served with status 500, so the "no reply" row sees a failed request,
        // not an empty success.
        fake.on(kCancel, reply, reply.isEmpty() ? 500 : 200);
        test::MessageRecorder shown;
        TwxSettingsTab tab(c.context());
        tab.show();
        // Loads the list directly through the slot; no QR route is set in this test.
        tab.refreshBtnClick();
        QVERIFY(cloud::WaitForTasks(20000));
        // With no row selected, 解除绑定 must send nothing and show no message.
        click(tab.unbindBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kCancel).size(), 0);
        QCOMPARE(shown.texts(), QStringList{});
        // Row 1 is 店长, whose openid is o2.
        clickItem(tab.ListView, 1);
        click(tab.unbindBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kCancel).value(0).body, QByteArray("{\"shopid\":\"S9\",\"openid\":\"o2\"}"));
        QCOMPARE(shown.texts(), QStringList{message});
        QCOMPARE(tab.ListView->topLevelItemCount(), left);
        // After success, 会计 moves up to row 1: only the selected row was removed, and the others
        // kept their order.
        if (left == 2)
            QCOMPARE(tab.ListView->topLevelItem(1)->text(1), QStringLiteral("会计"));
    }

    // 生成店铺专属二维码 once per showing; the picture saved as a bitmap named "zsqrcode.jpg".
    void memberCardQr()
    {
        Cloudy c;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kMemberQr, "{\"success\":\"false\"}");
        TmemberCardQr box(c.context());
        box.show();
        // The button stays off until the page is shown.
        QVERIFY(!box.qrcodeBtn->isEnabled());
        box.pageShown();
        QVERIFY(box.qrcodeBtn->isEnabled());
        click(box.qrcodeBtn);
        QCOMPARE(box.qrLabel->text(), QStringLiteral("正在下载微信会员卡二维码,请稍后......"));
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kMemberQr).value(0).body, QByteArray("{\"shopid\":\"S9\"}"));
        QVERIFY(!box.qrcodeBtn->isEnabled());   // stays so after a refusal
        // The picture is saved under the folder from appPath.
        const QString file = c.folder.path() + "/zsqrcode.jpg";
        QVERIFY(!QFile::exists(file));
        {   // 二维码另存为 with no code made asks for no file and says why
            int asked = 0;
            // Counts the file requests and returns a path that must never be created, proving that
            // 二维码另存为 gives up before it asks for a file.
            msg::setFileHandler([&](const msg::FileRequest&) {
                ++asked;
                return c.folder.path() + "/empty.bmp";
            });
            test::MessageRecorder shown;
            click(box.saveAsBtn);
            QCOMPARE(asked, 0);
            QCOMPARE(shown.texts(), QStringList{"还没有二维码，请先点击“生成店铺专属二维码”"});
            QVERIFY(!QFile::exists(c.folder.path() + "/empty.bmp"));
            // Cleared so the handler set further down is the only one in use.
            msg::setFileHandler({});
        }

        box.pageShown();   // the next showing
        QVERIFY(box.qrcodeBtn->isEnabled());
        // This showing gets a url, so a code is made and saved.
        fake.on(kMemberQr, "{\"success\":\"true\",\"url\":\"https://wx.example/card/S9\"}");
        click(box.qrcodeBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QVERIFY(!box.qrcodeBtn->isEnabled());
        QCOMPARE(box.qrLabel->text(),
                 QStringLiteral("让顾客用微信扫此二维码即可领取会员卡\n消费时扫此二维码，即可进行前台刷会员卡操作"));
        QCOMPARE(box.PaintBox2->modules(), MakeQrModules("https://wx.example/card/S9"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // "BM" is the bitmap file signature, so the file is a bitmap even though it is named .jpg.
        QCOMPARE(f.read(2), QByteArray("BM"));
        f.close();
        QImageReader reader(file);
        // The reader is told to judge by content, so the .jpg extension cannot make it try JPEG.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage saved = reader.read();
        QCOMPARE(saved.size(), QSize(200, 200));
        // Converted to RGB32 before the comparison, because QImage equality also compares formats;
        // this checks the saved pixels match the painted picture.
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), box.PaintBox2->picture());

        // A later showing loads the saved picture and keeps the button off.
        TmemberCardQr again(c.context());
        again.pageShown();
        QVERIFY(!again.qrcodeBtn->isEnabled());
        QCOMPARE(again.PaintBox2->picture(), box.PaintBox2->picture());

        // 二维码另存为: bitmap form whatever the extension.
        QList<msg::FileRequest> asked;
        const QString other = c.folder.path() + "/card.jpg";
        msg::setFileHandler([&](const msg::FileRequest& r) {
            asked << r;
            return other;
        });
        test::MessageRecorder shown;
        click(box.saveAsBtn);
        QCOMPARE(asked.size(), 1);
        // The save dialog is asked for with this caption, in save mode rather than open mode.
        QCOMPARE(asked[0].caption, QStringLiteral("二维码另存为"));
        QVERIFY(asked[0].save);
        QCOMPARE(shown.texts(), QStringList{"保存成功!"});
        QFile o(other);
        QVERIFY(o.open(QIODevice::ReadOnly));
        // Also a bitmap, although the chosen name ends in .jpg.
        QCOMPARE(o.read(2), QByteArray("BM"));
    }

    // Offline or without a shop id the page asks nothing.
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
        Cloudy c;
        // Read through the context's lambdas at call time, so setting them here is enough.
        c.online = online;
        c.shopId = shopId;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        test::MessageRecorder shown;
        TwxSettingsTab tab(c.context());
        TmemberCardQr box(c.context());
        TcloudPasswordBox psw(c.context());
        // Every request path is called directly, not clicked, so hidden widgets cannot hide the
        // result: no request may go out, no message may be shown, and the member-card button must
        // stay off.
        tab.pageShown();
        box.pageShown();
        tab.refreshBtnClick();
        box.qrcodeBtnClick();
        psw.pswEdit->setText("a");
        psw.psw2Edit->setText("a");
        // The two passwords match and are not empty, so only the offline or missing-shop check can
        // stop this request.
        psw.okBtnClick();
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests().size(), 0);
        QCOMPARE(shown.texts(), QStringList{});
        QVERIFY(!box.qrcodeBtn->isEnabled());
    }

    // 设置云端服务密码: the panel, a mismatch, an empty password, then the body and each reply.
    void cloudPassword_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("panelAfter");
        QTest::newRow("true") << QByteArray("{\"success\":\"true\"}") << QStringList{"密码修改成功！"} << false;
        QTest::newRow("other") << QByteArray("{\"success\":\"false\"}") << QStringList{} << true;
    }
    void cloudPassword()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, messages);
        QFETCH(bool, panelAfter);
        Cloudy c;
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        // Changes the global cloud settings: the request path, the fixed text sent as psw, and the
        // site that adminBtn opens.
        cloud::Settings s = cloud::settings();
        s.cloudPasswordPath = QStringLiteral("/cloud/setpwd");
        s.cloudPasswordText = QStringLiteral("QWXYZ");
        s.adminSite = QStringLiteral("https://admin.example");
        cloud::setSettings(s);
        fake.on("/cloud/setpwd", reply);
        test::MessageRecorder shown;
        TcloudPasswordBox box(c.context());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The password panel stays hidden until setPswBtn is clicked.
        QVERIFY(box.pswPanel->isHidden());
        click(box.setPswBtn);
        QVERIFY(box.pswPanel->isVisible());
        QCOMPARE(box.pswEdit->maxLength(), 10);
        QCOMPARE(box.pswEdit->echoMode(), QLineEdit::Password);
        // The two entries differ by one character, so the mismatch message comes first.
        box.pswEdit->setText("密码");
        box.psw2Edit->setText("密玛");
        click(box.okBtn);
        QCOMPARE(shown.texts(), QStringList{"密码不一致，请重新输入"});
        // Clears the recorded messages, so the next comparison sees only what the next click
        // shows.
        shown.shown.clear();
        box.pswEdit->clear();
        box.psw2Edit->clear();
        // Both entries are empty and so equal; the empty check then refuses.
        click(box.okBtn);
        QCOMPARE(shown.texts(), QStringList{"密码不能为空!"});
        shown.shown.clear();
        QVERIFY(cloud::WaitForTasks(20000));
        // Neither refusal may start a request.
        QCOMPARE(fake.requests().size(), 0);

        box.pswEdit->setText("密码");
        box.psw2Edit->setText("密码");
        click(box.okBtn);
        // Waits until the request has arrived, then for the task to finish its reply.
        QTRY_VERIFY_WITH_TIMEOUT(!fake.requests("/cloud/setpwd").isEmpty(), 20000);
        QVERIFY(cloud::WaitForTasks(20000));
        // psw is the cloudPasswordText from the settings, and pass is the same value that
        // digest_data expects for "密码", so the typed password is sent only as a digest. fendian is
        // fixed at "0".
        QCOMPARE(fake.requests("/cloud/setpwd").value(0).body,
                 QByteArray("{\"shopid\":\"S9\",\"psw\":\"QWXYZ\",\"pass\":\"A8105204604A0B11E916F3879AAE3B0B\",\"fendian\":\"0\"}"));
        QCOMPARE(shown.texts(), messages);
        // On success the message shows and the panel hides. A refusal shows nothing and leaves the
        // panel open.
        QCOMPARE(box.pswPanel->isVisible(), panelAfter);

        click(box.adminBtn);
        // adminBtn passes adminSite to the context's openPage.
        QCOMPARE(c.opened, QStringList{"https://admin.example"});
    }

    // The owner's way through the real main window with the fake cloud.
    void throughMainWindow()
    {
        test::FakeCloud fake;
        QVERIFY(fake.startTls());
        fake.on(kImage, "{\"success\":\"true\",\"url\":\"https://wx.example/notice\"}");
        // Two accounts with no picture addresses, so no head-picture request is needed.
        fake.on(kLists, QByteArray("{\"success\":\"true\",\"rows\":["
                                   "{\"headimgurl\":\"\",\"nickname\":\"老板\",\"sex\":\"男\",\"country\":\"\",\"province\":\"\",\"city\":\"\",\"openid\":\"o1\"},"
                                   "{\"headimgurl\":\"\",\"nickname\":\"店长\",\"sex\":\"女\",\"country\":\"\",\"province\":\"\",\"city\":\"\",\"openid\":\"o2\"}]}"));
        fake.on(kCancel, "{\"success\":\"true\"}");
        fake.on(QString::fromLatin1(cloudpages::kVoucherAddPath), "{\"success\":\"true\",\"qrcode\":\"https://q.example/v1\"}");
        // The real main window and data module after a login. The globals below stand in for what
        // a login online would set.
        test::BackOfficeAfterLogin back;
        back::IsOnline = true;
        back::ShopId = QStringLiteral("S9");
        {
            // Inserts the coupon service row if it is missing, then sets isuse to -1. The check
            // that couponSetBtn is visible depends on this.
            db::Query q(back.dm->ZConnection);
            db::ExecQuerySQL(q, QStringLiteral("insert into services(sername,isuse) select '微信优惠券',0 "
                                               "where not exists(select 1 from services where sername='微信优惠券')"));
            db::ExecQuerySQL(q, QStringLiteral("update services set isuse=-1 where sername='微信优惠券'"));
        }
        test::MessageRecorder shown;
        back.form->show();
        QApplication::setActiveWindow(back.form.get());
        QVERIFY(QTest::qWaitForWindowExposed(back.form.get()));
        // Finds the tool button by its group and its caption.
        QToolButton* item = back.form->itemButton(QStringLiteral("系统设置"), QStringLiteral("系统设置"));
        QVERIFY(item);
        // Switches the button bar to the 系统设置 group, so the button is visible before it is
        // clicked. The wait lets the layout settle.
        for (int i = 0; i < back.form->ButtonsBar->count(); ++i)
            if (back.form->ButtonsBar->itemText(i) == QStringLiteral("系统设置"))
                back.form->ButtonsBar->setCurrentIndex(i);
        QTest::qWait(50);
        QTest::mouseClick(item, Qt::LeftButton);
        auto* sheet = qobject_cast<bo::TsettingSheet*>(back.form->page(QStringLiteral("settingSheet")));
        QVERIFY(sheet);
        // Opening the sheet may start cloud tasks, which must finish before the tabs are checked.
        QVERIFY(cloud::WaitForTasks(20000));
        // Clicks the tab's own rectangle on the tab bar, as the owner would, rather than setting
        // the current index.
        for (int i = 0; i < sheet->tabs->count(); ++i)
            if (sheet->tabs->tabText(i) == QStringLiteral("微信设置"))
                QTest::mouseClick(sheet->tabs->tabBar(), Qt::LeftButton, {}, sheet->tabs->tabBar()->tabRect(i).center());
        QCOMPARE(sheet->tabs->currentWidget(), static_cast<QWidget*>(sheet->wxTab));
        QCOMPARE(sheet->wxTab->PaintBox1->modules(), MakeQrModules("https://wx.example/notice"));
        QCOMPARE(sheet->wxTab->ListView->topLevelItemCount(), 2);
        // Row 0 is 老板, openid o1.
        clickItem(sheet->wxTab->ListView, 0);
        click(sheet->wxTab->unbindBtn);
        QVERIFY(cloud::WaitForTasks(20000));
        QCOMPARE(fake.requests(kCancel).value(0).body, QByteArray("{\"shopid\":\"S9\",\"openid\":\"o1\"}"));
        QCOMPARE(shown.texts(), QStringList{"解除成功!"});
        QCOMPARE(sheet->wxTab->ListView->topLevelItemCount(), 1);
        QCOMPARE(sheet->wxTab->ListView->topLevelItem(0)->text(1), QStringLiteral("店长"));

        for (int i = 0; i < sheet->tabs->count(); ++i)
            if (sheet->tabs->tabText(i) == QStringLiteral("高级设置"))
                QTest::mouseClick(sheet->tabs->tabBar(), Qt::LeftButton, {}, sheet->tabs->tabBar()->tabRect(i).center());
        QVERIFY(sheet->couponSetBtn->isVisible());
        bool drove = false;
        // The dialog runs modally and blocks the click, so the handler must be registered before
        // couponSetBtn is pressed. It fills the fields, adds a coupon and checks that the QR code
        // comes from the reply's qrcode.
        test::whenModalShown<cloudpages::TFrmWxYouhuiQ>([&](cloudpages::TFrmWxYouhuiQ& f) {
            f.countEdit->setText("10");
            f.typeCbx->setCurrentText("5");
            f.useEdit->setText("50");
            click(f.addBtn);
            QVERIFY(cloud::WaitForTasks(20000));
            QCOMPARE(f.psBarcode1->modules(), MakeQrModules("https://q.example/v1"));
            drove = true;
        });
        click(sheet->couponSetBtn);
        // Proves the handler ran; failures inside it would otherwise go unseen.
        QVERIFY(drove);
        // number, type and use carry the three field values as strings.
        QCOMPARE(fake.requests(QString::fromLatin1(cloudpages::kVoucherAddPath)).value(0).body,
                 QByteArray("{\"shopid\":\"S9\",\"number\":\"10\",\"type\":\"5\",\"use\":\"50\"}"));

        // 增值服务 → 短信群发 opens 短信业务 in cloud SMS mode: two members ticked, a template, send.
        const QString smsSend = QString::fromLatin1(messaging::kSmsBatchSendPath);
        // remain_number 50 becomes the form's SmsRemain.
        fake.on(QString::fromLatin1(messaging::kSmsRemainPath),
                "{\"success\":\"true\",\"total_price\":\"10\",\"remain_number\":\"50\",\"send_number\":\"0\"}");
        // One template, id 88, whose content begins with the placeholder [会员].
        fake.on(QString::fromLatin1(messaging::kSmsListsPath),
                QByteArray("{\"success\":\"true\",\"rows\":[{\"template_id\":\"88\",\"content\":\"[会员]您好，新品到店\"}]}"));
        fake.on(smsSend, "{\"success\":\"true\"}");
        {
            db::Query q(back.dm->ZConnection);
            db::ExecQuerySQL(q, QStringLiteral("insert into member(card_id,name,tel,status) values"
                                               "('A1','甲','13800000001',-1),('A2','乙','13800000002',-1),"
                                               "('A3','丙','13800000003',-1)"));
        }
        // Cloud SMS mode, so the form loads the balance and templates from the cloud.
        back::SmsMode = 1;
        shown.shown.clear();
        QToolButton* smsItem = back.form->itemButton(QStringLiteral("增值服务"), QStringLiteral("短信群发"));
        QVERIFY(smsItem);
        for (int i = 0; i < back.form->ButtonsBar->count(); ++i)
            if (back.form->ButtonsBar->itemText(i) == QStringLiteral("增值服务"))
                back.form->ButtonsBar->setCurrentIndex(i);
        QTest::qWait(50);
        bool sent = false;
        test::whenModalShown<messaging::TFrmSms>([&](messaging::TFrmSms& f) {
            QVERIFY(cloud::WaitForTasks(20000));
            QCOMPARE(f.SmsRemain, 50);
            // Ticks rows 0 and 2 by clicking the middle of each row's vertical header section,
            // leaving the member in row 1 unticked.
            QHeaderView* header = f.ListView1->view()->verticalHeader();
            for (int row : {0, 2}) {
                const int y = header->sectionViewportPosition(row) + header->sectionSize(row) / 2;
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->width() / 2, y));
            }
            QCOMPARE(f.countLabel->text(), QStringLiteral("共:2"));
            // chooseBtn copies the ticked members' phone numbers, one per line: A1 and A3.
            click(f.chooseBtn);
            QVERIFY(cloud::WaitForTasks(20000));
            QCOMPARE(f.numberMemo->toPlainText(), QStringLiteral("13800000001\n13800000003"));
            QCOMPARE(f.templateList->count(), 1);
            QTest::mouseClick(f.templateList->viewport(), Qt::LeftButton, {},
                              f.templateList->visualItemRect(f.templateList->item(0)).center());
            // The first parameter replaces the [会员] placeholder in the preview: "[会员]您好，新品到店"
            // becomes "VIP您好，新品到店".
            f.paramEdits[0]->setFocus();
            QTest::keyClicks(f.paramEdits[0], "VIP");
            QCOMPARE(f.previewMemo->toPlainText(), QStringLiteral("VIP您好，新品到店"));
            click(f.sendBtn);
            QVERIFY(cloud::WaitForTasks(20000));
            sent = true;
        });
        QTest::mouseClick(smsItem, Qt::LeftButton);
        QVERIFY(sent);
        // tel lists the ticked numbers in row order. parm holds five values joined by "|&|": the
        // typed VIP followed by four empty values.
        QCOMPARE(fake.requests(smsSend).value(0).body,
                 QByteArray("{\"shopid\":\"S9\",\"tel\":[\"13800000001\",\"13800000003\"],\"template_id\":\"88\","
                            "\"parm\":\"VIP|&||&||&||&|\"}"));
        QCOMPARE(shown.texts(), QStringList{"发送成功!"});
    }
};

// Builds the QApplication that the widgets need and runs every slot in turn.
QTEST_MAIN(TestWeChatSettings)
#include "tst_wechatsettings.moc"
