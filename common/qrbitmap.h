// QR pictures for receipts (advert address, member card): drawn module by module from libzint's
// encoding into a square picture, so the modules stay sharp at any printer resolution.
#pragma once

#include <QImage>
#include <QString>

namespace tl {

// The QR code of `text` (UTF-8, error correction level M) drawn black on white into a square
// picture of `size` pixels with a quiet zone; a null image when the text cannot be encoded.
QImage MakeQrImage(const QString& text, int size = 240);

// The QR code of `text` (UTF-8, automatic mode choice) with one pixel per module, black on white,
// without a quiet zone; a null image when the text cannot be encoded. Windows scale it to fit.
QImage MakeQrModules(const QString& text);

// Writes the 240 x 240 QR picture of `text` to `bmpFile` as a Windows bitmap (the folder is
// created when missing); false when the text cannot be encoded or the file cannot be written.
bool MakeQrBitmap(const QString& text, const QString& bmpFile);

// The modules of the Code 128 symbol of `code`, one character each ('1' a black module, '0' a
// white one), start to stop without quiet zones. `setB` keeps to code set B (else libzint picks
// the shortest sets). Empty when Code 128 cannot carry the text: empty, or any character outside
// printable ASCII.
QString Code128Modules(const QString& code, bool setB = false);

}  // namespace tl
