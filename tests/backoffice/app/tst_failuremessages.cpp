// What a user reads when an action of the back office fails: one case per page, each made to fail
// for real (a database the program may not write, a trigger that refuses the change, a missing
// table, a backup folder that cannot be made) and driven by clicks in the real main window. The
// error box must say which action failed, and say it in Chinese.
#include "backoffice/app/mainform.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/goods/goodsinsheet.h"
#include "backoffice/imports/importform.h"
#include "backoffice/members/memberdialogs.h"
#include "backoffice/members/membersheet.h"
#include "backoffice/reports/statspages.h"
#include "backoffice/settings/settingsheet.h"
#include "backoffice/stock/yidongsheet.h"
#include "backoffice/users/usersheets.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "store/db.h"
#include "tests/support/backoffice.h"
#include "tests/support/goodsworkbook.h"
#include "tests/support/dialogs.h"
#include "tests/support/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QtTest>


using namespace tl;

namespace {

struct Started : test::BackOfficeAfterLogin {
    void exec(const QString& sql)
    {
        db::Query q(dm->ZConnection);
        db::ExecQuerySQL(q, sql);
    }
    // Clicks the item's button in its section and returns the page registered under `name`, cast
    // to Page; null when the button or the cast is missing, which each case checks with QVERIFY.
    template <class Page>
    Page* open(const QString& section, const QString& item, const QString& name)
    {
        QToolButton* button = form->itemButton(section, item);
        if (!button)
            return nullptr;
        button->click();
        return qobject_cast<Page*>(form->page(name));
    }
};

// Types `text` into `edit`; Chinese arrives from the input method as one committed string.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // Selecting all first makes the typed text replace whatever the edit held.
    edit->selectAll();
    bool latin = true;
    for (const QChar c : text)
        latin = latin && c.unicode() < 0x80;
    // Plain ASCII such as "6901234567892" is typed key by key; any character at or above 0x80, as
    // in "矿泉水", sends the whole text as one committed string.
    if (latin) {
        QTest::keyClicks(edit, text);
        return;
    }
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

void doubleClickRow(ui::FooterGrid* grid, int row, int column)
{
    QTableView* view = grid->view();
    const QPoint at = view->visualRect(view->model()->index(row, column)).center();
    // The single click selects the cell's row before the double click opens it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Whether a user who reads no English understands the text: no English word is left in it. The
// program folder's path and the names of tables (which the text shows as they are) do not count.
bool readsAsChinese(QString text, const QString& folder)
{
    text.remove(folder);
    text.remove(QDir::toNativeSeparators(folder));
    // Word boundaries strip only whole names; at "goodschange" the "goods" branch fails its
    // closing boundary and "goodschange" matches instead.
    static const QRegularExpression identifier(QStringLiteral("\\b(orderlist|goods|member|seller|goodschange)\\b"));
    text.remove(identifier);
    // Any run of two or more Latin letters left over fails the text, and at least one CJK
    // ideograph is required. "无法创建文件夹" passes; a trailing "no such table" would fail.
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
    static const QRegularExpression ideograph(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return !text.contains(english) && text.contains(ideograph);
}

enum class Fault { ReadOnly, Trigger, NoOrderTable, BackupFolderBlocked };

struct Case {
    const char* name;
    Fault fault;
    std::function<void(Started&, test::MessageRecorder&)> act;
    QString expected;   // the start of the error box's text
};

// Built once; the data rows refer to its entries by index.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        // The goods entry keeps its own short text for a failed save.
        {"商品录入 save", Fault::ReadOnly,
         [](Started& s, test::MessageRecorder& messages) {
             auto* page = s.open<bo::GoodsInsheet>("商品管理", "商品录入", "GoodsInsheet");
             QVERIFY(page);
             typeInto(page->barcodeinputEdit, "6901234567892");
             typeInto(page->nameEdit, "矿泉水");
             typeInto(page->priceEdit, "2");
             typeInto(page->amountEdit, "5");
             QTest::mouseClick(page->saveBtn, Qt::LeftButton);
         },
         "入库错误"},
        {"商品浏览 delete", Fault::ReadOnly,
         [](Started& s, test::MessageRecorder& messages) {
             auto* page = s.open<bo::Goodsbrwsheet>("商品管理", "商品浏览", "Goodsbrwsheet");
             QVERIFY(page);
             QTRY_VERIFY(page->goodsModel->rowCount() > 0);
             page->goodsDBGrid->selectRow(0);
             page->deleteAct->trigger();
         },
         "删除商品失败：数据库文件只读，无法写入"},
        {"库存异动 save", Fault::Trigger,
         [](Started& s, test::MessageRecorder& messages) {
             auto* page = s.open<stock::yidongSheet>("商品管理", "库存异动", "yidongSheet");
             QVERIFY(page);
             // Registered before the click below, because the click opens the dialog modally and
             // returns only once it is closed; Return on barcode 111 looks up the goods row the
             // test inserted.
             test::whenModalShown<stock::TaddyidongForm>([](stock::TaddyidongForm& f) {
                 typeInto(f.barcodeEdit, "111");
                 QTest::keyClick(f.barcodeEdit, Qt::Key_Return);
                 QTRY_COMPARE(f.nameEdit->text(), QStringLiteral("可乐"));
                 typeInto(f.amountEdit, "2");
                 QTest::mouseClick(f.saveBtn, Qt::LeftButton);
             });
             QTest::mouseClick(page->addBtn, Qt::LeftButton);
         },
         "保存库存异动失败：数据库的触发器拒绝了这次修改（本店不许改动）"},
        {"会员浏览 delete", Fault::ReadOnly,
         [](Started& s, test::MessageRecorder& messages) {
             auto* page = s.open<members::TmemberSheet>("会员管理", "会员浏览", "memberSheet");
             QVERIFY(page);
             QTRY_VERIFY(page->memberTbl->rowCount() > 0);
             page->memberGrid->selectRow(0);
             QTest::mouseClick(page->deleteBtn, Qt::LeftButton);
         },
         "删除会员失败：数据库文件只读，无法写入"},
        // The member editor keeps its own text for a failed save.
        {"会员 editor save", Fault::ReadOnly,
         [](Started& s, test::MessageRecorder& messages) {
             auto* page = s.open<members::TmemberSheet>("会员管理", "会员浏览", "memberSheet");
             QVERIFY(page);
             QTRY_VERIFY(page->memberTbl->rowCount() > 0);
             // Same order: the handler first, then the double click on the member row that opens
             // the editor.
             test::whenModalShown<members::TmemberEditfrm>([](members::TmemberEditfrm& f) {
                 typeInto(f.telEdit, "13900000002");
                 QTest::mouseClick(f.saveBtn, Qt::LeftButton);
             });
             doubleClickRow(page->memberGrid, 0, 1);
         },
         "编辑会员信息发生错误"},
        {"系统用户 save", Fault::ReadOnly,
         [](Started& s, test::MessageRecorder& messages) {
             auto* page = s.open<bo::TsellerSheet>("用户管理", "系统用户", "sellerSheet");
             QVERIFY(page);
             QTest::mouseClick(page->addBtn, Qt::LeftButton);
             typeInto(page->sellerEdit, "cashier2");
             typeInto(page->passEdit, "12345");
             typeInto(page->pass2Edit, "12345");
             QTest::mouseClick(page->saveBtn, Qt::LeftButton);
         },
         "保存用户失败：数据库文件只读，无法写入"},
        {"月汇总 read", Fault::NoOrderTable,
         [](Started& s, test::MessageRecorder& messages) {
             // The item's text carries its two trailing spaces as the bar shows it. The page loads
             // in the background, so it must be idle before the click and again after it.
             auto* page = s.open<reports::TyuetongjiSheet>("统计查询", "月汇总  ", "yuetongjiSheet");
             QVERIFY(page);
             QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);
             QTest::mouseClick(page->yuetongjiBtn, Qt::LeftButton);
             QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 10000);
         },
         "读取统计数据失败："},
        // The manual backup keeps its own heading and gives the reason below it.
        {"手工备份", Fault::BackupFolderBlocked,
         [](Started& s, test::MessageRecorder& messages) {
             auto* page = s.open<bo::TsettingSheet>("系统设置", "系统设置", "settingSheet");
             QVERIFY(page);
             // It lies inside "备份盘", which this fault turned into a file, so the folder cannot be
             // created.
             const QString target = s.folder.file("备份盘/手工备份.nBAK");
             // The file handler answers the save dialog with this path; it is reset afterwards so
             // later cases get the default again.
             msg::setFileHandler([target](const msg::FileRequest&) { return target; });
             QTest::mouseClick(page->bsSkinSpeedButton5, Qt::LeftButton);
             QTRY_VERIFY_WITH_TIMEOUT(!messages.shown.isEmpty(), 10000);
             msg::setFileHandler({});
         },
         "复制备份数据库时发生错误\n无法创建文件夹"},
        {"商品 Excel import", Fault::Trigger,
         [](Started& s, test::MessageRecorder& messages) {
             auto* entry = s.open<bo::GoodsInsheet>("商品管理", "商品录入", "GoodsInsheet");
             QVERIFY(entry);
             const QString workbook = test::writeGoodsWorkbook(s.folder.path());
             msg::setFileHandler([workbook](const msg::FileRequest&) { return workbook; });
             test::whenModalShown<bo::imports::TimportForm>([](bo::imports::TimportForm& f) {
                 QTest::mouseClick(f.openBtn, Qt::LeftButton);
                 QTRY_VERIFY(f.testBtn->isEnabled());
                 // Maps field i to workbook column i+1 before the test import, which then writes
                 // to goods and meets the trigger.
                 for (int i = 0; i < bo::imports::GoodsFieldCount; ++i) {
                     f.fieldCbx[i]->lineEdit()->selectAll();
                     QTest::keyClicks(f.fieldCbx[i]->lineEdit(), QString::number(i + 1));
                 }
                 QTest::mouseClick(f.testBtn, Qt::LeftButton);
             });
             QTest::mouseClick(entry->findChild<QPushButton*>("piliangBtn"), Qt::LeftButton);
             msg::setFileHandler({});
         },
         "测试导入商品失败：数据库的触发器拒绝了这次修改（本店不许改动）"},
    };
    return table;
}

}  // namespace

class TestFailureMessages : public QObject {
    Q_OBJECT

private slots:
    void failedActionIsNamedInChinese_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(cases().size()); ++i)
            QTest::newRow(cases()[i].name) << i;
    }

    void failedActionIsNamedInChinese()
    {
        QFETCH(int, index);
        const Case& c = cases()[index];
        Started s;
        // Inserted before any fault is set, so every page finds goods 111 and member A001 to act
        // on.
        s.exec("insert into goods(barcode,name,amount,hide,price) values('111','可乐',5,0,3)");
        s.exec("insert into member(card_id,name,tel,status) values('A001','张三','13800000001',-1)");
        s.form->show();
        // Waiting until the window is exposed lets the mouse clicks reach real widgets.
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        switch (c.fault) {
        case Fault::ReadOnly:
            // Every write of the back office's connection fails as on a read-only file.
            s.exec("PRAGMA query_only=1");
            break;
        case Fault::Trigger:
            // Creates refuse_goods_INSERT, refuse_goods_UPDATE and the two goodschange triggers;
            // each aborts with the text the expected messages quote.
            for (const char* table : {"goods", "goodschange"})
                for (const char* change : {"INSERT", "UPDATE"})
                    s.exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN "
                                          "SELECT RAISE(ABORT,'本店不许改动'); END")
                               .arg(QLatin1String(table), QLatin1String(change)));
            break;
        case Fault::NoOrderTable:
            // Every read of orderlist then fails because the table is missing.
            s.exec("ALTER TABLE orderlist RENAME TO orderlist_gone");
            break;
        case Fault::BackupFolderBlocked: {
            // Opening for writing creates an empty file under the folder's name; it stays on disk
            // after the QFile closes at the end of this block.
            QFile blocker(s.folder.file("备份盘"));   // a file where the folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            break;
        }
        }
        test::MessageRecorder messages;
        c.act(s, messages);
        // A failed QVERIFY inside act returns only from the lambda, so the test stops here itself.
        if (QTest::currentTestFailed())
            return;
        QStringList errors;
        // Only error and warning boxes count; the first one is the text checked.
        for (const msg::Request& r : messages.shown)
            if (r.icon == msg::Icon::Error || r.icon == msg::Icon::Warning)
                errors << r.text;
        QVERIFY2(!errors.isEmpty(), qPrintable(messages.texts().join(" | ")));
        const QString& text = errors.first();
        QVERIFY2(text.startsWith(c.expected), qPrintable(text));
        QVERIFY2(readsAsChinese(text, s.folder.path()), qPrintable(text));
        // Turns writes back on for the back office's connection before the fixture is destroyed.
        s.exec("PRAGMA query_only=0");
    }

    // A reason a library gives in English reaches the user in Chinese; Chinese stays as it is.
    void libraryReasonsInChinese_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file") << "Permission denied" << "没有访问权限";
        QTest::newRow("disk") << "No space left on device" << "磁盘已满";
        QTest::newRow("curl") << "Couldn't connect to server" << "无法连接服务器";
        QTest::newRow("unknown") << "frobnication failed" << "未知错误（frobnication failed）";
        QTest::newRow("chinese") << "找不到工作表" << "找不到工作表";
    }

    void libraryReasonsInChinese()
    {
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        // Known English reasons are translated, an unknown one is wrapped with its text kept in
        // brackets, and Chinese passes through unchanged.
        QCOMPARE(msg::chineseReason(reason), shown);
    }
};

QTEST_MAIN(TestFailureMessages)
#include "tst_failuremessages.moc"
