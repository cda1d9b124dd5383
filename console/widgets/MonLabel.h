#pragma once
// TMonLabel: the LABEL widget, a fixed caption of one or more lines in one colour over the page
// background under its frame. The label routines write the state (TMonLabelModel); the view
// paints it in the GUI thread.
#include "console/widgets/MonText.h"
#include "console/widgets/SharedModel.h"

#include <string_view>

namespace zt {

// Label lines up to this many bytes are measured whole, as shaped text; longer ones by the sum of
// their characters' advances (shaping a line costs memory in proportion to its length).
inline constexpr size_t LabelWholeMeasureBytes = 4096;

// A label line's advance width in font at aaLevel: TTextWidthObject::TextWidth of the line (a
// trailing blank as wide as a hyphen), the advances of its characters summed for a long line.
int LabelLineWidth(std::string_view line, const TFont32& font, int aaLevel, TTextWidthObject& widths);

// What of a line drawn from lineX shows in a bitmap width wide, and from where: its glyphs
// where the whole line puts them (those that reach into the bitmap, with room for overhangs),
// the rest neither shaped nor drawn. The part starts where the whole line's supersampled
// glyphs fall on a whole pixel, so it is drawn with the very pixels the whole line gave.
struct TShownLinePart {
    int X = 0;
    std::string_view Text;
};
TShownLinePart ShownLinePart(std::string_view line, int lineX, int width, const TFont32& font, int aaLevel);

struct TMonLabelState {
    TSharedText Caption = "Label";
    int TextHeight = 12; // 1/500 of the page canvas height
    TAlignment Alignment = taLeftJustify;
    bool NoPaint = false;
    TColor FontColor = clWhite;
};

class TMonLabelModel : public TTextStateModel<TMonLabelState> {
public:
    void SetCaption(std::string caption) { Store(&TMonLabelState::Caption, TSharedText(std::move(caption))); }
    void SetFontColor(TColor color) { Store(&TMonLabelState::FontColor, color); }
    std::string Caption() const { return Snapshot().Caption.Get(); }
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
