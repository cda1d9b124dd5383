#pragma once
// The list widget: a column of lines, each pairing a label on the left with a value on the
// right in the line's own colour. The list binder clears and refills it on every value from
// the refresh thread; the view paints it in the GUI thread. A label too wide for the room
// its value leaves is cut character by character and ends in "...".
#include "console/core/ColorNames.h"
#include "console/widgets/MonItemView.h"
#include "console/widgets/SharedModel.h"

#include <functional>
#include <string>
#include <vector>

namespace zt {

// Between label and value in a stored line.
inline constexpr char ListLineSeparator[] = "~~@~~";

struct TListLineParts {
    std::string Label, Value;
};
// Label: the text before the first separator; value: the text after it (empty without one).
TListLineParts SplitListLine(const std::string& line);

// The label as drawn where measure(label) must stay below available: cut one character at a
// time before a trailing "...", or empty once it is shorter than 4 characters (CutWithEllipsis:
// found without measuring every cut).
std::string FitListLabel(std::string label, int available, const std::function<int(const std::string&)>& measure);

struct TMonListProps {
    int TextHeight = 12;           // in 1/500 of the template height
    std::vector<std::string> Lines; // label, separator, value
    std::vector<TColor> LineColors; // indexed like Lines; only grows
    bool operator==(const TMonListProps&) const = default;
};

// The model's own lock guards the lines: the binder's AddLine and ClearLines and the paint's
// copy of the lines take it.
class TMonListModel : public TMonItemModel<TMonListProps> {
public:
    void SetTextHeight(int height) { SetProp(&TMonListProps::TextHeight, height, true); }
    int TextHeight() const { return Props().TextHeight; }
    void AddLine(const std::string& label, const std::string& value, TColor color);
    // Empties the lines; the colours stay for reuse.
    void ClearLines();
    // Paints at once unless NoPaint is set.
    void PaintNow();
};

class TMonList : public TMonItemView, public TSharedModel<TMonListModel> {
public:
    explicit TMonList(QWidget* parent = nullptr, ModelPtr model = NewModel());
    ~TMonList() override;

    void Paint() override;
    bool PaintedStateCurrent() const override {
        return painted_.Same(model_->Props(), size(), TemplateHeight(), PageBackground());
    }
    // The page canvas's height, asked for while the list sits in a component frame.
    void SetTemplateHeightSource(std::function<int()> source) { templateHeight_ = std::move(source); }
    // The page canvas's height in a frame, else 1000.
    int TemplateHeight() const;
    int LineFontHeight() const;
    // In a frame the list also follows the height of the frame's canvas.
    void AttachPageCopy(const TVisualComponent& frame) override;
    void DetachPageCopy() override;

protected:
    bool CanPaintNow() const override { return parentWidget() != nullptr; }
    QPoint BackgroundOffset() const override { return {0, 0}; }
    void changeEvent(QEvent* event) override;

private:
    std::function<int()> templateHeight_;
    TPaintedState<TMonListProps> painted_;
};

} // namespace zt
