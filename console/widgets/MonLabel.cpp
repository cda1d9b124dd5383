#include "console/widgets/MonLabel.h"

#include "console/core/RegistrySettings.h"
#include "console/widgets/WidgetProperties.h"

#include <QMouseEvent>
#include <QPainter>

namespace zt {

template <typename T>
void TMonLabelModel::Store(T TMonLabelState::*field, const T& value) {
    std::lock_guard lock(mutex_);
    state_.*field = value;
    if (!state_.NoPaint && paintRequest_)
        paintRequest_();
}

void TMonLabelModel::SetCaption(const std::string& caption) { Store(&TMonLabelState::Caption, caption); }
void TMonLabelModel::SetTextHeight(int height) { Store(&TMonLabelState::TextHeight, height); }
void TMonLabelModel::SetAlignment(TAlignment alignment) { Store(&TMonLabelState::Alignment, alignment); }
void TMonLabelModel::SetFontColor(TColor color) { Store(&TMonLabelState::FontColor, color); }

void TMonLabelModel::SetNoPaint(bool noPaint) {
    std::lock_guard lock(mutex_);
    state_.NoPaint = noPaint;
}

std::string TMonLabelModel::Caption() const { return Snapshot().Caption; }
int TMonLabelModel::TextHeight() const { return Snapshot().TextHeight; }
TAlignment TMonLabelModel::Alignment() const { return Snapshot().Alignment; }
TColor TMonLabelModel::FontColor() const { return Snapshot().FontColor; }
bool TMonLabelModel::NoPaint() const { return Snapshot().NoPaint; }

TMonLabelState TMonLabelModel::Snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void TMonLabelModel::SetPaintRequest(std::function<void()> request) {
    std::lock_guard lock(mutex_);
    paintRequest_ = std::move(request);
}

TMonLabel::TMonLabel(QWidget* parent, std::shared_ptr<TMonLabelModel> model)
    : QWidget(parent), model_(std::move(model)) {
    resize(50, 15);
    setAttribute(Qt::WA_OpaquePaintEvent);
    model_->SetPaintRequest([this] { RequestWidgetPaint(this, paintPosted_, [this] { Paint(); }); });
}

TMonLabel::~TMonLabel() { model_->SetPaintRequest(nullptr); }

int TMonLabel::TemplateHeight() const { return canvasHeight_ > 0 ? canvasHeight_ : kFramelessCanvasHeight; }

int TMonLabel::PixelTextHeight() const { return TextHeightToPixels(model_->TextHeight(), TemplateHeight()); }

int TMonLabel::AALevel() const { return GetSettings().SmoothEdges && PixelTextHeight() >= 16 ? 1 : 0; }

int TMonLabel::LineHeight() {
    bitmap_.Font.Name = "Tahoma";
    bitmap_.Font.Bold = false;
    bitmap_.Font.Height = PixelTextHeight();
    return bitmap_.TextHeight(LineHeightSample);
}

void TMonLabel::Paint() {
    Render(model_->Snapshot());
    update();
}

void TMonLabel::Render(const TMonLabelState& state) {
    bitmap_.SetSize(width(), height());
    bitmap_.Font.Name = "Tahoma";
    bitmap_.Font.Bold = false;
    bitmap_.Font.Height = TextHeightToPixels(state.TextHeight, TemplateHeight());
    bitmap_.Font.Color = state.FontColor;
    bitmap_.Clear(clBlack32);
    if (background_ != nullptr)
        bitmap_.Draw(0, 0, *background_);
    if (bitmap_.Font.Height <= 0)
        return;
    const int aaLevel = GetSettings().SmoothEdges && bitmap_.Font.Height >= 16 ? 1 : 0;
    const int lineHeight = bitmap_.TextHeight(LineHeightSample);
    const std::vector<std::string> lines = SplitTextLines(state.Caption);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int y = int(i) * lineHeight;
        if (y >= height())
            break;
        int x = 0;
        if (state.Alignment != taLeftJustify) {
            const int w = widths_.TextWidth(lines[i], bitmap_.Font.Height, aaLevel);
            x = state.Alignment == taRightJustify ? width() - w : RoundPixel(width() / 2.0 - w / 2.0);
        }
        bitmap_.RenderText(x, y, lines[i], aaLevel, Color32(state.FontColor));
    }
}

void TMonLabel::paintEvent(QPaintEvent*) {
    if (bitmap_.Width() != width() || bitmap_.Height() != height())
        Render(model_->Snapshot());
    QPainter(this).drawImage(0, 0, bitmap_.Image());
}

void TMonLabel::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown)
        OnMouseDown(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mousePressEvent(event);
}

void TMonLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp)
        OnMouseUp(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mouseReleaseEvent(event);
}

void TMonLabel::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove)
        OnMouseMove(event->button(), int(event->position().x()), int(event->position().y()));
    QWidget::mouseMoveEvent(event);
}

} // namespace zt
