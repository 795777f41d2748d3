/*
 * Encodes text with libzint and turns its module matrix into pictures. Each function owns a
 * zint_symbol through a unique_ptr that calls ZBarcode_Delete, then encodes and rejects errors and
 * empty symbols. It reads module col of a row as bit col & 7 of byte col >> 3 in encoded_data.
 * MakeQrImage scales the modules into a fixed square, MakeQrModules keeps one pixel per module,
 * MakeQrBitmap saves MakeQrImage's picture as a BMP, and Code128Modules writes the single bar row
 * as '0'/'1' text.
 */
#include "common/qrbitmap.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <zint.h>

#include <memory>

namespace tl {

QImage MakeQrImage(const QString& text, int size)
{
    if (text.isEmpty() || size <= 0)
        return {};
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return {};
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = UNICODE_MODE;
    symbol->option_1 = 2;   // error correction level M
    const QByteArray utf8 = text.toUtf8();
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                   int(utf8.size()));
    // Warnings from libzint, which lie below ZINT_ERROR, still give an image.
    if (rc >= ZINT_ERROR || symbol->width <= 0 || symbol->rows <= 0)
        return {};

    const int modules = symbol->width;
    const int quiet = 2;
    // An integer scale keeps every module the same pixel width. For example, 25 modules in 240 px
    // give 240 / 29 = 8, a 200 px symbol and an offset of 20, so the quiet zone is never under two
    // modules; when modules + 4 exceeds size, the scale is 0 and the result is null.
    const int scale = size / (modules + 2 * quiet);
    if (scale < 1)
        return {};
    const int offset = (size - modules * scale) / 2;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int row = 0; row < symbol->rows; ++row)
        for (int col = 0; col < modules; ++col)
            if ((symbol->encoded_data[row][col >> 3] >> (col & 7)) & 1)
                p.drawRect(offset + col * scale, offset + row * scale, scale, scale);
    p.end();
    return image;
}

QImage MakeQrModules(const QString& text)
{
    if (text.isEmpty())
        return {};
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return {};
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = UNICODE_MODE;
    const QByteArray utf8 = text.toUtf8();
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                   int(utf8.size()));
    if (rc >= ZINT_ERROR || symbol->width <= 0 || symbol->rows <= 0)
        return {};
    QImage image(symbol->width, symbol->rows, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int row = 0; row < symbol->rows; ++row)
        for (int col = 0; col < symbol->width; ++col)
            if ((symbol->encoded_data[row][col >> 3] >> (col & 7)) & 1)
                image.setPixel(col, row, qRgb(0, 0, 0));
    return image;
}

bool MakeQrBitmap(const QString& text, const QString& bmpFile)
{
    const QImage image = MakeQrImage(text, 240);
    if (image.isNull())
        return false;
    QDir().mkpath(QFileInfo(bmpFile).absolutePath());
    QSaveFile f(bmpFile);
    // QSaveFile writes to a temporary file and replaces bmpFile only in commit(), so a failed
    // write leaves an existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || !image.save(&f, "BMP"))
        return false;
    return f.commit();
}

QString Code128Modules(const QString& code, bool setB)
{
    if (code.isEmpty())
        return {};
    // Checking for printable ASCII first makes the toLatin1 conversion below lossless.
    for (QChar c : code)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return {};
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return {};
    symbol->symbology = setB ? BARCODE_CODE128B : BARCODE_CODE128;
    const QByteArray ascii = code.toLatin1();
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(ascii.constData()),
                                   int(ascii.size()));
    if (rc >= ZINT_ERROR || symbol->width <= 0 || symbol->rows <= 0)
        return {};
    QString modules(symbol->width, QLatin1Char('0'));
    for (int col = 0; col < symbol->width; ++col)
        if ((symbol->encoded_data[0][col >> 3] >> (col & 7)) & 1)
            modules[col] = QLatin1Char('1');
    return modules;
}

}  // namespace tl
