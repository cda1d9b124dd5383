#pragma once
// The main window's own drawing: gradient captions and headers, the blue window borders, the
// dividers, the status bar, the connection screen and the page trees' state pictures. Every
// routine paints into a TBitmap32 (or answers plain numbers), so tests check pixels without a
// window. Lines here exclude their end point, which keeps the borders symmetric.
//
// GUI thread only (the buffers are the paint boxes').
#include "console/core/ColorNames.h"
#include "console/widgets/draw/Bitmap32.h"
#include "console/widgets/draw/Caption.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QPainter;
class QRect;
class QTreeWidget;
class QTreeWidgetItem;

namespace zt {

// Row y of rect shades from the first caption colour to the last; the text in white at
// (rect.left + 3, 3) of the canvas.
void PaintGradientHeader(QPainter& painter, const QRect& rect, const QString& text);

// The 4-pixel bevel around the work area; the box is chosen by name ("pbTop", "pbBottom",
// "pbLeft", "pbRight"); any other name leaves the buffer untouched.
inline constexpr TColor32 BorderShades[4] = {0xFF5555BB, 0xFF444499, 0xFF333377, 0xFF222255};
void PaintBorderBox(TBitmap32& buffer, const std::string& boxName);
// pbDivider1: a line at x = 6; pbDivider2: at x = 2; from y = 5 to height - 6 (excluded).
void PaintDivider(TBitmap32& buffer, int x, int height);

// ---- Status bar ---------------------------------------------------------------------------

// What the status bar shows, as plain data.
struct TStatusBarState {
    int LiveConnections = 0;
    bool HasCurrentPage = false;
    bool VisualTab = true;
    bool CustomPage = false;     // the current page is a custom page
    bool DesignMode = false;     // actDesignMode ticked and enabled
    std::string HoveredComponentText = "N/A";
    // Design mode: the selected component's kind name ("" when none) and its bounds as
    // fractions of the page.
    std::string SelectedKindName;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    // The refresh interval of the current page's live connection ("" when the page has none).
    std::string RefreshIntervalText;
};

struct TStatusBarTexts {
    std::string Connections;  // at x = 5
    std::string Component;    // at x = 110, after a separator at 100; empty: not shown
    std::string Place;        // at x = 270, after a separator at 260; empty: not shown
    std::string Refresh;      // right-aligned 140 pixels from the end; empty: hidden
};
TStatusBarTexts StatusBarTexts(const TStatusBarState& state);

inline constexpr int StatusBarTextTop = 3;
inline constexpr int StatusBarRefreshRight = 140;
// Paints the bar; answers the refresh text's left edge (-1 when hidden).
int PaintStatusBar(TBitmap32& buffer, const TStatusBarTexts& texts, const TFont32& font);

// ---- Connection screen --------------------------------------------------------------------

enum TConnectionScreenState : uint8_t {
    csIdle = 0,
    csConnecting = 1,
    csDisconnecting = 2,
    csLoadingPages = 3,
    csHidden = 4,
};
// "CONNECTING", "DISCONNECTING", "LOADING PAGES"; empty for the other states.
std::string ConnectionScreenTitle(TConnectionScreenState state);
// Clears the buffer and draws title, "Please wait..." and the text; answers where the
// progress bar goes (only meaningful in csConnecting).
QPoint PaintConnectionScreen(TBitmap32& buffer, TConnectionScreenState state,
                             const std::string& text);

// ---- Page trees ---------------------------------------------------------------------------

struct TTreeBitmaps {
    std::vector<QImage> States;         // 8 discs, 16 x 16, on transparent
    std::vector<QImage> StatesSelected; // the same on the selection colour
    std::vector<QImage> Arrows;         // severities 1 to 6, 5 x 4
    QImage NonSelectableArrow;          // imgNonSelectableItemArrow
};
// The darker shade of the arrows' outline: luminance lowered by 40 on the 0-240 HLS scale.
TColor DarkerShade(TColor color, int amount = 40);
void BuildTreeBitmaps(TTreeBitmaps& bitmaps);
// The state picture of a page (states 0 to 7); a non-selectable page gets the arrow picture.
const QImage& TreeStateBitmap(const TTreeBitmaps& bitmaps, int state, bool selected,
                              bool selectable);
// Null for severity 0.
const QImage* SeverityArrowBitmap(const TTreeBitmaps& bitmaps, int severity);

// The highest state below 7 among the item's descendants; 0 when there is none.
int WorstSubPageState(const QTreeWidgetItem* item,
                      const std::function<int(const QTreeWidgetItem*)>& stateOf);

// A page tree item as it is drawn.
struct TTreeItemLook {
    bool Root = false;            // a root of the package tree (a connection)
    bool ConnectionLive = true;   // roots: a live connection has the caption's name
    bool Selected = false;
    bool Unavailable = false;     // its connection is lost: silver text
    bool Edited = false;          // its caption is being edited: only the text
    bool Selectable = true;
    int State = 0;                // 0 to 7
    int WorstSubState = 0;
    QImage PackageIcon;           // roots: the package's small icon
    QString Text;
};
// Where each part goes for an item whose rectangle starts at origin; a part not drawn is null.
struct TTreeItemPlaces {
    std::optional<QPoint> Icon, Disc, Arrow, Text;
};
TTreeItemPlaces TreeItemPlaces(const TTreeItemLook& look, QPoint origin);
// The band of an item's rectangle that its background and text take; empty when not drawn.
QRect TreeItemTextBand(const TTreeItemLook& look, const QRect& rect);
// textExposed false: the paint under way leaves the text band alone, so it is neither filled
// nor its text shaped.
void PaintTreeItem(QPainter& painter, const QRect& rect, const TTreeItemLook& look,
                   const TTreeBitmaps& bitmaps, bool textExposed = true);
// The part of each item's row that a change of its state or its worst sub-state alters (the
// disc with the arrow on it), and the same of every item above them, whose arrows show the
// worst state below; each row once, none for rows out of sight.
QRegion TreeStateBoxes(const QTreeWidget& tree, const std::vector<const QTreeWidgetItem*>& items);

// The data role holding a tree item's page (an IPagePort*).
inline constexpr int PageRole = Qt::UserRole + 1;

// What the paint under way of a watched widget exposes (the region of its paint event).
class TPaintExposure final : public QObject {
public:
    void Watch(QWidget& widget);
    // Whether the paint under way on device exposes any of rect; true on a device not
    // watched, whose paints this does not see.
    bool Exposes(const QPaintDevice* device, const QRect& rect) const;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QPointer<QObject> painted_;
    QRegion region_;
};

// Draws the items of both page trees; Look tells how an item is to look.
class TPageTreeDelegate : public QStyledItemDelegate {
public:
    TPageTreeDelegate(const TTreeBitmaps& bitmaps, QObject* parent = nullptr);
    std::function<TTreeItemLook(const QModelIndex& index)> Look;
    // Rows of view are drawn only where its paints expose them: a state change exposes only
    // the rows' discs, and shaping each row's text again was most of a tree paint.
    void WatchPaints(QAbstractItemView& view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TTreeBitmaps& bitmaps_;
    TPaintExposure exposure_;
};

} // namespace zt
