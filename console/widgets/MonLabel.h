#pragma once
// TMonLabel: the LABEL widget, a fixed caption of one or more lines in one colour over the page
// background under its frame. The label routines write the state (TMonLabelModel); the view
// paints it in the GUI thread.
#include "console/widgets/MonText.h"
#include "console/widgets/SharedModel.h"

namespace zt {

struct TMonLabelState {
    std::string Caption = "Label";
    int TextHeight = 12; // 1/500 of the page canvas height
    TAlignment Alignment = taLeftJustify;
    bool NoPaint = false;
    TColor FontColor = clWhite;
};

class TMonLabelModel : public TTextStateModel<TMonLabelState> {
public:
    void SetCaption(const std::string& caption) { Store(&TMonLabelState::Caption, caption); }
    void SetFontColor(TColor color) { Store(&TMonLabelState::FontColor, color); }
    std::string Caption() const { return Snapshot().Caption; }
    TColor FontColor() const { return Snapshot().FontColor; }
};

class TMonLabel : public TTextStateView, public TSharedModel<TMonLabelModel> {
public:
    explicit TMonLabel(QWidget* parent = nullptr, ModelPtr model = NewModel());
    ~TMonLabel() override;

protected:
    int StateTextHeight() const override { return model_->TextHeight(); }
    void RenderSnapshot() override { Render(model_->Snapshot()); }

private:
    void Render(const TMonLabelState& state);

};

} // namespace zt
