// Paints the badge pictures of the program folder's "img/" with QPainter: the till's sales badges
// (hearts, diamonds and crowns, one to five of each, and "0" for a new shop), the back office's
// profit stars ("jibie0" to "jibie5", filled stars out of five) and its update marker ("update").
//   genbadges <folder>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

constexpr int kIcon = 16;   // one symbol
constexpr int kGap = 2;

using Shape = std::function<QPainterPath()>;

QPainterPath heart()
{
    QPainterPath p;
    p.moveTo(8, 14.5);
    p.cubicTo(2, 10, 0.5, 7, 1.5, 4.2);
    p.cubicTo(2.6, 1.2, 6.6, 0.8, 8, 4);
    p.cubicTo(9.4, 0.8, 13.4, 1.2, 14.5, 4.2);
    p.cubicTo(15.5, 7, 14, 10, 8, 14.5);
    p.closeSubpath();
    return p;
}

QPainterPath diamond()
{
    QPainterPath p;
    p.moveTo(4, 2.5);
    p.lineTo(12, 2.5);
    p.lineTo(15, 6);
    p.lineTo(8, 14.5);
    p.lineTo(1, 6);
    p.closeSubpath();
    return p;
}

QPainterPath crown()
{
    QPainterPath p;
    p.moveTo(1.5, 4.5);
    p.lineTo(5, 8);
    p.lineTo(8, 2);
    p.lineTo(11, 8);
    p.lineTo(14.5, 4.5);
    p.lineTo(13.2, 12);
    p.lineTo(2.8, 12);
    p.closeSubpath();
    p.addRect(2.8, 12.8, 10.4, 1.7);
    return p;
}

QPainterPath star()
{
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 7.5 : 3.2;
        const double a = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF pt(8 + r * std::cos(a), 8.4 + r * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// `count` symbols side by side; the first `filled` of them in colour, the rest as grey outlines.
QImage row(const Shape& shape, int count, int filled, QColor fill)
{
    QImage img(count * kIcon + (count - 1) * kGap, kIcon, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    for (int i = 0; i < count; ++i) {
        painter.save();
        painter.translate(i * (kIcon + kGap), 0);
        if (i < filled) {
            painter.setPen(QPen(fill.darker(140), 1));
            painter.setBrush(fill);
        } else {
            painter.setPen(QPen(QColor(160, 160, 160), 1));
            painter.setBrush(QColor(235, 235, 235));
        }
        painter.drawPath(path);
        painter.restore();
    }
    return img;
}

bool save(const QDir& dir, const QString& name, const QImage& img)
{
    const QString file = dir.filePath(name + QStringLiteral(".png"));
    if (img.save(file, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// A white arrow pointing up on a red disc: a newer version can be installed.
QImage updateMarker()
{
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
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
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: genbadges <folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = save(dir, QStringLiteral("0"), row(heart, 1, 0, {}));
    const struct {
        const char* suffix;
        Shape shape;
        QColor colour;
    } kinds[] = {
        {"xin", heart, QColor(230, 40, 60)},
        {"zuan", diamond, QColor(40, 120, 230)},
        {"guan", crown, QColor(240, 180, 20)},
    };
    for (const auto& k : kinds)
        for (int n = 1; n <= 5; ++n)
            ok = save(dir, QString::number(n) + QLatin1String(k.suffix), row(k.shape, n, n, k.colour)) && ok;
    for (int n = 0; n <= 5; ++n)
        ok = save(dir, QStringLiteral("jibie") + QString::number(n), row(star, 5, n, QColor(250, 170, 0))) && ok;
    ok = save(dir, QStringLiteral("update"), updateMarker()) && ok;
    return ok ? 0 : 1;
}
