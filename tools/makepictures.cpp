// Draws the programs' own pictures into resources/img: the six profit badges (jibie0..5: a
// band with 0 to 5 stars), the update marker and the till's pay-mode icons (paywx, payali,
// paybank). Run once when the pictures change:
//   QT_QPA_PLATFORM=offscreen build/makepictures resources/img
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <functional>

namespace {

// Ten corners alternate between radius r and 0.45 r, 36 degrees apart, starting straight up at -90
// degrees. With r = 9 the inner corners lie at 4.05.
QPainterPath star(QPointF c, double r)
{
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = i % 2 ? r * 0.45 : r;
        const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        // The first corner starts the path and the rest are joined to it with lines.
        i ? p.lineTo(pt) : p.moveTo(pt);
    }
    p.closeSubpath();
    return p;
}

}  // namespace

// The application object is a QGuiApplication because the "payali" icon draws text with a QFont.
// Without a folder argument the pictures go to resources/img.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/img");
    QDir().mkpath(dir);
    // Level n fills its first n of the five stars, so "jibie0" shows only grey stars.
    for (int level = 0; level <= 5; ++level) {
        QImage img(120, 40, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        // The band is white at alpha 60, so the picture's background shows through it.
        p.drawRoundedRect(QRectF(1, 1, 118, 38), 8, 8);
        for (int i = 0; i < 5; ++i) {
            p.setBrush(i < level ? QColor(255, 196, 0) : QColor(200, 200, 200, 160));
            // Star centres fall at x = 16, 38, 60, 82 and 104. With radius 9 the last star spans
            // 95 to 113, inside the band's 1 to 119.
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
    // The painter is ended before saving so the arrow is in the image.
    p.end();
    up.save(dir + QStringLiteral("/update.png"));

    // Pay-mode icons: a rounded badge in the provider's colour with a white mark.
    auto badge = [&](const QString& name, QColor colour, const std::function<void(QPainter&)>& mark) {
        QImage img(48, 48, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter q(&img);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(colour);
        q.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
        q.setBrush(Qt::white);
        mark(q);
        q.end();
        img.save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
    };
    badge(QStringLiteral("paywx"), QColor(26, 173, 25), [](QPainter& q) {
        // Two speech bubbles.
        q.drawEllipse(QRectF(7, 10, 24, 19));
        q.drawPolygon(QPolygonF({QPointF(12, 26), QPointF(11, 33), QPointF(18, 28)}));
        // The second bubble is drawn as a green disc with a smaller white disc inside it, leaving
        // a green ring where it overlaps the first bubble.
        q.setBrush(QColor(26, 173, 25));
        q.drawEllipse(QRectF(17, 19, 25, 20));
        q.setBrush(Qt::white);
        q.drawEllipse(QRectF(19, 21, 21, 16));
        q.drawPolygon(QPolygonF({QPointF(35, 34), QPointF(38, 40), QPointF(31, 36)}));
        // The four small green dots are the bubbles' eyes, two in each bubble.
        q.setBrush(QColor(26, 173, 25));
        for (QPointF c : {QPointF(14, 17), QPointF(22, 17), QPointF(25, 28), QPointF(33, 28)})
            q.drawEllipse(c, 1.8, 1.8);
    });
    badge(QStringLiteral("payali"), QColor(22, 119, 255), [](QPainter& q) {
        // The character for "pay", drawn with the CJK font the programs use.
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(28);
        f.setBold(true);
        q.setFont(f);
        // Text is drawn with the pen, so the pen is set to white here; the white brush set by the
        // badge does not colour text.
        q.setPen(Qt::white);
        // The rect is 46 high instead of 48, which centres the character one pixel above the
        // badge's middle.
        q.drawText(QRectF(0, 0, 48, 46), Qt::AlignCenter, QStringLiteral("支"));
    });
    badge(QStringLiteral("paybank"), QColor(200, 40, 40), [](QPainter& q) {
        // A card with its magnetic stripe.
        q.drawRoundedRect(QRectF(8, 13, 32, 22), 3, 3);
        // With no pen, the stripe and the small block are filled red on the white card.
        q.setBrush(QColor(200, 40, 40));
        q.drawRect(QRectF(8, 17, 32, 4));
        q.drawRect(QRectF(12, 27, 10, 3));
    });
    return 0;
}
