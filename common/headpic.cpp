/*
 * Turns picture bytes into a 32 x 32 BMP: the size is checked from the image header before
 * decoding, then the image is stretched, converted to 24-bit RGB and saved as BMP. HeadPictureBmp
 * first fetches the bytes with a byte and time cap.
 */
#include "common/headpic.h"

#include "common/getandpost.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace tl {

QByteArray HeadPictureFromBytes(const QByteArray& picture)
{
    if (picture.isEmpty())
        return {};
    QBuffer in;
    in.setData(picture);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // Checking the header size first rejects a huge image, such as 5000 x 5000, before its pixels
    // are allocated.
    const QSize size = reader.size();   // from the header, before any pixel is decoded
    // The product is taken in qint64 so that width times height cannot overflow int.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kHeadPictureMaxPixels)
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    // The aspect ratio is ignored, so any picture fills exactly 32 x 32.
    const QImage small =
        image.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    QByteArray bmp;
    QBuffer out(&bmp);
    out.open(QIODevice::WriteOnly);
    if (!small.save(&out, "BMP"))
        return {};
    return bmp;
}

QByteArray HeadPictureBmp(const QString& url, int timeoutMs)
{
    if (url.trimmed().isEmpty())
        return {};
    QByteArray bytes;
    if (!HttpGetBounded(url, kHeadPictureMaxBytes, timeoutMs, bytes))
        return {};
    return HeadPictureFromBytes(bytes);
}

}  // namespace tl
