/*
 * Draws at run time every picture the main window shows: the 16 x 16 toolbar and menu glyphs,
 * their greyed twins, the two corner pictures, the logo and the priority caption strips.
 * TGlyphPainter wraps a QPainter on a blank image and adds small shape helpers. DrawMainGlyph and
 * DrawAlarmGlyph choose shapes by index, and MainGlyph and AlarmGlyph give each call a fresh
 * transparent image. BuildImageLists fills the main and alarm lists index by index, placing each
 * enabled glyph beside its twin from DisabledGlyph. Pen and brush set by one helper stay on the
 * painter for the next shape, so a raw drawing step after a helper sets its own pen and brush
 * first.
 */
#include "console/ui/main/MainImages.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace zt {

namespace {

// The glyphs' palette: light strokes for a black toolbar.
const QColor Ink(0xE8, 0xE8, 0xF0);
// The default fill of Sheet and the label colour of Disk; it also draws letters and marks on
// coloured discs.
const QColor Paper(0xF4, 0xF4, 0xF8);
const QColor Blue(0x6C, 0x9C, 0xFF);
const QColor Green(0x4C, 0xD9, 0x64);
const QColor Red(0xFF, 0x4C, 0x4C);
const QColor Yellow(0xFF, 0xD2, 0x3F);
const QColor Orange(0xFF, 0x9A, 0x2E);
const QColor Purple(0xB4, 0x8C, 0xFF);
const QColor Cyan(0x4C, 0xD6, 0xE8);
const QColor Grey(0x9A, 0x9A, 0xA8);

// Every picture starts fully transparent, so only the shapes drawn on it show. The default 16 x 16
// is the glyph size; the larger pictures pass their own size.
QImage Blank(int w = 16, int h = 16) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A painter on a 16 x 16 glyph with the small shapes the glyphs are made of.
class TGlyphPainter {
public:
    // Antialiasing is on, so a one-pixel stroke at a half coordinate such as 1.5 covers exactly
    // one pixel column.
    explicit TGlyphPainter(QImage& image) : p(&image) {
        p.setRenderHint(QPainter::Antialiasing, true);
    }
    // Every stroking helper sets its pen here, with round caps and joins and a default width of
    // 1.2 px. The pen stays set after the helper returns.
    void Pen(const QColor& c, double w = 1.2) {
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    void NoPen() { p.setPen(Qt::NoPen); }
    void Brush(const QColor& c) { p.setBrush(c); }
    void NoBrush() { p.setBrush(Qt::NoBrush); }
    // A sheet of paper with a folded corner.
    void Sheet(double x, double y, double w, double h, const QColor& fill = Paper) {
        // The outline runs clockwise from the top left, and the top-right corner is cut off 3 px
        // each way. For example, Sheet(2, 1, 10, 14) spans x 2 to 12, with the cut from (9, 1) to
        // (12, 4), so w and h need to exceed 3.
        QPainterPath path;
        path.moveTo(x, y);
        path.lineTo(x + w - 3, y);
        path.lineTo(x + w, y + 3);
        path.lineTo(x + w, y + h);
        path.lineTo(x, y + h);
        path.closeSubpath();
        Pen(Grey, 1);
        Brush(fill);
        p.drawPath(path);
    }
    // Draws count horizontal strokes, step apart, starting at y. For example, Lines(4, 5, 8, 4)
    // draws strokes at y 5, 7.5, 10 and 12.5, each from x 4 to 12.
    void Lines(double x, double y, double w, int count, const QColor& c = Grey, double step = 2.5) {
        Pen(c, 1);
        for (int i = 0; i < count; ++i)
            p.drawLine(QPointF(x, y + i * step), QPointF(x + w, y + i * step));
    }
    // A spark centred on (cx, cy): a thicker plus of half-length 3 over a thinner diagonal cross
    // of half-length 2.
    void Star(double cx, double cy, const QColor& c = Yellow) {
        Pen(c, 1.4);
        p.drawLine(QPointF(cx - 3, cy), QPointF(cx + 3, cy));
        p.drawLine(QPointF(cx, cy - 3), QPointF(cx, cy + 3));
        Pen(c, 1);
        p.drawLine(QPointF(cx - 2, cy - 2), QPointF(cx + 2, cy + 2));
        p.drawLine(QPointF(cx - 2, cy + 2), QPointF(cx + 2, cy - 2));
    }
    // r is the half-extent along each axis, so Cross(8, 8, 5) spans 3 to 13 both ways.
    void Cross(double cx, double cy, double r, const QColor& c = Red, double w = 2) {
        Pen(c, w);
        p.drawLine(QPointF(cx - r, cy - r), QPointF(cx + r, cy + r));
        p.drawLine(QPointF(cx - r, cy + r), QPointF(cx + r, cy - r));
    }
    // A filled body 7 x 6 starting 3 below y, two prongs from x + 7 to x + 10, and a cable to x -
    // 3. With x = 1 the cable reaches -2 and is clipped at the image edge.
    void Plug(double x, double y, const QColor& c) {
        NoPen();
        Brush(c);
        p.drawRoundedRect(QRectF(x, y + 3, 7, 6), 1.5, 1.5);
        Pen(c, 1.4);
        p.drawLine(QPointF(x + 7, y + 4.5), QPointF(x + 10, y + 4.5));
        p.drawLine(QPointF(x + 7, y + 7.5), QPointF(x + 10, y + 7.5));
        p.drawLine(QPointF(x, y + 6), QPointF(x - 3, y + 6));
    }
    // The head is two 3.5 px barbs at ±0.6 rad either side of the reversed shaft. For Arrow(8, 14,
    // 8, 2), a is -π/2, and the barbs end near (9.98, 4.89) and (6.02, 4.89), which gives an
    // upward head.
    void Arrow(double x1, double y1, double x2, double y2, const QColor& c, double w = 1.6) {
        Pen(c, w);
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        const double a = std::atan2(y2 - y1, x2 - x1);
        const double l = 3.5;
        p.drawLine(QPointF(x2, y2), QPointF(x2 - l * std::cos(a - 0.6), y2 - l * std::sin(a - 0.6)));
        p.drawLine(QPointF(x2, y2), QPointF(x2 - l * std::cos(a + 0.6), y2 - l * std::sin(a + 0.6)));
    }
    // A save disk: an 11 x 11 body in c, a paper label at the top and a dark shutter below. It
    // leaves the pen off and the brush dark.
    void Disk(double x, double y, const QColor& c) {
        NoPen();
        Brush(c);
        p.drawRoundedRect(QRectF(x, y, 11, 11), 1.5, 1.5);
        Brush(Paper);
        p.drawRect(QRectF(x + 2.5, y + 1, 6, 3.5));
        Brush(QColor(0x30, 0x30, 0x40));
        p.drawRect(QRectF(x + 3, y + 6.5, 5, 3.5));
    }
    // Text is centred in box, which is the whole glyph by default. pixels is a pixel size, so the
    // text keeps the same size in the 16 px image on any screen. The pen is set directly, so a
    // later helper must set its own pen.
    void Letter(const QString& text, const QColor& c, int pixels, bool bold = true,
                QRectF box = QRectF(0, 0, 16, 16)) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixels);
        font.setBold(bold);
        p.setFont(font);
        p.setPen(c);
        p.drawText(box, Qt::AlignCenter, text);
    }
    // The default, an invalid colour, means no outline. glCut passes a fully transparent fill with
    // a red line to get outline-only rings.
    void Circle(double cx, double cy, double r, const QColor& fill, const QColor& line = QColor()) {
        if (line.isValid())
            Pen(line, 1);
        else
            NoPen();
        Brush(fill);
        p.drawEllipse(QPointF(cx, cy), r, r);
    }
    // Eight spokes every 45° run from radius 3.5 to 6. The filled disc of radius 4.2 then covers
    // their inner ends, and a dark hub of radius 1.8 goes over that.
    void Gear(double cx, double cy, const QColor& c) {
        Pen(c, 2.2);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(cx + 3.5 * std::cos(a), cy + 3.5 * std::sin(a)),
                       QPointF(cx + 6 * std::cos(a), cy + 6 * std::sin(a)));
        }
        Circle(cx, cy, 4.2, c);
        Circle(cx, cy, 1.8, QColor(0x20, 0x20, 0x28));
    }
    // The fill is c at alpha 70 of 255, outlined in c. The narrow ellipse (width r / 2.2) draws a
    // meridian, and the line draws the equator.
    void Globe(double cx, double cy, double r, const QColor& c) {
        Circle(cx, cy, r, QColor(c.red(), c.green(), c.blue(), 70), c);
        Pen(c, 1);
        NoBrush();
        p.drawEllipse(QPointF(cx, cy), r / 2.2, r);
        p.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
    }
    // Fixed hands on a dark face: one straight up to r - 2, one to the right to r - 3, so the
    // clock always reads three o'clock.
    void Clock(double cx, double cy, double r, const QColor& c) {
        Circle(cx, cy, r, QColor(0x20, 0x20, 0x28), c);
        Pen(c, 1.3);
        p.drawLine(QPointF(cx, cy), QPointF(cx, cy - r + 2));
        p.drawLine(QPointF(cx, cy), QPointF(cx + r - 3, cy));
    }
    // The outline is c made darker by a factor of 1.4, so the box keeps an edge even on a fill
    // close to the background.
    void Box(double x, double y, double w, double h, const QColor& c) {
        Pen(c.darker(140), 1);
        Brush(c);
        p.drawRect(QRectF(x, y, w, h));
    }
    // A trace drawn over the dark screen of a small monitor.
    void Screen(const QColor& trace, double width, std::initializer_list<QPointF> points) {
        // The dark frame covers 1 to 15 first; the polyline is then drawn over it in glyph pixel
        // coordinates.
        Box(1, 1, 14, 14, QColor(0x14, 0x20, 0x38));
        Pen(trace, width);
        p.drawPolyline(QPolygonF(QList<QPointF>(points)));
    }
    // A 7 px diagonal stroke from lower left to upper right in c, with a short paper-coloured tip
    // beyond its lower end.
    void Pencil(double x, double y, const QColor& c) {
        Pen(c, 2.4);
        p.drawLine(QPointF(x, y + 7), QPointF(x + 7, y));
        Pen(Paper, 1);
        p.drawLine(QPointF(x - 1, y + 8), QPointF(x, y + 7));
    }
    // Public so the drawing functions can add paths, arcs and polygons the helpers lack; it shares
    // pen and brush state with the helpers.
    QPainter p;
};

// index is one of the gl glyph constants. Any other value falls to the default case, a grey
// question mark, so every index still yields a visible image.
void DrawMainGlyph(TGlyphPainter& g, int index) {
    QPainter& p = g.p;
    switch (index) {
    case glNewConnection: g.Plug(4, 4, Green); g.Star(12, 4); break;
    case glNewCustomSet: g.Sheet(2, 3, 9, 11); g.Sheet(5, 1, 9, 11); g.Star(12, 12); break;
    case glConnections:
        g.Plug(4, 1, Green);
        g.Plug(4, 7, Blue);
        break;
    case glDisconnect:
        g.Plug(1, 2, Grey);
        g.Cross(12, 11, 2.5);
        break;
    // A darker tab rectangle is drawn behind, then the folder body, whose right edge slants out
    // from x 13 to 15.
    case glOpen: {
        g.NoPen();
        g.Brush(Yellow.darker(130));
        p.drawRect(QRectF(1, 3, 6, 3));
        g.Brush(Yellow);
        QPainterPath path;
        path.moveTo(1, 5); path.lineTo(13, 5); path.lineTo(15, 14); path.lineTo(1, 14);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case glCloseSet: g.Sheet(2, 1, 10, 13); g.Cross(11, 11, 3); break;
    case glSave: g.Disk(2, 2, Blue); break;
    case glSaveAs: g.Disk(1, 1, Blue); g.Pencil(7, 7, Yellow); break;
    case glExit:
        g.Box(2, 1, 8, 14, QColor(0x8A, 0x5A, 0x3A));
        g.Arrow(7, 8, 15, 8, Red);
        break;
    case glDesignMode:
        g.Pen(Cyan, 1.2);
        g.NoBrush();
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        // Three cyan strokes 3 apart, at y 5, 8 and 11, inside the frame.
        g.Lines(4, 5, 8, 3, Cyan, 3);
        g.Pencil(7, 5, Yellow);
        break;
    case glCut:
        g.Circle(4.5, 12, 2.5, QColor(0, 0, 0, 0), Red);
        g.Circle(11.5, 12, 2.5, QColor(0, 0, 0, 0), Red);
        g.Pen(Ink, 1.4);
        p.drawLine(QPointF(5.5, 10), QPointF(11, 1));
        p.drawLine(QPointF(10.5, 10), QPointF(5, 1));
        break;
    case glCopy: g.Sheet(1, 1, 9, 11); g.Sheet(6, 4, 9, 11); break;
    case glPaste:
        g.Box(2, 2, 11, 13, QColor(0xA8, 0x7A, 0x4A));
        g.Box(5, 1, 5, 3, Grey);
        g.Sheet(6, 6, 9, 9);
        break;
    case glDelete: g.Cross(8, 8, 5, Red, 2.6); break;
    case glSelectAll:
        // Set on the painter directly, since Pen always gives a solid line and a dotted marquee is
        // wanted here.
        p.setPen(QPen(Ink, 1, Qt::DotLine));
        g.NoBrush();
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        g.Box(4, 4, 3, 3, Blue);
        g.Box(9, 9, 3, 3, Blue);
        break;
    case glNewPage: g.Sheet(2, 1, 10, 14); g.Star(12, 4); break;
    case glDeletePage: g.Sheet(2, 1, 10, 14); g.Cross(11, 11, 3); break;
    case glRenamePage: g.Sheet(2, 1, 10, 14); g.Pencil(7, 7, Orange); break;
    case glMoveUp: g.Arrow(8, 14, 8, 2, Green, 2.2); break;
    case glMoveDown: g.Arrow(8, 2, 8, 14, Green, 2.2); break;
    case glPageOptions: g.Sheet(1, 1, 10, 13); g.Gear(11, 11, Grey); break;
    case glRefreshPage: {
        g.Pen(Green, 2);
        g.NoBrush();
        // drawArc takes sixteenths of a degree: it starts at 30° and sweeps 280°, leaving an 80°
        // gap at the upper right where the arrowhead triangle sits.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
        g.NoPen();
        g.Brush(Green);
        p.drawPolygon(QPolygonF({QPointF(10, 0.5), QPointF(15, 4), QPointF(10, 7)}));
        break;
    }
    case glAlarmReport: g.Sheet(2, 1, 12, 14); g.Lines(4, 5, 7, 4); g.Circle(11.5, 12.5, 2.2, Red); break;
    case glGeneralErrorLog: g.Sheet(2, 1, 12, 14); g.Lines(4, 5, 8, 4); g.Letter("!", Red, 9, true, QRectF(7, 7, 9, 9)); break;
    case glDataErrorLog:
        g.Sheet(2, 1, 12, 14);
        g.Lines(4, 5, 8, 4);
        g.Circle(11.5, 12, 3, Orange);
        break;
    case glChart:
        g.Screen(Green, 1.5, {QPointF(2, 12), QPointF(5, 8), QPointF(8, 10), QPointF(11, 4), QPointF(14, 6)});
        break;
    case glTable:
        g.Box(1, 2, 14, 12, Paper);
        g.NoPen();
        g.Brush(Blue);
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        g.Pen(Grey, 1);
        // Two row lines and two column lines below the blue header band split the body into a 3 x
        // 3 grid.
        for (double y : {8.5, 11.5}) p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
        for (double x : {6.5, 10.5}) p.drawLine(QPointF(x, 5.5), QPointF(x, 13.5));
        break;
    case glText: g.Box(1, 2, 14, 12, QColor(0x14, 0x20, 0x38)); g.Letter("T", Yellow, 11); break;
    case glList:
        // Four rows 3.2 apart from y 3.5, each a cyan bullet and one ink stroke.
        for (int i = 0; i < 4; ++i) {
            g.Circle(3, 3.5 + i * 3.2, 1.2, Cyan);
            g.Lines(6, 3.5 + i * 3.2, 8, 1, Ink);
        }
        break;
    case glContainer:
        g.Pen(Ink, 1);
        g.NoBrush();
        p.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 2, 2);
        g.NoPen();
        g.Brush(Blue);
        p.drawRect(QRectF(4.5, 7, 7, 7));
        break;
    case glGauge:
        g.Box(2, 1, 5, 14, QColor(0x14, 0x20, 0x38));
        g.NoPen();
        g.Brush(Green);
        p.drawRect(QRectF(2.5, 7, 4, 7.5));
        g.Box(9, 1, 5, 14, QColor(0x14, 0x20, 0x38));
        g.NoPen();
        g.Brush(Orange);
        p.drawRect(QRectF(9.5, 4, 4, 10.5));
        break;
    case glSpeedometer:
        g.Pen(Ink, 1.4);
        g.NoBrush();
        // The upper half circle (0° to 180°) forms the dial; the needle runs from its centre at
        // (8, 10) up to the right.
        p.drawArc(QRectF(1.5, 3.5, 13, 13), 0, 180 * 16);
        g.Pen(Red, 1.6);
        p.drawLine(QPointF(8, 10), QPointF(12, 5));
        g.Circle(8, 10, 1.5, Ink);
        break;
    case glSpinner:
        // Alpha 60 + 24i rises from 60 to 228 over the eight dots, so they fade round the ring
        // like a trail.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            QColor c = Cyan;
            c.setAlpha(60 + i * 24);
            g.Circle(8 + 5 * std::cos(a), 8 + 5 * std::sin(a), 1.6, c);
        }
        break;
    case glBouncer:
        g.Pen(Grey, 1);
        p.drawLine(QPointF(1, 14.5), QPointF(15, 14.5));
        g.Circle(8, 6, 4, Orange);
        break;
    case glLabel: g.Letter("A", Ink, 13); break;
    case glPanel: g.Box(1.5, 3.5, 13, 9, QColor(0x3A, 0x4A, 0x6A)); break;
    case glSelectNone: {
        g.NoPen();
        g.Brush(Ink);
        p.drawPolygon(QPolygonF({QPointF(4, 1), QPointF(4, 14), QPointF(7, 11), QPointF(9.5, 15),
                                 QPointF(11, 14), QPointF(8.5, 10.5), QPointF(12.5, 10.5)}));
        break;
    }
    case glVisualProperties:
        g.Circle(8, 8, 6.5, QColor(0xD8, 0xB8, 0x88));
        g.Circle(5, 6, 1.5, Red);
        g.Circle(9, 4.5, 1.5, Green);
        g.Circle(11.5, 8, 1.5, Blue);
        g.Circle(6, 10.5, 1.5, Yellow);
        break;
    case glMetricProperties:
        g.Screen(Cyan, 1.3, {QPointF(2, 8), QPointF(5, 8), QPointF(7, 3), QPointF(9, 13), QPointF(11, 8),
                             QPointF(14, 8)});
        break;
    case glBalloonText: {
        g.Pen(Grey, 1);
        g.Brush(QColor(0xFF, 0xF6, 0xB8));
        QPainterPath path;
        path.addRoundedRect(QRectF(1, 1.5, 14, 9.5), 3, 3);
        path.moveTo(4, 10.5); path.lineTo(3, 15); path.lineTo(8, 10.5);
        // simplified() merges the tail triangle into the rounded rectangle, so the seam between
        // them is not stroked.
        p.drawPath(path.simplified());
        break;
    }
    case glGeneralOptions: g.Gear(8, 8, Grey); break;
    case glInterfaceOptions:
        g.Box(1, 2, 14, 11, QColor(0x14, 0x20, 0x38));
        g.NoPen();
        g.Brush(Blue);
        p.drawRect(QRectF(1.5, 2.5, 13, 2.5));
        g.Gear(11.5, 11.5, Ink);
        break;
    case glRefreshIntervals: g.Clock(8, 8, 6.5, Cyan); break;
    case glInstallPackage:
        g.Box(2, 7, 12, 8, QColor(0xB8, 0x8A, 0x4A));
        g.Arrow(8, 0.5, 8, 9, Green, 2.2);
        break;
    case glManagePackages:
        g.Box(1, 8, 7, 7, QColor(0xB8, 0x8A, 0x4A));
        g.Box(8, 8, 7, 7, QColor(0xB8, 0x8A, 0x4A));
        g.Box(4.5, 1, 7, 7, QColor(0xD0, 0xA0, 0x5A));
        break;
    case glDatasources: {
        g.Pen(Blue.darker(130), 1);
        g.Brush(Blue);
        p.drawRect(QRectF(3, 3.5, 10, 10));
        p.drawEllipse(QRectF(3, 11, 10, 4));
        g.Brush(Blue.lighter(140));
        p.drawEllipse(QRectF(3, 1.5, 10, 4));
        break;
    }
    case glHelp: g.Circle(8, 8, 7, Blue); g.Letter("?", Paper, 12); break;
    case glReshowHelp:
        g.Circle(8, 6.5, 5, Yellow);
        g.Box(6, 11, 4, 4, Grey);
        break;
    case glCheckForUpdates: g.Globe(7, 8, 6, Cyan); g.Arrow(13, 4, 13, 15, Green, 1.8); break;
    case glWebSite: g.Globe(8, 8, 7, Cyan); break;
    case glFaq: g.Globe(8, 8, 7, Purple); g.Letter("?", Paper, 10); break;
    case glFeedback: {
        g.Box(1, 3, 14, 10, Paper);
        g.Pen(Grey, 1);
        p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
        break;
    }
    case glAbout: g.Circle(8, 8, 7, Blue); g.Letter("i", Paper, 12); break;
    case glSnapToGrid:
        // A 4 x 4 grid of dots 3.7 apart, from 2.5 to 13.6 on each axis.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                g.Circle(2.5 + x * 3.7, 2.5 + y * 3.7, 0.9, Ink);
        break;
    case glStopped: g.Circle(8, 8, 6.5, Red.darker(110)); g.Box(5, 5, 6, 6, Paper); break;
    case glStarted: {
        g.Circle(8, 8, 6.5, Green.darker(110));
        g.NoPen();
        g.Brush(Paper);
        p.drawPolygon(QPolygonF({QPointF(6, 4.5), QPointF(11.5, 8), QPointF(6, 11.5)}));
        break;
    }
    default: g.Letter("?", Grey, 10); break;
    }
}

// Ten alarm commands take indexes 0 to 9; any other index draws a plain panel with two paper
// lines.
void DrawAlarmGlyph(TGlyphPainter& g, int index) {
    QPainter& p = g.p;
    // The bell body is two cubic curves rising from the rim at (3, 12) and (13, 12) to the crown
    // at (8, 3), with a clapper disc below the rim.
    auto bell = [&](const QColor& c) {
        QPainterPath path;
        path.moveTo(3, 12);
        path.cubicTo(4.5, 10, 3.5, 3, 8, 3);
        path.cubicTo(12.5, 3, 11.5, 10, 13, 12);
        path.closeSubpath();
        g.Pen(c.darker(140), 1);
        g.Brush(c);
        p.drawPath(path);
        g.Circle(8, 13.5, 1.5, c);
    };
    switch (index) {
    case 0: bell(Yellow); g.Star(12.5, 3.5, Green); break;            // add
    case 1: bell(Yellow); g.Cross(12, 12, 2.5); break;                // delete
    case 2: bell(Yellow); g.Pencil(8, 7, Orange); break;              // edit
    case 3: g.Sheet(2, 1, 12, 14); g.Lines(4, 5, 8, 4); break;        // view all
    case 4: g.Sheet(2, 1, 12, 14); g.Circle(8, 9, 3, QColor(0x3C, 0xA0, 0xFF)); break;
    case 5: g.Sheet(2, 1, 12, 14); g.Circle(8, 9, 3, Orange); break;
    case 6: g.Sheet(2, 1, 12, 14); g.Circle(8, 9, 3, Red); break;
    case 7: g.Clock(8, 8, 6.5, Cyan); break;                          // history
    // Reuses main glyphs, so these two commands look the same as their counterparts in the main
    // lists.
    case 8: DrawMainGlyph(g, glDelete); break;     // delete entry: the program's "Delete"
    case 9: DrawMainGlyph(g, glDeletePage); break; // delete all entries: the whole sheet
    default: g.Box(1, 3, 14, 10, QColor(0x3A, 0x4A, 0x6A)); g.Lines(3, 6, 10, 2, Paper); break;
    }
}

} // namespace

// Each call paints a new blank image; nothing is cached between calls.
QImage MainGlyph(int index) {
    QImage image = Blank();
    TGlyphPainter g(image);
    DrawMainGlyph(g, index);
    return image;
}

QImage AlarmGlyph(int index) {
    QImage image = Blank();
    TGlyphPainter g(image);
    DrawAlarmGlyph(g, index);
    return image;
}

// The glyph is converted to straight ARGB first, so qGray reads the true colour rather than colour
// scaled by alpha. Grey 70 + gray / 3 squeezes every shade into 70 to 155, and alpha drops to
// three quarters. For example, opaque white becomes grey 155 at alpha 191, and opaque black
// becomes 70. The result goes back to premultiplied to match Blank.
QImage DisabledGlyph(const QImage& glyph) {
    QImage twin = glyph.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < twin.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(twin.scanLine(y));
        for (int x = 0; x < twin.width(); ++x) {
            const QRgb c = row[x];
            const int grey = 70 + qGray(c) / 3;
            row[x] = qRgba(grey, grey, grey, qAlpha(c) * 3 / 4);
        }
    }
    return twin.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Assigning {} empties all four lists first, so a rebuild does not append duplicates. Main[i] and
// MainDisabled[i] hold the same glyph, i being its glyph constant; the alarm lists pair up the
// same way.
void BuildImageLists(TImageLists& lists) {
    lists = {};
    for (int i = 0; i < MainGlyphCount; ++i) {
        lists.Main.push_back(MainGlyph(i));
        lists.MainDisabled.push_back(DisabledGlyph(lists.Main.back()));
    }
    for (int i = 0; i < AlarmGlyphCount; ++i) {
        lists.Alarms.push_back(AlarmGlyph(i));
        lists.AlarmsDisabled.push_back(DisabledGlyph(lists.Alarms.back()));
    }
}

namespace {

// A 65 x 52 picture centred on (32.5, 26). A radial glow of radius 22 fades to transparent, and
// under it sits a dark disc of radius 14 with a ring. When started, the ring and glow are green;
// when stopped, the ring is grey and the glow bluish.
QImage CornerPicture(bool started) {
    QImage image = Blank(65, 52);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ring = started ? QColor(0x3C, 0xD0, 0x5A) : QColor(0x70, 0x70, 0x80);
    QRadialGradient glow(QPointF(32.5, 26), 22);
    glow.setColorAt(0, started ? QColor(0x3C, 0xD0, 0x5A, 90) : QColor(0x55, 0x55, 0xBB, 60));
    glow.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(32.5, 26), 22, 22);
    p.setPen(QPen(ring, 2.2));
    p.setBrush(QColor(0x10, 0x10, 0x18));
    p.drawEllipse(QPointF(32.5, 26), 14, 14);
    // A pulse line: flat when nothing is monitored.
    p.setPen(QPen(ring, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // When started, the pulse rises to a peak at y 19, dips to 33, then settles at 24.
    if (started)
        p.drawPolyline(QPolygonF({QPointF(22, 27), QPointF(27, 27), QPointF(30, 19), QPointF(34, 33),
                                  QPointF(37, 24), QPointF(43, 24)}));
    else
        p.drawLine(QPointF(23, 26), QPointF(42, 26));
    return image;
}

} // namespace

QImage StoppedPicture() { return CornerPicture(false); }
QImage StartedPicture() { return CornerPicture(true); }

// A 330 x 72 picture: the mark is a ring of radius 26 centred on (36, 36), with the name and tag
// line from x 72 to its right.
QImage LogoPicture() {
    QImage image = Blank(330, 72);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The mark: three rising bars in a ring.
    p.setPen(QPen(QColor(0x55, 0x55, 0xBB), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(36, 36), 26, 26);
    const QColor bars[3] = {QColor(0x3C, 0xA0, 0xFF), QColor(0xFF, 0xB0, 0x2E), QColor(0xFF, 0x4C, 0x4C)};
    // Bar heights are 12, 21 and 30, and their left edges are 22, 32 and 42. All end at y 50, so
    // for i = 2 the top is at 50 - 30 = 20.
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(bars[i]);
        const double h = 12 + i * 9;
        p.drawRoundedRect(QRectF(22 + i * 10, 50 - h, 7, h), 1.5, 1.5);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    // A vertical gradient in image coordinates from y 0 to 50, so the name is lightest at its top.
    QLinearGradient text(72, 0, 72, 50);
    text.setColorAt(0, QColor(0xE8, 0xE8, 0xFF));
    text.setColorAt(1, QColor(0x88, 0x88, 0xCC));
    p.setPen(QPen(QBrush(text), 1));
    p.drawText(QRectF(72, 10, 250, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Zentharion"));
    font.setPixelSize(11);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(0x80, 0x80, 0x99));
    p.drawText(QRectF(74, 48, 250, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Computer and SQL Server monitoring"));
    return image;
}

// The width is clamped to at least 1, so zero or a negative width still gives a valid image. The
// strip is 5 rows tall, and the band fills rows 1 to 3, leaving a transparent row above and below.
// Priority 1 is blue, 2 is amber, and any other value, including 0, 3 and negatives, is red.
QImage PriorityCaption(int priority, int width) {
    QImage image = Blank(std::max(1, width), 5);
    const QColor colour = priority == 1 ? QColor(0x3C, 0xA0, 0xFF)
                        : priority == 2 ? QColor(0xFF, 0xB0, 0x2E)
                                        : QColor(0xFF, 0x4C, 0x4C);
    QPainter p(&image);
    p.fillRect(QRect(0, 1, image.width(), 3), colour);
    return image;
}

} // namespace zt
