/*
 * Fits a QR module image into a box, drawn scaled from the top-left corner on white. The widget
 * keeps the module image and repaints when it changes, and picture() renders the same drawing at
 * the widget's size.
 */
#include "common/qrpaintbox.h"

#include "common/qrbitmap.h"

#include <QPainter>

namespace tl {

QRect QrPaintRect(const QSize& box, const QSize& modules)
{
    if (modules.width() < 1 || modules.height() < 1)
        return {};
    // The scale follows the box's shorter side; for example, a 300 x 200 box with 25 x 25 modules
    // gives 8, and so a 200 x 200 rectangle at the origin.
    const double scale = box.width() < box.height() ? double(box.width()) / modules.width()
                                                    : double(box.height()) / modules.height();
    return QRect(0, 0, int(scale * modules.width()), int(scale * modules.height()));
}

void PaintQrBox(QPainter& painter, const QSize& box, const QImage& modules)
{
    painter.fillRect(QRect(QPoint(0, 0), box), Qt::white);
    const QRect target = QrPaintRect(box, modules.size());
    if (!target.isEmpty())
        painter.drawImage(target, modules);
}

QImage QrBoxPicture(const QSize& box, const QImage& modules)
{
    QImage picture(box, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    PaintQrBox(painter, box, modules);
    return picture;
}

namespace ui {

QrPaintBox::QrPaintBox(QWidget* parent) : QWidget(parent) {}

void QrPaintBox::setText(const QString& text) { setModules(MakeQrModules(text)); }

void QrPaintBox::setModules(const QImage& modules)
{
    m_modules = modules;
    update();
}

QImage QrPaintBox::picture() const { return QrBoxPicture(size(), m_modules); }

void QrPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintQrBox(painter, size(), m_modules);
}

}  // namespace ui
}  // namespace tl
