/*
 * Drawing helpers for the main window's own look, all working in code rather than from images: a
 * gradient caption, beveled border strips, dividers, the status bar and the connection screen,
 * plus the discs and arrows in the page tree. TColor keeps red in the low byte and blue in the
 * high byte, and every conversion here unpacks it that way. StatusBarTexts decides which status
 * fields appear, and PaintStatusBar draws them. For the tree, BuildTreeBitmaps fills a
 * TTreeBitmaps once. TreeItemPlaces then decides where each part of a row goes, and PaintTreeItem
 * draws it. TPageTreeDelegate draws row text only where the viewport's last paint event exposed
 * it, which TPaintExposure records.
 */
#include "console/ui/main/GraphicsMisc.h"

#include "console/core/Misc.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <charconv>
#include <set>

namespace zt {

namespace {

// This is the same 0x5555BB used below as the background of selected tree rows and tree bitmaps,
// with full alpha.
constexpr TColor32 SeparatorColor = 0xFF5555BB; // SelectionColor as 32 bits
constexpr TColor StatusBarFirstColor = 0x5A0000;
constexpr TColor StatusBarLastColor = 0x300000;

// Lines that leave out their end point (x2 or y2 itself), as the old canvas drew them.
void HorzLineExcl(TBitmap32& b, int x1, int y, int x2, TColor32 c) {
    // Returns without drawing when x2 is not past x1. For x1 = 0 and x2 = 5, pixels 0 to 4 are
    // drawn.
    if (x2 > x1)
        b.HorzLineS(x1, y, x2 - 1, c);
}
void VertLineExcl(TBitmap32& b, int x, int y1, int y2, TColor32 c) {
    if (y2 > y1)
        b.VertLineS(x, y1, y2 - 1, c);
}

// Two decimals, "." whatever the locale.
std::string Percent(double fraction) {
    char text[64];
    // std::to_chars writes the same digits whatever the locale, and the 64 bytes are far more than
    // two-decimal percentages need. For example, 0.125 becomes "12.50".
    const auto result = std::to_chars(text, text + sizeof text, fraction * 100,
                                      std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

// The classic integer RGB <-> HLS conversion on the 0-240 scale.
constexpr int HlsMax = 240, RgbMax = 255, Undefined = HlsMax * 2 / 3;

// Lightness is the rounded mean of the largest and smallest channel, scaled to 0 to 240. White
// gives (510*240 + 255) / 510 = 240. Any gray has max equal to min, so it gets saturation 0 and
// hue Undefined (160).
void RgbToHls(TColor color, int& h, int& l, int& s) {
    const int r = color & 0xFF, g = color >> 8 & 0xFF, b = color >> 16 & 0xFF;
    const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
    l = ((cMax + cMin) * HlsMax + RgbMax) / (2 * RgbMax);
    if (cMax == cMin) {
        s = 0;
        h = Undefined;
        return;
    }
    // Below half lightness, saturation is scaled by max+min. Above it, saturation is scaled by the
    // room left to white, 510-max-min.
    if (l <= HlsMax / 2)
        s = ((cMax - cMin) * HlsMax + (cMax + cMin) / 2) / (cMax + cMin);
    else
        s = ((cMax - cMin) * HlsMax + (2 * RgbMax - cMax - cMin) / 2) / (2 * RgbMax - cMax - cMin);
    // Each delta is how far a channel falls short of the largest one, as a rounded share of one
    // sixth of the hue circle (40).
    const int rDelta = ((cMax - r) * (HlsMax / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    const int gDelta = ((cMax - g) * (HlsMax / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    const int bDelta = ((cMax - b) * (HlsMax / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    // The hue sector follows the largest channel. Pure red (255,0,0) gives gDelta = bDelta =
    // (255*40 + 127) / 255 = 40, so h = 40 - 40 = 0.
    if (r == cMax)
        h = bDelta - gDelta;
    else if (g == cMax)
        h = HlsMax / 3 + rDelta - bDelta;
    else
        h = 2 * HlsMax / 3 + gDelta - rDelta;
    // Wraps the hue back into 0 to 240.
    if (h < 0)
        h += HlsMax;
    if (h > HlsMax)
        h -= HlsMax;
}

// Gives one channel's level between n1 and n2. It rises over the first sixth of the wrapped hue,
// holds n2 up to one half, falls back by two thirds, and stays at n1 after that.
int HueToRgb(int n1, int n2, int hue) {
    if (hue < 0)
        hue += HlsMax;
    if (hue > HlsMax)
        hue -= HlsMax;
    if (hue < HlsMax / 6)
        return n1 + ((n2 - n1) * hue + HlsMax / 12) / (HlsMax / 6);
    if (hue < HlsMax / 2)
        return n2;
    if (hue < HlsMax * 2 / 3)
        return n1 + ((n2 - n1) * (HlsMax * 2 / 3 - hue) + HlsMax / 12) / (HlsMax / 6);
    return n1;
}

TColor HlsToRgb(int h, int l, int s) {
    int r, g, b;
    if (s == 0) {
        // With no saturation, all three channels are the lightness rescaled to 0 to 255.
        r = g = b = l * RgbMax / HlsMax;
    } else {
        const int m2 = l <= HlsMax / 2 ? (l * (HlsMax + s) + HlsMax / 2) / HlsMax
                                       : l + s - (l * s + HlsMax / 2) / HlsMax;
        const int m1 = 2 * l - m2;
        // The three channels take the hue shifted by plus a third, zero and minus a third of the
        // circle (80), and each is scaled from 0 to 240 to 0 to 255 with rounding.
        r = (HueToRgb(m1, m2, h + HlsMax / 3) * RgbMax + HlsMax / 2) / HlsMax;
        g = (HueToRgb(m1, m2, h) * RgbMax + HlsMax / 2) / HlsMax;
        b = (HueToRgb(m1, m2, h - HlsMax / 3) * RgbMax + HlsMax / 2) / HlsMax;
    }
    // Each channel is clamped to 0 to 255 before packing, so rounding can never carry into the
    // next byte.
    auto clamp = [](int v) { return TColor(std::clamp(v, 0, 255)); };
    return clamp(r) | clamp(g) << 8 | clamp(b) << 16;
}

QImage TransparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

void PaintGradientHeader(QPainter& painter, const QRect& rect, const QString& text) {
    // QRect's bottom is inclusive, so a rect from top 0 to bottom 19 gives 20 rows, each with its
    // own gradient step from 1 to 20.
    const int rows = rect.bottom() - rect.top() + 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const TColor c = GradientColor(CaptionFirstColor, CaptionLastColor, rows, y - rect.top() + 1);
        painter.setPen(QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF));
        // A rect one pixel wide has no line to draw, because the right column is always left out.
        if (rect.right() > rect.left())
            painter.drawLine(rect.left(), y, rect.right() - 1, y);
    }
    painter.setPen(Qt::white);
    painter.drawText(QPoint(rect.left() + 3, 3 + painter.fontMetrics().ascent()), text);
}

// The shape is chosen by the widget's name. Any other name leaves the buffer untouched.
void PaintBorderBox(TBitmap32& buffer, const std::string& boxName) {
    const int w = buffer.Width(), h = buffer.Height();
    if (boxName == "pbTop") {
        buffer.Clear(clBlack32);
        // Row r runs from x = r up to w-r-1, so each lower row is one pixel shorter at each end,
        // making a bevel. With w = 10, row 0 spans 0 to 9 and row 3 spans 3 to 6.
        for (int r = 0; r < 4; ++r)
            HorzLineExcl(buffer, r, r, w - r, BorderShades[r]);
        // Column c on each side is shaded from y = c+1 down to 3, filling the bevel's corners
        // under the rows.
        for (int c = 0; c < 3; ++c) {
            VertLineExcl(buffer, c, c + 1, 4, BorderShades[c]);
            VertLineExcl(buffer, w - 1 - c, c + 1, 4, BorderShades[c]);
        }
    } else if (boxName == "pbBottom") {
        buffer.Clear(clBlack32);
        for (int r = 0; r < 4; ++r)
            HorzLineExcl(buffer, 3 - r, r, w - (3 - r), BorderShades[3 - r]);
        for (int c = 0; c < 3; ++c) {
            VertLineExcl(buffer, c, 0, 3 - c, BorderShades[c]);
            VertLineExcl(buffer, w - 1 - c, 0, 3 - c, BorderShades[c]);
        }
    } else if (boxName == "pbLeft" || boxName == "pbRight") {
        const bool left = boxName == "pbLeft";
        // Both side strips are four columns wide. The left one runs the caption gradient outward
        // to inward, and the right one runs it in reverse, so both strips mirror each other.
        for (int i = 1; i <= 4; ++i) {
            const TColor c = left ? GradientColor(CaptionFirstColor, CaptionLastColor, 4, i)
                                  : GradientColor(CaptionLastColor, CaptionFirstColor, 4, i);
            buffer.VertLineS(i - 1, 0, h - 1, Color32(c));
        }
    }
}

void PaintDivider(TBitmap32& buffer, int x, int height) {
    buffer.Clear(0); // transparent
    // The line runs from y = 5 down to height-7, keeping 5 pixels clear at the top and 6 at the
    // bottom.
    VertLineExcl(buffer, x, 5, height - 6, SeparatorColor);
}

// The Connections text is always set. Component and Place need both a current page and a visual
// tab. Outside design mode, Component shows the hovered component. In design mode it shows the
// selected kind, or "N/A" when nothing is selected.
TStatusBarTexts StatusBarTexts(const TStatusBarState& state) {
    TStatusBarTexts texts;
    texts.Connections = "Connections: " + std::to_string(state.LiveConnections);
    if (state.HasCurrentPage && state.VisualTab) {
        if (!state.DesignMode) {
            texts.Component = "Component: " + state.HoveredComponentText;
        } else if (state.SelectedKindName.empty()) {
            texts.Component = "Component: N/A";
        } else {
            std::string kind = state.SelectedKindName;
            std::transform(kind.begin(), kind.end(), kind.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            texts.Component = "Component: " + CapitalizeFirst(kind);
            // Place is given in percent of the page. Left 0.1 and Right 0.35 give "Left: 10.00%"
            // and "Width: 25.00%".
            texts.Place = "Left: " + Percent(state.Left) + "%   Top: " + Percent(state.Top) +
                          "%   Width: " + Percent(state.Right - state.Left) +
                          "%   Height: " + Percent(state.Bottom - state.Top) + "%";
        }
    }
    // Refresh appears only on a visual tab of a page that is not custom and has an interval to
    // show.
    if (state.HasCurrentPage && state.VisualTab && !state.CustomPage &&
        !state.RefreshIntervalText.empty())
        texts.Refresh = "Refresh: " + state.RefreshIntervalText;
    return texts;
}

int PaintStatusBar(TBitmap32& buffer, const TStatusBarTexts& texts, const TFont32& font) {
    const int w = buffer.Width(), h = buffer.Height();
    buffer.Clear(clBlack32);
    // The gradient covers rows 0 to h-2, so the bottom row keeps the black from Clear.
    for (int i = 1; i <= h - 1; ++i)
        HorzLineExcl(buffer, 0, i - 1, w,
                     Color32(GradientColor(StatusBarFirstColor, StatusBarLastColor, h - 1, i)));
    buffer.Font = font;
    buffer.RenderText(5, StatusBarTextTop, texts.Connections, 0, clWhite32);
    if (!texts.Component.empty()) {
        // Each field that follows is drawn at a fixed x position, with its separator 10 pixels to
        // its left. The texts are not measured, so a long Component text can run under Place.
        VertLineExcl(buffer, 100, StatusBarTextTop, h - 4, SeparatorColor);
        buffer.RenderText(110, StatusBarTextTop, texts.Component, 0, clWhite32);
    }
    if (!texts.Place.empty()) {
        VertLineExcl(buffer, 260, StatusBarTextTop, h - 4, SeparatorColor);
        buffer.RenderText(270, StatusBarTextTop, texts.Place, 0, clWhite32);
    }
    // Returns -1 when there is no Refresh text. Otherwise it returns the x where that text starts,
    // right-aligned so it ends StatusBarRefreshRight pixels from the edge.
    if (texts.Refresh.empty())
        return -1;
    const int left = w - StatusBarRefreshRight - buffer.TextWidth(texts.Refresh);
    VertLineExcl(buffer, left - 24, StatusBarTextTop, h - 4, SeparatorColor);
    buffer.RenderText(left, StatusBarTextTop, texts.Refresh, 0, clWhite32);
    return left;
}

// Any other state has no title, and PaintConnectionScreen then leaves the screen plain black.
std::string ConnectionScreenTitle(TConnectionScreenState state) {
    switch (state) {
    case csConnecting: return "CONNECTING";
    case csDisconnecting: return "DISCONNECTING";
    case csLoadingPages: return "LOADING PAGES";
    default: return {};
    }
}

// The title is centred, then moved 5 pixels left and 30 up. "Please wait..." goes under it, and
// the detail text goes 20 pixels below that, all starting at the title's x. Returns a point 5
// pixels under the wait line, or (0,0) when the state has no title.
QPoint PaintConnectionScreen(TBitmap32& buffer, TConnectionScreenState state,
                             const std::string& text) {
    buffer.Clear(clBlack32);
    const std::string title = ConnectionScreenTitle(state);
    if (title.empty())
        return {};
    buffer.Font = TFont32{"Tahoma", 26, false, clWhite};
    const QSize titleSize = buffer.TextExtent(title);
    const int x = buffer.Width() / 2 - titleSize.width() / 2 - 5;
    const int y = buffer.Height() / 2 - titleSize.height() / 2 - 30;
    buffer.RenderText(x, y, title, 3, clWhite32);
    // The font is changed in place after the title has been measured, so each later line is drawn
    // and measured at its own size.
    buffer.Font.Height = 21;
    const std::string wait = "Please wait...";
    const int waitHeight = buffer.TextHeight(wait);
    buffer.RenderText(x, y + titleSize.height(), wait, 3, 0xFF00FF00);
    buffer.Font.Height = 13;
    buffer.RenderText(x, y + titleSize.height() + waitHeight + 20, text, 0, 0xFFC0C0C0);
    return {x, y + titleSize.height() + waitHeight + 5};
}

// Keeps hue and saturation and lowers the lightness on the 0 to 240 scale, stopping at 0 (black).
TColor DarkerShade(TColor color, int amount) {
    int h, l, s;
    RgbToHls(color, h, l, s);
    return HlsToRgb(h, std::max(0, l - amount), s);
}

void BuildTreeBitmaps(TTreeBitmaps& bitmaps) {
    // The lists are cleared first, so calling this again rebuilds them rather than adding to them.
    bitmaps.States.clear();
    bitmaps.StatesSelected.clear();
    bitmaps.Arrows.clear();
    for (int selected = 0; selected < 2; ++selected)
        for (int state = 0; state <= 7; ++state) {
            QImage image = TransparentImage(16, 16);
            if (selected)
                image.fill(QColor(0x55, 0x55, 0xBB));
            // Builds eight discs per list, indexed by state: state 0 is silver, state 7 is white,
            // and states 1 to 6 take their severity colour. Selected versions sit on the selection
            // blue.
            const TColor disc = state == 0 ? clSilver : state == 7 ? clWhite : SeverityColor(state);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(disc & 0xFF, disc >> 8 & 0xFF, disc >> 16 & 0xFF));
            painter.drawEllipse(QRectF(3, 3, 11, 11));
            painter.end();
            (selected ? bitmaps.StatesSelected : bitmaps.States).push_back(image);
        }
    // Six arrows, one per severity, stored at index severity-1. Each is a 5×4 triangle pointing
    // down, outlined in a darker shade of its colour.
    for (int severity = 1; severity <= 6; ++severity) {
        TBitmap32 arrow;
        arrow.SetSize(5, 4);
        arrow.Clear(0);
        const TColor32 dark = Color32(DarkerShade(SeverityColor(severity)));
        const TColor32 fill = Color32(SeverityColor(severity));
        // Outline: (0,0)-(5,0) and (4,1)-(2,3)-(-1,0), end points excluded; fill (1,1)-(4,1)
        // and (2,2)-(2,3).
        HorzLineExcl(arrow, 0, 0, 5, dark);
        arrow.SetPixelTS(4, 1, dark);
        arrow.SetPixelTS(3, 2, dark);
        arrow.SetPixelTS(2, 3, dark);
        arrow.SetPixelTS(1, 2, dark);
        arrow.SetPixelTS(0, 1, dark);
        HorzLineExcl(arrow, 1, 1, 4, fill);
        arrow.SetPixelTS(2, 2, fill);
        // A deep copy, so the stored image does not depend on the local arrow bitmap after this
        // loop ends.
        bitmaps.Arrows.push_back(arrow.Image().copy());
    }
    // A small white arrow pointing right: a page the user cannot choose.
    QImage pointer = TransparentImage(16, 16);
    QPainter painter(&pointer);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    painter.drawPolygon(QPolygonF({QPointF(5, 4), QPointF(12, 8), QPointF(5, 12)}));
    painter.end();
    bitmaps.NonSelectableArrow = pointer;
}

const QImage& TreeStateBitmap(const TTreeBitmaps& bitmaps, int state, bool selected,
                              bool selectable) {
    // A row that cannot be chosen always shows the grey pointer, whatever its state. Other states
    // are clamped to 0 to 7, so a state of 9 shows the white disc.
    if (!selectable)
        return bitmaps.NonSelectableArrow;
    state = std::clamp(state, 0, 7);
    return (selected ? bitmaps.StatesSelected : bitmaps.States)[size_t(state)];
}

const QImage* SeverityArrowBitmap(const TTreeBitmaps& bitmaps, int severity) {
    // Returns null outside severities 1 to 6, and PaintTreeItem then draws no arrow.
    if (severity < 1 || severity > 6)
        return nullptr;
    return &bitmaps.Arrows[size_t(severity - 1)];
}

// Returns the highest state found anywhere below item, or 0 for a null item or one with no
// children. A child whose state is 7 or more does not count itself, but its own children are still
// searched. A child at 7 with a grandchild at 3 gives 3.
int WorstSubPageState(const QTreeWidgetItem* item,
                      const std::function<int(const QTreeWidgetItem*)>& stateOf) {
    int worst = 0;
    for (int i = 0; item && i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        const int state = stateOf(child);
        if (state < 7)
            worst = std::max(worst, state);
        worst = std::max(worst, WorstSubPageState(child, stateOf));
    }
    return worst;
}

// A root's disc and text stand right of its package icon.
constexpr int RootShift = 16;
constexpr int DiscWidth = 16;

// Returns no places at all for the root of a connection that is gone, so nothing is drawn for it.
// A root at (0,0) gets its icon at (1,1), disc at (16,1), text at (34,2) and arrow at (22,10). An
// item being edited gets only its text and icon places.
TTreeItemPlaces TreeItemPlaces(const TTreeItemLook& look, QPoint origin) {
    TTreeItemPlaces places;
    const int x = origin.x(), y = origin.y();
    if (look.Root && !look.ConnectionLive)
        return places; // nothing for a connection that is gone
    const int shift = look.Root ? RootShift : 0;
    places.Text = QPoint(x + 18 + shift, y + 2);
    if (look.Root)
        places.Icon = QPoint(x + 1, y + 1);
    if (look.Edited)
        return places;
    places.Disc = QPoint(x + shift, y + 1);
    // The arrow shows only when the item's own state is neither 0 nor 7 and some descendant has a
    // state of at least 1.
    if (look.State != 0 && look.State != 7 && look.WorstSubState != 0)
        places.Arrow = QPoint(x + 6 + shift, y + 10);
    return places;
}

QRect TreeItemTextBand(const TTreeItemLook& look, const QRect& rect) {
    const TTreeItemPlaces places = TreeItemPlaces(look, rect.topLeft());
    if (!places.Text)
        return {};
    // The band starts 2 pixels left of the text. Its width, right - x + 3, makes its inclusive
    // right edge land exactly on rect.right().
    return {places.Text->x() - 2, rect.top(), rect.right() - places.Text->x() + 3, rect.height()};
}

void PaintTreeItem(QPainter& painter, const QRect& rect, const TTreeItemLook& look,
                   const TTreeBitmaps& bitmaps, bool textExposed) {
    const TTreeItemPlaces places = TreeItemPlaces(look, rect.topLeft());
    if (!places.Text)
        return;
    // Background and text are drawn only where the band was exposed. The icon, disc and arrow are
    // drawn every time.
    if (textExposed)
        painter.fillRect(TreeItemTextBand(look, rect),
                         look.Selected ? QColor(0x55, 0x55, 0xBB) : QColor(Qt::black));
    if (places.Icon && !look.PackageIcon.isNull())
        painter.drawImage(*places.Icon, look.PackageIcon);
    if (places.Disc)
        painter.drawImage(*places.Disc, TreeStateBitmap(bitmaps, look.State, look.Selected, look.Selectable));
    if (places.Arrow)
        if (const QImage* arrow = SeverityArrowBitmap(bitmaps, look.WorstSubState))
            painter.drawImage(*places.Arrow, *arrow);
    if (!textExposed)
        return;
    painter.setPen(look.Unavailable ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
    const QRect text(places.Text->x(), rect.top(), rect.right() - places.Text->x(), rect.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, look.Text);
}

QRegion TreeStateBoxes(const QTreeWidget& tree, const std::vector<const QTreeWidgetItem*>& items) {
    // Each item and its ancestors are added. Climbing stops at the first row already in the set,
    // so shared parents are walked once. A parent is included because its arrow depends on its
    // children.
    std::set<const QTreeWidgetItem*> rows;
    for (const QTreeWidgetItem* item : items)
        for (; item && rows.insert(item).second; item = item->parent()) {}
    QRegion boxes;
    for (const QTreeWidgetItem* item : rows) {
        const QRect row = tree.visualItemRect(item);
        // Rows with an empty rect, such as those not on screen, add nothing.
        if (row.isEmpty())
            continue;
        // Each box is the 16-pixel disc column, moved right past the package icon for roots.
        const int left = row.left() + (item->parent() ? 0 : RootShift);
        boxes += QRect(left, row.top(), DiscWidth, row.height());
    }
    return boxes;
}

void TPaintExposure::Watch(QWidget& widget) { widget.installEventFilter(this); }

bool TPaintExposure::Exposes(const QPaintDevice* device, const QRect& rect) const {
    const auto* widget = qobject_cast<const QWidget*>(painted_.data());
    // Returns true when painting to anything other than the watched widget, for example an image,
    // so text is never left out there.
    if (!widget || device != widget)
        return true;
    return region_.intersects(rect);
}

bool TPaintExposure::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // The paint event is recorded before the widget handles it. Returning false lets the paint
        // go on as normal.
        painted_ = object;
        region_ = static_cast<QPaintEvent*>(event)->region();
    }
    return false;
}

TPageTreeDelegate::TPageTreeDelegate(const TTreeBitmaps& bitmaps, QObject* parent)
    : QStyledItemDelegate(parent), bitmaps_(bitmaps) {}

void TPageTreeDelegate::WatchPaints(QAbstractItemView& view) { exposure_.Watch(*view.viewport()); }

void TPageTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // With no Look set, rows are painted the standard way.
    if (!Look) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    TTreeItemLook look = Look(index);
    // Selection comes from the view's option and overrides whatever Look gave.
    look.Selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(option.font);
    PaintTreeItem(*painter, option.rect, look, bitmaps_,
                  exposure_.Exposes(painter->device(), TreeItemTextBand(look, option.rect)));
    painter->restore();
}

QSize TPageTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 18 pixels high and 36 pixels wider than the default hint.
    size.setHeight(std::max(size.height(), 18));
    size.setWidth(size.width() + 36);
    return size;
}

} // namespace zt
