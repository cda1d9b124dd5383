#include "console/widgets/draw/Bitmap32.h"

#include "console/widgets/draw/ProgramFont.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <utility>

namespace zt {

TColor32 Color32(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return 0xFF000000u | TColor32(RedOf(rgb)) << 16 | TColor32(GreenOf(rgb)) << 8 | BlueOf(rgb);
}

int RoundPixel(double value) {
    return int(std::nearbyint(value)); // the default rounding mode takes halves to even
}

TFixed FixedFromFloat(double value) {
    return TFixed(std::nearbyint(value * FixedOne));
}

namespace {

// The largest pixel size whose cell (ascent + descent) fits the height; hinting makes cell
// heights step unevenly, so the sizes are searched rather than scaled.
// The largest pixel size whose cell is at most cellHeight (1 when none is). Each size tried
// loads a font engine, a fontconfig match among them, so the search starts where the face's
// proportion puts the answer (one large size of each face measures it) and steps from there:
// about two sizes a height instead of a bisection's six.
int PixelSizeForCell(const std::string& family, int cellHeight, bool bold) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, int, bool>, int> cache;
    static std::map<std::pair<std::string, bool>, int> proportionCells; // the cell at ProportionSize
    constexpr int ProportionSize = 100;
    std::lock_guard guard(mutex);
    auto [it, added] = cache.try_emplace({family, cellHeight, bold}, 1);
    if (!added)
        return it->second;
    QFont font(QString::fromStdString(family));
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    auto cellAt = [&](int pixelSize) {
        font.setPixelSize(pixelSize);
        return QFontMetrics(font).height();
    };
    auto [proportion, measured] = proportionCells.try_emplace({family, bold}, 1);
    if (measured)
        proportion->second = std::max(1, cellAt(ProportionSize));
    const int limit = std::max(2, cellHeight * 2);
    int size = std::clamp(cellHeight * ProportionSize / proportion->second, 1, limit);
    if (cellAt(size) <= cellHeight) {
        while (size < limit && cellAt(size + 1) <= cellHeight)
            ++size;
    } else {
        do
            --size;
        while (size > 1 && cellAt(size) > cellHeight);
        size = std::max(size, 1);
    }
    it->second = size;
    return size;
}

uint32_t Premultiplied(TColor32 color) { return qPremultiply(QRgb(color)); }

// Two channels held 16 bits apart, each times factor / 255 rounded: t + t / 256 over 256, with
// t = x * factor + 128, is that rounding exactly for bytes, and it leaves the division out of
// the loops that blend every pixel of a text or a fill.
inline uint32_t ScaledPair(uint32_t pair, unsigned factor) {
    const uint32_t t = pair * factor + 0x00800080u;
    return (t + (t >> 8 & 0x00FF00FFu)) >> 8 & 0x00FF00FFu;
}

// Every premultiplied channel times factor / 255, rounded.
inline uint32_t Scaled(uint32_t color, unsigned factor) {
    return ScaledPair(color & 0x00FF00FFu, factor) | ScaledPair(color >> 8 & 0x00FF00FFu, factor) << 8;
}

// Source-over of a premultiplied colour scaled by coverage (0..255).
inline void BlendPixel(uint32_t& dst, uint32_t src, unsigned coverage) {
    if (coverage == 0)
        return;
    if (coverage < 255)
        src = Scaled(src, coverage);
    const unsigned inverse = 255 - (src >> 24);
    dst = inverse == 0 ? src : src + Scaled(dst, inverse);
}

QPolygonF PolygonOf(const TArrayOfFixedPoint& points, double offset, bool snap) {
    QPolygonF polygon;
    polygon.reserve(qsizetype(points.size()));
    for (const TFixedPoint& p : points) {
        double x = FloatFromFixed(p.X), y = FloatFromFixed(p.Y);
        if (snap) {
            x = RoundPixel(x);
            y = RoundPixel(y);
        }
        polygon.append(QPointF(x + offset, y + offset));
    }
    return polygon;
}

QPainterPath PathOf(const TArrayOfArrayOfFixedPoint& polys, TPolyFillMode mode) {
    QPainterPath path;
    path.setFillRule(mode == pfWinding ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto& points : polys)
        if (points.size() > 2)
            path.addPolygon(PolygonOf(points, 0, false)), path.closeSubpath();
    return path;
}

} // namespace

namespace {

// Whether every glyph of ValueGlyphs leaves ink when the binary face draws it alone at a cell
// height. Hinted faces drop thin glyphs at a few small sizes (the point at 6 and 7 pixels in
// some): a value drawn there without its point reads as another number ("230" for "2.30").
bool BinaryFaceWhole(const QFont& font) {
    const QFontMetrics metrics(font);
    bool whole = true;
    for (const char glyph : std::string_view(ValueGlyphs)) {
        const QString text(QChar::fromLatin1(glyph));
        const int margin = metrics.height() + 2;
        QImage picture(metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 2 * margin,
                       QImage::Format_ARGB32_Premultiplied);
        picture.fill(0xFF000000u);
        {
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(margin, margin + metrics.ascent(), text);
        }
        bool inked = false;
        for (int y = 0; y < picture.height() && !inked; ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width() && !inked; ++x)
                inked = (line[x] & 0xFFu) != 0;
        }
        whole = whole && inked;
    }
    return whole;
}

// Whether the binary face draws its glyphs at a cell height from one-bit bitmaps made by hand for
// that pixel size (a strike of the EBLC table). Anything else is an outline cut to whole pixels,
// and a hinting program of the face's own does not save it: the Tahoma of fonts-wine between its
// strikes (14 pixels, 17 and more) grows stray pixels ("MAÇ", a "Q" for an "O") and runs glyphs
// together ("dock" for "clock", the "e" and "8" of "fe80"); Liberation Sans, which stands in for
// Tahoma where fonts-wine is not installed, is hinted and still draws "Max. cbck" and an "8" like
// an "S". Such a size is drawn averaged.
bool BinaryFaceShaped(const QFont& font) {
    const QByteArray strikes = QRawFont::fromFont(font).fontTable("EBLC");
    // The header (version, count) and then one 48-byte record per strike, its vertical size in
    // pixels per em at byte 45 and its bits per pixel at byte 46.
    constexpr qsizetype HeaderSize = 8, RecordSize = 48;
    if (strikes.size() < HeaderSize)
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(strikes.constData());
    const quint32 count = qFromBigEndian<quint32>(bytes + 4);
    for (quint32 k = 0; k < count && HeaderSize + qsizetype(k + 1) * RecordSize <= strikes.size(); ++k) {
        const uchar* record = bytes + HeaderSize + qsizetype(k) * RecordSize;
        if (record[45] == font.pixelSize() && record[46] == 1)
            return true;
    }
    return false;
}

// What check answers for the binary face of family at a cell height, worked out once per face
// and height: each answer draws glyphs or reads font tables.
bool FaceFact(bool (*check)(const QFont&), const std::string& family, int cellHeight, bool bold) {
    static std::mutex mutex;
    static std::map<std::tuple<bool (*)(const QFont&), std::string, int, bool>, bool> known;
    const auto key = std::make_tuple(check, family, cellHeight, bold);
    {
        std::lock_guard guard(mutex);
        if (const auto found = known.find(key); found != known.end())
            return found->second;
    }
    const bool answer = check(FontForCellHeight(family, cellHeight, bold));
    std::lock_guard guard(mutex);
    known.emplace(key, answer);
    return answer;
}

} // namespace

int TextRenderLevel(const std::string& family, int cellHeight, bool bold, int aaLevel) {
    // Up to 16 times the size: a caption fit may come down to a cell of a pixel or two.
    constexpr int HighestLevel = 4;
    int level = std::clamp(aaLevel, 0, 3);
    // Below this cell height the hinted binary faces misplace glyphs within their advances
    // ("Nam e", "18 :49") and misshape digits (a 9 drawn as a 3): the text is always drawn from
    // a face at least this tall and averaged down.
    constexpr int SmallestBinaryCell = 12;
    while (level < HighestLevel && cellHeight > 0 && (cellHeight << level) < SmallestBinaryCell)
        ++level;
    // Binary text only from a face with its own bitmaps for that pixel size; else, as the
    // antialiased levels do, from twice the size averaged down.
    if (level == 0 && cellHeight > 0 && !FaceFact(BinaryFaceShaped, family, cellHeight, bold))
        level = 1;
    while (level < HighestLevel && cellHeight > 0 && !FaceFact(BinaryFaceWhole, family, cellHeight << level, bold))
        ++level;
    return level;
}

QFont FontForCellHeight(const std::string& family, int cellHeight, bool bold) {
    RegisterWidgetFaces();
    QFont font(QString::fromStdString(family));
    font.setBold(bold);
    font.setPixelSize(PixelSizeForCell(family, cellHeight, bold));
    font.setStyleStrategy(QFont::NoAntialias);
    // Full hinting: whole-pixel advances, so glyphs sit where the measure puts them and never
    // drift into their neighbours, and the face's own bitmaps at the sizes it has them.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

TBitmap32::TBitmap32() = default;
TBitmap32::~TBitmap32() = default;

namespace {
std::atomic<bool> recordDrawnTexts{false};
} // namespace

void TBitmap32::RecordDrawnTexts(bool on) { recordDrawnTexts = on; }

void TBitmap32::NoteDrawnText(const std::string& text, QRect rect) {
    rect = rect.intersected(clip_);
    if (!recordDrawnTexts || rect.isEmpty())
        return;
    TDrawnText drawn{text, rect};
    if (std::find(drawnTexts_.begin(), drawnTexts_.end(), drawn) == drawnTexts_.end())
        drawnTexts_.push_back(std::move(drawn));
}

void TBitmap32::DropTextsUnder(const QRect& area) {
    std::erase_if(drawnTexts_, [&](const TDrawnText& drawn) { return area.contains(drawn.Rect); });
}

void TBitmap32::SetSize(int width, int height) {
    EndSessionPainter();
    width = std::max(0, width);
    height = std::max(0, height);
    if (width != Width() || height != Height() || image_.isNull()) {
        image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        drawnTexts_.clear();
    }
    ResetClipRect();
}

void TBitmap32::SetClipRect(const QRect& rect) {
    clip_ = rect.intersected(BoundsRect());
}

void TBitmap32::Clear(TColor32 color) {
    drawnTexts_.clear();
    if (!Empty())
        image_.fill(Premultiplied(color));
}

TColor32 TBitmap32::Pixel(int x, int y) const {
    if (!image_.valid(x, y))
        return 0;
    return qUnpremultiply(reinterpret_cast<const uint32_t*>(image_.constScanLine(y))[x]);
}

void TBitmap32::SetPixelTS(int x, int y, TColor32 color) {
    if (clip_.contains(x, y))
        BlendPixel(reinterpret_cast<uint32_t*>(image_.scanLine(y))[x], Premultiplied(color), 255);
}

void TBitmap32::FillRectS(int x1, int y1, int x2, int y2, TColor32 color) {
    const QRect area = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).intersected(clip_);
    if (AlphaOf32(color) == 255)
        DropTextsUnder(area);
    const uint32_t value = Premultiplied(color);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image_.scanLine(y));
        std::fill(line + area.left(), line + area.right() + 1, value);
    }
}

void TBitmap32::FillRectTS(int x1, int y1, int x2, int y2, TColor32 color) {
    const QRect area = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).intersected(clip_);
    if (area.isEmpty())
        return;
    const uint32_t value = Premultiplied(color);
    // bits() once: each scanLine() call checks whether the image must be detached first.
    uchar* const bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(bits + y * stride);
        for (int x = area.left(); x <= area.right(); ++x)
            BlendPixel(line[x], value, 255);
    }
}

void TBitmap32::FrameRectS(int x1, int y1, int x2, int y2, TColor32 color) {
    if (x2 <= x1 || y2 <= y1)
        return;
    HorzLineS(x1, y1, x2 - 1, color);
    if (y2 - 1 > y1)
        HorzLineS(x1, y2 - 1, x2 - 1, color);
    if (y2 - 2 > y1) {
        VertLineS(x1, y1 + 1, y2 - 2, color);
        if (x2 - 1 > x1)
            VertLineS(x2 - 1, y1 + 1, y2 - 2, color);
    }
}

void TBitmap32::HorzLineS(int x1, int y, int x2, TColor32 color) {
    if (x2 < x1)
        std::swap(x1, x2);
    FillRectTS(x1, y, x2 + 1, y + 1, color);
}

void TBitmap32::VertLineS(int x, int y1, int y2, TColor32 color) {
    if (y2 < y1)
        std::swap(y1, y2);
    FillRectTS(x, y1, x + 1, y2 + 1, color);
}

void TBitmap32::LineS(int x1, int y1, int x2, int y2, TColor32 color) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        SetPixelTS(x1, y1, color);
        if (x1 == x2 && y1 == y2)
            break;
        const int twice = 2 * error;
        if (twice >= dy)
            error += dy, x1 += sx;
        if (twice <= dx)
            error += dx, y1 += sy;
    }
}

void TBitmap32::LineFS(double x1, double y1, double x2, double y2, TColor32 color, double width) {
    LinesFS({{x1, y1, x2, y2}}, color, width);
}

void TBitmap32::LinesFS(const std::vector<TLineF>& lines, TColor32 color, double width) {
    if (Empty() || lines.empty())
        return;
    QPainter local;
    QPainter& painter = BeginPainter(local, true);
    painter.setPen(QPen(QColor::fromRgba(color), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    for (const TLineF& line : lines) // one call each: a line blends over the ones drawn before
        painter.drawLine(QPointF(line.X1 + 0.5, line.Y1 + 0.5), QPointF(line.X2 + 0.5, line.Y2 + 0.5));
}

void TBitmap32::HorzLineTSP(int x1, int y, int x2) {
    if (stipple_.empty())
        return;
    double counter = 0;
    const int step = x2 >= x1 ? 1 : -1;
    for (int x = x1;; x += step) {
        SetPixelTS(x, y, stipple_[size_t(counter) % stipple_.size()]);
        counter += StippleStep;
        if (x == x2)
            break;
    }
}

void TBitmap32::VertLineTSP(int x, int y1, int y2) {
    if (stipple_.empty())
        return;
    double counter = 0;
    const int step = y2 >= y1 ? 1 : -1;
    for (int y = y1;; y += step) {
        SetPixelTS(x, y, stipple_[size_t(counter) % stipple_.size()]);
        counter += StippleStep;
        if (y == y2)
            break;
    }
}

QPainter& TBitmap32::BeginPainter(QPainter& local, bool antialiased) {
    QPainter* painter = &local;
    if (sessions_ > 0) {
        if (!session_)
            session_ = std::make_unique<QPainter>();
        painter = session_.get();
    }
    if (!painter->isActive()) {
        painter->begin(&image_);
        painterClip_ = BoundsRect();
    }
    // A clip as large as the image clips nothing, and setting one costs the painter a clip region.
    if (clip_ != painterClip_) {
        if (clip_ == BoundsRect())
            painter->setClipping(false);
        else
            painter->setClipRect(clip_);
        painterClip_ = clip_;
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
    return *painter;
}

void TBitmap32::EndSessionPainter() {
    if (session_ && session_->isActive())
        session_->end();
}

TBitmap32::TPaintSession::TPaintSession(TBitmap32& bitmap) : bitmap_(bitmap) { ++bitmap_.sessions_; }

TBitmap32::TPaintSession::~TPaintSession() {
    if (--bitmap_.sessions_ == 0)
        bitmap_.EndSessionPainter();
}

void TBitmap32::PolygonTS(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode mode) {
    PolyPolygonTS({points}, color, mode);
}

void TBitmap32::PolygonXS(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode mode) {
    PolyPolygonXS({points}, color, mode);
}

void TBitmap32::PolyPolygonTS(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, TPolyFillMode mode) {
    FillPolygons(polys, color, mode, false);
}

void TBitmap32::PolyPolygonXS(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, TPolyFillMode mode) {
    FillPolygons(polys, color, mode, true);
}

void TBitmap32::FillPolygons(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, TPolyFillMode mode,
                             bool antialiased) {
    if (Empty() || clip_.isEmpty())
        return;
    QPainter local;
    QPainter& painter = BeginPainter(local, antialiased);
    if (polys.size() != 1) {
        painter.fillPath(PathOf(polys, mode), QColor::fromRgba(color));
        return;
    }
    // One polygon, the usual case, goes to the rasterizer without a path built around it: the
    // same pixels, and a chart's series or a tank's ellipse has hundreds of points.
    if (polys.front().size() <= 2)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(color));
    painter.drawPolygon(PolygonOf(polys.front(), 0, false), mode == pfWinding ? Qt::WindingFill : Qt::OddEvenFill);
}

namespace {

void DrawPolylines(QPainter& painter, const TArrayOfArrayOfFixedPoint& polys, TColor32 color, bool closed,
                   double offset, bool snap) {
    painter.setPen(QPen(QColor::fromRgba(color), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    for (const auto& points : polys) {
        if (points.empty())
            continue;
        const QPolygonF polygon = PolygonOf(points, offset, snap);
        if (points.size() == 1)
            painter.drawPoint(polygon.front());
        else if (closed)
            painter.drawPolygon(polygon);
        else
            painter.drawPolyline(polygon);
    }
}

} // namespace

void TBitmap32::PolylineTS(const TArrayOfFixedPoint& points, TColor32 color, bool closed) {
    PolyPolylineTS({points}, color, closed);
}

void TBitmap32::PolylineXS(const TArrayOfFixedPoint& points, TColor32 color, bool closed) {
    PolyPolylineXS({points}, color, closed);
}

void TBitmap32::PolylineXSP(const TArrayOfFixedPoint& points, TColor32 color, bool closed) {
    PolyPolylineXSP({points}, color, closed);
}

void TBitmap32::PolyPolylineTS(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, bool closed) {
    if (Empty() || clip_.isEmpty())
        return;
    QPainter local;
    QPainter& painter = BeginPainter(local, false);
    // Aliased 1-pixel pens already put integer coordinates on the pixel they name.
    DrawPolylines(painter, polys, color, closed, 0, true);
}

void TBitmap32::PolyPolylineXS(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, bool closed) {
    if (Empty() || clip_.isEmpty())
        return;
    QPainter local;
    QPainter& painter = BeginPainter(local, true);
    DrawPolylines(painter, polys, color, closed, 0.5, true);
}

void TBitmap32::PolyPolylineXSP(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, bool closed) {
    if (Empty() || clip_.isEmpty())
        return;
    QPainter local;
    QPainter& painter = BeginPainter(local, true);
    DrawPolylines(painter, polys, color, closed, 0.5, false);
}

namespace {

// A text in a font: what the text caches below are keyed by (Level: the mask's antialiasing
// level; extents have none).
struct TTextMaskKey {
    std::string Family, Text;
    int Height = 0, Level = 0;
    bool Bold = false;
    bool operator<(const TTextMaskKey& other) const {
        return std::tie(Height, Level, Bold, Text, Family) <
               std::tie(other.Height, other.Level, other.Bold, other.Text, other.Family);
    }
};

// Values change a few characters at a time and captions not at all: a few thousand texts
// cover every page; a cache starts over when it grows past that.
constexpr size_t kTextMaskCacheSize = 4096;

} // namespace

// Kept per thread like the masks: item widgets measure their line height from the same sample
// at every paint, and shaping it anew cost more than drawing the item.
QSize TBitmap32::TextExtent(const std::string& text, int aaLevel) const {
    thread_local std::map<TTextMaskKey, QSize> cache;
    const int level = Font.Height > 0 ? TextRenderLevel(Font.Name, Font.Height, Font.Bold, aaLevel) : 0;
    TTextMaskKey key{Font.Name, text, Font.Height, level, Font.Bold};
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    if (cache.size() >= kTextMaskCacheSize)
        cache.clear();
    const int scale = 1 << level;
    const QFontMetrics metrics(FontForCellHeight(Font.Name, Font.Height * scale, Font.Bold));
    const int advance = metrics.horizontalAdvance(QString::fromStdString(text));
    // The mask a text is drawn from is as tall as the cell rounded up to whole pixels.
    const QSize extent(scale == 1 ? advance : RoundPixel(double(advance) / scale),
                       (metrics.height() + scale - 1) / scale);
    cache.emplace(std::move(key), extent);
    return extent;
}

namespace {

std::mutex textsDrawnMutex;
std::atomic<std::vector<TTextDrawn>*> textsDrawn{nullptr};

} // namespace

void RecordTextsDrawn(std::vector<TTextDrawn>* record) {
    std::lock_guard guard(textsDrawnMutex);
    textsDrawn = record;
}

void TBitmap32::NoteTextDrawn(int x, int y, const TCoverageMask& mask, const std::string& text) const {
    if (textsDrawn.load(std::memory_order_relaxed) == nullptr)
        return;
    QRect ink;
    for (int row = 0; row < mask.Height; ++row)
        if (const auto [first, end] = mask.Ink[size_t(row)]; first < end)
            ink |= QRect(x - mask.Left + first, y + row, end - first, 1);
    std::lock_guard guard(textsDrawnMutex);
    if (std::vector<TTextDrawn>* record = textsDrawn.load())
        record->push_back({this, text, ink, clip_});
}

void TBitmap32::RenderText(int x, int y, const std::string& text, int aaLevel, TColor32 color) {
    if (text.empty() || Empty() || Font.Height <= 0)
        return;
    const std::shared_ptr<const TCoverageMask> mask = TextMask(text, aaLevel);
    NoteTextDrawn(x, y, *mask, text);
    BlendMask(x, y, *mask, color);
    NoteDrawnText(text, QRect(x - mask->Left, y, mask->Width, mask->Height));
}

std::shared_ptr<const TBitmap32::TCoverageMask> TBitmap32::TextMask(const std::string& text, int aaLevel,
                                                                TMaskShape shape) const {
    // Per thread: animated items render their frames in threads of their own.
    thread_local std::map<std::pair<TTextMaskKey, TMaskShape>, std::shared_ptr<const TCoverageMask>> cache;
    std::pair key{TTextMaskKey{Font.Name, text, Font.Height, std::clamp(aaLevel, 0, 3), Font.Bold}, shape};
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    std::shared_ptr<const TCoverageMask> glyphs =
        shape == TMaskShape::Text ? nullptr : TextMask(text, aaLevel, TMaskShape::Text);
    if (cache.size() >= kTextMaskCacheSize)
        cache.clear();
    auto mask = std::make_shared<const TCoverageMask>(shape == TMaskShape::Text ? RenderTextMask(text, aaLevel)
                                                                            : RingMask(*glyphs));
    cache.emplace(std::move(key), mask);
    return mask;
}

namespace {

// How many rows of the larger face to draw a text higher so that a point lands within one row of
// the averaged picture: a point of two such rows drawn across two averaged rows is four pixels
// at a quarter tone, lost beside the digits ("4.50" read "4 50"). The baseline is the same for
// every glyph, so one answer serves every text of the face at that size; worked out once each.
int PointRowShift(const QFont& font, int scale) {
    static std::mutex mutex;
    static std::map<std::tuple<QString, int, bool, int>, int> known;
    const auto key = std::make_tuple(font.family(), font.pixelSize(), font.bold(), scale);
    std::lock_guard guard(mutex);
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    const QFontMetrics metrics(font);
    QImage picture(metrics.horizontalAdvance(QStringLiteral(".")) + 2 * scale, metrics.height() + 2 * scale,
                   QImage::Format_ARGB32_Premultiplied);
    int best = 0;
    long bestBand = -1;
    for (int shift = 0; shift < scale; ++shift) {
        picture.fill(0xFF000000u);
        {
            QPainter painter(&picture);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(scale, scale + metrics.ascent() - shift, QStringLiteral("."));
        }
        // The ink within the fullest band of scale rows that the averaging takes as one row.
        for (int top = 0; top + scale <= picture.height(); top += scale) {
            long band = 0;
            for (int y = top; y < top + scale; ++y) {
                const auto* line = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    band += line[x] >> 16 & 0xFF;
            }
            if (band > bestBand) {
                bestBand = band;
                best = shift;
            }
        }
    }
    known.emplace(key, best);
    return best;
}

} // namespace

TBitmap32::TCoverageMask TBitmap32::RenderTextMask(const std::string& text, int aaLevel) const {
    const int scale = 1 << TextRenderLevel(Font.Name, Font.Height, Font.Bold, aaLevel);
    const QFont font = FontForCellHeight(Font.Name, Font.Height * scale, Font.Bold);
    const QFontMetrics metrics(font);
    const QString qtext = QString::fromStdString(text);
    // Room on both sides for glyphs that overhang their advance.
    const int margin = scale * ((metrics.height() / scale) / 2 + 1);
    const int maskWidth = metrics.horizontalAdvance(qtext) + 2 * margin;
    const int maskHeight = (metrics.height() + scale - 1) / scale * scale;
    QImage mask(maskWidth, maskHeight, QImage::Format_ARGB32_Premultiplied);
    mask.fill(0xFF000000u);
    {
        QPainter painter(&mask);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(margin, metrics.ascent() - (scale > 1 ? PointRowShift(font, scale) : 0), qtext);
    }
    TCoverageMask result;
    result.Width = maskWidth / scale;
    result.Height = maskHeight / scale;
    result.Left = margin / scale;
    result.Coverage.resize(size_t(result.Width) * size_t(result.Height));
    const unsigned samples = unsigned(scale * scale);
    for (int row = 0; row < result.Height; ++row)
        for (int column = 0; column < result.Width; ++column) {
            unsigned sum = 0;
            for (int sy = 0; sy < scale; ++sy) {
                const auto* line = reinterpret_cast<const uint32_t*>(mask.constScanLine(row * scale + sy));
                for (int sx = 0; sx < scale; ++sx)
                    sum += line[column * scale + sx] >> 16 & 0xFF;
            }
            result.Coverage[size_t(row) * size_t(result.Width) + size_t(column)] =
                std::uint8_t((sum + samples / 2) / samples);
        }
    result.FindInk();
    return result;
}

void TBitmap32::TCoverageMask::FindInk() {
    Ink.assign(size_t(Height), {0, 0});
    for (int row = 0; row < Height; ++row) {
        const std::uint8_t* line = Coverage.data() + size_t(row) * size_t(Width);
        int first = 0, end = Width;
        while (first < end && line[first] == 0)
            ++first;
        while (end > first && line[end - 1] == 0)
            --end;
        if (first < end)
            Ink[size_t(row)] = {first, end};
    }
}

void TBitmap32::BlendMask(int x, int y, const TCoverageMask& mask, TColor32 color) {
    const uint32_t source = Premultiplied(color);
    const int left = x - mask.Left;
    const int firstRow = std::max(0, clip_.top() - y), lastRow = std::min(mask.Height, clip_.bottom() + 1 - y);
    const int firstColumn = std::max(0, clip_.left() - left);
    const int lastColumn = std::min(mask.Width, clip_.right() + 1 - left);
    for (int row = firstRow; row < lastRow; ++row) {
        const auto [inkFirst, inkEnd] = mask.Ink[size_t(row)];
        const int begin = std::max(firstColumn, inkFirst), end = std::min(lastColumn, inkEnd);
        if (begin >= end)
            continue;
        auto* target = reinterpret_cast<uint32_t*>(image_.scanLine(y + row));
        const std::uint8_t* coverage = mask.Coverage.data() + size_t(row) * size_t(mask.Width);
        for (int column = begin; column < end; ++column) {
            // The gaps between glyphs: eight bare pixels are passed over at once.
            if (column + 8 <= end) {
                std::uint64_t eight = 0;
                std::memcpy(&eight, coverage + column, sizeof eight);
                if (eight == 0) {
                    column += 7;
                    continue;
                }
            }
            BlendPixel(target[left + column], source, coverage[column]);
        }
    }
}

namespace {

// What is left uncovered, out of 255, after one more copy of coverage c blends over it: the
// rounding of each black copy's blend over what the ones before left.
inline unsigned Uncovered(unsigned uncovered, unsigned c) { return ScaledPair(uncovered, 255 - c); }

} // namespace

TBitmap32::TCoverageMask TBitmap32::RingMask(const TCoverageMask& mask) {
    // The eight copies one pixel off, as one mask a pixel wider on every side: each pixel keeps
    // what the copies over it leave uncovered in turn, so one blend of it matches eight.
    TCoverageMask ring;
    ring.Width = mask.Width + 2;
    ring.Height = mask.Height + 2;
    ring.Left = mask.Left + 1;
    ring.Coverage.assign(size_t(ring.Width) * size_t(ring.Height), 0);
    auto coverageAt = [&mask](int column, int row) -> unsigned {
        if (column < 0 || row < 0 || column >= mask.Width || row >= mask.Height)
            return 0;
        return mask.Coverage[size_t(row) * size_t(mask.Width) + size_t(column)];
    };
    for (int row = 0; row < ring.Height; ++row)
        for (int column = 0; column < ring.Width; ++column) {
            unsigned uncovered = 255;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        uncovered = Uncovered(uncovered, coverageAt(column - 1 - dx, row - 1 - dy));
            ring.Coverage[size_t(row) * size_t(ring.Width) + size_t(column)] = std::uint8_t(255 - uncovered);
        }
    ring.FindInk();
    return ring;
}

void TBitmap32::RenderOutlinedText(int x, int y, const std::string& text, int aaLevel) {
    if (text.empty() || Empty() || Font.Height <= 0)
        return;
    const std::shared_ptr<const TCoverageMask> ring = TextMask(text, aaLevel, TMaskShape::Ring);
    NoteTextDrawn(x, y - 1, *ring, text);
    BlendMask(x, y - 1, *ring, clBlack32);
    BlendMask(x, y, *TextMask(text, aaLevel, TMaskShape::Text), clWhite32);
    NoteDrawnText(text, QRect(x - ring->Left, y - 1, ring->Width, ring->Height));
}

bool TBitmap32::CopyFrom(const QImage& source, QPoint from) {
    if (source.format() != QImage::Format_ARGB32_Premultiplied ||
        !source.rect().contains(QRect(from, QSize(Width(), Height()))))
        return false;
    drawnTexts_.clear();
    const size_t rowBytes = size_t(Width()) * sizeof(uint32_t);
    for (int y = 0; y < Height(); ++y)
        std::memcpy(image_.scanLine(y), source.constScanLine(from.y() + y) + size_t(from.x()) * sizeof(uint32_t),
                    rowBytes);
    return true;
}

void TBitmap32::Draw(int x, int y, const TBitmap32& source) {
    if (Empty() || source.Empty())
        return;
    QPainter local;
    QPainter& painter = BeginPainter(local, false);
    painter.setCompositionMode(source.DrawMode == dmBlend ? QPainter::CompositionMode_SourceOver
                                                          : QPainter::CompositionMode_Source);
    painter.drawImage(x, y, source.Image());
    if (source.DrawMode == dmOpaque)
        DropTextsUnder(QRect(QPoint(x, y), source.Image().size()).intersected(clip_));
    for (const TDrawnText& drawn : source.drawnTexts_)
        NoteDrawnText(drawn.Text, drawn.Rect.translated(x, y));
}

} // namespace zt
