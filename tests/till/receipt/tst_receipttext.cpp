// The receipt text built without a window: the default template, every placeholder's width and
// white-space rule, the goods block, member values, the title forms, the preview and the exact
// bytes of "output.txt".
#include "tests/support/files.h"
#include "till/receipt/receipttext.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace tl;
using till::ReceiptValues;
using till::SaleLine;

namespace {

// Templates and filled receipts break lines with CR LF, and the expected texts are joined and
// split on it.
const QString CRLF = QStringLiteral("\r\n");
QString sp(int n) { return QString(n, QLatin1Char(' ')); }

// Fills the four fields of a goods line that the goods block reads, using the indexes of SaleLine.
SaleLine line(const QString& name, const QString& price, const QString& qty, const QString& amount)
{
    SaleLine l;
    l[SaleLine::Name] = name;
    l[SaleLine::Price] = price;
    l[SaleLine::Quantity] = qty;
    l[SaleLine::Amount] = amount;
    return l;
}

// Most cases use this one sale. The zero amount of the second line prints as "赠*". The blank in
// the third name shows that names are not broken. The CR LF at the end of the extra text becomes
// the last line break of the filled receipt.
ReceiptValues sale()
{
    ReceiptValues v;
    v.title = QStringLiteral("小店");
    v.welcome = QStringLiteral("欢迎惠顾");
    v.cashier = QStringLiteral("张三");
    v.orderNo = QStringLiteral("26121300001");
    v.lines = {line(QStringLiteral("可乐"), QStringLiteral("3.50"), QStringLiteral("2"), QStringLiteral("7.00")),
               line(QStringLiteral("面包"), QStringLiteral("5.00"), QStringLiteral("1"), QStringLiteral("0.00")),
               line(QStringLiteral("牛奶 大瓶"), QStringLiteral("12.00"), QStringLiteral("1.5"), QStringLiteral("18.00"))};
    v.total = QStringLiteral("25.00");
    v.payable = QStringLiteral("25.00");
    v.card = QStringLiteral("0");
    v.other = QStringLiteral("0");
    v.cash = QStringLiteral("30");
    v.change = QStringLiteral("5.00");
    // Only the whole part is printed: 25.7 gives "25" for [bcjf], and for [kdjf] when there is no
    // member.
    v.salePoints = 25.7;
    v.extra = QStringLiteral("谢谢光临") + CRLF;
    v.currencySign = QStringLiteral("￥");
    return v;
}

// A fixed time gives fixed [rq] and [sj] text. The preview's [dl] is built from it as
// "261213102030".
const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 20, 30));

}  // namespace

class TestReceiptText : public QObject {
    Q_OBJECT
private slots:
    void defaultTemplateHas21Lines()
    {
        // The template itself has no CR LF at its end, so the split gives exactly its 21 lines.
        const QStringList lines = till::DefaultTemplate().split(CRLF);
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines[0], sp(10) + QStringLiteral("[小票标题]"));
        QCOMPARE(lines[6], QStringLiteral("[spmc]") + sp(27));
        QCOMPARE(lines[8], sp(12) + QStringLiteral("[spsl]") + sp(3) + QStringLiteral("[spdj]") + sp(2) +
                               QStringLiteral("[spje]"));
        QCOMPARE(lines[12], QStringLiteral("银联:[yl]"));
    }

    // The default template with three lines (one a gift), as the customer gets it.
    void defaultTemplateFilled()
    {
        // The receipt is 32 columns wide. The dashed rules and the title centring both use that
        // width.
        const QString rule(32, QLatin1Char('-'));
        // Each goods line repeats the template lines from [spmc] to [spje] with their blanks: the
        // name followed by 27 blanks, a line of 3 blanks, then 12 blanks before the quantity.
        // Quantity is right-aligned in 3, and price and amount in 7.
        const QString block = sp(27) + CRLF + sp(3) + CRLF + sp(12);
        const QStringList expected{
            sp(15) + QStringLiteral("小店"),
            rule,
            QStringLiteral("收银员:张三    单号:26121300001"),
            QStringLiteral("日期:2026-12-13时间:10:20:30"),
            rule,
            QStringLiteral("商品名称     数量   单价    金额"),
            QStringLiteral("可乐") + block + QStringLiteral("  2") + sp(3) + QStringLiteral("   3.50") + sp(2) +
                QStringLiteral("   7.00"),
            QStringLiteral("面包") + block + QStringLiteral("  1") + sp(3) + QStringLiteral("   5.00") + sp(2) +
                QStringLiteral("   赠*"),
            QStringLiteral("牛奶 大瓶") + block + QStringLiteral("1.5") + sp(3) + QStringLiteral("  12.00") + sp(2) +
                QStringLiteral("  18.00"),
            rule,
            QStringLiteral("应收:25.00    实收:25.00   "),
            QStringLiteral("卡付:0.00    "),
            QStringLiteral("银联:0.00    "),
            QStringLiteral("现金:30.00   "),
            QStringLiteral("找零:5.00     "),
            QStringLiteral("销售:") + sp(10),
            QStringLiteral("会员:") + sp(8) + QStringLiteral("会员类型:") + sp(8),
            QStringLiteral("本次积分:25   可兑积分:25     "),
            sp(1),
            sp(19) + QStringLiteral("欢迎惠顾"),
            QStringLiteral("谢谢光临") + CRLF,
        };
        const QString filled = till::FillReceipt(till::DefaultTemplate(), sale(), kNow);
        // Comparing the split lists makes a failure point at the differing receipt line rather
        // than at the whole text.
        QCOMPARE(filled.split(CRLF), expected.join(CRLF).split(CRLF));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("output.txt"));
        // The file is filled beforehand so that the test proves it is replaced rather than
        // appended to.
        QVERIFY(test::writeBytes(path, "old receipt"));
        QVERIFY(till::WriteReceiptFile(path, filled));
        const QByteArray bytes = test::bytesOf(path);
        // The length is given because the fixed leading bytes contain a zero byte, which would end
        // a plain C string.
        QCOMPARE(bytes.left(7), QByteArray("\x1b\x70\x00\x3c\xff\r\n", 7));
        // Between the 7 leading bytes and the 6 trailing ones lies the filled text as UTF-8.
        QCOMPARE(bytes.mid(7, bytes.size() - 7 - 6), filled.toUtf8());
        // 20 bytes: the 12 UTF-8 bytes of the four characters, the receipt's own CR LF, then the
        // 6-byte tail (CR LF, ESC "i", CR LF).
        QCOMPARE(bytes.right(20), QByteArray("谢谢光临\r\n\r\n\x1bi\r\n"));
    }

    // Each placeholder's form, white-space rule and the failure cases, one small template each.
    void placeholders_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("expected");
        // [syy] is padded to 6 characters (张三 plus 4 blanks), and the template blanks after it are
        // dropped.
        QTest::newRow("cashier padded, blanks after it removed")
            << "收银员:[syy]    单号:[dl]" << 0 << "收银员:张三    单号:26121300001";
        QTest::newRow("date fills 10, no blank before the time") << "日期:[rq]       时间:[sj]" << 0
                                                                  << "日期:2026-12-13时间:10:20:30";
        // The white space dropped after [syy] includes a line break and the next line's leading
        // blanks.
        QTest::newRow("[syy] at a line end joins the next line") << "[syy]\r\n  next" << 0 << "张三    next";
        QTest::newRow("unknown placeholder stays") << "[abc][dl]" << 0 << "[abc]26121300001";
        // Without a [spje] after it, [spmc] is left as written. [ysje] is padded to 8.
        QTest::newRow("no goods block") << "A[spmc]B\r\n[ysje]|" << 0 << "A[spmc]B\r\n25.00   |";
        // White space before the title, line breaks included, is dropped. Centring counts
        // characters: (32 − 2) / 2 = 15 blanks.
        QTest::newRow("title centred in 32") << "  \r\n  [小票标题]|" << 0 << sp(15) + "小店|";
        QTest::newRow("over-long title: no blanks") << "  [小票标题]|" << 1 << QString(40, QChar(0x4E00)) + "|";
        // bigTitle wraps the title in fixed control lines and centres it in 16: (16 − 2) / 2 = 7
        // blanks.
        QTest::newRow("double-size title centred in 16")
            << "[小票标题]" << 2 << QStringLiteral("\x1c&\r\n\x1c!\x0c\r\n") + sp(7) + "小店\r\n\x1c!" + QChar(0);
        QTest::newRow("welcome centred in 22") << "[底部欢迎词]|" << 0 << sp(9) + "欢迎惠顾|";
        // Traced from variant 3: card "￥12.5" gives 12.50, other "1,234" gives 1234.00, cash "￥30"
        // gives 0.00 and change "0.5" gives 0.50. Each is padded to 8, except [zl], which is
        // padded to 9.
        QTest::newRow("money fields parsed") << "[kzf]|[yl]|[xj]|[zl]|" << 3
                                             << "12.50   |1234.00 |0.00    |0.50     |";
        QTest::newRow("no member: blanks of their width")
            << "[hykh]|[lx]|[hydh]|[hydz]|[hymc]|[kdjf]|[kye]|" << 0
            << sp(8) + "|" + sp(8) + "|" + sp(8) + "|" + sp(8) + "|" + sp(8) + "|25     |0.00 |";
        // [kdjf] 125 is the whole parts of 100.9 and 25.7 added. [kye] 30.00 is the card balance
        // 50 less the card payment 20.
        QTest::newRow("member values") << "[hykh]|[lx]|[hydh]|[hymc]|[bcjf]|[kdjf]|[kye]|" << 4
                                       << "0001    |金卡      |13800138000|李四      |25   |125    |30.00|";
        // Values are put in once; placeholders inside them are not filled again.
        QTest::newRow("placeholders inside values stay as written")
            << "[spmc] [spje]|[小票标题]|[附加文本]|[dl]" << 5 << "X[dl]    7.00|" + sp(13) + "[syy]|[ysje]|26121300001";
        // The name pads to 9, the width of [spmc] and its three blanks. The ten-character name
        // gets no blanks and moves the rest of its line right.
        QTest::newRow("padded names, the longer one pushes its line")
            << "[spmc]   [spsl] [spje]\r\n" << 6
            << "可乐" + sp(7) + "  2 " + "   7.00\r\n特别长的商品名称甲乙  1 " + "   赠*\r\n";
        // Each goods line ends with CR LF except the last, which runs straight into the template
        // text that follows.
        QTest::newRow("one-line block, template text follows directly")
            << "[spmc]=[spje]END" << 0 << "可乐=   7.00\r\n面包=   赠*\r\n牛奶 大瓶=  18.00END";
    }
    void placeholders()
    {
        QFETCH(QString, tmpl);
        QFETCH(int, variant);
        QFETCH(QString, expected);
        // Every variant starts from the full sale and changes only the fields its rows test.
        ReceiptValues v = sale();
        switch (variant) {
        case 1: v.title = QString(40, QChar(0x4E00)); break;
        case 2: v.bigTitle = true; break;
        case 3:
            v.card = QStringLiteral("￥12.5");
            v.other = QStringLiteral("1,234");
            v.cash = QStringLiteral("￥30");   // not a plain number: 0
            v.change = QStringLiteral("0.5");
            break;
        case 4:
            v.member = true;
            v.cardNo = QStringLiteral("0001");
            v.memberType = QStringLiteral("金卡");
            v.memberPhone = QStringLiteral("13800138000");
            v.memberName = QStringLiteral("李四");
            v.memberPoints = 100.9;
            v.cardBalance = 50;
            v.card = QStringLiteral("20");
            break;
        case 5:
            v.lines = {line(QStringLiteral("X[dl]"), QStringLiteral("7.00"), QStringLiteral("1"), QStringLiteral("7.00"))};
            v.title = QStringLiteral("[syy]");
            v.extra = QStringLiteral("[ysje]");
            break;
        case 6:
            v.lines = {line(QStringLiteral("可乐"), QStringLiteral("3.50"), QStringLiteral("2"), QStringLiteral("7.00")),
                       line(QStringLiteral("特别长的商品名称甲乙"), QStringLiteral("5.00"), QStringLiteral("1"),
                            QStringLiteral("0.00"))};
            break;
        default: break;
        }
        QCOMPARE(till::FillReceipt(tmpl, v, kNow), expected);
    }

    void preview_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("expected");
        // Unlike the receipt, the preview keeps one blank between the date and the time.
        QTest::newRow("one blank after the date") << "日期:[rq]       时间:[sj]|[dl]" << "日期:2026-12-13 时间:10:20:30|261213102030";
        // The preview lists two sample goods, at 15.00 and 10.00. Here the quantity is
        // right-aligned in 4 and the amount in 7.
        QTest::newRow("names without [spsl] on the first line, quantity %4s")
            << "[spmc]\r\n[spsl][spje]" << "商品示例\r\n   1  15.00\r\n商品示例\r\n   1  10.00";
        // With [spsl] on the same line, names pad to 10, the width of [spmc] and its four blanks.
        QTest::newRow("names padded with [spsl] on the first line")
            << "[spmc]    [spsl]|[spje]" << "商品示例" + sp(6) + "   1|  15.00\r\n商品示例2" + sp(5) + "   1|  10.00";
        QTest::newRow("extra text unbroken, sample values") << "[附加文本]|[ysje]|[kdjf]|[hykh]"
                                                            << "第一行第二行|25.00   |350    |0001    ";
        QTest::newRow("title always in 32 columns") << "[小票标题]" << sp(15) + "小店";
    }
    void preview()
    {
        QFETCH(QString, tmpl);
        QFETCH(QString, expected);
        // Fields in order: title, cashier, welcome and extra text, as the expected outputs show.
        till::PreviewValues v{QStringLiteral("小店"), QStringLiteral("张三"), QStringLiteral("欢迎惠顾"),
                              QStringLiteral("第一行第二行")};
        QCOMPARE(till::RenderPreview(tmpl, v, kNow), expected);
    }

    void failedWriteIsReported()
    {
        QTemporaryDir dir;
        // A folder that does not exist cannot take the file, and the write reports false.
        QVERIFY(!till::WriteReceiptFile(dir.filePath(QStringLiteral("missing/output.txt")), QStringLiteral("x")));
    }
};

// Only text and files are checked, so no window system is needed.
QTEST_GUILESS_MAIN(TestReceiptText)
#include "tst_receipttext.moc"
