// The print step of a sale to a finished PDF: the receipt of a 50-line sale with logo and shop
// QR (text built and written, pictures loaded, the job drawn on a 58 mm PDF page) beside the same
// lines and pictures (already loaded) drawn with plain QPainter::drawText/drawImage in the same
// fonts on the same kind of device;
// and the A4 receipt of a 50-line order among the database's lines (read with the bound query,
// the prepared file written, the page laid out and drawn to an A4 PDF) beside the raw indexed
// SQL plus plain drawText of the same rows.
//
// Usage: bench_print <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/printfonts.h"
#include "common/posprint.h"
#include "common/qrbitmap.h"
#include "platform/printers.h"
#include "store/db.h"
#include "till/receipt/a4receipt.h"
#include "till/receipt/receipttext.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

using namespace tl;
using namespace tl::bench;

namespace {

QString textOf(const Stmt& st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), col)));
}

// Points the printer at a PDF file with the given page layout. The plain sides use it so they draw
// on the same kind of device and page as the measured print step.
void pdfPrinter(QPrinter& printer, const QString& file, const QPageLayout& layout)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageLayout(layout);
}

}  // namespace

int main(int argc, char** argv)
{
    // A caller's own platform choice is kept; otherwise the widgets and painters run offscreen
    // without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchArgs args = parseBenchArgs("bench_print", app.arguments().mid(1));
    const QByteArray key = tl::currentKey();
    QTemporaryDir out;

    try {
        RawDb raw(args.dbPath, key);
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        std::printf("bench_print: %s, %d runs\n", qPrintable(args.dbPath), args.runs);

        // A sale of 50 lines from the catalogue.
        till::ReceiptValues sale;
        sale.title = QStringLiteral("测试便利店");
        sale.welcome = QStringLiteral("欢迎惠顾");
        sale.cashier = QStringLiteral("店员");
        sale.orderNo = QStringLiteral("26121310001");
        {
            // The first 50 visible, priced goods by goods_id. Each becomes a line with quantity 1,
            // so its amount is its price.
            Stmt st(raw.handle(), "select name,price from goods where hide=0 and price>0 order by goods_id limit 50");
            while (st.step()) {
                till::SaleLine l;
                l[till::SaleLine::Name] = textOf(st, 0);
                l[till::SaleLine::Price] = QString::number(sqlite3_column_double(st.handle(), 1), 'f', 2);
                l[till::SaleLine::Quantity] = QStringLiteral("1");
                l[till::SaleLine::Amount] = l[till::SaleLine::Price];
                sale.lines.push_back(l);
            }
        }
        // Fewer than 50 such goods would make the receipt shorter than the one this section names,
        // so the run stops.
        if (sale.lines.size() < 50)
            throw std::runtime_error("too few goods");
        // Fixed strings rather than sums of the lines; only the text they add to the receipt
        // matters here.
        sale.total = sale.payable = QStringLiteral("1000.00");
        sale.cash = QStringLiteral("1000");
        sale.change = QStringLiteral("0.00");
        const QString logo = out.filePath(QStringLiteral("logo.png"));
        // A plain grey picture saved as a PNG, so the print step loads the logo from a file as it
        // would in use.
        QImage logoImage(516, 160, QImage::Format_RGB32);
        logoImage.fill(Qt::darkGray);
        logoImage.save(logo);
        const QString qr = out.filePath(QStringLiteral("qr.png"));
        MakeQrImage(QStringLiteral("https://shop.example/member")).save(qr);
        const QString output = out.filePath(QStringLiteral("output.txt"));

        // Registers a single printer, POS58, as the default, with the temporary folder as the
        // third argument. It stays registered until clearPrinterCatalogue at the end of the
        // section.
        platform::setPrinterCatalogue({QStringLiteral("POS58")}, QStringLiteral("POS58"), out.path());
        printHeader("receipt of a 50-line sale with logo and QR to PDF");
        // Each run fills the template, writes the receipt text file and prints it. Any result
        // other than Printed throws.
        const Timing receipt = measure(args.runs, [&] {
            till::WriteReceiptFile(output, till::FillReceipt(till::DefaultTemplate(), sale, QDateTime::currentDateTime()));
            if (posprint::PosPrintReceipt(QStringLiteral("POS58"), output, logo, 1, {}, {}, QStringLiteral("扫一扫"), qr, 0) !=
                posprint::PrintResult::Printed)
                throw std::runtime_error("receipt not printed");
        });
        // The same lines and pictures with plain drawText on a PDF of the same page.
        QStringList lines;
        // The text is read back from the file the print step wrote, so the plain side draws
        // exactly the same lines.
        posprint::ReadPosTextFile(output, lines);
        // Both pictures are loaded once, outside the timing, so the plain side leaves out the
        // loading the print step does.
        const QImage logoLoaded(logo);
        const QImage qrLoaded(qr);
        // A probe printer is selected as POS58 only to take its page layout, so the plain PDF gets
        // the same page.
        QPrinter probe(QPrinter::HighResolution);
        platform::selectPrinter(probe, QStringLiteral("POS58"));
        const QPageLayout receiptPage = probe.pageLayout();
        const Timing plainReceipt = measure(args.runs, [&] {
            QPrinter printer(QPrinter::HighResolution);
            pdfPrinter(printer, out.filePath(QStringLiteral("plain.pdf")), receiptPage);
            QPainter p(&printer);
            // Scales the painter so coordinates count 203 dots per inch. At 1200 dpi the factor is
            // 1200 / 203 ≈ 5.91, so the 258-dot-wide pictures span about 1525 device pixels.
            p.scale(printer.resolution() / 203.0, printer.resolution() / 203.0);
            QFont title(posprint::titleFamily());
            title.setPixelSize(37);
            p.setFont(title);
            int y = 25;
            p.drawImage(QRect(63, y, 258, 80), logoLoaded);
            y += 80;
            // The first line read back is drawn as the title, in the title font, under the logo.
            p.drawText(100, y, lines.value(0));
            QFont f(posprint::columnFamily());
            f.setPixelSize(25);
            p.setFont(f);
            for (const QString& l : lines.mid(1))
                p.drawText(0, y += 25, l);
            p.drawImage(QRect(63, y + 25, 258, 258), qrLoaded);
        });
        print("receipt print step (PosPrintReceipt)", receipt, plainReceipt);

        // A4: an order of the same 50 lines among the file's million, inserted in a transaction
        // that is rolled back at the end; both sides read through this connection.
        const QString orderNo = QStringLiteral("BENCH0000050");
        db::Connection conn;
        conn.open(args.dbPath, key);
        conn.execScript("PRAGMA cache_size=32768");
        // The inserted order lives only in this open transaction. Both sides read through this
        // connection and so see it, and the rollback at the end leaves the file as it was.
        conn.execScript("begin");
        {
            // Copies the same 50 goods into order_detail under orderNo with quantity 1 and the
            // price as the subtotal.
            db::Query ins(conn, QStringLiteral("insert into order_detail(order_id,barcode,amount,subtotal,goods_id) "
                                               "select :order_id,barcode,1,price,goods_id from goods where hide=0 and "
                                               "price>0 order by goods_id limit 50"));
            ins.bind(QStringLiteral("order_id"), orderNo);
            ins.exec();
        }
        till::A4Receipt a4;
        a4.values.insert(QStringLiteral("小票标题"), sale.title);
        a4.values.insert(QStringLiteral("dh"), orderNo);
        a4.moment = QDateTime::currentDateTime();
        a4.qrcode = qr;
        size_t rowCount = 0;
        printHeader("A4 receipt of a 50-line order to PDF");
        const Timing a4Timing = measure(args.runs, [&] {
            // A fresh copy of the template each run, so rows from earlier runs never pile up in
            // a4.
            till::A4Receipt r = a4;
            r.rows = till::orderRows(conn, orderNo);
            rowCount = r.rows.size();
            // Writing the prepared file is part of the timed A4 step.
            till::saveA4Receipt(out.filePath(QStringLiteral("prev_a4.json")), r);
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out.filePath(QStringLiteral("a4.pdf")));
            // printReport returning false throws, which ends the whole bench.
            if (!report::printReport(till::A4Report(r), printer))
                throw std::runtime_error("A4 not printed");
        });
        const Timing a4Plain = measure(args.runs, [&] {
            // Columns: 0 goods_id, 1 name, 2 price, 3 amount, 4 total. The loop draws name,
            // amount, price and total in that order across the page.
            Stmt st(conn.handle(), "select order_detail.goods_id,name,price,order_detail.amount as amount,subtotal as total "
                                  "from order_detail left join goods on goods.goods_id=order_detail.goods_id "
                                  "where order_id=?1");
            st.bind(1, orderNo);
            QPrinter printer(QPrinter::HighResolution);
            pdfPrinter(printer, out.filePath(QStringLiteral("a4plain.pdf")),
                       QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            QPainter p(&printer);
            QFont f(printfonts::serif());
            f.setPointSize(10);
            p.setFont(f);
            // Device dots per millimetre: at 1200 dpi, 1200 / 25.4 ≈ 47.2. Rows start 60 mm down
            // and are 6 mm apart.
            const double mm = printer.resolution() / 25.4;
            double y = 60 * mm;
            QFont title(printfonts::sans());
            title.setPointSize(18);
            title.setBold(true);
            p.setFont(title);
            p.drawText(QPointF(80 * mm, 25 * mm), sale.title);
            p.setFont(f);
            while (st.step()) {
                p.drawText(QPointF(20 * mm, y), textOf(st, 1));
                p.drawText(QPointF(100 * mm, y), QString::number(sqlite3_column_double(st.handle(), 3)));
                p.drawText(QPointF(130 * mm, y), QString::number(sqlite3_column_double(st.handle(), 2), 'f', 2));
                p.drawText(QPointF(160 * mm, y), QString::number(sqlite3_column_double(st.handle(), 4), 'f', 2));
                y += 6 * mm;
            }
            p.drawImage(QRectF(20 * mm, y + 10 * mm, 42 * mm, 42 * mm), qrLoaded);
        });
        // rowCount holds the number of rows read by the last timed A4 run.
        std::printf("order %s: %zu lines\n", qPrintable(orderNo), rowCount);
        print("A4 receipt (rows, prepared file, PDF)", a4Timing, a4Plain);
        // Undoes the inserted order lines; the catalogue is then cleared so no printer
        // registration outlives the section.
        conn.execScript("rollback");
        platform::clearPrinterCatalogue();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_print: %s\n", e.what());
        return 1;
    }
    return 0;
}
