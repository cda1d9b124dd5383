#include "console/widgets/MonLabel.h"

#include "console/widgets/MonItemView.h"
#include "console/widgets/WidgetProperties.h"

namespace zt {

TMonLabel::TMonLabel(QWidget* parent, std::shared_ptr<TMonLabelModel> model)
    : TTextStateView(parent), TSharedModel(std::move(model)) {
    resize(50, 15);
    model_->SetPaintRequest(PaintRequest());
}

TMonLabel::~TMonLabel() { model_->SetPaintRequest(nullptr); }

void TMonLabel::Render(const TMonLabelState& state) {
    if (!BeginRender(state.TextHeight, state.FontColor))
        return;
    const int aaLevel = WidgetTextAALevel(bitmap_.Font.Height);
    const int lineHeight = bitmap_.TextHeight(LineHeightSample);
    const std::vector<std::string> lines = SplitTextLines(state.Caption);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int y = int(i) * lineHeight;
        if (y >= height())
            break;
        const int w = state.Alignment == taLeftJustify ? 0 : widths_.TextWidth(lines[i], bitmap_.Font.Height, aaLevel);
        bitmap_.RenderText(AlignedX(state.Alignment, w, 0), y, lines[i], aaLevel, Color32(state.FontColor));
    }
}

} // namespace zt
