/*
 * Lays out and prints receipts in the dots of a 203-dpi head. LoadReceipt reads the text file and
 * pictures up front; DrawReceipt then draws them through a PosCanvas, which paints when it has a
 * painter and only measures when it has none, and can record DrawOps. Each output draws twice:
 * first on a measuring canvas for the length, then for real. RenderReceiptImage sizes a QImage
 * this way, and PrintReceiptJob sizes the page to the roll's width and the receipt's length. The
 * canvas keeps its current font between calls, and fitColumns must run before the text and rule
 * sizes are read. The drawer is opened by a raw job.
 */
#include "common/posprint.h"
#include "common/livefile.h"

#include "common/printfonts.h"
#include "common/textfile.h"
#include "platform/printers.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <cmath>

namespace tl::posprint {

namespace {

// Every centred picture is this many dots wide; on a 384-dot page that leaves (384 − 258) / 2 = 63
// dots on each side.
const int kPictureWidth = 258;

QFont fontOf(const QString& family, int pixels)
{
    QFont f(family);
    f.setPixelSize(qMax(1, pixels));
    f.setStyleStrategy(QFont::PreferAntialias);
    // Only the column face is narrowed. At 25 pixels the cell is 25 div 2 = 12 dots; an 'x'
    // advance of 12.5 gives a stretch of round(1200 / 12.5) = 96. The bound 50..100 means the face
    // is never widened.
    if (family == columnFamily()) {
        // Half-width cells of whole dots: the face's half-em advance narrowed to pixels div 2.
        const double advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('x'));
        if (advance > 0 && pixels >= 2)
            f.setStretch(qBound(50, int(std::lround(100.0 * (pixels / 2) / advance)), 100));
    }
    return f;
}

// Text lines and rules on the canvas, in the column face at the sizes fitted to the template.
void useTextFont(PosCanvas& c) { c.setFontPixels(columnFamily(), c.textPixels()); }
// Both helpers read the sizes set by fitColumns, so DrawReceipt calls fitColumns first.
void useRuleFont(PosCanvas& c) { c.setFontPixels(columnFamily(), c.rulePixels()); }

// A picture 258 dots wide, centred, its height in proportion; returns the height drawn.
int drawCentredPicture(PosCanvas& c, int y, const QImage& image)
{
    if (image.isNull() || image.width() <= 0)
        return 0;
    // The height scales with the width and truncates, so a 300×300 picture is drawn 258 dots tall.
    const int height = image.height() * kPictureWidth / image.width();
    c.drawPicture(QRect((c.pageWidth() - kPictureWidth) / 2, y, kPictureWidth, height), image);
    return height;
}

// Page length of a receipt in millimetres: everything drawn and one more line below it.
double lengthMm(int dots) { return dots * 25.4 / kDotsPerInch; }

// Shows the wait cursor for its lifetime, and only when a QGuiApplication exists, so runs without
// a GUI skip it. The destructor restores the cursor only if it was set, on every return path.
class OverrideCursor {
public:
    OverrideCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~OverrideCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

}  // namespace

// For example, 9 pt is 25.375 dots and rounds to 25, 8 pt gives 23, and 13 pt gives 37.
int pointsToDots(double points) { return int(std::lround(points * kDotsPerInch / 72.0)); }

// The head prints 8 dots a millimetre (the "203 dpi" of receipt printers).
int ReceiptRoll::printDots() const { return int(std::lround(printMm * 8)); }

// Any paper setting other than 1 gives the 58 mm roll, with printDots 48 × 8 = 384; setting 1
// gives 72 × 8 = 576.
ReceiptRoll rollOfPaper(int paper) { return paper == 1 ? ReceiptRoll{80, 72} : ReceiptRoll{58, 48}; }

QString titleFamily() { return printfonts::sans(); }
QString columnFamily() { return printfonts::serif(); }

PosCanvas::PosCanvas(QPainter* painter, int pageWidth) : m_painter(painter), m_pageWidth(pageWidth)
{
    // Setting a font here means the metrics and charHeight are valid before the first drawing
    // call.
    setFont(columnFamily(), 9);
}

void PosCanvas::setFont(const QString& family, int points) { setFontPixels(family, pointsToDots(points)); }

void PosCanvas::fitColumns(int columns)
{
    // With nine = 25 the half cell is 12 dots. 32 columns × 12 = 384 fits a 384-dot page, so 25 is
    // kept. 42 columns need 504 dots, so the size becomes 2 × (384 div 42) = 18. Rules take 23 or
    // the text size if that is smaller.
    const int nine = pointsToDots(9);
    // A half-width cell is pixels div 2 dots wide (fontOf).
    if (columns <= 0 || columns * (nine / 2) <= m_pageWidth)
        m_textPixels = nine;
    else
        m_textPixels = qMax(2, 2 * (m_pageWidth / columns));
    m_rulePixels = qMin(pointsToDots(8), m_textPixels);
}

void PosCanvas::setFontPixels(const QString& family, int pixels)
{
    // An unchanged family and size skip rebuilding the font and metrics.
    if (family == m_family && pixels == m_pixels)
        return;
    m_family = family;
    m_pixels = pixels;
    m_font = fontOf(m_family, m_pixels);
    m_metrics = QFontMetricsF(m_font);
    // The ascent and height are rounded to whole dots; textOut puts the baseline at y plus the
    // ascent, so y is the top of the cell.
    m_ascent = int(std::lround(m_metrics.ascent()));
    m_height = int(std::lround(m_metrics.height()));
    if (m_painter)
        m_painter->setFont(m_font);
}

int PosCanvas::textWidth(const QString& text) const
{
    // The width is rounded up, so a traced rectangle covers the whole advance.
    return int(std::ceil(m_metrics.horizontalAdvance(text)));
}

void PosCanvas::textOut(int x, int y, const QString& text)
{
    // The trace is recorded even without a painter, so measuring runs can be traced too.
    if (m_trace)
        m_trace->push_back(DrawOp{DrawOp::Text, QRect(x, y, textWidth(text), m_height), text, m_family, m_pixels});
    if (!m_painter)
        return;
    m_painter->drawText(QPointF(x, y + m_ascent), text);
}

int PosCanvas::textWrapped(int y, const QString& text)
{
    // Breaks the text at word boundaries into lines of the page width in the current font, then
    // draws each slice one line height apart; the returned height is lines × charHeight.
    QTextLayout layout(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    QStringList parts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(m_pageWidth);
        parts << text.mid(line.textStart(), line.textLength());
        ++lines;
    }
    layout.endLayout();
    for (int i = 0; i < parts.size(); ++i)
        textOut(0, y + i * m_height, parts[i]);
    return lines * m_height;
}

void PosCanvas::drawPicture(const QRect& rect, const QImage& image)
{
    if (m_trace)
        m_trace->push_back(DrawOp{DrawOp::Picture, rect, {}, {}, 0});
    if (m_painter)
        DrawBitmapStretched(*m_painter, rect, image);
}

// A text wider than the page gives a negative x.
int CenterTextX(const PosCanvas& canvas, const QString& text)
{
    return (canvas.pageWidth() - canvas.textWidth(text)) / 2;
}

void DrawBitmapStretched(QPainter& painter, const QRect& rect, const QImage& image)
{
    // The whole source picture is scaled into the rectangle, so its aspect follows the rectangle.
    painter.drawImage(rect, image, image.rect());
}

QImage LoadPicture(const QString& file)
{
    // A stored path that names the live database is no picture: reading it would drop our locks.
    if (file.isEmpty() || livefile::isLive(file))
        return {};
    // The decoder is chosen by the extension only, and content sniffing is turned off, so a PNG
    // named ".jpg" fails to decode and gives no picture.
    const QString ext = QFileInfo(file).suffix().toLower();
    QByteArray format;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "JPEG";
    else if (ext == QLatin1String("png"))
        format = "PNG";
    else if (ext == QLatin1String("bmp"))
        format = "BMP";
    else
        return {};
    QImageReader reader(file, format);
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0)
        return {};
    // Every loaded picture is converted to one pixel format for drawing.
    return image.convertToFormat(QImage::Format_RGB32);
}

bool ReadPosTextFile(const QString& path, QStringList& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    // The first line is the bytes up to the first newline. If it holds ESC 'p' it is removed
    // together with its newline, or the whole file goes when there is no newline. This happens
    // before decoding, so it works for either encoding.
    const qsizetype firstEnd = bytes.indexOf('\n');
    const QByteArray first = firstEnd < 0 ? bytes : bytes.left(firstEnd);
    if (first.contains("\x1bp"))
        bytes.remove(0, firstEnd < 0 ? bytes.size() : firstEnd + 1);
    lines = textfile::splitLines(textfile::decode(bytes));
    return true;
}

int PosPrintTextFile(PosCanvas& c, const QStringList& lines, int y)
{
    c.setFont(titleFamily(), 13);
    qsizetype next = 0;
    QString title;
    if (next < lines.size()) {
        title = lines[next++];
        // A title holding FS '&' starts a double-size block, and the title is the line after next.
        // For [control, size, "Shop", size, …] the title is "Shop" and drawing resumes at index 4.
        if (title.contains(QStringLiteral("\x1c&"))) {
            // Double-size title: the control line, the size line, the title, the size line.
            title = next + 1 < lines.size() ? lines[next + 1] : QString();
            next += 3;
        }
    }
    title = title.trimmed();
    // The title is drawn 8 dots above the start y.
    if (!title.isEmpty())
        c.textOut(CenterTextX(c, title), y - 8, title);
    for (; next < lines.size(); ++next) {
        const QString& line = lines[next];
        // y advances before every line, so a line holding ESC 'i' is skipped but still leaves a
        // line of space.
        y += c.charHeight();
        if (line.contains(QStringLiteral("\x1bi")))
            continue;
        // Lines holding ten dashes are drawn in the rule size and are never wrapped.
        if (line.contains(QStringLiteral("----------"))) {
            useRuleFont(c);
            c.textOut(0, y, line);
            continue;
        }
        useTextFont(c);
        if (c.textWidth(line) <= c.pageWidth())
            c.textOut(0, y, line);
        else
            y += c.textWrapped(y, line);
    }
    // The end is one line height below the last line's top, measured in whichever font was set
    // last.
    return y + c.charHeight();
}

bool LoadReceipt(const ReceiptJob& job, LoadedReceipt& out)
{
    // Only an unreadable text file fails; a picture that cannot be loaded is simply left out.
    if (!ReadPosTextFile(job.textFile, out.lines))
        return false;
    out.logo = LoadPicture(job.logoFile);
    out.first = LoadPicture(job.firstPicture);
    out.second = LoadPicture(job.secondPicture);
    // The advert picture is loaded only for a ".bmp" name and only when the job has an advert.
    if (job.withAdvert && QFileInfo(job.advertPicture).suffix().toLower() == QLatin1String("bmp"))
        out.advert = LoadPicture(job.advertPicture);
    return true;
}

int DrawReceipt(PosCanvas& c, const ReceiptJob& job, const LoadedReceipt& content)
{
    c.fitColumns(job.columns);
    useTextFont(c);
    // h stays fixed for the whole receipt, even after the rule font is set.
    const int h = c.charHeight();   // the line height of the text lines' face
    int d = 0;
    if (!content.logo.isNull())
        d = drawCentredPicture(c, h, content.logo);
    int y = PosPrintTextFile(c, content.lines, h + d);

    int e = 0;   // height of the last picture drawn
    // Draws a rule, the caption, a rule, then the picture. With h = 36 and a 258-dot picture the
    // block adds 3 × 36 + 258 + 36 = 402 dots. e keeps the last picture's height for the feed.
    auto pictureBlock = [&](const QString& caption, const QImage& picture) {
        if (picture.isNull())
            return;
        useTextFont(c);
        const QString rule(28, QLatin1Char('-'));
        c.textOut(0, y, rule);
        y += h;
        c.textOut(0, y, caption);
        y += h;
        c.textOut(0, y, rule);
        y += h;
        e = drawCentredPicture(c, y, picture);
        y += e + h;
    };
    pictureBlock(job.firstCaption, content.first);
    pictureBlock(job.secondCaption, content.second);

    // The advert block needs a title; the title is cut into lines of 15 characters, so 40
    // characters take 3 lines.
    if (job.withAdvert && !job.advertTitle.isEmpty()) {
        useTextFont(c);
        const QString stars(32, QLatin1Char('*'));
        c.textOut(0, y, stars);
        y += h;
        for (qsizetype i = 0; i < job.advertTitle.size(); i += 15) {
            c.textOut(0, y, job.advertTitle.mid(i, 15));
            y += h;
        }
        if (!content.advert.isNull()) {
            y += h;
            e = drawCentredPicture(c, y, content.advert);
            y += e + h;
        }
        c.textOut(0, y, stars);
        y += h;
    }

    int end = y;
    if (job.feedLines > 0) {
        // The dot makes the paper run past the content. With y = 1000, e = 258, h = 36 and 5 feed
        // lines, it lands at 1000 + 258 + 180 − 60 = 1378 and the end becomes 1414. A dot above y
        // leaves the end at y.
        const int dotY = y + e + h * job.feedLines - 60;
        c.textOut(0, dotY, QStringLiteral("."));
        end = qMax(end, dotY + h);
    }
    return end;
}

QImage RenderReceiptImage(const ReceiptJob& job, int pageWidth)
{
    LoadedReceipt content;
    if (!LoadReceipt(job, content))
        return {};
    PosCanvas measure(nullptr, pageWidth);
    // The painter-less canvas only measures; one more line height is added below the lowest y.
    const int height = DrawReceipt(measure, job, content) + measure.charHeight();
    QImage image(pageWidth, qMax(1, height), QImage::Format_RGB32);
    // 203 / 0.0254 is about 7992.1, stored as 7992 dots per metre.
    const int dpm = int(std::lround(kDotsPerInch / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    PosCanvas canvas(&p, pageWidth);
    DrawReceipt(canvas, job, content);
    return image;
}

PrintResult PrintReceiptJob(const QString& printerName, const ReceiptJob& job)
{
    if (!platform::isPrinterInstalled(printerName))
        return PrintResult::NoPrinter;
    LoadedReceipt content;
    if (!LoadReceipt(job, content))
        return PrintResult::NoTextFile;

    // The cursor is set only after the checks and the loading, and is restored on every return
    // below.
    OverrideCursor cursor;
    QPrinter printer(QPrinter::HighResolution);
    if (!platform::selectPrinter(printer, printerName))
        return PrintResult::NoPrinter;
    printer.setDocName(QStringLiteral("receipt"));

    // The page is the roll: its width, whatever the queue's default paper, and as long as the
    // receipt, so a long receipt comes out whole and a short one wastes no paper. The printed
    // width sits in the middle of the roll.
    const ReceiptRoll roll = rollOfPaper(job.paper);
    // The margins centre the printed width on the roll: (58 − 48) / 2 = 5 mm, or (80 − 72) / 2 = 4
    // mm.
    const double side = (roll.widthMm - roll.printMm) / 2;
    auto setPage = [&printer, &roll, side](double lengthMm) {
        const QPageSize size(QSizeF(roll.widthMm, lengthMm), QPageSize::Millimeter, QStringLiteral("receipt"),
                             QPageSize::ExactMatch);
        if (!printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(side, 0, side, 0),
                                               QPageLayout::Millimeter))) {
            // A driver with wider minimum margins: the roll all the same, its margins as near as it allows.
            printer.setPageSize(size);
            printer.setPageMargins(QMarginsF(side, 0, side, 0), QPageLayout::Millimeter);
        }
    };
    printer.setFullPage(false);
    // This first page is only long enough to read the queue's printable width before the receipt
    // is measured.
    setPage(roll.widthMm);
    // What the queue really gives is the limit: the columns never run past its printable width.
    const double paintMm = printer.pageLayout().paintRect(QPageLayout::Millimeter).width();
    // If the queue paints more than half a millimetre less than the head's width, its width is
    // used instead. For example, 46 mm becomes round(46 / 25.4 × 203) = 368 dots rather than 384.
    const int pageWidth = paintMm + 0.5 < roll.printMm ? int(std::lround(paintMm / 25.4 * kDotsPerInch)) : roll.printDots();
    PosCanvas measure(nullptr, pageWidth);
    // The second layout gives the page the measured length plus one line.
    setPage(lengthMm(DrawReceipt(measure, job, content) + measure.charHeight()));

    QPainter p;
    if (!p.begin(&printer))
        return PrintResult::Refused;
    // The drawing stays in 203-dpi dots; a 600-dpi printer scales it by about 2.956.
    const double scale = printer.resolution() / double(kDotsPerInch);
    p.scale(scale, scale);
    p.setPen(Qt::black);
    PosCanvas canvas(&p, pageWidth);
    DrawReceipt(canvas, job, content);
    // A failed end or a printer left in its error state reports Refused.
    if (!p.end() || printer.printerState() == QPrinter::Error)
        return PrintResult::Refused;
    return PrintResult::Printed;
}

PrintResult PosPrintReceipt(const QString& printerName, const QString& textFile, const QString& logoFile,
                            int feedLines, const QString& secondCaption, const QString& secondPicture,
                            const QString& firstCaption, const QString& firstPicture, int paper, int columns)
{
    ReceiptJob job;
    job.paper = paper;
    job.columns = columns;
    job.textFile = textFile;
    job.logoFile = logoFile;
    job.feedLines = feedLines;
    job.secondCaption = secondCaption;
    job.secondPicture = secondPicture;
    job.firstCaption = firstCaption;
    job.firstPicture = firstPicture;
    return PrintReceiptJob(printerName, job);
}

PrintResult PosPrintReceiptEx(const QString& printerName, const QString& textFile, const QString& logoFile,
                              int feedLines, const QString& advertPicture, const QString& advertTitle,
                              const QString& secondCaption, const QString& secondPicture,
                              const QString& firstCaption, const QString& firstPicture, int paper, int columns)
{
    ReceiptJob job;
    job.paper = paper;
    job.columns = columns;
    job.textFile = textFile;
    job.logoFile = logoFile;
    job.feedLines = feedLines;
    job.secondCaption = secondCaption;
    job.secondPicture = secondPicture;
    job.firstCaption = firstCaption;
    job.firstPicture = firstPicture;
    // The Ex form always turns the advert on, but the advert block still needs a non-empty title.
    job.withAdvert = true;
    job.advertPicture = advertPicture;
    job.advertTitle = advertTitle;
    return PrintReceiptJob(printerName, job);
}

// The length is given explicitly because the pulse holds a zero byte.
QByteArray DrawerPulse() { return QByteArray("\x1bp\x00<\xff", 5); }

PrintResult PosOpenDrawer(const QString& printerName)
{
    if (!platform::isPrinterInstalled(printerName))
        return PrintResult::NoPrinter;
    // The pulse goes to the queue as raw bytes, without a painter.
    return platform::sendRawJob(printerName, DrawerPulse(), QStringLiteral("drawer")) ? PrintResult::Printed
                                                                                     : PrintResult::Refused;
}

}  // namespace tl::posprint
