// Paints the program's pictures: the 32 x 32 window icon and the hardware picture on the
// "General" tab. Run at build time; writes icon.png and image2.jpg into the folder it is given.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTransform>
#include <QtMath>
#include <cstdio>

namespace {

// Icon: a blue triangle pointing right with a white sine wave across it. Drawn without
// antialiasing so it keeps to a handful of solid colours and stays crisp at 32 x 32.
QImage Icon() {
    // Paints on a transparent 32 x 32 image, so the pixels outside the triangle stay see-through.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPolygon triangle{QPoint(2, 1), QPoint(30, 16), QPoint(2, 30)};
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(QColor(0, 0, 255));
    p.drawPolygon(triangle);
    QPainterPath wave;
    // The wave runs from x = 4 to x = 22, so one full sine period spans 18 pixels around y = 16
    // with an amplitude of 6. For example, x = 4 and x = 13 give y = 16, and x = 8 gives about 16
    // − 6 · sin(80°) ≈ 10.1.
    for (int x = 4; x <= 22; ++x) {
        const double y = 16.0 - 6.0 * qSin((x - 4) * 2.0 * M_PI / 18.0);
        if (x == 4) {
            wave.moveTo(x, y);
        } else {
            wave.lineTo(x, y);
        }
    }
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    return image;
}

// A soft shadow under an object lying on the white table.
void Shadow(QPainter& p, const QRectF& area, int alpha) {
    // The gradient is made round, with a radius of half the larger side. The painter then squashes
    // it vertically by height / width, so a square of side width becomes the area's ellipse. For
    // example, 330 x 190 gives a 330-pixel square scaled by 0.576.
    QRadialGradient g(area.center(), 0.5 * qMax(area.width(), area.height()));
    g.setColorAt(0.0, QColor(0, 0, 0, alpha));
    g.setColorAt(0.7, QColor(0, 0, 0, alpha / 3));
    g.setColorAt(1.0, QColor(0, 0, 0, 0));
    // The scaling must not leak into the caller's later drawing, so it is undone by restore.
    p.save();
    p.translate(area.center());
    p.scale(1.0, area.height() / area.width());
    p.translate(-area.center());
    p.fillRect(QRectF(area.x(), area.center().y() - area.width() / 2, area.width(), area.width()),
               g);
    p.restore();
}

// Each of the perSide slots along a side is pitch = side / perSide wide. A leg starts 0.3 pitch
// into its slot and is 0.4 pitch wide, so it sits centred. For the sensor, 240 / 8 gives a
// 30-pixel pitch and 12-pixel legs starting 9 pixels into each slot. allSides adds the same legs
// on the left and right, using the height's pitch.
void Legs(QPainter& p, const QRectF& body, int perSide, double length, bool allSides) {
    QLinearGradient metal(0, 0, 0, 1);
    // ObjectMode stretches the 0-to-1 gradient over each leg rectangle, so every leg gets the same
    // top-to-bottom shine whatever its size.
    metal.setCoordinateMode(QGradient::ObjectMode);
    metal.setColorAt(0, QColor(235, 235, 235));
    metal.setColorAt(0.5, QColor(160, 160, 165));
    metal.setColorAt(1, QColor(220, 220, 225));
    p.setPen(QPen(QColor(110, 110, 115), 0.6));
    p.setBrush(metal);
    const double pitchX = body.width() / perSide;
    const double pitchY = body.height() / perSide;
    for (int i = 0; i < perSide; ++i) {
        const double x = body.left() + (i + 0.3) * pitchX;
        p.drawRect(QRectF(x, body.top() - length, pitchX * 0.4, length));
        p.drawRect(QRectF(x, body.bottom(), pitchX * 0.4, length));
        if (allSides) {
            const double y = body.top() + (i + 0.3) * pitchY;
            p.drawRect(QRectF(body.left() - length, y, length, pitchY * 0.4));
            p.drawRect(QRectF(body.right(), y, length, pitchY * 0.4));
        }
    }
}

void ChipBody(QPainter& p, const QRectF& body, const QString& marking, double fontSize) {
    QLinearGradient g(body.topLeft(), body.bottomRight());
    g.setColorAt(0, QColor(70, 70, 74));
    g.setColorAt(0.5, QColor(28, 28, 30));
    g.setColorAt(1, QColor(12, 12, 14));
    p.setPen(QPen(QColor(5, 5, 5), 1));
    p.setBrush(g);
    p.drawRoundedRect(body, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(55, 55, 60));
    // The round mark is 8 % of the shorter side and sits one mark-width in from the top-left
    // corner.
    const double dot = qMin(body.width(), body.height()) * 0.08;
    p.drawEllipse(QRectF(body.left() + dot, body.top() + dot, dot, dot));
    // Callers pass an empty marking, as the bridge chip does, to get a plain body; the font size
    // is then unused.
    if (!marking.isEmpty()) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(qRound(fontSize));
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(200, 200, 200));
        p.drawText(body, Qt::AlignCenter, marking);
    }
}

// The sensor package, lying at a slant at the top of the picture.
void ChipPackage(QPainter& p) {
    // The shadow is drawn in picture coordinates before the rotation, so it stays level under the
    // slanted package.
    Shadow(p, QRectF(150, 80, 330, 190), 70);
    p.save();
    // The body is centred on the origin, so the −12° rotation turns the package about its own
    // centre at (306, 150).
    p.translate(306, 150);
    p.rotate(-12);
    const QRectF body(-120, -62, 240, 124);
    Legs(p, body, 8, 26, false);
    ChipBody(p, body, QStringLiteral("RQ561"), 38);
    p.restore();
}

void Capacitor(QPainter& p, const QPointF& c, double r) {
    // The gradient's centre is moved up and left by 0.3 r, which puts the highlight there; the
    // cross on top stands for the can's vent marks.
    QRadialGradient g(c - QPointF(r * 0.3, r * 0.3), r * 1.2);
    g.setColorAt(0, QColor(240, 240, 245));
    g.setColorAt(1, QColor(120, 120, 130));
    p.setPen(QPen(QColor(20, 20, 60), r * 0.25));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(90, 90, 100), 1));
    p.drawLine(c - QPointF(r * 0.5, 0), c + QPointF(r * 0.5, 0));
    p.drawLine(c - QPointF(0, r * 0.5), c + QPointF(0, r * 0.5));
}

// The motherboard, flat in its own 520 x 380 coordinates; Motherboard() puts it in perspective.
void BoardFace(QPainter& p) {
    const QRectF board(0, 0, 520, 380);
    QLinearGradient g(board.topLeft(), board.bottomRight());
    g.setColorAt(0, QColor(30, 110, 60));
    g.setColorAt(1, QColor(10, 70, 35));
    p.setPen(QPen(QColor(8, 50, 25), 2));
    p.setBrush(g);
    p.drawRect(board);

    // Copper traces under the solder mask.
    p.save();
    // Traces start anywhere on the board and may run past it. The 4-pixel inset clip keeps them
    // off the dark border.
    p.setClipRect(board.adjusted(4, 4, -4, -4));
    // The fixed seed gives the same picture on every build. The same generator later also places
    // the small parts, so changing the number of traces or their draws moves those parts as well.
    QRandomGenerator random(561);
    p.setPen(QPen(QColor(70, 150, 90, 150), 1.2));
    for (int i = 0; i < 70; ++i) {
        // Each trace is a horizontal run of 20–139 pixels, a 12-pixel diagonal step, then a drop
        // of 0–59 pixels.
        const double x = random.bounded(500) + 10;
        const double y = random.bounded(360) + 10;
        const double run = random.bounded(120) + 20;
        QPainterPath trace(QPointF(x, y));
        trace.lineTo(x + run, y);
        trace.lineTo(x + run + 12, y + 12);
        trace.lineTo(x + run + 12, y + 12 + random.bounded(60));
        p.drawPath(trace);
    }
    p.restore();

    // Memory slots and expansion slots.
    for (int i = 0; i < 4; ++i) {
        const QRectF slot(370 + i * 30, 30, 16, 230);
        p.setPen(QPen(QColor(10, 10, 10), 1));
        // Odd slots (x = 400 and 460) are blue and even ones black. The latches are 20 wide,
        // overhanging the 16-pixel slot by 2 on each side.
        p.setBrush(i % 2 ? QColor(40, 40, 160) : QColor(30, 30, 30));
        p.drawRect(slot);
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(QRectF(slot.left() - 2, slot.top() - 8, 20, 8));
        p.drawRect(QRectF(slot.left() - 2, slot.bottom(), 20, 8));
    }
    for (int i = 0; i < 3; ++i) {
        const QRectF slot(40, 270 + i * 34, 300, 16);
        p.setPen(QPen(QColor(10, 10, 10), 1));
        // Only the first expansion slot (y = 270) is dark; the groove line runs along each slot's
        // middle, 8 pixels down.
        p.setBrush(i == 0 ? QColor(60, 60, 60) : QColor(235, 235, 235));
        p.drawRect(slot);
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawLine(slot.topLeft() + QPointF(6, 8), slot.topRight() + QPointF(-6, 8));
    }

    // A bridge chip, small parts and the capacitors around the processor socket.
    p.save();
    const QRectF bridge(250, 150, 70, 70);
    Legs(p, bridge, 10, 5, true);
    ChipBody(p, bridge, QString(), 0);
    p.restore();
    for (int i = 0; i < 8; ++i) {
        Capacitor(p, QPointF(40 + i * 26, 30), 9);
        Capacitor(p, QPointF(220, 60 + i * 24), 8);
    }
    p.setPen(Qt::NoPen);
    // Two parts in three (i % 3 non-zero) are copper-coloured. All of them land in the strip y =
    // 350 to 369 along the board's bottom edge.
    for (int i = 0; i < 40; ++i) {
        p.setBrush(i % 3 ? QColor(170, 120, 60) : QColor(25, 25, 25));
        p.drawRect(QRectF(random.bounded(480) + 20, random.bounded(20) + 350, 7, 4));
    }
    p.setPen(QPen(QColor(190, 190, 150), 3));
    p.setBrush(Qt::white);
    for (const QPointF& hole : {QPointF(14, 14), QPointF(506, 14), QPointF(14, 366),
                                QPointF(506, 366), QPointF(260, 250)}) {
        p.drawEllipse(hole, 6, 6);
    }
}

void Motherboard(QPainter& p) {
    // The shadow is painted first, in picture coordinates, so the tilted board covers its middle.
    Shadow(p, QRectF(10, 560, 600, 320), 90);
    QTransform perspective;
    // quadToQuad wants exactly four corners (a polygon made from a QRectF has five).
    QTransform::quadToQuad(
        QPolygonF{QPointF(0, 0), QPointF(520, 0), QPointF(520, 380), QPointF(0, 380)},
        QPolygonF{QPointF(70, 470), QPointF(575, 430), QPointF(600, 845), QPointF(15, 860)},
        perspective);
    // Passing true for combine puts the perspective after whatever transform the painter already
    // has, instead of replacing it.
    p.save();
    p.setTransform(perspective, true);
    BoardFace(p);
    p.restore();
}

// The processor under its heat sink and cooling fan, sitting on the board's socket.
void ProcessorWithFan(QPainter& p) {
    // Everything below is placed relative to this 250 x 250 square, spanning x 110–360 and y
    // 300–550.
    const QRectF sink(110, 300, 250, 250);
    Shadow(p, sink.adjusted(-10, 40, 40, 60), 110);

    // The processor's substrate shows around the heat sink's foot.
    p.setPen(QPen(QColor(20, 60, 20), 1));
    p.setBrush(QColor(30, 100, 45));
    // The substrate spans x 96–374 and y 510–574. Its 24 gold pads are 11.5 apart starting at x =
    // 100, so the last one starts at 364.5.
    p.drawRect(sink.adjusted(-14, 210, 14, 24));
    p.setBrush(QColor(200, 170, 60));
    for (int i = 0; i < 24; ++i) {
        p.drawRect(QRectF(sink.left() - 10 + i * 11.5, sink.bottom() + 14, 5, 5));
    }

    // Aluminium fins, seen from above and a little from the front.
    QLinearGradient fins(sink.topLeft(), sink.topRight());
    // Twenty-one stops alternating light and dark across the width make the gradient into stripes
    // that read as fins.
    for (int i = 0; i <= 20; ++i) {
        fins.setColorAt(i / 20.0, i % 2 ? QColor(150, 152, 158) : QColor(232, 234, 238));
    }
    p.setPen(QPen(QColor(100, 100, 106), 1));
    p.setBrush(fins);
    p.drawRect(sink.adjusted(0, 200, 0, 10));

    // Fan frame.
    const QRectF frame = sink.adjusted(0, 0, 0, -40);
    QLinearGradient plastic(frame.topLeft(), frame.bottomRight());
    plastic.setColorAt(0, QColor(70, 70, 75));
    plastic.setColorAt(1, QColor(20, 20, 22));
    p.setPen(QPen(QColor(10, 10, 10), 2));
    p.setBrush(plastic);
    p.drawRoundedRect(frame, 14, 14);
    const QPointF centre = frame.center();
    // The frame is 250 x 210 with its centre at (235, 405); the opening's radius is 0.44 · 250 =
    // 110.
    const double radius = frame.width() * 0.44;
    p.setBrush(QColor(15, 15, 17));
    p.drawEllipse(centre, radius, radius);
    p.setBrush(QColor(150, 150, 155));
    for (const QPointF& corner :
         {frame.topLeft() + QPointF(16, 16), frame.topRight() + QPointF(-16, 16),
          frame.bottomLeft() + QPointF(16, -16), frame.bottomRight() + QPointF(-16, -16)}) {
        p.drawEllipse(corner, 6, 6);
    }

    // Seven curved blades.
    for (int i = 0; i < 7; ++i) {
        // Each blade is drawn in coordinates turned about the hub by i · 360 / 7 degrees, so one
        // path and one gradient serve all seven. The save and restore stop the turns from adding
        // up.
        p.save();
        p.translate(centre);
        p.rotate(i * 360.0 / 7);
        QPainterPath blade;
        blade.moveTo(radius * 0.3, -6);
        blade.cubicTo(radius * 0.6, -30, radius * 0.9, -22, radius * 0.97, 4);
        blade.cubicTo(radius * 0.8, 14, radius * 0.55, 12, radius * 0.3, 12);
        blade.closeSubpath();
        QLinearGradient shade(0, -20, 0, 14);
        shade.setColorAt(0, QColor(95, 95, 100));
        shade.setColorAt(1, QColor(40, 40, 44));
        p.setPen(QPen(QColor(10, 10, 10), 1));
        p.setBrush(shade);
        p.drawPath(blade);
        p.restore();
    }

    // Hub with its label.
    QRadialGradient hub(centre - QPointF(8, 8), radius * 0.35);
    hub.setColorAt(0, QColor(90, 90, 95));
    hub.setColorAt(1, QColor(25, 25, 28));
    p.setBrush(hub);
    p.drawEllipse(centre, radius * 0.3, radius * 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(centre, radius * 0.17, radius * 0.17);
    p.setBrush(QColor(240, 240, 240));
    p.drawEllipse(centre, radius * 0.06, radius * 0.06);
}

QImage HardwarePicture() {
    // The JPEG output has no alpha channel, so the picture is RGB and starts white, like the
    // table.
    QImage image(612, 875, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Drawing order is stacking order: the board first, then the processor and fan on it, then the
    // sensor package on top.
    Motherboard(p);
    ProcessorWithFan(p);
    ChipPackage(p);
    return image;
}

bool Save(const QImage& image, const QString& path, const char* format, int quality) {
    // Quality −1 leaves the format's default; the JPEG is written at 90. On failure, the path is
    // reported on stderr.
    if (image.save(path, format, quality)) return true;
    std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A QGuiApplication must exist before QFont can be used to draw text in ChipBody.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The && skips painting and writing the picture once the icon fails. The exit codes are 0 for
    // success, 1 for a write failure and 2 for usage.
    const bool ok = Save(Icon(), folder + QStringLiteral("/icon.png"), "PNG", -1) &&
                    Save(HardwarePicture(), folder + QStringLiteral("/image2.jpg"), "JPEG", 90);
    return ok ? 0 : 1;
}
