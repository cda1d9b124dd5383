#pragma once
// IPageCopyView: a widget view that paints over the copy of the page its component frame
// (TVisualComponent) hands it, so that it looks transparent. Each kind takes what it needs of
// the frame: the copy, a panel's lightened fill, the canvas height its text follows.
//
// GUI thread only, like the frame.
namespace zt {

class TBitmap32;
class TVisualComponent;

class IPageCopyView {
public:
    virtual ~IPageCopyView() = default;

    // The frame has taken the view in: the view keeps a pointer to the frame's copy (and
    // whatever else of the frame it follows) until DetachPageCopy.
    virtual void AttachPageCopy(const TVisualComponent& frame) = 0;
    // The frame lets the view go: it keeps nothing of the frame.
    virtual void DetachPageCopy() = 0;
    // The frame moved or changed size on a canvas canvasHeight high; its copy is renewed.
    virtual void PageCopyMoved(int /*canvasHeight*/) {}
    // A panel's frame hands its lightened fill once it holds a picture; answers whether the
    // view takes it (only a panel does).
    virtual bool AttachPanelFill(const TBitmap32& /*fill*/) { return false; }
};

} // namespace zt
