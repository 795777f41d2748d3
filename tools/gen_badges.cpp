// Paints the badge pictures of the program folder's "img/" with QPainter: the till's sales badges
// (hearts, diamonds and crowns, one to five of each, and "0" for a new shop), the back office's
// profit stars ("jibie0" to "jibie5", filled stars out of five), its update marker ("update") and
// the till's pay-mode icons ("paywx", "payali", "paybank"), the till's own icon ("cash") and the
// lock screen's padlock ("lock").
//   genbadges <folder>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

#include <cstdio>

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

// A rounded badge in the provider's colour with a white mark: the pay-mode dialog's icons.
QImage payIcon(QColor colour, const std::function<void(QPainter&)>& mark)
{
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
    p.setBrush(Qt::white);
    mark(p);
    return img;
}

// WeChat: two speech bubbles.
void chatBubbles(QPainter& p)
{
    const QColor green(26, 173, 25);
    p.drawEllipse(QRectF(7, 10, 24, 19));
    p.drawPolygon(QPolygonF({QPointF(12, 26), QPointF(11, 33), QPointF(18, 28)}));
    p.setBrush(green);
    p.drawEllipse(QRectF(17, 19, 25, 20));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(19, 21, 21, 16));
    p.drawPolygon(QPolygonF({QPointF(35, 34), QPointF(38, 40), QPointF(31, 36)}));
    p.setBrush(green);
    for (QPointF c : {QPointF(14, 17), QPointF(22, 17), QPointF(25, 28), QPointF(33, 28)})
        p.drawEllipse(c, 1.8, 1.8);
}

// Alipay: a coin with the yuan sign.
void coin(QPainter& p)
{
    p.drawEllipse(QRectF(8, 8, 32, 32));
    QPen pen(QColor(22, 119, 255), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolyline(QPolygonF({QPointF(17, 14), QPointF(24, 23), QPointF(31, 14)}));
    p.drawLine(QPointF(24, 23), QPointF(24, 34));
    p.drawLine(QPointF(18, 24), QPointF(30, 24));
    p.drawLine(QPointF(18, 29), QPointF(30, 29));
}

// Bank card: a card with its magnetic stripe.
void bankCard(QPainter& p)
{
    p.drawRoundedRect(QRectF(8, 13, 32, 22), 3, 3);
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(QRectF(8, 17, 32, 4));
    p.drawRect(QRectF(12, 27, 10, 3));
}

// The till's icon for the tray and the floating icon: a till on black. The floating icon leaves
// the black out, so the picture keeps its edges clear of dark grey.
QImage tillIcon()
{
    QImage img(48, 48, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 120, 40));
    p.drawRoundedRect(QRectF(4, 20, 40, 24), 4, 4);     // body
    p.setBrush(QColor(250, 200, 60));
    p.drawRect(QRectF(10, 6, 28, 12));                  // display
    p.setBrush(Qt::white);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            p.drawRect(QRectF(9 + c * 8, 25 + r * 7, 6, 4));   // keys
    p.setBrush(QColor(30, 120, 200));
    p.drawRect(QRectF(8, 40, 32, 3));                   // drawer
    return img;
}

// The lock screen's padlock: white shackle and body on a transparent ground, 256 x 256.
QImage lockPicture()
{
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPen shackle(QColor(235, 235, 235), 22, Qt::SolidLine, Qt::FlatCap);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(78, 120);
    arc.lineTo(78, 84);
    arc.arcTo(QRectF(78, 34, 100, 100), 180, -180);
    arc.lineTo(178, 120);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 245, 245));
    p.drawRoundedRect(QRectF(48, 112, 160, 124), 14, 14);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(QRectF(114, 148, 28, 28));
    p.drawRect(QRectF(122, 168, 12, 36));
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
    ok = save(dir, QStringLiteral("paywx"), payIcon(QColor(26, 173, 25), chatBubbles)) && ok;
    ok = save(dir, QStringLiteral("payali"), payIcon(QColor(22, 119, 255), coin)) && ok;
    ok = save(dir, QStringLiteral("paybank"), payIcon(QColor(200, 40, 40), bankCard)) && ok;
    ok = save(dir, QStringLiteral("cash"), tillIcon()) && ok;
    ok = save(dir, QStringLiteral("lock"), lockPicture()) && ok;
    return ok ? 0 : 1;
}
