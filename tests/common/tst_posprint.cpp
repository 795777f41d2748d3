// The receipt printing unit drawn on a 203-dpi canvas: where the title, rules, lines, pictures,
// the advert and the bottom feed land, what is never printed, and the jobs it hands to the queue.
#include "common/posprint.h"
#include "common/qrbitmap.h"
#include "common/textfile.h"
#include "platform/printers.h"
#include "tests/support/files.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tl;
using posprint::DrawOp;

namespace {

const int kWidth = 384;   // 48 mm of printable width at 203 dpi
int h = 0;                // line height of the 9-pt column face in dots (initTestCase)

// Line height of a receipt font in dots.
int lineHeight(const QString& family, int points)
{
    posprint::PosCanvas c(nullptr, kWidth);
    c.setFont(family, points);
    return c.charHeight();
}

QByteArray drawerLine() { return QByteArray("\x1bp\x00<\xff\r\n", 7); }

std::vector<DrawOp> trace(const posprint::ReceiptJob& job, int* end = nullptr)
{
    posprint::LoadedReceipt content;
    if (!posprint::LoadReceipt(job, content))
        return {};
    std::vector<DrawOp> ops;
    posprint::PosCanvas canvas(nullptr, kWidth);
    canvas.setTrace(&ops);
    const int y = posprint::DrawReceipt(canvas, job, content);
    if (end)
        *end = y;
    return ops;
}

QStringList texts(const std::vector<DrawOp>& ops)
{
    QStringList out;
    for (const DrawOp& op : ops)
        if (op.kind == DrawOp::Text)
            out << op.text;
    return out;
}

const DrawOp* findText(const std::vector<DrawOp>& ops, const QString& text)
{
    for (const DrawOp& op : ops)
        if (op.kind == DrawOp::Text && op.text == text)
            return &op;
    return nullptr;
}

// Page size of the first page of a PDF in millimetres (pdfinfo).
QSizeF pdfPageMm(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(20000);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                                          .match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
}

// The first page of a PDF as the printer's head would see it: 203 dpi, grey.
QImage pdfPicture(const QString& file, const QString& pngBase)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-gray"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), file, pngBase});
    p.waitForFinished(30000);
    return QImage(pngBase + QStringLiteral(".png"));
}

// Rows of ink (any pixel darker than mid grey) as runs [top, bottom].
QList<QPair<int, int>> inkRows(const QImage& img)
{
    QList<QPair<int, int>> runs;
    int start = -1;
    for (int y = 0; y <= img.height(); ++y) {
        bool ink = false;
        for (int x = 0; y < img.height() && x < img.width() && !ink; ++x)
            ink = qGray(img.pixel(x, y)) < 128;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            runs.append({start, y - 1});
            start = -1;
        }
    }
    return runs;
}

// Leftmost and rightmost ink column within the rows [top, bottom].
QPair<int, int> inkColumns(const QImage& img, int top, int bottom)
{
    int left = img.width(), right = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    return {left, right};
}

QString zbar(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

class TestPosPrint : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        test::writeBytes(path, bytes);
        return path;
    }
    QString picture(const QString& name, int w, int hgt)
    {
        QImage img(w, hgt, QImage::Format_RGB32);
        img.fill(Qt::black);
        const QString path = dir.filePath(name);
        img.save(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        h = lineHeight(posprint::columnFamily(), 9);
        QVERIFY(h > 25);   // more than its em size, so the lines do not touch
    }

    void textLayout()
    {
        const QString longLine = QString(40, QChar(0x5546));   // wider than the page
        const QByteArray body = QStringLiteral("小店\r\n%1\r\n收银员:张三\r\n%2\r\n末行\r\n\x1bi\r\n")
                                    .arg(QString(32, QLatin1Char('-')), longLine)
                                    .toUtf8();
        posprint::ReceiptJob job;
        job.textFile = write(QStringLiteral("output.txt"), drawerLine() + body);
        int end = 0;
        const std::vector<DrawOp> ops = trace(job, &end);

        const int titleLine = lineHeight(posprint::titleFamily(), 13);
        const int ruleLine = lineHeight(posprint::columnFamily(), 8);
        QVERIFY(titleLine > 37 && ruleLine > 23);   // each more than its em size

        const DrawOp* title = findText(ops, QStringLiteral("小店"));
        QVERIFY(title);
        QCOMPARE(title->rect.top(), h - 8);
        QCOMPARE(title->family, posprint::titleFamily());
        QCOMPARE(title->pixels, 37);   // 13 pt
        QVERIFY(qAbs(title->rect.left() - (kWidth - title->rect.right() - 1)) <= 1);

        const DrawOp* rule = findText(ops, QString(32, QLatin1Char('-')));
        QVERIFY(rule);
        QCOMPARE(rule->rect.top(), h + titleLine);   // one title-font line below
        QCOMPARE(rule->pixels, 23);                  // 8 pt
        QCOMPARE(rule->family, posprint::columnFamily());

        const DrawOp* cashier = findText(ops, QStringLiteral("收银员:张三"));
        QVERIFY(cashier);
        QCOMPARE(cashier->rect.top(), rule->rect.top() + ruleLine);
        QCOMPARE(cashier->pixels, 25);
        QCOMPARE(cashier->rect.height(), h);

        // The long line wraps; the next line starts one line height below the wrapped block.
        QStringList pieces;
        int wrappedTop = -1;
        int pieceCount = 0;
        for (const DrawOp& op : ops)
            if (op.text.startsWith(QChar(0x5546))) {
                if (wrappedTop < 0)
                    wrappedTop = op.rect.top();
                QCOMPARE(op.rect.top(), wrappedTop + pieceCount * h);
                QVERIFY(op.rect.width() <= kWidth);
                ++pieceCount;
                pieces << op.text;
            }
        QCOMPARE(pieces.join(QString()), longLine);
        QVERIFY(pieceCount >= 2);
        QCOMPARE(wrappedTop, cashier->rect.top() + h);
        const DrawOp* last = findText(ops, QStringLiteral("末行"));
        QVERIFY(last);
        QCOMPARE(last->rect.top(), wrappedTop + pieceCount * h + h);
        // ESC i is skipped but keeps its advance; the end is one more line below.
        QCOMPARE(end, last->rect.top() + h + h);

        for (const QString& t : texts(ops))
            QVERIFY2(!t.contains(QChar(0x1b)) && !t.contains(QChar(0x1c)), qPrintable(t));
    }

    void titleForms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("next");
        QTest::newRow("double-size control lines not printed")
            << drawerLine() + QByteArray("\x1c&\r\n\x1c!\x0c\r\n       \xe5\xb0\x8f\xe5\xba\x97\r\n\x1c!") + QByteArray(1, '\0') +
                   QByteArray("\r\nline\r\n")
            << QStringLiteral("小店") << QStringLiteral("line");
        QTest::newRow("no drawer line: first line is the title")
            << QByteArray("日统计\r\n合计\r\n") << QStringLiteral("日统计") << QStringLiteral("合计");
        QTest::newRow("GBK file of an older install")
            << drawerLine() + textfile::toGbk(QStringLiteral("老店\r\n欢迎\r\n")) << QStringLiteral("老店")
            << QStringLiteral("欢迎");
    }
    void titleForms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, next);
        posprint::ReceiptJob job;
        job.textFile = write(QStringLiteral("t.txt"), bytes);
        const std::vector<DrawOp> ops = trace(job);
        QCOMPARE(texts(ops), (QStringList{title, next}));
        QCOMPARE(ops[0].family, posprint::titleFamily());
        QCOMPARE(ops[1].rect.top(), h + lineHeight(posprint::titleFamily(), 13));
    }

    // Logo above the text, the shop QR with its caption, the bottom feed, the advert block.
    void pictures()
    {
        posprint::ReceiptJob job;
        job.textFile = write(QStringLiteral("p.txt"), drawerLine() + QByteArray("T\r\nx\r\n"));
        job.logoFile = picture(QStringLiteral("logo.png"), 516, 100);
        job.firstCaption = QStringLiteral("扫一扫");
        job.firstPicture = picture(QStringLiteral("qr.jpg"), 240, 240);
        job.feedLines = 3;
        int end = 0;
        std::vector<DrawOp> ops = trace(job, &end);
        QCOMPARE(ops[0].kind, DrawOp::Picture);
        QCOMPARE(ops[0].rect, QRect((kWidth - 258) / 2, h, 258, 50));
        QCOMPARE(ops[1].text, QStringLiteral("T"));
        QCOMPARE(ops[1].rect.top(), h + 50 - 8);
        const QStringList t = texts(ops);
        const QString rule(28, QLatin1Char('-'));
        QCOMPARE(t.mid(1), (QStringList{QStringLiteral("x"), rule, QStringLiteral("扫一扫"), rule, QStringLiteral(".")}));
        const DrawOp* caption = findText(ops, QStringLiteral("扫一扫"));
        QCOMPARE(caption->rect.height(), h);
        QCOMPARE(caption->family, posprint::columnFamily());
        const DrawOp& qr = ops[ops.size() - 2];
        QCOMPARE(qr.kind, DrawOp::Picture);
        QCOMPARE(qr.rect.size(), QSize(258, 258));
        const int y = qr.rect.top() + 258 + h;
        QCOMPARE(ops.back().rect.top(), y + 258 + 3 * h - 60);

        job.feedLines = 0;
        QVERIFY(!texts(trace(job)).contains(QStringLiteral(".")));

        // An undecodable picture and an unknown extension are left out.
        job.logoFile = write(QStringLiteral("broken.png"), "not a picture");
        job.firstPicture = picture(QStringLiteral("qr.gif"), 10, 10);
        ops = trace(job);
        QCOMPARE(texts(ops), (QStringList{QStringLiteral("T"), QStringLiteral("x")}));
        QCOMPARE(ops[0].rect.top(), h - 8);
    }

    void advert()
    {
        const QString qrFile = dir.filePath(QStringLiteral("advert/advert.bmp"));
        QVERIFY(MakeQrBitmap(QStringLiteral("https://shop.example/ad?id=7"), qrFile));
        QCOMPARE(QImage(qrFile).size(), QSize(240, 240));
        QCOMPARE(zbar(qrFile), QStringLiteral("https://shop.example/ad?id=7"));

        posprint::ReceiptJob job;
        job.textFile = write(QStringLiteral("a.txt"), drawerLine() + QByteArray("T\r\n"));
        job.withAdvert = true;
        job.advertTitle = QString(31, QChar(0x5E7F));
        job.advertPicture = qrFile;
        job.feedLines = 1;
        const std::vector<DrawOp> ops = trace(job);
        const QString stars(32, QLatin1Char('*'));
        QCOMPARE(texts(ops), (QStringList{QStringLiteral("T"), stars, QString(15, QChar(0x5E7F)), QString(15, QChar(0x5E7F)),
                                          QString(1, QChar(0x5E7F)), stars, QStringLiteral(".")}));
        const DrawOp* picture = nullptr;
        for (const DrawOp& op : ops)
            if (op.kind == DrawOp::Picture)
                picture = &op;
        QVERIFY(picture);
        QCOMPARE(picture->rect.top(), ops[4].rect.top() + h + h);

        // The QR printed on the receipt reads back.
        const QImage image = posprint::RenderReceiptImage(job, kWidth);
        QCOMPARE(image.width(), kWidth);
        const QString png = dir.filePath(QStringLiteral("receipt.png"));
        QVERIFY(image.save(png));
        QCOMPARE(zbar(png), QStringLiteral("https://shop.example/ad?id=7"));
    }

    // A receipt job on the test catalogue's PDF queue, looked at as the printer's head sees it:
    // the page is the roll (not the queue's A4), as long as the receipt; the title is centred over
    // the columns; a full line of columns fits the printed width unwrapped; 9-pt lines are one
    // line height apart.
    // The text font is fitted to the template's widest line: 9 pt when that fits the printed
    // width, else the largest whole-dot cells that do; a line longer than the template still wraps.
    void columnsFitThePage_data()
    {
        QTest::addColumn<int>("width");     // printed width in dots
        QTest::addColumn<int>("columns");   // of the template
        QTest::addColumn<int>("line");      // columns of the printed line
        QTest::addColumn<int>("pixels");    // of the text font
        QTest::addColumn<int>("pieces");    // the line drawn in so many pieces
        QTest::newRow("58 mm, no template width") << 384 << 0 << 32 << 25 << 1;
        QTest::newRow("58 mm, 34 columns") << 384 << 34 << 34 << 22 << 1;
        QTest::newRow("58 mm, 40 columns") << 384 << 40 << 40 << 18 << 1;
        QTest::newRow("58 mm, a longer line wraps") << 384 << 34 << 40 << 22 << 2;
        QTest::newRow("80 mm, 34 columns at 9 pt") << 576 << 34 << 34 << 25 << 1;
    }
    void columnsFitThePage()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, line);
        QFETCH(int, pixels);
        QFETCH(int, pieces);
        QString text;
        for (int i = 0; i < line; ++i)
            text += QChar(i % 5 == 4 ? ' ' : '0' + i % 10);
        posprint::ReceiptJob job;
        job.columns = columns;
        job.textFile = write(QStringLiteral("fit.txt"), (QStringLiteral("标题\r\n") + text + QStringLiteral("\r\n")).toUtf8());
        posprint::LoadedReceipt content;
        QVERIFY(posprint::LoadReceipt(job, content));
        std::vector<DrawOp> ops;
        posprint::PosCanvas canvas(nullptr, width);
        canvas.setTrace(&ops);
        posprint::DrawReceipt(canvas, job, content);
        QCOMPARE(canvas.textPixels(), pixels);
        QStringList drawn;
        for (const DrawOp& op : ops)
            if (op.kind == DrawOp::Text && op.family == posprint::columnFamily()) {
                QCOMPARE(op.pixels, pixels);
                QVERIFY2(canvas.textWidth(op.text.trimmed()) <= width, qPrintable(op.text));   // a wrap's blank may hang over
                drawn << op.text;
            }
        QCOMPARE(drawn.size(), pieces);
        QCOMPARE(drawn.join(QString()).remove(' '), QString(text).remove(' '));
    }

    void receiptPages_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("rollMm");
        QTest::addColumn<int>("columns");
        QTest::newRow("58MM宽度") << 0 << 58.0 << 32;
        QTest::newRow("75MM宽度 (80 mm roll)") << 1 << 80.0 << 48;
    }
    void receiptPages()
    {
        QFETCH(int, paper);
        QFETCH(double, rollMm);
        QFETCH(int, columns);
        const QString folder = dir.filePath(QStringLiteral("pages%1").arg(paper));
        QDir().mkpath(folder);
        platform::setPrinterCatalogue({QStringLiteral("POS")}, QStringLiteral("POS"), folder);
        const QString full(columns, QLatin1Char('8'));
        QStringList lines{QStringLiteral("小店收银")};
        for (int i = 0; i < 5; ++i)
            lines << full;
        const QString text = write(QStringLiteral("page.txt"), drawerLine() + lines.join(QStringLiteral("\r\n")).toUtf8());
        QCOMPARE(posprint::PosPrintReceipt(QStringLiteral("POS"), text, {}, 0, {}, {}, {}, {}, paper),
                 posprint::PrintResult::Printed);
        const QList<platform::RecordedJob> jobs = platform::recordedJobs();
        QCOMPARE(jobs.size(), 1);

        const QSizeF page = pdfPageMm(jobs[0].pdfFile);
        QVERIFY2(qAbs(page.width() - rollMm) < 0.2, qPrintable(QString::number(page.width())));
        // Title, five lines and one more line below: far shorter than an A4 page.
        const double contentMm = (h + lineHeight(posprint::titleFamily(), 13) + 6 * h) * 25.4 / 203;
        QVERIFY2(page.height() > contentMm - 2 && page.height() < contentMm + 8, qPrintable(QString::number(page.height())));

        const QImage img = pdfPicture(jobs[0].pdfFile, folder + QStringLiteral("/page"));
        QVERIFY(!img.isNull());
        QVERIFY(qAbs(img.width() - rollMm / 25.4 * 203) <= 2);
        const QList<QPair<int, int>> rows = inkRows(img);
        QCOMPARE(rows.size(), 6);   // the title and five lines: none wrapped
        const QPair<int, int> titleInk = inkColumns(img, rows[0].first, rows[0].second);
        const QPair<int, int> lineInk = inkColumns(img, rows[1].first, rows[1].second);
        const double titleCentre = (titleInk.first + titleInk.second) / 2.0;
        const double columnsCentre = (lineInk.first + lineInk.second) / 2.0;
        QVERIFY2(qAbs(titleCentre - columnsCentre) <= 8,   // 1 mm
                 qPrintable(QStringLiteral("title %1, columns %2").arg(titleCentre).arg(columnsCentre)));
        QVERIFY(qAbs(columnsCentre - img.width() / 2.0) <= 8);   // the printed width sits mid-roll
        const int printDots = posprint::rollOfPaper(paper).printDots();
        QVERIFY2(lineInk.second - lineInk.first + 1 > printDots * 0.9 && lineInk.second - lineInk.first < printDots,
                 qPrintable(QString::number(lineInk.second - lineInk.first)));
        for (int i = 2; i < rows.size(); ++i)
            QVERIFY2(qAbs(rows[i].first - rows[i - 1].first - h) <= 1,
                     qPrintable(QStringLiteral("pitch %1").arg(rows[i].first - rows[i - 1].first)));
        platform::setPrinterCatalogue({}, {});
    }

    // Only where a queue is named for it: one receipt and one drawer pulse on that real queue.
    // Never the default queue, so the suite prints nothing on a shop's or a developer's printer.
    void realQueueSmoke()
    {
        const QString queue = qEnvironmentVariable("TILLORA_TEST_QUEUE");
        if (queue.isEmpty())
            QSKIP("no queue named in TILLORA_TEST_QUEUE");
        platform::clearPrinterCatalogue();
        QVERIFY2(platform::isPrinterInstalled(queue), qPrintable(queue));
        const QString text = write(QStringLiteral("smoke.txt"),
                                   drawerLine() + QStringLiteral("小店收银\r\n%1\r\n测试小票 1.00\r\n")
                                                      .arg(QString(32, QLatin1Char('-')))
                                                      .toUtf8());
        const posprint::PrintResult printed = posprint::PosPrintReceipt(queue, text, {}, 1, {}, {}, {}, {}, 0);
        const posprint::PrintResult pulse = posprint::PosOpenDrawer(queue);
        platform::setPrinterCatalogue({}, {});
        QCOMPARE(printed, posprint::PrintResult::Printed);
        QCOMPARE(pulse, posprint::PrintResult::Printed);
    }

    void jobs()
    {
        platform::setPrinterCatalogue({QStringLiteral("POS58")}, QStringLiteral("POS58"), dir.path());
        const QString text = write(QStringLiteral("j.txt"), drawerLine() + QByteArray("T\r\nline\r\n"));
        QCOMPARE(posprint::PosPrintReceipt(QStringLiteral("Missing"), text, {}, 0, {}, {}, {}, {}, 0),
                 posprint::PrintResult::NoPrinter);
        QCOMPARE(posprint::PosPrintReceipt(QStringLiteral("POS58"), dir.filePath(QStringLiteral("none.txt")), {}, 0, {}, {},
                                           {}, {}, 0),
                 posprint::PrintResult::NoTextFile);
        QCOMPARE(posprint::PosOpenDrawer(QStringLiteral("Missing")), posprint::PrintResult::NoPrinter);
        QVERIFY(platform::recordedJobs().isEmpty());

        QCOMPARE(posprint::PosOpenDrawer(QStringLiteral("POS58")), posprint::PrintResult::Printed);
        QCOMPARE(posprint::PosPrintReceipt(QStringLiteral("POS58"), text, {}, 0, {}, {}, {}, {}, 0),
                 posprint::PrintResult::Printed);
        const QList<platform::RecordedJob> jobs = platform::recordedJobs();
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs[0].format, QStringLiteral("application/vnd.cups-raw"));
        QCOMPARE(jobs[0].bytes, QByteArray("\x1b\x70\x00\x3c\xff", 5));
        QCOMPARE(jobs[1].format, QStringLiteral("application/pdf"));
        QVERIFY(test::bytesOf(jobs[1].pdfFile).startsWith("%PDF"));
        platform::setPrinterCatalogue({}, {});
    }
};

QTEST_MAIN(TestPosPrint)
#include "tst_posprint.moc"
