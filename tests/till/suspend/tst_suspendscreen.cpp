// Suspended sales on the real sale screen: F11 puts a sale aside, the till restarts, F12 and the
// recall window take it up again with its lines, salesperson and member; refusals and damaged
// files leave every sale where it was. Message boxes are answered by the recorder.
#include "store/db.h"
#include "tests/support/dialogs.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/programfolder.h"
#include "tests/support/tilllogin.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/members/cardinputform.h"
#include "till/sale/mainform.h"
#include "till/sale/salesform.h"
#include "till/settings/tillsettings.h"
#include "till/suspend/guadanform.h"
#include "till/suspend/suspend.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace tl;
using till::SaleLine;
using till::TguadanForm;

namespace {

QWidget* focused()
{
    if (QWidget* w = QApplication::focusWidget())
        return w;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal->focusWidget() ? modal->focusWidget() : modal;
    return nullptr;
}
void press(Qt::Key key) { QTest::keyClick(focused(), key); }

// What a sale screen shows of a sale, to compare before the suspend and after the recall.
struct Shown {
    QStringList lines;   // caption, 13 sub-items and marker of each line, joined
    QString payable, total, count;
    bool operator==(const Shown&) const = default;
};
char* toString(const Shown& s)
{
    return QTest::toString(s.lines.join(" / ") + " | " + s.payable + " | " + s.total + " | " + s.count);
}

}  // namespace

class TestSuspendScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<test::MessageRecorder> messages;
    std::unique_ptr<till::TillApp> app;
    till::TmainForm* form = nullptr;

    void start()
    {
        app = std::make_unique<till::TillApp>();
        test::loginOnStart(test::ProgramFolder::testUsers().cashierPassword);
        QCOMPARE(till::startTill(folder->path(), *app), till::StartResult::Started);
        form = app->mainForm.get();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    // The till closes and starts again on the same program folder.
    void restart()
    {
        app.reset();
        form = nullptr;
        start();
    }
    void sql(const QString& s) { form->dm().ZConnection.execScript(s); }
    QVariant value(const QString& s)
    {
        db::OpenQuerySQL(form->dm().tempQuery, s);
        return form->dm().tempQuery.isEmpty() ? QVariant() : form->dm().tempQuery.value(0);
    }
    void scan(const QString& code)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClicks(form->barcodeinputEdit, code);
        QTest::keyClick(form->barcodeinputEdit, Qt::Key_Return);
    }
    void key(Qt::Key k)
    {
        form->barcodeinputEdit->setFocus();
        QTest::keyClick(form->barcodeinputEdit, k);
    }
    Shown shown() const
    {
        Shown s;
        for (const SaleLine& l : form->Sale.lines) {
            QStringList f{l.caption};
            for (const QString& sub : l.sub)
                f << sub;
            f << QString::number(int(l.marker));
            s.lines << f.join('|');
        }
        s.payable = form->realmoneyEdit->text();
        s.total = form->totalLabel->text();
        s.count = form->goodsCountLabel->text();
        return s;
    }
    QList<till::suspend::SuspendedSale> index() const
    {
        till::suspend::HList h(folder->path());
        h.load();
        return h.items();
    }
    // The line files in the program folder.
    QStringList lineFiles() const
    {
        QStringList out;
        for (const QString& f : QDir(folder->path()).entryList({"*.txt"}, QDir::Files))
            if (till::suspend::validNumber(f.chopped(4)))
                out << f.chopped(4);
        return out;
    }
    void salesperson(const QString& code)
    {
        test::whenModalShown<till::TsalesForm>([code](till::TsalesForm& d) {
            d.ComboBox1->setFocus();
            QTest::keyClicks(d.ComboBox1, code);
            QTest::keyClick(d.ComboBox1, Qt::Key_Return);
        });
        key(Qt::Key_F5);
    }
    void member(const QString& card)
    {
        test::whenModalShown<till::TcardinputForm>([card](till::TcardinputForm& d) {
            d.cardEdit->setFocus();
            d.cardEdit->clear();
            QTest::keyClicks(d.cardEdit, card);
            QTest::keyClick(d.cardEdit, Qt::Key_Return);
            QTRY_VERIFY(d.query);
            QTest::keyClick(d.confirmBtn, Qt::Key_Return);
        });
        key(Qt::Key_F8);
    }
    // F11, answered Yes by the recorder.
    void suspendSale()
    {
        messages->shown.clear();
        key(Qt::Key_F11);
        QCOMPARE(messages->texts(), QStringList{"是否进行挂单操作？"});
        messages->shown.clear();
    }
    // F12 with `drive` run in the recall window; false when no window came up.
    bool recallWindow(std::function<void(TguadanForm&)> drive)
    {
        auto opened = std::make_shared<bool>(false);
        test::whenModalShown<TguadanForm>([opened, drive](TguadanForm& d) {
            *opened = true;
            drive(d);
        });
        key(Qt::Key_F12);
        if (!QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }))
            qWarning("a modal window stayed open after the recall window");
        return *opened;
    }
    // F12 where no recall window may open; true when none did (one that does is closed at once).
    bool recallRefused()
    {
        auto opened = std::make_shared<bool>(false);
        QTimer::singleShot(0, [opened] {
            if (auto* d = qobject_cast<TguadanForm*>(QApplication::activeModalWidget())) {
                *opened = true;
                d->reject();
            }
        });
        key(Qt::Key_F12);
        QCoreApplication::processEvents();
        return !*opened;
    }
    static QStringList rowNumbers(const TguadanForm& d)
    {
        QStringList out;
        for (int i = 0; i < d.ListView1->topLevelItemCount(); ++i)
            out << d.ListView1->topLevelItem(i)->text(0);
        return out;
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::ProgramFolder>();
        db::Connection c;
        c.open(folder->dbPath(), folder->currentKey());
        c.execScript("insert into goods(goods_id,barcode,name,price,price2,costprice,amount,ifdis,ifaddup,unit) values"
                     " (1,'690001','可乐',3,0,2,50,-1,-1,'瓶'),"
                     " (2,'690002','饼干',5,4,3,50,-1,-1,'包'),"
                     " (3,'690003','毛巾',4.5,0,2,50,-1,-1,'条'),"
                     " (8,'690008','香皂',2.5,0,1,50,-1,-1,'块');"
                     "insert into tejia(goods_id,tprice) values(8,2);"
                     "insert into member(card_id,name,tel,discount,balance,addup,exchange,status,enddate,wxcardid) values"
                     " ('VIP8','张三','13800008888',90,100,50.5,0,-1,'2099-12-31','WX8'),"
                     " ('V9','李四','13900000009',80,0,0,0,-1,'2099-12-31','');"
                     "insert into sales(sales_id,sales_No,sales_name,amount) values(11,'001','王销售',0);"
                     "update setting set zeromsg=-1;");
        // A name with a TAB, quotes and a line break, as an import may bring it.
        db::Params p{{":n", QString("牙刷\t\"软毛\"\n大号")}};
        db::Query q(c);
        db::ExecQuerySQL(q, "insert into goods(goods_id,barcode,name,price,costprice,amount,ifdis,ifaddup,unit)"
                            " values(4,'690004',:n,6,3,50,-1,-1,'支')", p);
        c.close();
        messages = std::make_unique<test::MessageRecorder>();
        till::PrintOff = true;
        start();
    }
    void cleanup()
    {
        app.reset();
        till::PrintOff = false;
        messages.reset();
        folder.reset();
    }

    // Two sales put aside (one with a salesperson, one with a member), a restart, the older one
    // recalled and checked out, then the newer one.
    void twoSalesAcrossRestart()
    {
        QVERIFY(!QFile::exists(folder->file("hlist.xml")));

        scan("690001");
        scan("690001");
        scan("690004");
        salesperson("001");
        QCOMPARE(form->sales_id, 11);
        const Shown first = shown();
        QCOMPARE(first.payable, QString("12.00"));
        suspendSale();
        const QString firstNo = till::OrderNo;
        QCOMPARE(form->orderNoLabel->text(), "小票流水号：" + firstNo);
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(form->ListView->topLevelItemCount(), 0);
        QCOMPARE(form->realmoneyEdit->text(), QString("0.00"));
        QCOMPARE(form->sales_id, -1);
        QVERIFY(till::SalesNo.isEmpty());
        QCOMPARE(form->statusPanel3->text(), QString("销售:"));
        QCOMPARE(till::InputState, 1);
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->barcodeinputEdit));

        member("VIP8");
        QVERIFY(form->State.ismember);
        scan("690002");   // member price 4
        scan("690003");   // 90 % for the member
        scan("690008");   // special price
        const Shown second = shown();
        QCOMPARE(second.lines.size(), 3);
        QVERIFY(second.lines[2].endsWith("|2"));
        suspendSale();
        const QString secondNo = till::OrderNo;
        QVERIFY(secondNo != firstNo);
        QVERIFY(!form->State.ismember);
        QVERIFY(form->cardNoEdit->text().isEmpty());
        QVERIFY(till::MemberCardId.isEmpty());

        // The index holds both, oldest first, with the sale's values.
        const auto items = index();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].no, firstNo);
        QCOMPARE(items[0].sales_id, 11);
        QCOMPARE(items[0].sales_no, QString("001"));
        QCOMPARE(items[0].by, till::CurrentUser);
        QCOMPARE(items[0].sum, QString("12.00"));
        QVERIFY(!items[0].ismember);
        QCOMPARE(items[1].no, secondNo);
        QCOMPARE(items[1].card_id, QString("VIP8"));
        QCOMPARE(items[1].zhekou, QString("90"));
        QCOMPARE(items[1].jifen, QString("50"));
        QVERIFY(items[1].ismember);
        QCOMPARE(items[1].sales_id, -1);
        QCOMPARE(lineFiles(), (QStringList{firstNo, secondNo}));

        restart();
        QVERIFY(form->Sale.isEmpty());

        // The window: caption, size, placement, newest first, the first row selected; Up and Down
        // stop at the ends; Enter takes the older sale.
        QVERIFY(recallWindow([&](TguadanForm& d) {
            QCOMPARE(d.windowTitle(), QString("取单"));
            QCOMPARE(d.size(), QSize(596, 220));
            QCOMPARE(d.frameGeometry().top(), form->frameGeometry().top() + 150);
            QVERIFY(qAbs(d.frameGeometry().center().x() - form->frameGeometry().center().x()) <= 1);
            QCOMPARE(rowNumbers(d), (QStringList{secondNo, firstNo}));
            QStringList headers;
            for (int c = 0; c < d.ListView1->columnCount(); ++c)
                headers << d.ListView1->headerItem()->text(c);
            QCOMPARE(headers, (QStringList{"流水号", "日期", "金额", "收银员", "销售", "会员卡"}));
            QTreeWidgetItem* older = d.ListView1->topLevelItem(1);
            QCOMPARE(older->text(2), "￥12.00");
            QCOMPARE(older->text(4), QString("11"));
            QCOMPARE(d.ListView1->topLevelItem(0)->text(4), QString());
            QCOMPARE(d.ListView1->topLevelItem(0)->text(5), QString("VIP8"));
            QCOMPARE(d.selectedNo(), secondNo);
            QStringList hints;
            for (QLabel* l : d.StatusBar1->findChildren<QLabel*>())
                hints << l->text();
            QCOMPARE(hints, (QStringList{"按ESC退出", "按箭头键↑↓选择条目", "按回车键确定选择"}));
            QCOMPARE(focused(), static_cast<QWidget*>(d.ListView1));
            press(Qt::Key_Up);
            QCOMPARE(d.selectedNo(), secondNo);
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            QCOMPARE(d.selectedNo(), firstNo);
            press(Qt::Key_Return);
            QVERIFY(!d.isVisible());
        }));
        QVERIFY2(messages->shown.isEmpty(), qPrintable(messages->texts().join("; ")));
        QCOMPARE(shown(), first);
        QCOMPARE(form->Sale.at(1)[SaleLine::Name], QString("牙刷\t\"软毛\"\n大号"));
        QCOMPARE(form->sales_id, 11);
        QCOMPARE(till::SalesNo, QString("001"));
        QVERIFY(till::SalesName.isEmpty());
        QVERIFY(!form->State.ismember);
        QVERIFY(form->checkoutBtn->isEnabled());
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->barcodeinputEdit));
        QCOMPARE(index().size(), 1);
        QCOMPARE(index()[0].no, secondNo);
        QCOMPARE(lineFiles(), QStringList{secondNo});

        // The stored order credits the salesperson.
        form->receivemoneyEdit->setText("20");
        form->printBtnClick();
        QCOMPARE(value("select sales_id from orderlist").toInt(), 11);
        QCOMPARE(value("select amount from sales where sales_id=11").toDouble(), 12.0);
        QVERIFY(form->Sale.isEmpty());

        // The member comes back read again by its card: the balance of today, the discount the
        // lines were priced with.
        sql("update member set balance=60 where card_id='VIP8'");
        QVERIFY(recallWindow([](TguadanForm& d) {
            QCOMPARE(d.ListView1->topLevelItemCount(), 1);
            press(Qt::Key_Return);
        }));
        QVERIFY2(messages->shown.isEmpty(), qPrintable(messages->texts().join("; ")));
        QCOMPARE(shown(), second);
        QVERIFY(form->State.ismember);
        QCOMPARE(till::MemberCardId, QString("VIP8"));
        QCOMPARE(form->cardNoEdit->text(), QString("VIP8"));
        QCOMPARE(form->mnameEdit->text(), QString("张三"));
        QCOMPARE(form->disRateEdit->text(), QString("90"));
        QCOMPARE(form->yuEEdit->text(), QString("60.00"));
        QVERIFY(form->kafuEdit->isEnabled());
        QCOMPARE(form->sales_id, -1);
        QVERIFY(index().isEmpty());
        QVERIFY(lineFiles().isEmpty());
    }

    // With lines on screen F12 is refused and nothing moves; "删除" discards a suspended sale and
    // leaves the sale screen's salesperson and member alone; a kept scan payment refuses both keys.
    void refusalsAndDelete()
    {
        scan("690001");
        suspendSale();
        const QString no = till::OrderNo;
        scan("690003");
        const Shown current = shown();
        QVERIFY(recallRefused());
        QCOMPARE(messages->texts(), QStringList{"当前销售尚未完成，请先结账或挂单，再取单。"});
        QCOMPARE(shown(), current);
        QCOMPARE(index().size(), 1);
        messages->shown.clear();

        key(Qt::Key_Delete);
        QVERIFY(form->Sale.isEmpty());
        salesperson("001");
        member("V9");
        QVERIFY(recallWindow([&](TguadanForm& d) {
            QCOMPARE(rowNumbers(d), QStringList{no});
            d.N1->trigger();
            QVERIFY(rowNumbers(d).isEmpty());
            QVERIFY(d.isVisible());
            press(Qt::Key_Return);   // nothing left to take
            QVERIFY(d.isVisible());
            press(Qt::Key_Escape);
        }));
        QVERIFY(messages->shown.isEmpty());
        QVERIFY(index().isEmpty());
        QVERIFY(lineFiles().isEmpty());
        QCOMPARE(form->sales_id, 11);
        QCOMPARE(form->statusPanel3->text(), QString("销售:王销售"));
        QCOMPARE(till::MemberCardId, QString("V9"));
        QVERIFY(form->State.ismember);

        // A kept scan payment: neither key does anything but say why.
        scan("690001");
        form->kept = till::KeptPayment{};
        form->kept->mode = "微信支付";
        form->kept->orderNo = "61130140509";
        form->kept->state = till::KeptPayment::State::Paid;
        key(Qt::Key_F11);
        QVERIFY(recallRefused());
        QVERIFY(messages->shown.isEmpty());
        QCOMPARE(form->statusPanel1->text(), QString("本单已扫码收款，请结账完成"));
        QCOMPARE(form->Sale.count(), 1);
        QVERIFY(index().isEmpty());
        form->kept.reset();

        // F11 on an empty sale asks nothing; No keeps the sale.
        key(Qt::Key_Delete);
        key(Qt::Key_F11);
        QVERIFY(messages->shown.isEmpty());
        scan("690001");
        messages->answers << msg::Answer::No;
        key(Qt::Key_F11);
        QCOMPARE(messages->texts(), QStringList{"是否进行挂单操作？"});
        QCOMPARE(form->Sale.count(), 1);
        QVERIFY(index().isEmpty());
    }

    // A damaged or missing line file stops the recall with a message and keeps the entry; a
    // damaged index is reported at F11 and F12 and never written over; the sale on screen stays.
    void damagedFiles()
    {
        scan("690001");
        scan("690002");
        suspendSale();
        const QString no = till::OrderNo;
        const QString path = folder->file(no + ".txt");
        QByteArray bytes = test::bytesOf(path);
        bytes.replace("\t-1\t-1\t", "\t-1\t");   // a field lost
        QVERIFY(test::writeBytes(path, bytes));

        QVERIFY(recallWindow([&](TguadanForm& d) {
            press(Qt::Key_Return);
            QVERIFY(d.isVisible());
            QCOMPARE(rowNumbers(d), QStringList{no});
            press(Qt::Key_Escape);
        }));
        QCOMPARE(messages->shown.size(), 1);
        QVERIFY2(messages->shown[0].text.contains("挂单文件已损坏") && messages->shown[0].text.contains("第1行"),
                 qPrintable(messages->shown[0].text));
        QVERIFY(form->Sale.isEmpty());
        QCOMPARE(index().size(), 1);
        QCOMPARE(test::bytesOf(path), bytes);
        messages->shown.clear();

        QVERIFY(QFile::remove(path));
        QVERIFY(recallWindow([](TguadanForm&) { press(Qt::Key_Return); }));
        QCOMPARE(messages->shown.size(), 1);
        QVERIFY(messages->shown[0].text.contains("找不到挂单文件"));
        QCOMPARE(index().size(), 1);
        messages->shown.clear();

        const QByteArray damaged = "<hlist><item no=\"" + no.toLatin1() + "\"/><item no=";
        QVERIFY(test::writeBytes(folder->file("hlist.xml"), damaged));
        scan("690003");
        const Shown current = shown();
        key(Qt::Key_F11);
        QCOMPARE(messages->shown.size(), 2);   // the question, then why it failed
        QVERIFY(messages->shown[1].text.contains("hlist.xml"));
        QCOMPARE(shown(), current);
        QCOMPARE(test::bytesOf(folder->file("hlist.xml")), damaged);
        QVERIFY(lineFiles().isEmpty());
        messages->shown.clear();

        key(Qt::Key_Delete);
        QVERIFY(recallRefused());
        QCOMPARE(messages->shown.size(), 1);
        QVERIFY(messages->shown[0].text.contains("hlist.xml"));
        QCOMPARE(test::bytesOf(folder->file("hlist.xml")), damaged);
    }

    // A member that is gone, or whose card is no longer valid, does not come back: a warning, and
    // the lines are priced as for no member.
    void memberNoLongerThere_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("warning");
        QTest::newRow("deleted") << "delete from member where card_id='VIP8'" << "会员卡VIP8已不存在，本单按非会员取回。";
        QTest::newRow("invalid") << "update member set status=0 where card_id='VIP8'"
                                 << "此会员卡目前状态为无效!\n本单按非会员取回。";
        QTest::newRow("expired") << "update member set enddate='2001-01-01' where card_id='VIP8'"
                                 << "此会员卡已超过有效期!\n本单按非会员取回。";
    }
    void memberNoLongerThere()
    {
        QFETCH(QString, change);
        QFETCH(QString, warning);
        member("VIP8");
        scan("690002");
        scan("690003");
        QCOMPARE(form->realmoneyEdit->text(), QString("8.05"));   // 4 + 4.5 x 90 %
        suspendSale();
        sql(change);
        QVERIFY(recallWindow([](TguadanForm&) { press(Qt::Key_Return); }));
        QCOMPARE(messages->texts(), QStringList{warning});
        QVERIFY(!form->State.ismember);
        QVERIFY(till::MemberCardId.isEmpty());
        QVERIFY(form->cardNoEdit->text().isEmpty());
        QCOMPARE(form->realmoneyEdit->text(), QString("9.50"));
        QCOMPARE(form->Sale.count(), 2);
        QVERIFY(index().isEmpty());
    }
};

QTEST_MAIN(TestSuspendScreen)
#include "tst_suspendscreen.moc"
