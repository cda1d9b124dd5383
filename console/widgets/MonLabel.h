#pragma once
// TMonLabel: the LABEL widget, a fixed caption of one or more lines in one colour over the page
// background under its frame. The label routines write the state (TMonLabelModel); the view
// paints it in the GUI thread.
#include "console/widgets/MonText.h"

namespace zt {

struct TMonLabelState {
    std::string Caption = "Label";
    int TextHeight = 12; // 1/500 of the page canvas height
    TAlignment Alignment = taLeftJustify;
    bool NoPaint = false;
    TColor FontColor = clWhite;
};

class TMonLabelModel {
public:
    TMonLabelModel() = default;
    TMonLabelModel(const TMonLabelModel&) = delete;
    TMonLabelModel& operator=(const TMonLabelModel&) = delete;

    // Setters store and, unless NoPaint is set, ask the view to paint. SetNoPaint only stores.
    void SetCaption(const std::string& caption);
    void SetTextHeight(int height);
    void SetAlignment(TAlignment alignment);
    void SetFontColor(TColor color);
    void SetNoPaint(bool noPaint);

    std::string Caption() const;
    int TextHeight() const;
    TAlignment Alignment() const;
    TColor FontColor() const;
    bool NoPaint() const;
    TMonLabelState Snapshot() const;

    // The view's paint request, called under the model's lock. Its owner clears it before it goes.
    void SetPaintRequest(std::function<void()> request);

private:
    template <typename T>
    void Store(T TMonLabelState::*field, const T& value);

    mutable std::recursive_mutex mutex_;
    TMonLabelState state_;
    std::function<void()> paintRequest_;
};

class TMonLabel : public QWidget {
public:
    explicit TMonLabel(QWidget* parent = nullptr,
                       std::shared_ptr<TMonLabelModel> model = std::make_shared<TMonLabelModel>());
    ~TMonLabel() override;

    TMonLabelModel& Model() { return *model_; }
    std::shared_ptr<TMonLabelModel> SharedModel() { return model_; }

    // As for TMonText: the page background under the widget and the page canvas height
    // (0 without a frame, 1000 then).
    void SetBackgroundBitmap(const TBitmap32* bitmap) { background_ = bitmap; }
    void SetTemplateHeight(int canvasHeight) { canvasHeight_ = canvasHeight; }
    int TemplateHeight() const;
    int PixelTextHeight() const;
    int AALevel() const;
    int LineHeight();

    void Paint();
    const TBitmap32Ex& Bitmap() const { return bitmap_; }

    std::function<void(Qt::MouseButton, int, int)> OnMouseDown, OnMouseUp, OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Render(const TMonLabelState& state);

    std::shared_ptr<TMonLabelModel> model_;
    TBitmap32Ex bitmap_;
    TTextWidthObject widths_;
    const TBitmap32* background_ = nullptr;
    int canvasHeight_ = 0;
    std::atomic<bool> paintPosted_{false};
};

} // namespace zt
