#pragma once
// TBitmap32: the off-screen 32-bit bitmap every widget paints into, over a premultiplied
// QImage. It keeps the old bitmap library's conventions, which the widgets' geometry assumes:
// - rectangle fills and frames cover x1..x2-1 and y1..y2-1 (right and bottom edge excluded);
// - pixel lines include both ends; antialiased lines take integer coordinates as pixel centres;
// - polygons are in 16.16 fixed point, their integer coordinates lie on pixel edges;
// - colours are TColor32 (0xAARRGGBB); TColor (0x00BBGGRR) converts through Color32;
// - font heights are cell heights (ascent + descent), as the widgets' layouts count them;
// - text antialiasing level 0 is binary, level n is drawn at 2^n times the size and averaged;
//   a size at which the binary face loses glyphs is drawn at the next level that keeps them.
#include "console/core/ColorNames.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QFont;
class QPainter;

namespace zt {

using TColor32 = uint32_t;

constexpr TColor32 clBlack32 = 0xFF000000;
constexpr TColor32 clWhite32 = 0xFFFFFFFF;
constexpr TColor32 clGray32 = 0xFF7F7F7F;

// Opaque TColor32 of a TColor (system colours resolved).
TColor32 Color32(TColor color);
constexpr uint8_t AlphaOf32(TColor32 c) { return uint8_t(c >> 24); }

// Halves go to the even neighbour, as all pixel rounding here does.
int RoundPixel(double value);

// 16.16 fixed point.
using TFixed = int32_t;
constexpr TFixed FixedOne = 65536;
struct TFixedPoint {
    TFixed X = 0;
    TFixed Y = 0;
    friend bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};
struct TFixedRect {
    TFixed Left = 0, Top = 0, Right = 0, Bottom = 0;
};
using TArrayOfFixedPoint = std::vector<TFixedPoint>;
struct TLineF {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;

constexpr TFixed Fixed(int value) { return TFixed(value) * FixedOne; }
TFixed FixedFromFloat(double value);
constexpr double FloatFromFixed(TFixed value) { return double(value) / FixedOne; }
constexpr TFixedPoint FixedPoint(int x, int y) { return {Fixed(x), Fixed(y)}; }

// Polygon fill rules.
enum TPolyFillMode : int { pfAlternate = 0, pfWinding = 1 };
enum TDrawMode { dmOpaque, dmBlend };

// The bitmap's font: family, cell height in pixels, weight and colour.
struct TFont32 {
    std::string Name = "Tahoma";
    int Height = 13;
    bool Bold = false;
    TColor Color = clBlack;
};

class TBitmap32 {
public:
    TBitmap32();
    virtual ~TBitmap32();
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;

    // Contents are undefined after a change of size; the clip rectangle becomes the bounds.
    void SetSize(int width, int height);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    QRect BoundsRect() const { return {0, 0, Width(), Height()}; }
    bool Empty() const { return image_.isNull() || Width() == 0 || Height() == 0; }

    // The image to change by other means: a painting session's painter lets go of it first.
    QImage& Image() {
        EndSessionPainter();
        return image_;
    }
    const QImage& Image() const { return image_; }

    // While one lives, the drawing calls share one painter on the image instead of starting
    // their own: starting a painter costs more than most shapes a widget draws with it. Within
    // the thread that paints the bitmap, around the drawing of one picture.
    class TPaintSession {
    public:
        explicit TPaintSession(TBitmap32& bitmap);
        ~TPaintSession();
        TPaintSession(const TPaintSession&) = delete;
        TPaintSession& operator=(const TPaintSession&) = delete;

    private:
        TBitmap32& bitmap_;
    };

    TDrawMode DrawMode = dmOpaque;
    TFont32 Font;

    // Every drawing routine stays inside it (always within the bounds).
    void SetClipRect(const QRect& rect);
    QRect ClipRect() const { return clip_; }
    void ResetClipRect() { SetClipRect(BoundsRect()); }

    void Clear(TColor32 color);
    TColor32 Pixel(int x, int y) const;          // 0 outside
    void SetPixelTS(int x, int y, TColor32 color); // blended, clipped

    // Rectangles: x2 and y2 excluded. FillRectS copies the colour, FillRectTS blends it.
    void FillRectS(int x1, int y1, int x2, int y2, TColor32 color);
    void FillRectTS(int x1, int y1, int x2, int y2, TColor32 color);
    void FrameRectS(int x1, int y1, int x2, int y2, TColor32 color);

    // Lines: both ends included.
    void HorzLineS(int x1, int y, int x2, TColor32 color);
    void VertLineS(int x, int y1, int y2, TColor32 color);
    void LineS(int x1, int y1, int x2, int y2, TColor32 color);
    // Antialiased, any width; integer coordinates are pixel centres.
    void LineFS(double x1, double y1, double x2, double y2, TColor32 color, double width = 1);
    // LineFS of each line in turn (each blended over the ones before), with one painter.
    void LinesFS(const std::vector<TLineF>& lines, TColor32 color, double width = 1);

    // Stippled lines: pixel i takes Stipple[floor(counter) mod n], the counter advancing by
    // StippleStep per pixel and starting at 0 on each line.
    void SetStipple(std::vector<TColor32> pattern) { stipple_ = std::move(pattern); }
    double StippleStep = 1;
    void HorzLineTSP(int x1, int y, int x2);
    void VertLineTSP(int x, int y1, int y2);

    // Fixed-point polygon routines. "T" forms are aliased, "X" forms antialiased; the "XSP"
    // polyline keeps sub-pixel positions where the "XS" one snaps to pixel centres.
    void PolygonTS(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode mode);
    void PolygonXS(const TArrayOfFixedPoint& points, TColor32 color, TPolyFillMode mode);
    void PolyPolygonTS(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, TPolyFillMode mode);
    void PolyPolygonXS(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, TPolyFillMode mode);
    void PolylineTS(const TArrayOfFixedPoint& points, TColor32 color, bool closed);
    void PolylineXS(const TArrayOfFixedPoint& points, TColor32 color, bool closed);
    void PolylineXSP(const TArrayOfFixedPoint& points, TColor32 color, bool closed);
    void PolyPolylineTS(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, bool closed);
    void PolyPolylineXS(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, bool closed);
    void PolyPolylineXSP(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, bool closed);

    // Text with Font at Font.Height: advance width and cell height of the text as RenderText
    // draws it at aaLevel, measured with the face and size that draw it (a text drawn from a
    // larger face and averaged down is that face's advance scaled down, rounded). The one
    // measure of widget text: a width measured otherwise is not the width drawn.
    QSize TextExtent(const std::string& text, int aaLevel = 0) const;
    int TextWidth(const std::string& text, int aaLevel = 0) const { return TextExtent(text, aaLevel).width(); }
    int TextHeight(const std::string& text, int aaLevel = 0) const { return TextExtent(text, aaLevel).height(); }
    // The text's top-left corner at (x, y).
    void RenderText(int x, int y, const std::string& text, int aaLevel, TColor32 color);
    void Textout(int x, int y, const std::string& text) { RenderText(x, y, text, 0, Color32(Font.Color)); }
    // Eight black copies one pixel off in every direction, then the text in white.
    void RenderOutlinedText(int x, int y, const std::string& text, int aaLevel);

    // Draws source with its top-left corner at (x, y): blended when the source's DrawMode is
    // dmBlend, copied otherwise.
    void Draw(int x, int y, const TBitmap32& source);
    // Every pixel from the bitmap-sized rectangle of source at from, row by row. False, with
    // nothing done, when that rectangle does not lie wholly within source or source is not
    // premultiplied 32-bit: a painter then does the job.
    bool CopyFrom(const QImage& source, QPoint from);

    // What texts the bitmap shows, for tests (no record is kept unless one turns it on): each
    // text drawn into it with the rectangle its glyphs were drawn in, carried onto the bitmaps
    // it is drawn onto, and dropped where a clear, an opaque fill or an opaque copy covers it
    // whole. The same text twice in a widget's record is a text the user sees twice.
    struct TDrawnText {
        std::string Text;
        QRect Rect;
        friend bool operator==(const TDrawnText&, const TDrawnText&) = default;
    };
    static void RecordDrawnTexts(bool on);
    const std::vector<TDrawnText>& DrawnTexts() const { return drawnTexts_; }

protected:
    // A painter on the image, clipped, in source-over mode: the session's while one lives, else
    // local begun.
    QPainter& BeginPainter(QPainter& local, bool antialiased);

    // A text's or a shape's coverage, one byte a pixel (a text's rendered at 2^aaLevel times
    // the size and averaged down), and how far left of its origin it starts.
    struct TCoverageMask {
        std::vector<std::uint8_t> Coverage;
        int Width = 0, Height = 0, Left = 0;
        // Per row, the columns from the first to past the last covered one (0, 0 when bare):
        // a mask has room around the glyphs, and large texts are mostly room.
        std::vector<std::pair<int, int>> Ink;
        void FindInk();
    };
    // The colour blended over the bitmap by the mask, its origin at (x, y), within the clip.
    void BlendMask(int x, int y, const TCoverageMask& mask, TColor32 color);
    // Adds the mask's ink at (x, y) to the record of texts drawn, when one is kept.
    void NoteTextDrawn(int x, int y, const TCoverageMask& mask, const std::string& text) const;

private:
    // The text's own coverage, or the black ring under an outlined text.
    enum class TMaskShape { Text, Ring };
    // Masks are kept per thread by font, level, text and shape: a value that did not change is
    // drawn without rendering its glyphs again.
    std::shared_ptr<const TCoverageMask> TextMask(const std::string& text, int aaLevel,
                                                  TMaskShape shape = TMaskShape::Text) const;
    TCoverageMask RenderTextMask(const std::string& text, int aaLevel) const;
    void FillPolygons(const TArrayOfArrayOfFixedPoint& polys, TColor32 color, TPolyFillMode mode, bool antialiased);
    static TCoverageMask RingMask(const TCoverageMask& mask);

    void EndSessionPainter();
    void NoteDrawnText(const std::string& text, QRect rect);
    void DropTextsUnder(const QRect& area);

    QImage image_;
    std::vector<TDrawnText> drawnTexts_;
    QRect clip_;
    std::vector<TColor32> stipple_;
    int sessions_ = 0;
    std::unique_ptr<QPainter> session_; // after image_: let go of it before the image goes
    QRect painterClip_;                 // the clip the painter last begun or set has
};

// A text RenderText or RenderOutlinedText drew, in the pixels of the bitmap it was drawn on: its
// ink box before clipping (an outlined text's with its ring) and the clip rectangle it was drawn
// in, which is the room its widget gave it where the widget clips to that room.
struct TTextDrawn {
    const TBitmap32* Bitmap = nullptr;
    std::string Text;
    QRect Ink;
    QRect Clip;
};
// From now on every text drawn, in any thread, is added to record, until this is called with
// nullptr: how a picture's texts are checked against their rooms.
void RecordTextsDrawn(std::vector<TTextDrawn>* record);

// A QFont for a family and cell height in pixels (binary rendering; callers supersample).
QFont FontForCellHeight(const std::string& family, int cellHeight, bool bold);

// The glyphs a value is written with: a text is never drawn at a size where its face loses one.
inline constexpr const char* ValueGlyphs = "0123456789.,:%-";
// The antialiasing level a text is drawn with: aaLevel, raised for small cells (below 12
// pixels), where the face in use has no one-bit bitmaps of its own for that cell height (level
// 0 is binary only from those), and where the binary face at that cell height would lose a
// glyph of ValueGlyphs (a few small sizes of hinted faces), so the text is drawn from a larger
// face and averaged down rather than drawn without its point or with its digits misshapen.
int TextRenderLevel(const std::string& family, int cellHeight, bool bold, int aaLevel);

} // namespace zt
