#pragma once
// TMonPaintBox: a paint box over a TBitmap32 buffer, optionally covered by a solid colour,
// that knows whether the mouse is over it. It may hold child widgets.
#include "console/core/ColorNames.h"
#include "console/widgets/draw/Bitmap32.h"

#include <QWidget>

#include <functional>

namespace zt {

class TMonPaintBox : public QWidget {
public:
    explicit TMonPaintBox(QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    // Stores the colour and invalidates; clNone paints no fill.
    void SetColor(TColor color);
    bool MouseOver() const { return mouseOver_; }
    bool RepaintOnMouseOver = false;

    // Paints the buffer (sized to the box) before it is shown.
    std::function<void(TBitmap32& buffer)> OnPaintBuffer;
    TBitmap32& Buffer() { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetMouseOver(bool over);

    TBitmap32 buffer_;
    TColor color_ = clNone;
    bool mouseOver_ = false;
};

} // namespace zt
