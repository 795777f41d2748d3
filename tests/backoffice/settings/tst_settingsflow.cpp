// The owner's evening through the real back-office main window, by keys and clicks: logged in, a
// cashier and a salesperson added, spend-save switched on, a backup made; then the till on that
// folder: the new cashier logs in, F5 finds the new salesperson, the payable follows the rule, and
// the backup opens with everything in it. Also the settings page's own flows: a restore and an
// initialisation from the page while it stays usable, and a till started before a promotions
// save keeping its rules.
#include "backoffice/app/app.h"
#include "backoffice/app/globals.h"
#include "backoffice/app/mainform.h"
#include "backoffice/goods/tejiaprices.h"
#include "backoffice/settings/cuxiaosheet.h"
#include "backoffice/settings/promotions.h"
#include "backoffice/settings/settingsdata.h"
#include "backoffice/settings/settingsheet.h"
#include "backoffice/users/usersheets.h"
#include "common/cloudpost.h"
#include "common/cloudtask.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "store/datamodule.h"
#include "tests/support/backoffice.h"
#include "tests/support/dialogs.h"
#include "tests/support/keys.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/sale/mainform.h"
#include "till/sale/salesform.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QTimer>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

using namespace tl;
using back::TmainForm;

namespace {

// Back brings up the real back-office main window on the test folder. It copies the resources,
// resets the back-office globals, opens the data module and loads program values from it. It then
// marks admin as logged in with full rights, bypassing the login dialog, and shows and activates
// the main form.
struct Back {
    // Only a reference is held, so the ProgramFolder must outlive this Back; each test declares
    // the folder first, so it is destroyed after Back.
    test::ProgramFolder& folder;
    std::unique_ptr<store::TDM> dm;
    std::unique_ptr<TmainForm> form;
    // Globals are reset on every construction because several tests in this class build a Back in
    // the same process and would otherwise see the previous test's values.
    explicit Back(test::ProgramFolder& f) : folder(f)
    {
        test::copyBackOfficeResources(folder.path());
        back::resetGlobals();
        dm = std::make_unique<store::TDM>(folder.path());
        // Any result other than Ok aborts the whole test run through qFatal, rather than failing
        // only this test.
        if (dm->DataModuleCreate() != store::TDM::OpenResult::Ok)
            qFatal("data module did not open");
        back::loadProgramValues(*dm);
        back::LoginOk = true;
        back::CurrentUser = QStringLiteral("admin");
        back::FullRights = true;
        // The form is built on *dm, so the data module must already be open and loaded when
        // FormCreate runs.
        form = std::make_unique<TmainForm>(*dm);
        form->FormCreate();
        form->show();
        QApplication::setActiveWindow(form.get());
    }
    // autoexit is set before the form is destroyed, and the form is released before the data
    // module it was built on.
    ~Back()
    {
        form->autoexit = true;
        form.reset();
        dm.reset();
    }
    // open finds the tool button for a section and item and waits 50 ms before clicking it. It
    // returns the page named target cast to Page, or nullptr when the button is missing or the
    // page has another type, so each caller's QVERIFY fails.
    template <class Page>
    Page* open(const QString& section, const QString& item, const QString& target)
    {
        QToolButton* button = test::sectionItem(*form, section, item);
        if (!button)
            return nullptr;
        QTest::qWait(50);
        QTest::mouseClick(button, Qt::LeftButton);
        return qobject_cast<Page*>(form->page(target));
    }
};

// Clicks at the centre of the widget's own rectangle, which is enough for buttons and line edits.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// A check box is hit on its box, not on the empty room right of its text.
void tick(QCheckBox* c) { QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, c->height() / 2)); }

// A failed QCOMPARE here only returns from this helper; the test is still marked failed and its
// later checks keep running.
void clickInto(QLineEdit* e)
{
    click(e);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e));
}

// Chinese text arrives from the input method as one committed string.
void commit(const QString& text)
{
    // The event goes to whichever widget has focus, so the caller must first put focus on the
    // target edit.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

// Each tab whose caption matches is clicked. When no tab matches, nothing happens and the current
// tab stays.
void clickTab(QTabWidget* tabs, const QString& caption)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == caption)
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
}

// count returns the first column of the first row as a number, so it also reads single values such
// as "select man from setting", not only counts.
qint64 count(const QString& path, const QByteArray& key, const QString& sql)
{
    db::Connection c;
    c.open(path, key);
    db::Query q(c, sql);
    q.open();
    return q.value(0).toLongLong();
}

}  // namespace

class TestSettingsFlow : public QObject {
    Q_OBJECT

private slots:
    // The file handler is cleared after each test so that a lambda capturing a finished test's
    // locals is never called again. Cloud tasks and posts are given up to 10 s each to finish
    // before the next test starts.
    void cleanup()
    {
        msg::setFileHandler({});
        QVERIFY(cloud::WaitForTasks(10000));
        QVERIFY(cloud::WaitForPosts(10000));
    }

    void ownerThenTill()
    {
        test::ProgramFolder folder;
        {
            // One goods row priced 60 with barcode 690001 is added; scanning it twice later gives
            // 2 × 60 = 120.
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,costprice,amount,ifdis,ifaddup,unit,hide)"
                         " values (1,'690001','A1','茶叶',60,30,50,-1,-1,'盒',0)");
        }
        // The backup target is handed to the save request by the file handler below, and it is
        // read again after the till closes.
        const QString backup = folder.file("数据库备份/晚上.nBAK");
        {
            // Back lives in this block, so the back office is closed before the till opens the
            // same folder.
            Back b(folder);
            test::MessageRecorder messages;

            auto* users = b.open<bo::TsellerSheet>("用户管理", "系统用户", "sellerSheet");
            QVERIFY(users);
            click(users->addBtn);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(users->sellerEdit));
            commit("小赵");
            clickInto(users->passEdit);
            test::type("888");
            clickInto(users->pass2Edit);
            test::type("888");
            // Home selects the first entry of the rights box, which must be 前台权限; the backup check
            // further down expects admin=0 for this user.
            users->adminCbx->setFocus();
            QTest::keyClick(users->adminCbx, Qt::Key_Home);
            QCOMPARE(users->adminCbx->currentText(), QStringLiteral("前台权限"));
            click(users->saveBtn);
            QVERIFY2(messages.contains("修改保存成功。"), qPrintable(messages.texts().join(" | ")));

            auto* sales = b.open<bo::TSalesSheet>("用户管理", "销售导购", "SalesSheet");
            QVERIFY(sales);
            click(sales->addBtn);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sales->salesNoEdit));
            test::type("07");
            clickInto(sales->SalesNameEdit);
            commit("小陈");
            click(sales->saveBtn);
            // The grid must hold exactly the one new salesperson, with the name in column 1.
            QCOMPARE(sales->DBGridEh6->model()->rowCount(), 1);
            QCOMPARE(sales->DBGridEh6->cellText(0, 1), QStringLiteral("小陈"));

            auto* promo = b.open<bo::TcuxiaoSheet>("促销管理", "促销设置", "cuxiaoSheet");
            QVERIFY(promo);
            // The spend-save fields are disabled until the box is ticked, so the box must be
            // ticked before the amounts can be typed.
            QVERIFY(!promo->manjianPanel->isEnabled());
            tick(promo->manjianChk);
            QVERIFY(promo->manjianPanel->isEnabled());
            clickInto(promo->manEdit);
            test::type("100");
            clickInto(promo->jianEdit);
            test::type("10");
            click(promo->saveBtn);
            QVERIFY(messages.contains("保存成功，收银台需要下一次启动才能应用本次改动。"));

            auto* settings = b.open<bo::TsettingSheet>("系统设置", "系统设置", "settingSheet");
            QVERIFY(settings);
            clickTab(settings->tabs, "功能选项");
            QCOMPARE(settings->tabs->currentWidget(), settings->functionPage);
            msg::FileRequest asked;
            // The handler records the request and answers with the backup path, so no real dialog
            // is shown.
            msg::setFileHandler([&](const msg::FileRequest& r) {
                asked = r;
                return backup;
            });
            // The spy is created before the click so that a maintenanceDone emitted during the
            // click is not missed.
            QSignalSpy done(settings, &bo::TsettingSheet::maintenanceDone);
            click(settings->bsSkinSpeedButton5);
            QVERIFY(done.wait(20000));
            QVERIFY(asked.save);
            QCOMPARE(asked.caption, QStringLiteral("数据库备份"));
            QVERIFY2(messages.contains("数据库备份成功！"), qPrintable(messages.texts().join(" | ")));
            // The function page must be enabled again once the backup has finished.
            QVERIFY(settings->functionPage->isEnabled());
        }

        // The till on that folder.
        auto app = std::make_unique<till::TillApp>();
        // The login answer, password 888 and user 小赵, is queued before startTill, which shows the
        // login on start.
        test::loginOnStart("888", "小赵");
        QCOMPARE(till::startTill(folder.path(), *app), till::StartResult::Started);
        QCOMPARE(till::CurrentUser, QStringLiteral("小赵"));
        till::TmainForm* sale = app->mainForm.get();
        sale->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sale));
        // Each scan is the barcode followed by Return, and two scans make two of the same item.
        for (int i = 0; i < 2; ++i) {
            test::checked::typeText("690001");
            test::checked::press(Qt::Key_Return);
        }
        // The salesperson dialog handler is registered before F5 opens it; it types 07 into the
        // combo and confirms with Return.
        test::whenModalShown<till::TsalesForm>([](till::TsalesForm& d) {
            d.ComboBox1->setFocus();
            QTest::keyClicks(d.ComboBox1, "07");
            QTest::keyClick(d.ComboBox1, Qt::Key_Return);
        });
        test::checked::press(Qt::Key_F5);
        // F5's dialog must have closed before the chosen salesperson is checked.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(till::SalesNo, QStringLiteral("07"));
        QCOMPARE(till::SalesName, QStringLiteral("小陈"));
        // 2 × 60 = 120 reaches 100: 10 off.
        QCOMPARE(sale->realmoneyEdit->text(), QStringLiteral("110.00"));
        // The till is destroyed before the backup file is opened, leaving the checks below to read
        // only the backup.
        app.reset();

        // The backup was made after the user, salesperson and promotion saves, so it must contain
        // all three: one cashier with admin=0, salesperson 07 and man = 100.
        QCOMPARE(count(backup, folder.currentKey(), "select count(*) from seller where seller='小赵' and admin=0"), 1);
        QCOMPARE(count(backup, folder.currentKey(), "select count(*) from sales where sales_No='07'"), 1);
        QCOMPARE(count(backup, folder.currentKey(), "select man from setting"), 100);
    }

    void restoreAndInitialiseFromThePage()
    {
        test::ProgramFolder folder;
        const QString source = folder.file("别处.NBAK");
        // The source database holds shop 恢复店 with id S9 and two suppliers, while the live database
        // is 旧店 with id S1. After the restore, everything shown should switch from S1 to S9.
        store::createFreshDatabase(source, folder.currentKey(), test::ProgramFolder::testUsers());
        {
            db::Connection c;
            c.open(source, folder.currentKey());
            c.execScript("update shop_info set shop_name='恢复店', shopid='S9'; insert into supplier(sup_name) values('甲'),('乙')");
        }
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            c.execScript("update shop_info set shop_name='旧店', shopid='S1'");
        }
        Back b(folder);
        QCOMPARE(b.form->windowTitle(), QStringLiteral("店铺ID：S1"));
        test::MessageRecorder messages;
        auto* settings = b.open<bo::TsettingSheet>("系统设置", "系统设置", "settingSheet");
        QVERIFY(settings);
        clickTab(settings->tabs, "功能选项");
        // Only a request whose filter includes *.nBAK is answered with the source; any other file
        // request gets an empty string.
        msg::setFileHandler([&](const msg::FileRequest& r) {
            if (!r.filter.contains("*.nBAK"))
                return QString();
            return source;
        });
        QSignalSpy done(settings, &bo::TsettingSheet::maintenanceDone);
        click(settings->bsSkinSpeedButton6);
        QVERIFY(done.wait(20000));
        QVERIFY2(messages.contains("数据库恢复成功！"), qPrintable(messages.texts().join(" | ")));
        // After the restore, the global shop name, the page's field, the window title, the label
        // and the shop id all come from the restored database.
        QCOMPARE(back::ShopName, QStringLiteral("恢复店"));
        QCOMPARE(settings->shopNameEdit->text(), QStringLiteral("恢复店"));
        // The restored shop is shown and is the one every later cloud request names.
        QCOMPARE(b.form->windowTitle(), QStringLiteral("店铺ID：S9"));
        QCOMPARE(b.form->shopnameLbl->text(), QStringLiteral("恢复店"));
        QCOMPARE(back::ShopId, QStringLiteral("S9"));

        // Initialisation: the group opens, two boxes ticked, the question answered Yes.
        click(settings->bsSkinSpeedButton4);
        QVERIFY(settings->initGroup->isVisible());
        QTRY_VERIFY(settings->initChecks.at(8)->isVisible() && settings->initChecks.at(8)->height() > 0);
        tick(settings->initChecks.at(7));   // 清空供货商
        tick(settings->initChecks.at(8));   // 清空销售人员
        QVERIFY(settings->initChecks.at(7)->isChecked() && settings->initChecks.at(8)->isChecked());
        // Messages from the restore are dropped so that exactly the initialisation's messages are
        // counted.
        messages.shown.clear();
        click(settings->bsSkinSpeedButton7);
        // wait() waits for a new emission, so this is the initialisation's maintenanceDone and not
        // the restore's.
        QVERIFY(done.wait(20000));
        const QStringList texts = messages.texts();
        // Four messages are expected: the question naming both chosen boxes, one note per cleared
        // table and the closing notice.
        QVERIFY2(texts.size() == 4, qPrintable(texts.join(" | ")));
        QVERIFY(texts.at(0).contains("清空供货商、清空销售人员"));
        QCOMPARE(texts.mid(1), QStringList({"供货商信息已清空", "销售人员信息已清空", "已按照要求完成数据初始化"}));
        QVERIFY(!settings->initGroup->isVisible());
        // The two suppliers brought in by the restore are gone from the live database.
        QCOMPARE(count(folder.dbPath(), folder.currentKey(), "select count(*) from supplier"), 0);
    }

    // "手工备份数据库" opens the real save dialog inside "数据库备份" (made when missing) with a dated
    // name filled in; cancelling it copies nothing.
    void manualBackupDialogStartsInBackupFolder()
    {
        test::ProgramFolder folder;
        Back b(folder);
        test::MessageRecorder messages;
        auto* settings = b.open<bo::TsettingSheet>("系统设置", "系统设置", "settingSheet");
        QVERIFY(settings);
        clickTab(settings->tabs, "功能选项");
        const QString backups = QDir(folder.file("数据库备份")).absolutePath();
        // The backup folder must not exist beforehand, so the dialog's start folder shows it was
        // created by the click.
        QVERIFY(!QFileInfo::exists(backups));
        QString shownFolder, shownName;
        // The file dialog runs its own event loop inside the click, so this 20 ms timer still
        // fires. It records the shown folder and file name and rejects the dialog, which lets the
        // click return.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            shownFolder = dialog->directory().absolutePath();
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                shownName = edit->text();
            dialog->reject();
        });
        poll.start();
        click(settings->bsSkinSpeedButton5);
        // The poll stops only once it has seen and rejected the dialog.
        QTRY_VERIFY(!poll.isActive());
        QCOMPARE(shownFolder, backups);
        QCOMPARE(shownName, QStringLiteral("手工备份-%1.nBAK").arg(QDate::currentDate().toString("yyyy-MM-dd")));
        // Cancelling leaves the backup folder empty and shows no message.
        QCOMPARE(QDir(backups).entryList(QDir::Files), QStringList());
        QVERIFY(messages.texts().isEmpty());
    }

    // What the page shows: the view password never, the scale defaults, the flag edit's Enter,
    // the cloud service switches, the payment buttons without an address.
    void pageShows()
    {
        test::ProgramFolder folder;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            // The page is given a stored view password hash and needpsw=-1; the password field
            // must stay empty while the hint says a password is set.
            c.execScript("update shop_info set needpsw=-1,viewpsw='pbkdf2-sha256$1$AA==$AA=='");
        }
        Back b(folder);
        test::MessageRecorder messages;
        auto* settings = b.open<bo::TsettingSheet>("系统设置", "系统设置", "settingSheet");
        QVERIFY(settings);
        QCOMPARE(settings->tabs->currentIndex(), 0);
        QVERIFY(settings->ViewpswEdit->text().isEmpty());
        QCOMPARE(settings->viewpswHint->text(), QStringLiteral("（已设置密码）"));
        // The service switches are written at the click: a WeChat one replaces its row and shows
        // "设置优惠券", a payment one inserts its row, a second click turns it off again.
        const auto box = [&](const char* name) {
            for (QCheckBox* c : settings->serviceChecks)
                if (c->objectName() == QString::fromUtf8(name))
                    return c;
            return static_cast<QCheckBox*>(nullptr);
        };
        // A missing services row reads as 1 through ifnull, so it can never pass for on (-1) or
        // off (0).
        const auto isuse = [&](const char* name) {
            return count(folder.dbPath(), folder.currentKey(),
                         QString("select ifnull(max(isuse),1) from services where sername='%1'").arg(QString::fromUtf8(name)));
        };
        // 微信支付 is listed twice, so its second click turns it off again. Before each click, the tab
        // holding the box is made current so that the box is visible.
        for (const char* name : {"微信优惠券", "微信支付", "微信支付"}) {
            QCheckBox* c = box(name);
            QVERIFY(c && c->isEnabled());
            for (int i = 0; i < settings->tabs->count(); ++i)
                if (settings->tabs->widget(i)->isAncestorOf(c))
                    clickTab(settings->tabs, settings->tabs->tabText(i));
            const bool was = c->isChecked();
            tick(c);
            QCOMPARE(c->isChecked(), !was);
            // On is stored as -1 and off as 0; for example, an unchecked box clicked once must
            // read -1.
            QCOMPARE(isuse(name), was ? 0 : -1);
        }
        QVERIFY(!settings->couponSetBtn->isHidden());
        QVERIFY(messages.shown.isEmpty());
        clickTab(settings->tabs, settings->tabs->tabText(0));
        QVERIFY(!settings->wxPayApplyBtn->isEnabled());
        // The defaults are flag 20 and scale fields 3, 8, 9, 10, 11 and 12.
        QCOMPARE(settings->biaozhiEdit->text(), QStringLiteral("20"));
        QCOMPARE(QList<int>({settings->shangpinSpin1->value(), settings->shangpinSpin2->value(),
                             settings->zhengshuSpin1->value(), settings->zhengshuSpin2->value(),
                             settings->xiaoshuSpin1->value(), settings->xiaoshuSpin2->value()}),
                 QList<int>({3, 8, 9, 10, 11, 12}));

        clickTab(settings->tabs, "其他设置");
        clickInto(settings->biaozhiEdit);
        settings->biaozhiEdit->selectAll();
        test::type("2a.8");   // digits and "." pass, two at most
        // "2" passes, "a" is refused, "." passes, and "8" is refused as a third character, which
        // leaves "2.".
        QCOMPARE(settings->biaozhiEdit->text(), QStringLiteral("2."));
        click(settings->bsSkinButton2);   // the save still wants a two-digit number
        QVERIFY(messages.contains("标识码须为两位数字"));
        clickInto(settings->biaozhiEdit);
        // The cursor goes to the end without selecting, so Backspace removes only the "." and then
        // 8 gives "28".
        settings->biaozhiEdit->end(false);
        QTest::keyClick(settings->biaozhiEdit, Qt::Key_Backspace);
        test::type("8");
        QCOMPARE(settings->biaozhiEdit->text(), QStringLiteral("28"));
        // Return in the flag edit moves focus to the first scale spin box.
        QTest::keyClick(settings->biaozhiEdit, Qt::Key_Return);
        QVERIFY(settings->shangpinSpin1->hasFocus());
        click(settings->bsSkinButton2);
        QVERIFY(messages.contains("保存成功，收银台需要下一次启动才能应用本次改动。"));
        // The flag is written to cash.ini in the program folder and read back from there.
        QCOMPARE(bo::loadScaleLayout(folder.file("cash.ini")).biaozhi, QStringLiteral("28"));

        // Only rows 1 and 3 of the steps filled.
        clickTab(settings->tabs, "会员卡设置");
        clickInto(settings->disEdits.at(0));
        test::type("100");
        clickInto(settings->disEdits.at(2));
        // The letter is refused, which leaves 300, so rows 1 and 3 are filled.
        test::type("x300");
        QCOMPARE(settings->disEdits.at(2)->text(), QStringLiteral("300"));
        click(settings->bsSkinSpeedButton10);
        QVERIFY(messages.contains("设置保存成功"));
        // Only the two filled steps become discount rows.
        QCOMPARE(count(folder.dbPath(), folder.currentKey(), "select count(*) from discount"), 2);
    }

    // A card type's 折扣% follows the member entry page's rule: 1 to 100, else refused and told.
    void cardTypeRateFollowsTheDiscountRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("stored");
        // Each row pairs the typed rate with the rate expected in the database: 85 is kept, while
        // 999 and 0 are refused and the seeded 90 stays.
        QTest::newRow("85") << "85" << qint64(85);
        QTest::newRow("above 100") << "999" << qint64(90);
        QTest::newRow("zero") << "0" << qint64(90);
    }
    void cardTypeRateFollowsTheDiscountRule()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, stored);
        test::ProgramFolder folder;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            c.execScript("insert into disrate(mtype,mrate) values('金卡',90)");
        }
        Back b(folder);
        test::MessageRecorder messages;
        auto* settings = b.open<bo::TsettingSheet>("系统设置", "系统设置", "settingSheet");
        QVERIFY(settings);
        clickTab(settings->tabs, "会员卡设置");
        // Row 0 column 1 of the card-type grid holds the seeded 金卡 rate.
        QTableView* view = settings->mtypeGrid->view();
        const QModelIndex rate = view->model()->index(0, 1);
        QCOMPARE(rate.data().toString(), QStringLiteral("90"));
        view->setCurrentIndex(rate);
        view->edit(rate);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(rate));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);   // the grid takes the text once the editor has closed
        QTRY_VERIFY(!view->indexWidget(view->model()->index(0, 1)));
        // The warning is expected exactly when the stored rate differs from the typed one; for
        // example, 999 ends as 90 with the warning, while 85 ends as 85 without it.
        QCOMPARE(messages.contains("折扣填写不正确"), stored != typed.toLongLong());
        // Both the database and the grid must show the stored rate once the editor has closed.
        QCOMPARE(count(folder.dbPath(), folder.currentKey(), "select mrate from disrate where mtype='金卡'"), stored);
        QCOMPARE(view->model()->index(0, 1).data().toString(), QString::number(stored));
    }

    void tillKeepsItsRulesUntilRestarted()
    {
        test::ProgramFolder folder;
        {
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            // The goods row is priced 60 and has a special-price row for goods 1, which
            // setSpecialPrice later changes to 55.
            c.execScript("insert into goods(goods_id,barcode,goods_no,name,price,costprice,amount,ifdis,ifaddup,unit,hide)"
                         " values (1,'690001','A1','茶叶',60,30,50,-1,-1,'盒',0);"
                         "insert into tejia values(1,50)");
        }
        auto app = std::make_unique<till::TillApp>();
        // Only the cashier password is queued for this till's login on start.
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder.path(), *app), till::StartResult::Started);
        till::TmainForm* sale = app->mainForm.get();
        {
            // The owner saves spend-save and a new special price while the till runs.
            db::Connection c;
            c.open(folder.dbPath(), folder.currentKey());
            // These rules are saved while the first till is already running; an empty returned
            // string means the save succeeded.
            bo::PromotionRules r;
            r.manjian = true;
            r.man = "100";
            r.jian = "10";
            r.manjianEx = false;
            QCOMPARE(bo::savePromotionRules(c, r), QString());
            QCOMPARE(bo::setSpecialPrice(c, 1, "55"), QString());
        }
        sale->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sale));
        for (int i = 0; i < 2; ++i) {
            test::checked::typeText("690001");
            test::checked::press(Qt::Key_Return);
        }
        // The new special price shows at the next scan; the spend-save rule waits for a restart.
        QCOMPARE(sale->realmoneyEdit->text(), QStringLiteral("110.00"));
        app.reset();

        // A fresh till on the same folder loads the saved rule.
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder.path(), *app), till::StartResult::Started);
        sale = app->mainForm.get();
        sale->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sale));
        for (int i = 0; i < 2; ++i) {
            test::checked::typeText("690001");
            test::checked::press(Qt::Key_Return);
        }
        // After the restart, 2 × 55 = 110 reaches 100, so 10 comes off and the total is 100.00.
        QCOMPARE(sale->realmoneyEdit->text(), QStringLiteral("100.00"));
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test, with cleanup run
// after each one.
QTEST_MAIN(TestSettingsFlow)
#include "tst_settingsflow.moc"
