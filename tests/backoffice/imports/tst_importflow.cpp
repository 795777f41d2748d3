// The goods import as a shop owner uses it, through the real main window: 商品录入 → 批量导入 →
// 选择Excel文件 → 导入1条测试 → 全部导入, then the imported goods on the goods browse page. Also the
// mapping changed after a test, which turns "全部导入" off again.
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/imports/importform.h"
#include "backoffice/imports/memimportform.h"
#include "common/cloudpost.h"
#include "common/memberbody.h"
#include "common/filedialog.h"
#include "common/footergrid.h"
#include "common/inifile.h"
#include "tests/support/backoffice.h"
#include "tests/support/goodsworkbook.h"
#include "tests/support/dialogs.h"
#include "tests/support/fakecloud.h"
#include "tests/support/messages.h"

#include <QtTest>

#include <QCheckBox>
#include <QDateEdit>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <xlsxwriter.h>

using namespace tl;
using bo::imports::TimportForm;

namespace {

// Types the column numbers 1..9 into the mapping lists, as a person picks them.
void mapColumns(TimportForm& form)
{
    for (int f = 0; f < bo::imports::GoodsFieldCount; ++f) {
        QComboBox* list = form.fieldCbx[f];
        list->lineEdit()->selectAll();
        QTest::keyClicks(list->lineEdit(), QString::number(f + 1));
    }
}

// Writes the rows as text cells (an empty text: no cell) into a new workbook at `path`.
void writeTextSheet(const QString& path, const QList<QStringList>& rows)
{
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                worksheet_write_string(ws, r, c, rows[r][c].toUtf8().constData(), nullptr);
    workbook_close(wb);
}

// The member dialog on `path`: columns 1..6 mapped, the test, then the full import to its end.
void importMembersThroughDialog(bo::imports::TmemimportForm& form, const QString& path, const std::function<void()>& afterTest = {})
{
    form.show();
    form.loadFile(path);
    QTRY_VERIFY(form.intestBtn->isEnabled());
    for (int f = 0; f < 6; ++f)
        form.fieldCbx[f]->setEditText(QString::number(f + 1));
    QTest::mouseClick(form.intestBtn, Qt::LeftButton);
    QVERIFY(form.batchInBtn->isEnabled());
    if (afterTest)
        afterTest();
    QTest::mouseClick(form.batchInBtn, Qt::LeftButton);
    QTRY_VERIFY(form.logMemo->toPlainText().contains("会员批量导入操作完成！"));
}

}  // namespace

class TestImportFlow : public QObject {
    Q_OBJECT

private slots:
    void goodsFromWorkbookToBrowsePage()
    {
        test::BackOfficeAfterLogin s;
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form.get()));
        const QString workbook = test::writeGoodsWorkbook(s.folder.path());
        // The database files are listed first, the workbooks chosen at start.
        QList<msg::FileRequest> asked;
        msg::setFileHandler([&](const msg::FileRequest& r) {
            asked << r;
            return r.selectedFilter.startsWith("电子表格文件") ? workbook : QString();
        });
        test::MessageRecorder messages;

        s.form->itemButton("商品管理", "商品录入")->click();
        QWidget* entry = s.form->page("GoodsInsheet");
        QVERIFY(entry);
        auto* piliang = entry->findChild<QPushButton*>("piliangBtn");
        QVERIFY(piliang && piliang->isEnabled());

        bool driven = false;
        test::whenModalShown<TimportForm>([&](TimportForm& form) {
            QVERIFY(!form.testBtn->isEnabled());
            QTest::mouseClick(form.openBtn, Qt::LeftButton);
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].filter, QStringLiteral("数据库文件 (db.dat dat.db);;电子表格文件(*.xls) (*.xls *.xlsx)"));
            QCOMPARE(asked[0].selectedFilter, QStringLiteral("电子表格文件(*.xls) (*.xls *.xlsx)"));
            QTRY_VERIFY(form.testBtn->isEnabled());
            QCOMPARE(form.countLabel->text(), QStringLiteral("共有3条数据"));
            QCOMPARE(form.grid->model()->index(0, 3).data().toString(), QStringLiteral("3货号"));
            QCOMPARE(form.grid->cellText(2, 2), QStringLiteral("导入乙"));   // as the grid paints it
            mapColumns(form);
            QTest::mouseClick(form.testBtn, Qt::LeftButton);
            QTRY_VERIFY(form.importBtn->isEnabled());
            QCOMPARE(messages.shown.value(0).text, QStringLiteral("商品导入数据测试成功"));
            // Nothing stored by the test; the mapping remembered.
            db::Query q(s.dm->ZConnection, "select count(*) from goods where barcode like '697000%'");
            q.open();
            QCOMPARE(q.value(0).toInt(), 0);
            QCOMPARE(IniFile(s.folder.file("import.ini")).readString("opt", "typeEdit", ""), QStringLiteral("9"));

            QTest::mouseClick(form.importBtn, Qt::LeftButton);
            QTRY_VERIFY(form.logMemo->toPlainText().contains("商品批量导入操作完成！"));
            QVERIFY(!form.importBtn->isEnabled());
            QCOMPARE(messages.shown.value(1).text, QStringLiteral("导入数据成功"));
            form.grab().save(QDir::temp().filePath("tillora-goodsimport.png"));
            driven = true;
            form.reject();
        });
        QTest::mouseClick(piliang, Qt::LeftButton);
        QVERIFY(driven);
        QVERIFY(QFileInfo::exists(s.folder.path() + "数据库备份/批量导入前备份-" + QDate::currentDate().toString("yyMMdd") + ".nbak"));

        s.form->itemButton("商品管理", "商品浏览")->click();
        auto* browse = qobject_cast<bo::Goodsbrwsheet*>(s.form->page("Goodsbrwsheet"));
        QVERIFY(browse);
        QStringList shown;
        QAbstractItemModel* m = browse->goodsDBGrid->model();
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                shown << m->index(r, c).data().toString();
        for (const char* name : {"导入甲", "导入乙", "导入丙"})
            QVERIFY2(shown.contains(QString::fromUtf8(name)), name);
        msg::setFileHandler({});
    }

    void mappingChangedAfterTestNeedsNewTest()
    {
        test::ProgramFolder folder;
        db::Connection conn;
        conn.open(folder.dbPath(), folder.currentKey());
        const QString workbook = test::writeGoodsWorkbook(folder.path());
        test::MessageRecorder messages;
        TimportForm form(conn);
        form.show();
        form.loadFile(workbook);
        QTRY_VERIFY(form.testBtn->isEnabled());
        mapColumns(form);
        QTest::mouseClick(form.testBtn, Qt::LeftButton);
        QVERIFY(form.importBtn->isEnabled());
        form.fieldChk[bo::imports::Price2]->click();
        QVERIFY(!form.importBtn->isEnabled());
        // A second test the same day makes no second backup.
        const int logLines = form.logMemo->toPlainText().count("已备份数据库文件");
        QCOMPARE(logLines, 1);
        form.fieldCbx[bo::imports::Price2]->setEditText("7");
        QTest::mouseClick(form.testBtn, Qt::LeftButton);
        QVERIFY(form.importBtn->isEnabled());
        QCOMPARE(form.logMemo->toPlainText().count("已备份数据库文件"), 1);
    }

    // A goods sheet that holds, for an existing barcode, only the barcode, the amount and a date in
    // the price column: the goods keeps its name, prices, number and category; the log says which
    // cells were kept.
    void goodsSheetWithGapsKeepsStoredValues()
    {
        test::ProgramFolder folder;
        db::Connection conn;
        conn.open(folder.dbPath(), folder.currentKey());
        conn.execScript("insert into goods(barcode,name,goods_no,amount,costprice,price,class_name,hide) "
                        "values('6901','可乐','G1',10,2.5,4,'饮料',0)");
        const QString path = folder.path() + "补货.xlsx";
        lxw_workbook* wb = workbook_new(path.toUtf8().constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* day = workbook_add_format(wb);
        format_set_num_format(day, "yyyy-mm-dd");
        const char* titles[] = {"条码", "名称", "货号", "数量", "进价", "售价", "会员价", "规格", "类别"};
        for (int c = 0; c < 9; ++c)
            worksheet_write_string(ws, 0, c, titles[c], nullptr);
        worksheet_write_string(ws, 1, 0, "6901", nullptr);
        worksheet_write_number(ws, 1, 3, 5, nullptr);
        lxw_datetime date{2026, 1, 5, 0, 0, 0};
        worksheet_write_datetime(ws, 1, 5, &date, day);
        workbook_close(wb);

        test::MessageRecorder messages;
        TimportForm form(conn);
        form.show();
        form.loadFile(path);
        QTRY_VERIFY(form.testBtn->isEnabled());
        mapColumns(form);
        QTest::mouseClick(form.testBtn, Qt::LeftButton);
        QTRY_VERIFY(form.importBtn->isEnabled());
        QTest::mouseClick(form.importBtn, Qt::LeftButton);
        QTRY_VERIFY(form.logMemo->toPlainText().contains("商品批量导入操作完成！"));
        QCOMPARE(messages.shown.value(1).text, QStringLiteral("导入数据成功"));
        const QString log = form.logMemo->toPlainText();
        QVERIFY2(log.contains("第1行第2列（商品名称）为空，保留原值。"), qPrintable(log));
        QVERIFY2(log.contains("第1行第6列（零售价格）“2026-01-05”不是数字，保留原值。"), qPrintable(log));
        db::Query q(conn, "select name,goods_no,amount,costprice,price,class_name from goods where barcode='6901'");
        q.open();
        QCOMPARE(QStringList({q.text("name"), q.text("goods_no"), q.text("amount"), q.text("costprice"), q.text("price"),
                              q.text("class_name")}),
                 QStringList({"可乐", "G1", "15", "2.5", "4", "饮料"}));
    }

    // A member sheet whose row for an existing card holds only the card number keeps that card's
    // data; a row with a discount the entry page refuses is left out, said in the log and in the
    // closing message, and the other rows are imported.
    void memberSheetWithGapsAndBadDiscount()
    {
        test::ProgramFolder folder;
        db::Connection conn;
        conn.open(folder.dbPath(), folder.currentKey());
        conn.execScript("insert into member(card_id,name,tel,discount,status) values('V9','老王','138',90,-1)");
        const QString path = folder.path() + "会员.xlsx";
        writeTextSheet(path, {{"卡号", "姓名", "电话", "地址", "邮箱", "折扣"},
                              {"V9", "", "", "", "", ""},
                              {"V10", "坏", "", "", "", "999"},
                              {"V11", "好", "", "", "", "95"}});
        test::MessageRecorder messages;
        bo::imports::TmemimportForm form(conn, [] { return false; }, [] { return QString(); });
        importMembersThroughDialog(form, path);
        QCOMPARE(messages.shown.value(1).text, QStringLiteral("导入数据成功\n1行数据不正确，未导入，详情见下方记录。"));
        const QString log = form.logMemo->toPlainText();
        QVERIFY2(log.contains("第1行第2列（会员姓名）为空，保留原值。"), qPrintable(log));
        QVERIFY2(log.contains("会员卡“V10”未导入：第2行第6列折扣“999”填写不正确，应为1到100的整数。"), qPrintable(log));
        db::Query q(conn, "select card_id||'|'||name||'|'||tel||'|'||discount from member where card_id like 'V%' order by card_id");
        q.open();
        QStringList rows;
        for (q.first(); !q.eof(); q.next())
            rows << q.value(0).toString();
        QCOMPARE(rows, QStringList({"V11|好||95", "V9|老王|138|90"}));
    }

    // The member dialog: the test sends nothing; the full import stores the rows and then tells
    // the cloud of each, from its worker, while the dialog stays usable.
    void membersPostedAfterCommit()
    {
        test::FakeCloud cloud;
        QVERIFY(cloud.startTls());
        cloud.on(members::kMemberUpdatePath, "true");
        test::ProgramFolder folder;
        db::Connection conn;
        conn.open(folder.dbPath(), folder.currentKey());
        const QString path = folder.path() + "会员.xlsx";
        writeTextSheet(path, {{"卡号", "姓名", "电话", "地址", "邮箱", "折扣"},
                              {"V001", "张三", "139", "路", "a@b", "95"},
                              {"V002", "李四", "138", "", "", "九折"},
                              {"合计", "", "", "", "", ""}});

        test::MessageRecorder messages;
        bo::imports::TmemimportForm form(conn, [] { return true; }, [] { return QStringLiteral("S1"); });
        QCOMPARE(form.enddate->date(), QDate::currentDate().addDays(730));
        importMembersThroughDialog(form, path, [&] {
            QCOMPARE(messages.shown.value(0).text, QStringLiteral("会员导入数据测试成功"));
            QTest::qWait(200);
            QVERIFY(cloud.requests(members::kMemberUpdatePath).isEmpty());
        });
        QVERIFY(cloud::WaitForPosts(10000));
        QStringList cards;
        for (const auto& r : cloud.requests(members::kMemberUpdatePath))
            cards << QString::fromUtf8(r.body).section("\"card_id\":\"", 1).section('"', 0, 0);
        QCOMPARE(cards, QStringList({"V001", "V002"}));
        db::Query q(conn, "select card_id,discount from member where card_id like 'V%' order by card_id");
        q.open();
        QCOMPARE(q.rowCount(), 2);
        q.seek(1);
        QCOMPARE(q.value(1).toDouble(), 100.0);
    }
};

QTEST_MAIN(TestImportFlow)
#include "tst_importflow.moc"
