/*
 * Drives the receipt side of the sale screen. It gathers the screen's values into ReceiptValues,
 * fills the memo template into "output.txt" and sends it to the roll printer, or builds the A4
 * page through A4Report and keeps it for reprint. The printer-warning label in the status bar is
 * shared state: it is created on first use and set or cleared after each job by noteJob.
 * a4WarningShown and AdvertPicker persist for the whole run until resetReceiptState.
 */
#include "till/receipt/receipt.h"

#include "common/msgbox.h"
#include "common/numbers.h"
#include "common/qrbitmap.h"
#include "common/textfile.h"
#include "platform/printers.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/receipt/a4receipt.h"
#include "till/sale/mainform.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QToolButton>

namespace tl::till {

using posprint::PrintResult;

// When empty, pickAdvert falls back to a random index.
std::function<int(int count)> AdvertPicker;

namespace {

// Set after the first printing-off warning on A4, so that warning appears once per run.
bool a4WarningShown = false;

QString file(const QString& name) { return AppPath + name; }

// A job that reached the queue clears the warning; one that found no queue shows it again.
void noteJob(TmainForm& f, PrintResult r)
{
    if (r == PrintResult::NoPrinter)
        warnNoPrinter(f);
    else
        printerWarning(f)->clear();
}

int pickAdvert(int count)
{
    if (AdvertPicker)
        return qBound(0, AdvertPicker(count), count - 1);
    return int(QRandomGenerator::global()->bounded(count));
}

A4Receipt a4Values(TmainForm& f)
{
    const ReceiptValues v = receiptValues(f);
    // Payment fields are screen text; they are parsed with the currency sign and reformatted to
    // two decimals.
    auto parse = [&v](const QString& t) { return num::StrToFloatEx(t, v.currencySign); };
    auto money = [](double x) { return num::FormatFloat(QStringLiteral("0.00"), x); };
    A4Receipt r;
    // Points are truncated before printing. For example, sale points 12.7 and member points 100.9
    // give bcjf 12 and kdjf 112.
    const qint64 points = num::Trunc(v.salePoints);
    r.values = {
        {QStringLiteral("小票标题"), v.title},
        {QStringLiteral("syy"), v.cashier},
        {QStringLiteral("dh"), v.orderNo},
        {QStringLiteral("ysje"), v.total},
        {QStringLiteral("ssje"), v.payable},
        {QStringLiteral("kf"), money(parse(v.card))},
        {QStringLiteral("yl"), money(parse(v.other))},
        {QStringLiteral("xj"), money(parse(v.cash))},
        {QStringLiteral("zl"), money(parse(v.change))},
        {QStringLiteral("xsy"), v.salesName},
        {QStringLiteral("hy"), v.cardNo},
        {QStringLiteral("lx"), v.memberType},
        {QStringLiteral("bcjf"), QString::number(points)},
        {QStringLiteral("kdjf"), QString::number(points + num::Trunc(v.memberPoints))},
        {QStringLiteral("kye"), money(v.cardBalance - parse(v.card))},
        {QStringLiteral("底部欢迎词"), v.welcome},
        {QStringLiteral("附加文本"), v.extra},
    };
    r.logo = LogoFile;
    r.qrcode = QrCodeFile;
    return r;
}

}  // namespace

QLabel* printerWarning(TmainForm& f)
{
    const QString name = QStringLiteral("printerWarning");
    // Finds the label by object name, so repeated calls share one status-bar label instead of
    // adding more.
    if (auto* label = f.statusBar()->findChild<QLabel*>(name))
        return label;
    auto* label = new QLabel(f.statusBar());
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    f.statusBar()->addPermanentWidget(label);
    return label;
}

void warnNoPrinter(TmainForm& f)
{
    printerWarning(f)->setText(QStringLiteral("未找到打印机：") + PrinterName);
}

void resetReceiptState()
{
    a4WarningShown = false;
    AdvertPicker = nullptr;
}

void loadReceiptTemplate(TmainForm& f)
{
    const QString path = file(QStringLiteral("打印模板.txt"));
    bool ok = false;
    const QStringList lines = QFile::exists(path) ? textfile::readLines(path, &ok) : QStringList();
    // The same loading rule as the template editor: a missing or unreadable file falls back to the
    // built-in default.
    f.mubanMemo->setPlainText(ok ? lines.join(QLatin1Char('\n')) : DefaultTemplate().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

ReceiptValues receiptValues(TmainForm& f)
{
    ReceiptValues v;
    v.title = PrintTitle;
    v.welcome = WelcomeText;
    v.cashier = CurrentUser;
    v.orderNo = OrderNo;
    v.salesName = SalesName;
    v.lines = f.Sale.lines;
    v.total = f.text(SaleFields::Field::ListTotal);
    v.payable = f.realmoneyEdit->text();
    v.card = f.kafuEdit->text();
    v.other = f.yinlianEdit->text();
    v.cash = f.receivemoneyEdit->text();
    v.change = f.changeMoneyEdit->text();
    v.member = f.State.ismember;
    v.cardNo = f.cardNoEdit->text();
    v.memberType = f.State.mtype;
    v.memberName = f.State.mem_name;
    v.memberPhone = f.State.mem_tel;
    v.memberAddress = f.State.mem_addr;
    v.memberPoints = f.State.jifen;
    v.cardBalance = f.State.kayuE;
    v.salePoints = f.State.jf_addup;
    v.extra = f.fujiastr;
    v.bigTitle = f.settings.bigtitle;
    v.currencySign = CurrencySign;
    return v;
}

QString ReceiptText(TmainForm& f, const QDateTime& now)
{
    // The memo holds "\n" line ends; the template is filled with CRLF ones.
    const QString tmpl = f.mubanMemo->toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
    return FillReceipt(tmpl, receiptValues(f), now);
}

// The width the receipt's text font is fitted to: the lines of the template in use.
static int receiptColumns(TmainForm& f) { return TemplateColumns(f.mubanMemo->toPlainText()); }

bool WriteReceipt(const QString& text) { return WriteReceiptFile(file(QStringLiteral("output.txt")), text); }

bool BuildReceipt(TmainForm& f) { return WriteReceipt(ReceiptText(f)); }

PrintStepResult PrintSale(TmainForm& f, const QString& memberQrCaption, const QString& memberQrFile)
{
    PrintStepResult out;
    printerWarning(f)->clear();   // the warning of the last sale stays until this one
    if (PrintOff) {
        out.switchedOff = true;
        return out;
    }
    // A4 checks for its printer inside PrintA4 and sends no drawer pulse.
    if (f.settings.paper == 2) {
        out.result = PrintA4(f, file(QStringLiteral("output.txt"))) ? PrintResult::Printed : PrintResult::Refused;
        return out;
    }
    if (!platform::isPrinterInstalled(PrinterName)) {
        warnNoPrinter(f);
        out.result = PrintResult::NoPrinter;
        return out;
    }
    // The drawer pulse goes out before the receipt, and only once the queue is known to exist.
    posprint::PosOpenDrawer(PrinterName);

    const QString output = file(QStringLiteral("output.txt"));
    QStringList adverts;
    for (const QString& line : f.AdList)
        if (!line.trimmed().isEmpty())
            adverts << line;
    // Only the first AdNum non-blank lines are candidates. For example, AdNum 2 with 5 non-blank
    // lines picks from the first 2.
    const int usable = int(qMin<qsizetype>(f.AdNum, adverts.size()));
    if (f.AdNum > 0 && usable > 0) {
        // An advert line is split on "|" into id, title and address. Missing parts come back
        // empty.
        const QStringList parts = adverts[pickAdvert(usable)].split(QLatin1Char('|'));
        const QString id = parts.value(0);
        const QString title = parts.value(1);
        const QString address = parts.value(2);
        const QString picture = file(QStringLiteral("advert/advert.bmp"));
        // The old advert picture is removed before a new one is made from this advert's address.
        QFile::remove(picture);
        MakeQrBitmap(address, picture);
        out.result = posprint::PosPrintReceiptEx(PrinterName, output, LogoFile, f.settings.bianju, picture, title,
                                                 memberQrCaption, memberQrFile, QStringLiteral("扫一扫"), QrCodeFile,
                                                 f.settings.paper, receiptColumns(f));
        if (out.result == PrintResult::Printed)
            out.advertId = id;
    } else {
        out.result = posprint::PosPrintReceipt(PrinterName, output, LogoFile, f.settings.bianju, memberQrCaption,
                                               memberQrFile, QStringLiteral("扫一扫"), QrCodeFile, f.settings.paper,
                                               receiptColumns(f));
    }
    noteJob(f, out.result);
    return out;
}

bool PrintA4(TmainForm& f, const QString& fileName)
{
    if (PrinterName.isEmpty())
        PrinterName = platform::defaultPrinterName();
    if (!QFile::exists(file(QStringLiteral("A4.fr3")))) {
        msg::error(&f, QStringLiteral("打印模板文件不存在"));
        return false;
    }
    // The caller marks a reprint by naming the stored file; any other name builds a new receipt
    // from the screen.
    const bool reprint = fileName.contains(QStringLiteral("prev_a4.json"));
    A4Receipt receipt;
    if (!reprint) {
        receipt = a4Values(f);
        try {
            receipt.rows = orderRows(f.dm().ZConnection, OrderNo);
        } catch (const db::DbError& e) {
            msg::error(&f, db::describe(e));
            return false;
        }
        receipt.moment = QDateTime::currentDateTime();
        // Stored before the printing-off check, so a sale finished while printing was off can
        // still be reprinted later. The save's result is not checked.
        saveA4Receipt(file(QStringLiteral("prev_a4.json")), receipt);
    }
    if (PrintOff) {
        if (!a4WarningShown) {
            a4WarningShown = true;
            msg::warning(&f, QStringLiteral("当前设置为“暂时不启用打印机”，如需更改设置请点击“设置”按钮"));
        }
        return false;
    }
    // A reprint whose file cannot be read or lacks a valid moment prints nothing, and shows no
    // message.
    if (reprint && !loadA4Receipt(fileName, receipt))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!platform::selectPrinter(printer, PrinterName)) {
        warnNoPrinter(f);
        return false;
    }
    printer.setDocName(QStringLiteral("A4"));
    return report::printReport(A4Report(receipt), printer);
}

void printPreBtnClick(TmainForm& f)
{
    bool handedOver = false;
    if (f.settings.paper == 2) {
        const QString prev = file(QStringLiteral("prev_a4.json"));
        // With printing off the reprint only warns (PrintA4), whether or not there is a receipt.
        if (!PrintOff && !QFile::exists(prev)) {
            msg::info(&f, QStringLiteral("没有上一单小票"));
            return;
        }
        handedOver = PrintA4(f, prev);
    } else {
        const QString output = file(QStringLiteral("output.txt"));
        if (!QFile::exists(output)) {
            msg::info(&f, QStringLiteral("没有上一单小票"));
            return;
        }
        // The reprint carries no member-card QR, and the shop code gets a different caption from
        // the one used after a sale.
        const PrintResult r = posprint::PosPrintReceipt(PrinterName, output, LogoFile, f.settings.bianju, QString(),
                                                         QString(), QStringLiteral("店铺标志二维码："), QrCodeFile,
                                                         f.settings.paper, receiptColumns(f));
        noteJob(f, r);
        handedOver = r == PrintResult::Printed;
    }
    // The message appears only when the job reached the queue; failures are reported through the
    // status-bar warning or by PrintA4.
    if (handedOver)
        msg::info(&f, QStringLiteral("已打印上一单小票"));
}

void ifprintBtnClick(TmainForm& f)
{
    PrintOff = !PrintOff;
    // Turning printing back on leaves the label empty until the next job reports.
    if (PrintOff)
        printerWarning(f)->clear();   // nothing will print: no printer to miss
    f.showPrintSwitch();
}

void openDrawerKey(TmainForm& f)
{
    // Ignores the printing switch; the outcome updates the printer warning like any other job.
    noteJob(f, posprint::PosOpenDrawer(PrinterName));
}

}  // namespace tl::till
