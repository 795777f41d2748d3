// The receipt printing unit: draws a receipt text file with its pictures on a narrow receipt
// printer and opens the cash drawer. Shared by the till (receipts, daily statement, member
// information) and the back office (print test).
//
// Every length is in dots of a 203-dpi receipt printer, whatever the device: point sizes become
// the nearest whole dot, and the painter is scaled to the device's resolution. Drawing is apart
// from the job, so tests render to a QImage or a PDF; the jobs go through the printer catalogue
// of platform/printers (a queue that is not installed prints nothing).
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

namespace tl::posprint {

// What a print call did; no call shows anything itself.
enum class PrintResult {
    Printed,      // the job was handed to the queue
    NoPrinter,    // the queue is not installed: nothing printed
    NoTextFile,   // the receipt text file is missing or unreadable: nothing printed
    Refused,      // the queue did not take the job
};

constexpr int kDotsPerInch = 203;
// A point size in printer dots, rounded to the nearest dot (9 pt = 25 dots).
int pointsToDots(double points);

// The receipt roll of the paper setting (0 "58MM宽度", 1 "75MM宽度"): the roll's width and the
// width the printer's head prints on it, centred on the roll. 58 mm rolls print 48 mm (384 dots,
// 32 columns); the wide setting stands for the 80 mm roll, which prints 72 mm (576 dots).
struct ReceiptRoll {
    double widthMm;
    double printMm;
    int printDots() const;
};
ReceiptRoll rollOfPaper(int paper);

// Font families of the receipt (common/printfonts.h): the title face ("微软雅黑") and the face of the padded receipt
// columns ("宋体" on the Windows tills). Receipt columns are padded with blanks, so they are set
// in a monospaced CJK face.
QString titleFamily();
QString columnFamily();

// One thing drawn on a canvas, as a list of them tells where the receipt put what.
struct DrawOp {
    enum Kind { Text, Picture };
    Kind kind = Text;
    QRect rect;        // Text: top-left at the cell's top, width of the text, the font's line height
    QString text;
    QString family;
    int pixels = 0;    // character height in dots
};

// A drawing surface in printer dots: a painter (null when only measuring) and the printable
// width. Keeps the current font as the printer canvas does between calls.
class PosCanvas {
public:
    PosCanvas(QPainter* painter, int pageWidth);

    // Every later drawing is also appended to `ops` (null: none).
    void setTrace(std::vector<DrawOp>* ops) { m_trace = ops; }

    int pageWidth() const { return m_pageWidth; }
    QPainter* painter() const { return m_painter; }

    // The column face is set so that a half-width character is a whole number of dots (12 at
    // 9 pt), as the receipt printers' own face is: 32 columns fill the 384 dots of a 58 mm roll.
    void setFont(const QString& family, int points);
    void setFontPixels(const QString& family, int pixels);

    // Sizes of the column face for text lines that are `columns` half-width characters wide:
    // 9 pt (8 pt for rules) when they fit the page, else the largest whole-dot cells that do.
    // 0 stands for the 32 columns of the receipt's rules.
    void fitColumns(int columns);
    int textPixels() const { return m_textPixels; }
    int rulePixels() const { return m_rulePixels; }
    // The line height of the current font: its ascent and descent on the 203-dpi device (36 dots
    // for the 9-pt column face; its em size, 25 dots, would crowd the lines).
    int charHeight() const { return m_height; }
    int textWidth(const QString& text) const;
    // Text with the top of its character cell at y.
    void textOut(int x, int y, const QString& text);
    // Text wrapped at word boundaries into the page width from (0, y); returns the wrapped height.
    int textWrapped(int y, const QString& text);
    void drawPicture(const QRect& rect, const QImage& image);

private:
    QPainter* m_painter;
    int m_pageWidth;
    QString m_family;
    int m_pixels = 0;
    int m_height = 0;
    int m_textPixels = 25;   // 9 pt
    int m_rulePixels = 23;   // 8 pt
    int m_ascent = 0;
    QFont m_font;
    QFontMetricsF m_metrics{QFont()};
    std::vector<DrawOp>* m_trace = nullptr;
};

// (printable width − width of `text` in the current font) div 2.
int CenterTextX(const PosCanvas& canvas, const QString& text);
// The whole picture stretched into the rectangle.
void DrawBitmapStretched(QPainter& painter, const QRect& rect, const QImage& image);

// A printed picture by its lower-cased extension: ".jpg"/".jpeg" JPEG, ".png" PNG, ".bmp"
// Windows bitmap; anything else, an empty name, a missing or undecodable file gives none.
QImage LoadPicture(const QString& file);

// The lines of a receipt text file: a first line holding the drawer pulse (ESC "p") is dropped
// by its bytes, the rest decoded with the program's text reader (UTF-8, or GBK from an older
// install). False when the file cannot be read.
bool ReadPosTextFile(const QString& path, QStringList& lines);

// Draws the receipt text (title centred in the title face, rules, lines, wrapping) from y;
// returns the end y.
int PosPrintTextFile(PosCanvas& canvas, const QStringList& lines, int y);

// One receipt job: the text file, the logo, the first picture (shop QR) with its caption, the
// second picture (member card QR) with its caption, optionally an advert, the bottom feed.
struct ReceiptJob {
    QString textFile;
    QString logoFile;
    int feedLines = 0;
    QString secondCaption;
    QString secondPicture;
    QString firstCaption;
    QString firstPicture;
    bool withAdvert = false;   // PosPrintReceiptEx
    QString advertPicture;     // a ".bmp" only
    QString advertTitle;
    int paper = 0;             // the roll: page width and printed width (rollOfPaper)
    int columns = 0;           // half-width columns of the template's lines (fitColumns); 0: 32
};

// A job's content read before the job begins, so the job itself only draws.
struct LoadedReceipt {
    QStringList lines;
    QImage logo, first, second, advert;
};
bool LoadReceipt(const ReceiptJob& job, LoadedReceipt& out);

// Draws the whole receipt; returns the lowest y drawn (the receipt's length).
int DrawReceipt(PosCanvas& canvas, const ReceiptJob& job, const LoadedReceipt& content);

// The receipt on a white 203-dpi image of `pageWidth` dots (tests, previews).
QImage RenderReceiptImage(const ReceiptJob& job, int pageWidth);

// The job's page is the roll's width and the receipt's own length, its margins centre the printed
// width on the roll; `paper` is the paper setting of "cash.ini" (every job names it), `columns`
// the width of the template's lines (ReceiptJob::columns).
PrintResult PosPrintReceipt(const QString& printerName, const QString& textFile, const QString& logoFile,
                            int feedLines, const QString& secondCaption, const QString& secondPicture,
                            const QString& firstCaption, const QString& firstPicture, int paper, int columns = 0);
PrintResult PosPrintReceiptEx(const QString& printerName, const QString& textFile, const QString& logoFile,
                              int feedLines, const QString& advertPicture, const QString& advertTitle,
                              const QString& secondCaption, const QString& secondPicture,
                              const QString& firstCaption, const QString& firstPicture, int paper, int columns = 0);
PrintResult PrintReceiptJob(const QString& printerName, const ReceiptJob& job);

// The drawer pulse ESC p 0 60 255.
QByteArray DrawerPulse();
// Opens the cash drawer on the receipt printer: the pulse as a raw job to the queue.
PrintResult PosOpenDrawer(const QString& printerName);

}  // namespace tl::posprint
