// The pages 财务支出 and 记账管理 with their dialogs: the refusals of the dialogs, day ranges that
// keep every moment of the last day, footers summed in cents, an edited expense that stays on the
// day it was paid, and a receivable that moves between the two tabs.
#include "backoffice/books/bookkeeping.h"
#include "backoffice/books/bookspages.h"
#include "common/footergrid.h"
#include "store/db.h"
#include "store/rowsmodel.h"
#include "tests/support/dialogs.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"

#include <QApplication>
#include <QtTest>

using namespace tl;
using namespace tl::books;

// init and cleanup give each test function a fresh folder and connection; context fixes the user
// to "店长" and the day to 2026-12-13, so stored dates can be compared as text.
class TestBooksPages : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    // Opened in init, and closed in cleanup before the folder is reset.
    db::Connection conn;
    // Fed to the pages through context; new expenses and receivables are expected to carry this
    // day.
    const QDate today{2026, 12, 13};

    void exec(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::ExecQuerySQL(q, sql, p);
    }
    QVariant scalar(const QString& sql, const db::Params& p = {})
    {
        db::Query q(conn);
        db::OpenQuerySQL(q, sql, p);
        return q.value(0);
    }
    // Grid cells use the given sign; receivablesTabsAndFooters passes "€" to see the footers
    // follow it there.
    BooksContext context(const QString& sign = QStringLiteral("$"))
    {
        BooksContext c;
        c.conn = &conn;
        c.currencySign = [sign] { return sign; };
        c.currentUser = [] { return QStringLiteral("店长"); };
        c.today = [this] { return today; };
        return c;
    }
    // Each row's text in column c as the grid formats it, e.g. "$0.10".
    static QStringList column(const ui::FooterGrid* g, int c)
    {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->cellText(r, c);
        return out;
    }
    // One text per column, empty where a column has no footer.
    static QStringList footer(const ui::FooterGrid* g)
    {
        QStringList out;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            out << g->footerText(c);
        return out;
    }

private slots:
    // Runs before each test function: a new program folder whose database is opened with the
    // current key.
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        conn.open(folder->dbPath(), folder->currentKey());
    }
    void cleanup()
    {
        conn.close();
        folder.reset();
    }

    // 20 characters pass and 21 fail, counted after trimming; an amount must be at least one cent,
    // so 0.004 fails like 0, a negative or an empty field.
    void expenseChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("message");
        QTest::newRow("20 characters") << QString(20, QChar(u'房')) << "12.5" << "保存成功!";
        QTest::newRow("21 characters") << QString(21, QChar(u'房')) << "12.5" << "用途字数不能超过20个字符!";
        QTest::newRow("20 after trimming") << QStringLiteral("  ") + QString(20, QChar('a')) + "  " << "1" << "保存成功!";
        QTest::newRow("zero") << "房租" << "0" << "金额必须大于0!";
        QTest::newRow("below a cent") << "房租" << "0.004" << "金额必须大于0!";
        QTest::newRow("negative") << "房租" << "-50" << "金额必须大于0!";
        QTest::newRow("empty amount") << "房租" << "" << "金额必须大于0!";
    }
    // The dialog as the owner fills it: a refusal keeps it open with what was typed.
    void expenseChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, money);
        QFETCH(QString, message);
        test::MessageRecorder messages;
        TFrmFinanceEdt dlg(context());
        dlg.show();
        // The register is the context's user and cannot be changed; the source defaults to 钱箱 and
        // cannot be typed over.
        QCOMPARE(dlg.userEdt->text(), QStringLiteral("店长"));
        QVERIFY(!dlg.userEdt->isEnabled());
        QCOMPARE(dlg.fromedt->currentText(), QStringLiteral("钱箱"));
        QVERIFY(!dlg.fromedt->isEditable());
        dlg.nameEdt->setText(name);
        dlg.moneyEdt->setText(money);
        QTest::mouseClick(dlg.saveBtn, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{message});
        const bool stored = message == QStringLiteral("保存成功!");
        // A refusal leaves result() at QDialog's Rejected default.
        QCOMPARE(dlg.result(), stored ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(messages.shown[0].icon, stored ? msg::Icon::Information : msg::Icon::Error);
        QCOMPARE(scalar("select count(*) from extrapay").toInt(), stored ? 1 : 0);
        if (stored) {
            QCOMPARE(scalar("select name from extrapay").toString(), name.trimmed());
            // The context's day, stored as a date with no time.
            QCOMPARE(scalar("select registime from extrapay").toString(), QStringLiteral("2026-12-13"));
            QCOMPARE(scalar("select register||'|'||payfrom from extrapay").toString(), QStringLiteral("店长|钱箱"));
        } else {
            // Refused input stays exactly as typed, untrimmed.
            QCOMPARE(dlg.nameEdt->text(), name);
            QCOMPARE(dlg.moneyEdt->text(), money);
        }
    }

    // Range bounds on the stored text give the same rows as date() did, moments of the last day
    // included; the footer sums in cents.
    void expenseRangeAndFooter()
    {
        struct E { const char* day; double pay; };
        // Worked case for 12-01..12-13: only 0.10, 0.20 and 7 count. A text bound of <=
        // '2026-12-13' would drop "2026-12-13 23:59:59", since the longer string sorts after it;
        // the count of 3 catches that.
        const E rows[] = {{"2026-11-30 23:59:59", 100},   // the day before
                          {"2026-12-01", 0.10},
                          {"2026-12-01 00:00:00", 0.20},
                          {"2026-12-13 23:59:59", 7},
                          {"2026-12-14", 1000},            // the day after
                          {"2026-12-14 00:00:00", 1000}};
        for (const E& e : rows)
            exec("insert into extrapay(name,pay,payfrom,register,registime) values('x',:p,'钱箱','a',:d)",
                 {{":p", e.pay}, {":d", e.day}});
        db::Query q(conn);
        openExpenses(q, QDate(2026, 12, 1), QDate(2026, 12, 13));
        QStringList got;
        for (q.first(); !q.eof(); q.next())
            got << q.text("registime");
        // The reference query using date(), ordered by eid, the order openExpenses must match.
        db::Query old(conn);
        db::OpenQuerySQL(old, "select registime from extrapay where date(registime) >= '2026-12-01' and "
                              "date(registime) <= '2026-12-13' order by eid");
        QStringList expected;
        for (old.first(); !old.eof(); old.next())
            expected << old.text("registime");
        QCOMPARE(got, expected);
        QCOMPARE(got.size(), 3);

        TfinanceSheet page(context());
        page.show();
        // The default range runs from the first of today's month to today.
        page.financesheetShow();
        QCOMPARE(page.financeFromDate->date(), QDate(2026, 12, 1));
        QCOMPARE(page.financeToDate->date(), today);
        QCOMPARE(column(page.financeGrid, 3), (QStringList{"$0.10", "$0.20", "$7.00"}));
        // "￥" whatever the shop's sign; 0.10 + 0.20 + 7 in cents.
        QCOMPARE(footer(page.financeGrid), (QStringList{"总计：", "", "", "￥7.30", "", ""}));

        // Down to the 1st alone: 0.10 + 0.20 sums to 0.30 in cents. A range with no rows still
        // shows ￥0.00.
        page.financeToDate->setDate(QDate(2026, 12, 1));
        QTest::mouseClick(page.queryBtn, Qt::LeftButton);
        QCOMPARE(page.financeGrid->footerText(3), QStringLiteral("￥0.30"));
        page.financeFromDate->setDate(QDate(2027, 1, 1));
        page.financeToDate->setDate(QDate(2027, 1, 31));
        QTest::mouseClick(page.queryBtn, Qt::LeftButton);
        QCOMPARE(page.financeGrid->footerText(3), QStringLiteral("￥0.00"));
    }

    // Editing last month's expense keeps the day it was paid (the till's cash box counts today's).
    void editedExpenseKeepsItsDay()
    {
        // Paid on 11-20 by 小王, long before the fixed today.
        exec("insert into extrapay(name,pay,payfrom,register,registime,remark) "
             "values('进货运费',30,'钱箱','小王','2026-11-20','')");
        test::MessageRecorder messages;
        TfinanceSheet page(context());
        page.show();
        page.financeFromDate->setDate(QDate(2026, 11, 1));
        page.financeToDate->setDate(QDate(2026, 11, 30));
        QTest::mouseClick(page.queryBtn, Qt::LeftButton);
        QCOMPARE(column(page.financeGrid, 1), QStringList{"进货运费"});
        page.financeGrid->selectRow(0);
        // Registered before the click on editBtn, so it handles the dialog that click opens.
        test::whenModalShown<TFrmFinanceEdt>([](TFrmFinanceEdt& d) {
            QCOMPARE(d.nameEdt->text(), QStringLiteral("进货运费"));
            QCOMPARE(d.moneyEdt->text(), QStringLiteral("30.00"));
            QCOMPARE(d.userEdt->text(), QStringLiteral("小王"));
            d.moneyEdt->setText("35.5");
            // Index 1 of the source list is 店主自付, as the stored row shows.
            d.fromedt->setCurrentIndex(1);
            QTest::mouseClick(d.saveBtn, Qt::LeftButton);
        });
        QTest::mouseClick(page.editBtn, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"保存成功!"});
        // The day and the register stay as they were; only the amount and the source change.
        QCOMPARE(scalar("select registime||'|'||pay||'|'||payfrom||'|'||register from extrapay").toString(),
                 QStringLiteral("2026-11-20|35.5|店主自付|小王"));
        QCOMPARE(column(page.financeGrid, 3), QStringList{"$35.50"});
        QCOMPARE(page.financeGrid->footerText(3), QStringLiteral("￥35.50"));
        // Nothing of it lands in today's drawer expenses.
        QCOMPARE(scalar("select total(pay) from extrapay where payfrom='钱箱' and date(registime)=date('2026-12-13')")
                     .toDouble(),
                 0.0);

        messages.shown.clear();
        // Only the first confirmation is answered No, so the row stays; the second goes ahead and
        // deletes it.
        messages.answers = {msg::Answer::No};
        page.financeGrid->selectRow(0);
        QTest::mouseClick(page.deleteBtn, Qt::LeftButton);
        QCOMPARE(scalar("select count(*) from extrapay").toInt(), 1);
        QTest::mouseClick(page.deleteBtn, Qt::LeftButton);
        QCOMPARE(messages.texts(), (QStringList{"确定删除该条数据吗？", "确定删除该条数据吗？"}));
        QCOMPARE(scalar("select count(*) from extrapay").toInt(), 0);
        QCOMPARE(page.financeGrid->footerText(3), QStringLiteral("￥0.00"));
    }

    // A receivable may be negative but not zero, and a name of only spaces counts as empty.
    void receivableChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative accepted") << "李四" << "-50" << "保存成功!";
        QTest::newRow("zero") << "李四" << "0" << "金额不能为0!";
        QTest::newRow("empty name") << "   " << "20" << "姓名不能为空!";
    }
    void receivableChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, money);
        QFETCH(QString, message);
        test::MessageRecorder messages;
        TFrmJizhang dlg(context());
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.nameEdt->setText(name);
        dlg.moneyEdt->setText(money);
        // The remark is stored as typed, with its spaces.
        dlg.remarkEdt->setText(" 月底结 ");
        QTest::mouseClick(dlg.saveBtn, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{message});
        if (message != QStringLiteral("保存成功!")) {
            QCOMPARE(messages.shown[0].icon, msg::Icon::Warning);
            QCOMPARE(scalar("select count(*) from regmoney").toInt(), 0);
            // Focus returns to the field at fault: the amount for zero, the name otherwise.
            QTRY_COMPARE(QApplication::focusWidget(),
                         message == QStringLiteral("金额不能为0!") ? static_cast<QWidget*>(dlg.moneyEdt) : dlg.nameEdt);
            return;
        }
        // Money is read back as a real ("-50.0"); indate is today and status 0, which puts the row
        // on the first tab.
        QCOMPARE(scalar("select name||'|'||money||'|'||register||'|'||indate||'|'||status||'|'||remark from regmoney")
                     .toString(),
                 QStringLiteral("李四|-50.0|店长|2026-12-13|0| 月底结 "));
    }

    // Two tabs on the state, their footers in the shop's sign, and the move once received.
    void receivablesTabsAndFooters()
    {
        // 戊 (11-30) falls before the default range, so the first tab shows 甲, 乙 and 丙; 丁 with
        // status -1 is on the second tab.
        exec("insert into regmoney(name,tel,money,register,indate,status) values"
             "('甲','1',0.1,'a','2026-12-01',0),('乙','2',0.2,'a','2026-12-13 23:59:59',0),"
             "('丙','3',-0.3,'a','2026-12-02',0),('丁','4',9,'a','2026-12-03',-1),('戊','5',99,'a','2026-11-30',0)");
        test::MessageRecorder messages;
        TjizhangSheet page(context(QStringLiteral("€")));
        page.show();
        page.jizhangsheetShow();
        QCOMPARE(page.jzPageContrl->tabText(0), QStringLiteral("未收款项"));
        QCOMPARE(page.jzPageContrl->tabText(1), QStringLiteral("已收款项"));
        QCOMPARE(column(page.jzGrid1, 0), (QStringList{"甲", "乙", "丙"}));
        // 0.1 + 0.2 - 0.3 is 0 in cents: never "-0.00".
        QCOMPARE(footer(page.jzGrid1), (QStringList{"总计：", "3", "€0.00", "", "", "", ""}));
        QCOMPARE(footer(page.jzGrid2), (QStringList{"总计：", "1", "€9.00", "", "", "", ""}));

        page.jzGrid1->selectRow(0);
        test::whenModalShown<TFrmJizhang>([](TFrmJizhang& d) {
            QCOMPARE(d.nameEdt->text(), QStringLiteral("甲"));
            QCOMPARE(d.moneyEdt->text(), QStringLiteral("0.10"));
            QVERIFY(!d.statusChk->isChecked());
            // Clicked at x=8 to hit the box itself rather than its label.
            QTest::mouseClick(d.statusChk, Qt::LeftButton, {}, QPoint(8, d.statusChk->height() / 2));
            QTest::mouseClick(d.saveBtn, Qt::LeftButton);
        });
        QTest::mouseClick(page.editBtn, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{"保存成功!"});
        // Once received, 甲 moves to the second tab with status -1, today's indate and the current
        // user as register; that tab's footer becomes 9 + 0.10 = €9.10.
        QCOMPARE(column(page.jzGrid1, 0), (QStringList{"乙", "丙"}));
        page.jzPageContrl->setCurrentIndex(1);
        QCOMPARE(column(page.jzGrid2, 0), (QStringList{"甲", "丁"}));
        QCOMPARE(page.jzGrid2->footerText(2), QStringLiteral("€9.10"));
        QCOMPARE(scalar("select indate||'|'||register||'|'||status from regmoney where name='甲'").toString(),
                 QStringLiteral("2026-12-13|店长|-1"));

        // Row 1 of the second tab is 丁.
        page.jzGrid2->selectRow(1);
        QTest::mouseClick(page.deleteBtn, Qt::LeftButton);
        QCOMPARE(column(page.jzGrid2, 0), QStringList{"甲"});
        QCOMPARE(scalar("select count(*) from regmoney where name='丁'").toInt(), 0);
    }

    // A failed write tells the database's reason and keeps the dialog open with what was typed.
    void failedSaveKeepsTheDialog()
    {
        // Every insert into extrapay aborts with "refused", and the message must carry that text.
        exec("create trigger nope before insert on extrapay begin select raise(abort,'refused'); end");
        test::MessageRecorder messages;
        TFrmFinanceEdt dlg(context());
        dlg.show();
        dlg.nameEdt->setText("水电");
        dlg.moneyEdt->setText("80");
        QTest::mouseClick(dlg.saveBtn, Qt::LeftButton);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].icon, msg::Icon::Error);
        QVERIFY(messages.shown[0].text.contains("refused"));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.nameEdt->text(), QStringLiteral("水电"));
        QCOMPARE(scalar("select count(*) from extrapay").toInt(), 0);
    }
};

QTEST_MAIN(TestBooksPages)
#include "tst_bookspages.moc"
