#pragma once
// The frame that carries a component's widget on the page canvas while its page is shown
// (TVisualComponent), the eight sizing handles of a selected component (TResizeHandle), and
// the outline that stands in for the frame while it is dragged or resized (TResizeBorder).
//
// The frame keeps a copy of the page under it, lightened where it lies on a panel, and hands
// it to its widget: the widgets paint over it so that they look transparent.
//
// GUI thread only: the copies are read from the canvas's background bitmaps, which the
// canvas rebuilds only there.
#include "console/core/ColorNames.h"
#include "console/widgets/draw/Bitmap32.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace zt {

class IPageCopyView;
class TComponentHolder;
class TMonTemplateHolder;
class TResizeHandle;

class TVisualComponent : public QWidget {
    Q_OBJECT // the canvas finds the frames among its children by class

public:
    // A child of canvas; mouse events that reach the frame itself go to the holder as if
    // they had hit the widget.
    TVisualComponent(TComponentHolder& holder, QWidget* canvas);
    ~TVisualComponent() override;

    TComponentHolder& Holder() const { return holder_; }
    // The widget becomes the only child, at (0, 0) with the frame's size, following it, and
    // is given the page copies.
    void HostWidget(QWidget* widget);
    // Takes the widget out (it keeps no parent and no pointer into the frame); null when
    // there was none.
    QWidget* ReleaseWidget();
    // Hides the frame with its widget still inside, for a page going off show: showing the
    // page again hosts the same widget in the same frame. Reparenting a widget under the
    // window's style sheet polishes it and every child of it anew, which cost more than the
    // rest of a page switch. The page copies are freed; the widget keeps nothing of them.
    void Park();
    bool Parked() const { return parked_; }
    // Whether widget is on stage: it has a parent, and that parent is not a parked frame.
    // Views ask this before painting or laying out: what sits in a parked frame shows nothing.
    static bool OnStage(const QWidget* widget);
    // The widget is owed one picture over the frame's copy: the page's repaint, which follows
    // a page being shown, usually pays it; else a queued call does, once the events run.
    void OweRepaint();
    // The holder painted the widget whole: a repaint owed since the frame showed is paid.
    void WidgetRepainted() { repaintOwed_ = false; }
    // The frame that carries widget is being shown after a move or resize, or was: the widget
    // is painted whole soon, so what its own layout would paint now can wait for that.
    static bool RepaintComing(const QWidget* widget);
    QWidget* Widget() const { return widget_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }

    // ---- Page copies --------------------------------------------------------------------------
    // The page under the frame (lightened when it overlaps a panel), as large as the widget.
    const TBitmap32& Background() const { return background_; }
    // A panel's own frame only: the lightened page under the panel; empty before the first
    // copy and for every other kind.
    const TBitmap32& PanelFill() const { return panelFill_; }
    // Copies the page under the frame into the bitmaps. A move or resize runs it, after which
    // the widget is repainted over the new copy; a paint or a show runs it when the place, the
    // canvas background or the panels under the frame changed since the last copy.
    void UpdateBackground();
    // UpdateBackground when the copy no longer shows what lies under the frame (the canvas
    // background changed: the snap grid switched, a new picture). A widget relaid out over its
    // copy calls it first: the frame's own paint, which would renew it too, does not come while
    // the widget covers the whole frame.
    void RenewStaleCopy();
    // The height of the canvas the frame lies on; 0 outside a canvas.
    int CanvasHeight() const;
    // Some panel of the same page lies across one of this frame's edges on both axes.
    bool OverlapsPanel() const;
    // The rule for one panel: an edge of the frame strictly inside the panel on each axis.
    static bool Overlaps(const QRect& frame, const QRect& panel);
    // The frame that carries widget (or one of its ancestors); null outside a frame. Widgets
    // that are not hosted directly (items of an item widget) find their page copy here.
    static TVisualComponent* FrameOf(const QWidget* widget);

    // ---- Handles ------------------------------------------------------------------------------
    // The eight 5 x 5 handles of a selected component: created once, placed at the corners
    // and edge middles, freed on deselection.
    void CreateResizeHandles();
    void PlaceResizeHandles();
    void FreeResizeHandles();
    bool HasResizeHandles() const { return handles_[0] != nullptr; }
    // Handle positions 0..7 (top-left clockwise to left) for a frame of that size.
    static QPoint HandlePosition(int position, int width, int height);
    TResizeHandle* Handle(int position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TMonTemplateHolder* PageCanvas() const;
    QSize WidgetSize() const;
    // What the copies were taken from: the frame's place and size, the canvas background's
    // rebuild and whether a panel lay under the frame. The same source gives the same copy.
    struct TCopySource {
        QRect Under;
        unsigned Generation = 0;
        bool OnPanel = false;
        bool operator==(const TCopySource&) const = default;
    };
    TCopySource CopySource() const;
    bool CopyCurrent() const { return copied_ && *copied_ == CopySource(); }
    void CopyPage(const TCopySource& source);
    void CopyPanelFill(const QRect& under);
    void AttachBackground(QWidget* view);
    void AttachPanelFill(QWidget* view);
    static void DetachBackground(QWidget* view);
    static IPageCopyView* PageCopyViewOf(QWidget* view);
    void BackgroundMoved();

    TComponentHolder& holder_;
    QPointer<QWidget> widget_;
    QMenu* popupMenu_ = nullptr;
    std::array<TResizeHandle*, 8> handles_{};
    TBitmap32 background_;
    TBitmap32 panelFill_;
    std::optional<TCopySource> copied_; // none while the frame holds no copy
    bool panelFillHanded_ = false;
    bool parked_ = false;
    // Moved or sized while hidden: the copy and the widget's picture are renewed once, when the
    // frame shows (a frame being shown gets both a move and a resize first).
    bool copyStale_ = false;
    // The widget's picture is owed since the frame showed; the page's repaint usually pays it
    // first, else one queued repaint does.
    bool repaintOwed_ = false;
    bool repaintQueued_ = false;
};

// The name the holder and the canvas know the frame by.
using TComponentFrame = TVisualComponent;

// Takes the mouse moves (left button held) and its release from the whole application while it is
// on: a widget hidden during its own press (a dragged frame) gets neither, and with Qt 6.4 no
// other widget does. Events reaching a window or a widget are taken alike, so both Qt's own
// routing and events sent straight to a widget end the capture.
class TMouseCapture final : public QObject {
public:
    TMouseCapture(std::function<void(QPoint global)> moved, std::function<void()> released);
    ~TMouseCapture() override;
    void Start();
    void Stop();
    bool Active() const { return active_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QPoint)> moved_;
    std::function<void()> released_;
    bool active_ = false;
};

// Snapping while a handle drags an edge: the canvas's grid when it shows its snap points.
struct TSnapGrid {
    bool Shown = false;
    double Gap = 0;
    int CanvasWidth = 0;
    int CanvasHeight = 0;
};

// One 5 x 5 sizing handle: black with a white edge, white while it resizes. Pressing it with
// the left button shows the outline in place of the hidden frame; moving drags the handle's
// edges of the outline; releasing gives the frame the outline's bounds.
class TResizeHandle final : public QWidget {
    Q_OBJECT // found among the frame's children by class

public:
    static constexpr int Size = 5;

    TResizeHandle(TVisualComponent& frame, int position);
    ~TResizeHandle() override;

    int Position() const { return position_; }
    bool Resizing() const { return resizing_; }
    QPoint StartCursor() const { return startCursor_; }
    QRect StartBounds() const { return startBounds_; }

    // The three steps of a resize, with the screen cursor position (the left button's press,
    // moves and release call them).
    void BeginResize(QPoint cursor);
    void ResizeTo(QPoint cursor);
    void EndResize();

    // 0 and 4 diagonal down, 2 and 6 diagonal up, 1 and 5 vertical, 3 and 7 horizontal.
    static Qt::CursorShape CursorOf(int position);
    // Whether the handle at position moves that edge of the frame.
    static bool MovesLeft(int position) { return position == 0 || position == 6 || position == 7; }
    static bool MovesRight(int position) { return position >= 2 && position <= 4; }
    static bool MovesTop(int position) { return position >= 0 && position <= 2; }
    static bool MovesBottom(int position) { return position >= 4 && position <= 6; }
    // The outline's bounds with the cursor delta away from the press: the handle's edges move
    // from start, the other axis keeps the outline's, and a moved edge snaps to the grid (a
    // right or bottom edge lands 5 pixels past its snap position, under the handle).
    static QRect ResizedBounds(int position, const QRect& start, const QRect& outline, QPoint delta,
                               const TSnapGrid& grid);
    // The bounds the frame takes at the release: an axis that ended 5 pixels or less, or
    // outside the canvas, comes back from start; the other keeps its new size.
    static QRect ReleasedBounds(const QRect& outline, const QRect& start, QSize canvas);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TSnapGrid Grid() const;

    TVisualComponent& frame_;
    const int position_;
    bool resizing_ = false;
    QPoint startCursor_;
    QRect startBounds_;
    // While resizing, the frame (and so the handle) is hidden: the moves and the release are
    // taken from the whole application.
    std::unique_ptr<TMouseCapture> capture_;
};

// The outline shown in place of a frame being dragged or resized: an opaque black box with
// a 5-pixel border in its colour. A child of the canvas, in front.
class TResizeBorder : public QWidget {
public:
    explicit TResizeBorder(QWidget* canvas, TColor color = clWhite);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // While on, moves and resizes do not repaint; switching it off repaints once.
    void SetUpdating(bool updating);
    bool Updating() const { return updating_; }
    // The picture the outline shows at its size.
    const TBitmap32& Bitmap() const { return bitmap_; }
    void Render();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor color_;
    bool updating_ = false;
    TBitmap32 bitmap_;
};

// The main window's hover display: the component under the mouse (entered) and when it left.
using TComponentHoverHandler = std::function<void(TComponentHolder&, bool entered)>;
void SetComponentHoverHandler(TComponentHoverHandler handler);

using TComponentFrameFactory =
    std::function<std::unique_ptr<TComponentFrame>(TComponentHolder&, QWidget* canvas)>;
// Replaces the frame the holders make (null: TVisualComponent).
void SetComponentFrameFactory(TComponentFrameFactory factory);
std::unique_ptr<TComponentFrame> MakeComponentFrame(TComponentHolder& holder, QWidget* canvas);

} // namespace zt
