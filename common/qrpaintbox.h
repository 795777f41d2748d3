// The QR picture rule of the windows: a QR code of one pixel per module (MakeQrModules of
// common/qrbitmap.h) drawn into a paint box, and the box that shows one.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

class QPainter;

namespace tl {

// Where a box of `box` pixels draws a picture of one pixel per module: from the top-left corner,
// scaled by the box's width over the picture's width when the box is narrower than high, else by
// its height over the picture's height, each side truncated to whole pixels. Empty for a null
// picture.
QRect QrPaintRect(const QSize& box, const QSize& modules);

// Paints such a box: white all over, then the picture stretched into QrPaintRect.
void PaintQrBox(QPainter& painter, const QSize& box, const QImage& modules);

// What such a box shows, as a picture of the box's size.
QImage QrBoxPicture(const QSize& box, const QImage& modules);

namespace ui {

// A box that shows a QR code by that rule, white where there is none.
class QrPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit QrPaintBox(QWidget* parent = nullptr);

    // Encodes the text (an empty text or one that cannot be encoded shows nothing).
    void setText(const QString& text);
    void setModules(const QImage& modules);
    void clear() { setModules({}); }
    const QImage& modules() const { return m_modules; }
    bool isEmpty() const { return m_modules.isNull(); }
    // What the box shows, at its size.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_modules;
};

}  // namespace ui
}  // namespace tl
