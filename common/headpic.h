// The small head picture stored with a member or an employee: a picture from the web drawn
// stretched onto 32 x 32 pixels and kept as Windows bitmap bytes.
#pragma once

#include <QByteArray>
#include <QString>

namespace tl {

// Bounds of the download: http and https only (redirects too), at most this many bytes and this
// long, and a picture of at most this many pixels before decoding.
inline constexpr qint64 kHeadPictureMaxBytes = 1024 * 1024;
inline constexpr int kHeadPictureTimeoutMs = 10000;
inline constexpr qint64 kHeadPictureMaxPixels = 4096LL * 4096LL;

// The bitmap of the picture bytes; empty when they are no picture or too large a one.
QByteArray HeadPictureFromBytes(const QByteArray& picture);

// Downloads the picture at `url` and makes the bitmap; empty for an empty address and on any
// failure (bad address, error status, too large, too slow, not a picture).
QByteArray HeadPictureBmp(const QString& url, int timeoutMs = kHeadPictureTimeoutMs);

}  // namespace tl
