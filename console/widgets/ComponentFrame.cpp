/*
 * Implements the component frame, its sizing handles, an application-wide mouse capture and the
 * resize outline. A frame hosts one widget and keeps copies of the canvas background under it,
 * retaking them only when the TCopySource it would take now differs from the one recorded in
 * copied_. A move or resize while hidden only sets copyStale_, and showEvent pays for it once. A
 * resize runs press, BeginResize (which hides the frame and starts the capture), ResizeTo on each
 * captured move to reshape the holder's outline, then EndResize on release, which gives the frame
 * the outline's checked bounds. Frame creation and hover reports go through replaceable
 * process-wide function objects.
 */
#include "console/widgets/ComponentFrame.h"

#include "console/core/ports/IMainWindowPort.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonStringGrid.h" // kComponentFrameProperty
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PageCopyView.h"
#include "console/widgets/VirtualTemplate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace zt {

namespace {

// The number of nested rectangles Render draws, one per inset, which gives the outline's border
// its width.
constexpr int kBorderWidth = 5;

// Built on first use and empty until SetComponentFrameFactory sets it; while empty,
// MakeComponentFrame builds a plain TVisualComponent.
TComponentFrameFactory& FrameFactory() {
    static TComponentFrameFactory factory;
    return factory;
}

// Empty until SetComponentHoverHandler sets it; enter and leave events call it only when it is
// set.
TComponentHoverHandler& HoverHandler() {
    static TComponentHoverHandler handler;
    return handler;
}

// Draws the rectangle under of source into target at (0, 0), target keeping its size; what
// lies outside the source stays black.
void CopyRect(const QImage& source, const QRect& under, TBitmap32& target) {
    // A direct copy is tried only when the rectangle has exactly the target's size; if the sizes
    // differ or CopyFrom fails, the painted path below runs instead.
    if (under.size() == QSize(target.Width(), target.Height()) && target.CopyFrom(source, under.topLeft()))
        return;
    target.Clear(clBlack32);
    if (target.Empty() || source.isNull())
        return;
    QPainter painter(&target.Image());
    // Source mode replaces the target's pixels, alpha included, instead of blending the page over
    // the black.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only the part of under that lies inside source is drawn; the rest keeps the black from the
    // clear above.
    painter.drawImage(QPoint(0, 0), source, under);
}

} // namespace

// Replaces any earlier handler; an empty function switches hover reports off, since both enter and
// leave test it first.
void SetComponentHoverHandler(TComponentHoverHandler handler) { HoverHandler() = std::move(handler); }

// ---- TVisualComponent ----------------------------------------------------------------------

TVisualComponent::TVisualComponent(TComponentHolder& holder, QWidget* canvas)
    : QWidget(canvas), holder_(holder) {
    // Tags the frame with the kComponentFrameProperty dynamic property, which can be read through
    // QObject::property on any QWidget pointer.
    setProperty(kComponentFrameProperty, true);
}

TVisualComponent::~TVisualComponent() {
    // The holder already went through deselection when it frees its frame; a frame that goes
    // some other way must not leave the main window pointing at a selection without handles.
    if (holder_.Selected() && holder_.Frame.get() == this)
        holder_.SetSelected(false);
    // The handles are children of the frame; deleting them here also nulls their slots before the
    // QWidget base destructor deletes whatever children remain.
    FreeResizeHandles();
    // Releasing unparents the widget, so the base destructor does not delete it with the frame.
    // widget_ is a QPointer, so a widget that was already deleted reads as null here.
    if (widget_ && widget_->parent() == this)
        ReleaseWidget();
}

void TVisualComponent::HostWidget(QWidget* widget) {
    widget_ = widget;
    // Hosting always ends the parked state, including when the widget is the one that was parked
    // here.
    parked_ = false;
    if (!widget)
        return;
    if (widget->parentWidget() != this)
        widget->setParent(this);
    // The widget's own handlers have its mouse events: one it ignores must not reach the
    // holder a second time through the frame.
    widget->setAttribute(Qt::WA_NoMousePropagation);
    // The widget fills the frame; resizeEvent keeps it in step from then on.
    widget->setGeometry(0, 0, width(), height());
    // The copy is taken before AttachBackground hands it over, so the view never gets a copy sized
    // for some earlier place.
    UpdateBackground();
    AttachBackground(widget);
    widget->show();
    // A new child lies above its siblings, so the handles are raised again to stay in front of the
    // widget and keep taking clicks.
    for (QWidget* handle : handles_)
        if (handle)
            handle->raise();
}

QWidget* TVisualComponent::ReleaseWidget() {
    QWidget* widget = widget_;
    widget_ = nullptr;
    if (widget) {
        // Detached before it loses its parent, so the view is left holding no reference to this
        // frame.
        DetachBackground(widget);
        widget->setAttribute(Qt::WA_NoMousePropagation, false);
        widget->hide();
        widget->setParent(nullptr);
    }
    // Cleared so that the next widget hosted here is offered the panel fill again.
    panelFillHanded_ = false;
    return widget;
}

void TVisualComponent::Park() {
    hide();
    if (widget_) {
        DetachBackground(widget_);
        widget_->hide();
    }
    parked_ = true;
    panelFillHanded_ = false;
    repaintOwed_ = false;
    // The bitmaps are emptied and copied_ is reset, so CopyCurrent reads false and the first paint
    // or show after the page returns takes the copies again.
    background_.SetSize(0, 0);
    panelFill_.SetSize(0, 0);
    copied_.reset();
}

bool TVisualComponent::RepaintComing(const QWidget* widget) {
    const TVisualComponent* frame = FrameOf(widget);
    // True while a move or resize made while hidden waits for the show, or while a queued repaint
    // is still owed.
    return frame && (frame->copyStale_ || frame->repaintOwed_);
}

bool TVisualComponent::OnStage(const QWidget* widget) {
    // widget must not be null. A widget whose parent is not a frame at all counts as on stage; one
    // with no parent does not.
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return false;
    const auto* frame = qobject_cast<const TVisualComponent*>(parent);
    return !frame || !frame->Parked();
}

// ---- Page copies ---------------------------------------------------------------------------

TMonTemplateHolder* TVisualComponent::PageCanvas() const {
    // Null when the frame's parent is not a page canvas; the copies are then plain black.
    return dynamic_cast<TMonTemplateHolder*>(parentWidget());
}

// The copy is sized to the hosted widget when there is one, else to the frame.
QSize TVisualComponent::WidgetSize() const { return widget_ ? widget_->size() : size(); }

TVisualComponent* TVisualComponent::FrameOf(const QWidget* widget) {
    // Starts with widget itself, so passing a frame returns that same frame. The const_cast is
    // only there because qobject_cast is asked for a non-const result.
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (auto* frame = qobject_cast<TVisualComponent*>(const_cast<QWidget*>(at)))
            return frame;
    return nullptr;
}

bool TVisualComponent::Overlaps(const QRect& frame, const QRect& panel) {
    const int l = frame.x(), r = frame.x() + frame.width();
    const int t = frame.y(), b = frame.y() + frame.height();
    const int pl = panel.x(), pr = panel.x() + panel.width();
    const int pt = panel.y(), pb = panel.y() + panel.height();
    // The tests are strict: an edge lying exactly on a panel edge does not count. Example: frame
    // (10, 10, 20, 20) and panel (0, 0, 15, 15) give l = 10 inside 0..15 and t = 10 inside 0..15,
    // so they overlap; a frame (0, 0, 100, 100) around a panel (10, 10, 20, 20) has no edge inside
    // it and does not.
    const auto inside = [](int low, int value, int high) { return low < value && value < high; };
    return (inside(pl, l, pr) || inside(pl, r, pr)) && (inside(pt, t, pb) || inside(pt, b, pb));
}

bool TVisualComponent::OverlapsPanel() const {
    // Panels are never tested against other panels, and a component on no page overlaps nothing.
    if (holder_.Kind == ckPanel || !holder_.Page)
        return false;
    for (const auto& component : holder_.Page->Components)
        if (component->Kind == ckPanel && component->Frame && component->Frame.get() != this &&
            Overlaps(geometry(), component->Frame->geometry()))
            return true;
    return false;
}

// The copy is sized before it is drawn, so a frame that has just changed size never hands
// its widget an empty or stale picture.
void TVisualComponent::UpdateBackground() {
    // The source is read once, so that the copies and the copied_ recorded afterwards describe the
    // same state.
    const TCopySource source = CopySource();
    background_.SetSize(source.Under.width(), source.Under.height());
    CopyPage(source);
    // Only a panel's own frame keeps a panel fill; every other kind leaves it empty.
    if (holder_.Kind == ckPanel)
        CopyPanelFill(source.Under);
    copied_ = source;
}

void TVisualComponent::RenewStaleCopy() {
    if (!CopyCurrent())
        UpdateBackground();
}

TVisualComponent::TCopySource TVisualComponent::CopySource() const {
    const TMonTemplateHolder* canvas = PageCanvas();
    // pos() is in the parent's coordinates, which are the coordinates of the canvas background
    // images. Outside a canvas the generation is 0.
    return {QRect(pos(), WidgetSize()), canvas ? canvas->BackgroundGeneration() : 0, OverlapsPanel()};
}

void TVisualComponent::CopyPage(const TCopySource& source) {
    const TMonTemplateHolder* canvas = PageCanvas();
    if (!canvas) {
        background_.Clear(clBlack32);
        return;
    }
    // A frame lying across a panel copies from the panel background instead of the plain
    // background.
    CopyRect(source.OnPanel ? canvas->PanelBackground().Image() : canvas->Background(), source.Under,
             background_);
}

void TVisualComponent::CopyPanelFill(const QRect& under) {
    const TMonTemplateHolder* canvas = PageCanvas();
    panelFill_.SetSize(under.width(), under.height());
    if (canvas)
        CopyRect(canvas->PanelBackground().Image(), under, panelFill_);
    else
        panelFill_.Clear(clBlack32);
    // The fill is handed over at most once per hosted widget, on the first copy that is not empty;
    // this covers the case where HostWidget ran while the fill was still empty.
    if (!panelFillHanded_ && widget_ && !panelFill_.Empty())
        AttachPanelFill(widget_);
}

// Each widget kind takes what it needs of the frame (IPageCopyView); a table draws its own
// cells and takes nothing.
IPageCopyView* TVisualComponent::PageCopyViewOf(QWidget* view) {
    // Null for a view that does not implement IPageCopyView; such a view is handed no copies at
    // all.
    return dynamic_cast<IPageCopyView*>(view);
}

int TVisualComponent::CanvasHeight() const { return parentWidget() ? parentWidget()->height() : 0; }

void TVisualComponent::AttachBackground(QWidget* view) {
    if (IPageCopyView* copyView = PageCopyViewOf(view)) {
        // The view gets the whole frame rather than a single bitmap.
        copyView->AttachPageCopy(*this);
        AttachPanelFill(view);
    }
}

// Handed once it holds a picture: a panel given an empty fill would paint no fill at all.
void TVisualComponent::AttachPanelFill(QWidget* view) {
    IPageCopyView* copyView = PageCopyViewOf(view);
    // panelFillHanded_ is set only when the view accepts the fill; a view that refuses it is
    // offered the fill again on the next CopyPanelFill.
    if (copyView && !panelFill_.Empty() && copyView->AttachPanelFill(panelFill_))
        panelFillHanded_ = true;
}

void TVisualComponent::DetachBackground(QWidget* view) {
    if (IPageCopyView* copyView = PageCopyViewOf(view))
        copyView->DetachPageCopy();
}

void TVisualComponent::BackgroundMoved() {
    // Without a widget there is nothing to tell; paintEvent retakes the copy when it is needed.
    if (!widget_)
        return;
    // The copy is renewed first, so that both PageCopyMoved and the holder's whole repaint see the
    // new one.
    UpdateBackground();
    if (IPageCopyView* copyView = PageCopyViewOf(widget_); copyView && parentWidget())
        copyView->PageCopyMoved(CanvasHeight());
    holder_.RepaintWhole();
    if (holder_.IsDecoration())
        widget_->update(); // panels and labels paint the new copy too
}

// ---- Handles -------------------------------------------------------------------------------

QPoint TVisualComponent::HandlePosition(int position, int width, int height) {
    // Example with the 5-pixel handle: for width 41 and height 21, right = 36, bottom = 16,
    // middleX = RoundPixel(18.0) and middleY = RoundPixel(8.0), so position 3 lands at (36, 8).
    // Position 7, and any value outside 0..6, takes the default case (left middle).
    const int size = TResizeHandle::Size;
    const int right = width - size;
    const int bottom = height - size;
    const int middleX = RoundPixel(width / 2.0 - size / 2.0);
    const int middleY = RoundPixel(height / 2.0 - size / 2.0);
    switch (position) {
    case 0: return {0, 0};
    case 1: return {middleX, 0};
    case 2: return {right, 0};
    case 3: return {right, middleY};
    case 4: return {right, bottom};
    case 5: return {middleX, bottom};
    case 6: return {0, bottom};
    default: return {0, middleY};
    }
}

TResizeHandle* TVisualComponent::Handle(int position) const {
    // A position out of range gives null instead of indexing past the array.
    return position >= 0 && position < int(handles_.size()) ? handles_[size_t(position)] : nullptr;
}

void TVisualComponent::CreateResizeHandles() {
    // Only slot 0 is tested: the loop below fills all eight slots, and FreeResizeHandles empties
    // them all together.
    if (HasResizeHandles())
        return;
    for (int position = 0; position < int(handles_.size()); ++position) {
        // Each handle is a child of the frame, so it moves and hides with the frame.
        auto* handle = new TResizeHandle(*this, position);
        handle->show();
        handle->raise();
        handles_[size_t(position)] = handle;
    }
}

void TVisualComponent::PlaceResizeHandles() {
    // Creates the handles if they are missing, so calling this alone on a fresh selection is
    // enough.
    CreateResizeHandles();
    for (int position = 0; position < int(handles_.size()); ++position)
        handles_[size_t(position)]->move(HandlePosition(position, width(), height()));
}

void TVisualComponent::FreeResizeHandles() {
    for (TResizeHandle*& handle : handles_) {
        // Deleting a null slot does nothing, so freeing twice, or before any handles exist, has no
        // effect.
        delete handle;
        handle = nullptr;
    }
}

// ---- Events --------------------------------------------------------------------------------

// A frame is painted whenever its page or its layout is: the copy is taken again only when
// something it was taken from changed.
void TVisualComponent::paintEvent(QPaintEvent*) {
    // Runs on every paint, but the copy is retaken only when its source changed.
    if (!CopyCurrent())
        UpdateBackground();
    // The selection colour is filled over the frame's whole rect, and only in design mode.
    if (holder_.Selected() && holder_.DesignMode) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(Color32(holder_.SelectionColor)));
    }
}

void TVisualComponent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (widget_)
        widget_->setGeometry(0, 0, width(), height());
    // A hidden frame defers the copy and the widget's repaint to showEvent.
    if (isVisible())
        BackgroundMoved();
    else
        copyStale_ = true;
    // The handles are placed again for the new size, so the right and bottom ones stay on the
    // edges.
    if (holder_.Selected())
        PlaceResizeHandles();
}

void TVisualComponent::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible())
        BackgroundMoved();
    else
        copyStale_ = true;
}

// A frame placed while hidden (a new one, one coming back with its page, one dropped after a
// drag) renews its copy here and owes its widget one picture over it.
void TVisualComponent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a frame that was moved or sized while hidden has work to do here.
    if (!copyStale_)
        return;
    // Cleared before the widget test, so a frame without a widget does not keep the flag for its
    // next show.
    copyStale_ = false;
    if (!widget_)
        return;
    // A frame hosting its widget while hidden took the copy for the place it shows at.
    if (!CopyCurrent()) {
        UpdateBackground();
        if (IPageCopyView* copyView = PageCopyViewOf(widget_); copyView && parentWidget())
            copyView->PageCopyMoved(CanvasHeight());
    }
    if (holder_.IsDecoration())
        widget_->update();
    // Decorations are already handled by the update above, and OweRepaint returns at once for
    // them.
    OweRepaint();
}

void TVisualComponent::OweRepaint() {
    if (holder_.IsDecoration())
        return; // panels and labels paint the copy in their own paint events
    repaintOwed_ = true;
    // Only one call is queued at a time; further calls before it runs just keep repaintOwed_ set.
    if (repaintQueued_)
        return;
    repaintQueued_ = true;
    // The frame is the call's context object, so Qt drops the queued call if the frame is
    // destroyed before it runs.
    QMetaObject::invokeMethod(this, [this] {
        repaintQueued_ = false;
        // The call checks again when it runs: the debt may have been paid through WidgetRepainted,
        // the widget released, or the holder given another frame.
        if (repaintOwed_ && widget_ && holder_.Frame.get() == this)
            holder_.RepaintWhole(); // clears repaintOwed_
    }, Qt::QueuedConnection);
}

void TVisualComponent::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // Forwarded only while a widget is hosted, with both the frame-local and the global position.
    if (widget_)
        holder_.WidgetMouseDown(widget_, event->button(), event->modifiers(),
                                event->position().toPoint(), event->globalPosition().toPoint());
}

void TVisualComponent::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (widget_)
        holder_.WidgetMouseUp(widget_, event->button());
}

void TVisualComponent::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (widget_)
        holder_.WidgetMouseMove(event->globalPosition().toPoint());
}

void TVisualComponent::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The hover handler is told only when one is set; leaveEvent below mirrors this with entered
    // set to false.
    if (HoverHandler())
        HoverHandler()(holder_, true);
}

void TVisualComponent::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (HoverHandler())
        HoverHandler()(holder_, false);
}

// ---- TResizeHandle -------------------------------------------------------------------------

TResizeHandle::TResizeHandle(TVisualComponent& frame, int position)
    : QWidget(&frame), frame_(frame), position_(position),
      capture_(std::make_unique<TMouseCapture>([this](QPoint cursor) { ResizeTo(cursor); },
                                               [this] { EndResize(); })) {
    // Opaque paint, since paintEvent fills every pixel of the handle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(Size, Size);
    setCursor(CursorOf(position));
}

// Destroying capture_ with the handle runs TMouseCapture's destructor, which stops the filter, so
// neither lambda can be called on a handle that is gone.
TResizeHandle::~TResizeHandle() = default;

Qt::CursorShape TResizeHandle::CursorOf(int position) {
    switch (position) {
    case 0:
    case 4: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeBDiagCursor;
    case 1:
    case 5: return Qt::SizeVerCursor;
    default: return Qt::SizeHorCursor;
    }
}

QRect TResizeHandle::ResizedBounds(int position, const QRect& start, const QRect& outline,
                                   QPoint delta, const TSnapGrid& grid) {
    // Edges this handle does not move keep the outline's current values. Example without the grid:
    // position 4, start (100, 50, 40, 30), delta (7, -3) gives w = 47 and h = 27, with l and t
    // taken from the outline.
    int w = outline.width(), h = outline.height(), l = outline.x(), t = outline.y();
    if (MovesRight(position))
        w = start.width() + delta.x();
    else if (MovesLeft(position)) {
        l = start.x() + delta.x();
        w = start.width() - delta.x();
    }
    if (MovesTop(position)) {
        t = start.y() + delta.y();
        h = start.height() - delta.y();
    } else if (MovesBottom(position))
        h = start.height() + delta.y();
    if (grid.Shown) {
        const auto snap = [&grid](int value, int canvasSize) {
            return TComponentHolder::SnapToGrid({value, 0}, canvasSize, 0, grid.Gap).x();
        };
        if (MovesTop(position)) {
            const int snapped = snap(t, grid.CanvasHeight);
            // The top edge moves to its snap point and the height changes by the same amount, so
            // the bottom stays put: t = 53 snapped to 50 adds 3 to h.
            h -= snapped - t;
            t = snapped;
        } else if (MovesBottom(position))
            h = snap(t + h, grid.CanvasHeight) + Size - start.y();
        if (MovesRight(position))
            w = snap(l + w, grid.CanvasWidth) + Size - start.x();
        else if (MovesLeft(position)) {
            const int snapped = snap(l, grid.CanvasWidth);
            w -= snapped - l;
            l = snapped;
        }
    }
    return {l, t, w, h};
}

QRect TResizeHandle::ReleasedBounds(const QRect& outline, const QRect& start, QSize canvas) {
    int l = outline.x(), t = outline.y(), w = outline.width(), h = outline.height();
    // Each axis is checked on its own. Example on an 800 x 600 canvas with start (100, 50, 40,
    // 30): an outline (100, 50, 3, 30) gets w = 40 back, and an outline (790, 50, 20, 30) ends at
    // 810 > 800, so it gets l = 100 and w = 40.
    if (w <= Size)
        w = start.width();
    if (h <= Size)
        h = start.height();
    if (l < 0 || l + w > canvas.width()) {
        l = start.x();
        w = start.width();
    }
    if (t < 0 || t + h > canvas.height()) {
        t = start.y();
        h = start.height();
    }
    return {l, t, w, h};
}

TSnapGrid TResizeHandle::Grid() const {
    TSnapGrid grid;
    // Off a page canvas the grid keeps its defaults and is not shown, so nothing snaps.
    if (auto* canvas = dynamic_cast<TMonTemplateHolder*>(frame_.parentWidget())) {
        grid.Shown = canvas->ShowSnapPoints();
        grid.Gap = canvas->SnapPointsGap();
        grid.CanvasWidth = canvas->width();
        grid.CanvasHeight = canvas->height();
    }
    return grid;
}

void TResizeHandle::BeginResize(QPoint cursor) {
    TComponentHolder& holder = frame_.Holder();
    startCursor_ = cursor;
    startBounds_ = frame_.geometry();
    holder.ShowResizeBorder(frame_.x(), frame_.y(), frame_.height(), frame_.width());
    // Hiding the frame hides this handle too, which is why the moves and the release come through
    // the capture from here on.
    frame_.hide();
    resizing_ = true;
    update();
    capture_->Start();
}

void TResizeHandle::ResizeTo(QPoint cursor) {
    TResizeBorder* outline = frame_.Holder().ResizeBorder.get();
    // A move with no resize under way, or with no outline to reshape, is ignored.
    if (!resizing_ || !outline)
        return;
    // The delta is measured from the press, not from the last move, so each step recomputes the
    // bounds from startBounds_.
    const QRect bounds =
        ResizedBounds(position_, startBounds_, outline->geometry(), cursor - startCursor_, Grid());
    // Paints are held off between the resize and the move, so the outline repaints once, at its
    // new place and size.
    outline->SetUpdating(true);
    // Sizes are clamped at 0 while an edge is dragged past the opposite one; at the release,
    // ReleasedBounds brings back a size that ended that small.
    outline->resize(std::max(0, bounds.width()), std::max(0, bounds.height()));
    outline->move(bounds.topLeft());
    outline->SetUpdating(false);
}

void TResizeHandle::EndResize() {
    // A second call, from the capture and from the handle's own release, does nothing.
    if (!resizing_)
        return;
    capture_->Stop();
    TComponentHolder& holder = frame_.Holder();
    QWidget* canvas = frame_.parentWidget();
    if (TResizeBorder* outline = holder.ResizeBorder.get()) {
        // With no canvas the size is empty, so any bounds of positive size count as outside it and
        // the frame keeps startBounds_.
        const QSize canvasSize = canvas ? canvas->size() : QSize();
        frame_.setGeometry(ReleasedBounds(outline->geometry(), startBounds_, canvasSize));
        outline->hide();
    }
    // The frame already has its new geometry here, so the fractions are taken from the final
    // bounds before the outline is freed and the layout runs.
    holder.UpdateFractionsFromFrame();
    holder.FreeResizeBorder();
    frame_.show();
    frame_.update();
    holder.UpdateLayout();
    resizing_ = false;
    update();
    // Only custom pages are marked modified, and only when a main window exists.
    if (IMainWindowPort* window = MainWindowOrNull(); window && holder.Page && holder.Page->IsCustom)
        window->MarkCustomPagesModified(*holder.Page);
}

void TResizeHandle::paintEvent(QPaintEvent*) {
    TBitmap32 face;
    face.SetSize(width(), height());
    face.Clear(resizing_ ? clWhite32 : clBlack32);
    face.FrameRectS(0, 0, width(), height(), clWhite32);
    QPainter(this).drawImage(0, 0, face.Image());
}

void TResizeHandle::mousePressEvent(QMouseEvent* event) {
    // A second press during a resize is ignored.
    if (event->button() == Qt::LeftButton && !resizing_)
        BeginResize(event->globalPosition().toPoint());
}

void TResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (resizing_)
        ResizeTo(event->globalPosition().toPoint());
}

void TResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        EndResize();
}

// ---- TMouseCapture -------------------------------------------------------------------------

TMouseCapture::TMouseCapture(std::function<void(QPoint)> moved, std::function<void()> released)
    : moved_(std::move(moved)), released_(std::move(released)) {}

TMouseCapture::~TMouseCapture() { Stop(); }

void TMouseCapture::Start() {
    // Without an application object Start does nothing and the capture stays off.
    if (!active_ && qApp) {
        qApp->installEventFilter(this);
        active_ = true;
    }
}

void TMouseCapture::Stop() {
    if (active_ && qApp)
        qApp->removeEventFilter(this);
    active_ = false;
}

bool TMouseCapture::eventFilter(QObject* watched, QEvent* event) {
    // Events for objects that are neither widgets nor windows always pass through untouched.
    if (!active_ || !(watched->isWidgetType() || watched->isWindowType()))
        return false;
    // Only moves with the button held: a hover move Qt makes up (a widget hid under the
    // cursor) is no step of the drag.
    if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
        moved_(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        // Returning true consumes the move, so the widget under the cursor never sees the drag.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The filter is removed before the callback runs, so the Stop inside EndResize then does
        // nothing.
        Stop();
        released_();
        return true;
    }
    return false;
}

// ---- TResizeBorder -------------------------------------------------------------------------

TResizeBorder::TResizeBorder(QWidget* canvas, TColor color) : QWidget(canvas), color_(color) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TResizeBorder::SetColor(TColor color) {
    color_ = color;
    update();
}

void TResizeBorder::SetUpdating(bool updating) {
    updating_ = updating;
    // Turning updates off suppresses Qt's repaints, and updating_ makes paintEvent return as well;
    // switching off repaints once.
    setUpdatesEnabled(!updating);
    if (!updating)
        update();
}

void TResizeBorder::Render() {
    bitmap_.SetSize(width(), height());
    bitmap_.Clear(clBlack32);
    const TColor32 border = Color32(color_);
    // One rectangle is drawn per inset, from 0 to kBorderWidth - 1, each one pixel further in.
    for (int inset = 0; inset < kBorderWidth; ++inset)
        bitmap_.FrameRectS(inset, inset, width() - inset, height() - inset, border);
}

void TResizeBorder::paintEvent(QPaintEvent*) {
    if (updating_)
        return;
    // Rendered again on every paint, so the bitmap always has the outline's current size.
    Render();
    QPainter(this).drawImage(0, 0, bitmap_.Image());
}

// ---- Factory -------------------------------------------------------------------------------

void SetComponentFrameFactory(TComponentFrameFactory factory) { FrameFactory() = std::move(factory); }

std::unique_ptr<TComponentFrame> MakeComponentFrame(TComponentHolder& holder, QWidget* canvas) {
    // A factory that is set takes over every frame creation; otherwise the default frame is built.
    if (FrameFactory())
        return FrameFactory()(holder, canvas);
    return std::make_unique<TVisualComponent>(holder, canvas);
}

} // namespace zt
