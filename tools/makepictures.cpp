// Draws the back office's own pictures into resources/img: the six profit badges (jibie0..5: a
// band with 0 to 5 stars) and the update marker. Run once when the pictures change:
//   QT_QPA_PLATFORM=offscreen build/makepictures resources/img
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

QPainterPath star(QPointF c, double r)
{
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = i % 2 ? r * 0.45 : r;
        const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        i ? p.lineTo(pt) : p.moveTo(pt);
    }
    p.closeSubpath();
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/img");
    QDir().mkpath(dir);
    for (int level = 0; level <= 5; ++level) {
        QImage img(120, 40, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(QRectF(1, 1, 118, 38), 8, 8);
        for (int i = 0; i < 5; ++i) {
            p.setBrush(i < level ? QColor(255, 196, 0) : QColor(200, 200, 200, 160));
            p.drawPath(star(QPointF(16 + i * 22, 20), 9));
        }
        img.save(dir + QStringLiteral("/jibie%1.png").arg(level));
    }
    QImage up(40, 40, QImage::Format_ARGB32);
    up.fill(Qt::transparent);
    QPainter p(&up);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 60, 50));
    p.drawEllipse(QRectF(2, 2, 36, 36));
    p.setBrush(Qt::white);
    QPainterPath arrow;
    arrow.moveTo(20, 8);
    arrow.lineTo(31, 20);
    arrow.lineTo(24, 20);
    arrow.lineTo(24, 31);
    arrow.lineTo(16, 31);
    arrow.lineTo(16, 20);
    arrow.lineTo(9, 20);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.end();
    up.save(dir + QStringLiteral("/update.png"));
    return 0;
}
