#pragma once
// The frame that carries a component's widget on the page canvas while its page is shown,
// and the outline that stands in for the frame while it is dragged or resized. The holder
// drives both through these small classes; the frame with the page background under it,
// its sizing handles and their resizing plugs in through SetComponentFrameFactory.
//
// GUI thread only.
#include "console/core/ColorNames.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace zt {

class TComponentHolder;

class TComponentFrame : public QWidget {
    Q_OBJECT // the canvas finds the frames among its children by class

public:
    // A child of canvas; mouse events that reach the frame itself go to the holder as if
    // they had hit the widget.
    TComponentFrame(TComponentHolder& holder, QWidget* canvas);
    ~TComponentFrame() override;

    TComponentHolder& Holder() const { return holder_; }
    // The widget becomes the only child, at (0, 0) with the frame's size, following it.
    void HostWidget(QWidget* widget);
    // Takes the widget out (it keeps no parent); null when there was none.
    QWidget* ReleaseWidget();
    QWidget* Widget() const { return widget_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }

    // The eight 5 x 5 handles of a selected component.
    virtual void CreateResizeHandles();
    virtual void PlaceResizeHandles();
    virtual void FreeResizeHandles();
    bool HasResizeHandles() const { return !handles_.empty(); }
    // Handle positions 0..7 (top-left clockwise to left) for a frame of that size.
    static QPoint HandlePosition(int position, int width, int height);
    QWidget* Handle(int position) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TComponentHolder& holder_;
    QWidget* widget_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    std::vector<QWidget*> handles_;
};

// The outline shown in place of a frame being dragged or resized: an opaque black box with
// a 5-pixel border in the selection colour. A child of the canvas, in front.
class TResizeBorder : public QWidget {
public:
    TResizeBorder(QWidget* canvas, TColor color);
    TColor Color() const { return color_; }
    // While on, moves and resizes do not repaint; switching it off repaints once.
    void SetUpdating(bool updating);
    bool Updating() const { return updating_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor color_;
    bool updating_ = false;
};

using TComponentFrameFactory =
    std::function<std::unique_ptr<TComponentFrame>(TComponentHolder&, QWidget* canvas)>;
// Replaces the frame the holders make (null: TComponentFrame).
void SetComponentFrameFactory(TComponentFrameFactory factory);
std::unique_ptr<TComponentFrame> MakeComponentFrame(TComponentHolder& holder, QWidget* canvas);

} // namespace zt
