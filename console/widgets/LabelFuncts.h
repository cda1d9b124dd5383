#pragma once
// The label's two routines (a label shows no metric) and the component widgets of the label
// and the panel, which the holder makes for those kinds.
#include "console/widgets/ComponentBinder.h"
#include "console/widgets/ComponentWidget.h"

#include <memory>

namespace zt {

class TMonLabel;
class TMonLabelModel;

// Defaults of the label's record: "Label", text height 12, white, left.
void Label_InitComponent(TMonLabelModel& label, TComponentHolder& holder);
// The record into the label: caption, text height, font colour, alignment.
void Label_ApplyProperties(TMonLabelModel& label, TComponentHolder& holder);

// The label kind's binder: only the two routines above.
class TLabelFuncts final : public TComponentBinder {
public:
    void InitComponent(TComponentHolder& holder) override;
    void ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) override;
    static TMonLabelModel& LabelOf(const TComponentHolder& holder);
};

class TLabelComponentWidget final : public TComponentWidget {
public:
    TLabelComponentWidget();
    TMonLabelModel& Model() const;
    void SetNoPaint(bool noPaint) override;
    void Repaint() override;
    void UpdateLayout() override { Repaint(); }

protected:
    QWidget* MakeView() override;

private:
    std::shared_ptr<TMonLabelModel> model_;
};

class TPanelComponentWidget final : public TComponentWidget {
public:
    TPanelComponentWidget();
    void Repaint() override;
    void UpdateLayout() override { Repaint(); }

protected:
    QWidget* MakeView() override;
};

} // namespace zt
