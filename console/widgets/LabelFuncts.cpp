/*
 * Binds the label kind and builds the label and panel component widgets. The label's routines find
 * the label model through the holder's control, reset its property record to defaults and copy
 * that record into the model. Each widget makes its view lazily through MakeView, and its Repaint
 * does nothing until that view exists.
 */
#include "console/widgets/LabelFuncts.h"

#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonLabel.h"
#include "console/widgets/MonPanel.h"

#include <stdexcept>

namespace zt {

namespace {

// Inside a component frame text scales with the page canvas; elsewhere with 1000.
int CanvasHeightOf(QWidget* view) {
    // A view counts as framed when its parent is a TComponentFrame that has a parent of its own
    // and the view is on stage. The canvas height is then the height of that frame's parent;
    // otherwise the result is 0.
    QWidget* frame = view->parentWidget();
    const bool framed = dynamic_cast<TComponentFrame*>(frame) != nullptr && frame->parentWidget() &&
                        TVisualComponent::OnStage(view);
    return framed ? frame->parentWidget()->height() : 0;
}

} // namespace

void Label_InitComponent(TMonLabelModel&, TComponentHolder& holder) {
    holder.Properties.LabelProperties = TLabelProperties{};
}

void Label_ApplyProperties(TMonLabelModel& label, TComponentHolder& holder) {
    const TLabelProperties& props = holder.Properties.LabelProperties;
    label.SetCaption(props.Text);
    label.SetTextHeight(props.TextHeight);
    label.SetFontColor(props.TextColor);
    label.SetAlignment(AlignmentFromByte(props.Alignment));
}

TMonLabelModel& TLabelFuncts::LabelOf(const TComponentHolder& holder) {
    // This also throws when the holder has no control at all, since dynamic_cast of a null pointer
    // yields null.
    auto* widget = dynamic_cast<TLabelComponentWidget*>(holder.Control.get());
    if (!widget)
        throw std::logic_error("TLabelFuncts: the component has no label widget");
    return widget->Model();
}

void TLabelFuncts::InitComponent(TComponentHolder& holder) {
    Label_InitComponent(LabelOf(holder), holder);
}

void TLabelFuncts::ApplyProperties(TComponentHolder& holder, bool, bool) {
    Label_ApplyProperties(LabelOf(holder), holder);
}

// Both views are made when their widget first goes into a frame: a label's model holds all it
// shows, and a panel shows only the page under it.
TLabelComponentWidget::TLabelComponentWidget() : TComponentWidget(ckLabel, nullptr), model_(TMonLabel::NewModel()) {}

QWidget* TLabelComponentWidget::MakeView() { return new TMonLabel(nullptr, model_); }

TMonLabelModel& TLabelComponentWidget::Model() const { return *model_; }

void TLabelComponentWidget::SetNoPaint(bool noPaint) {
    TComponentWidget::SetNoPaint(noPaint);
    // The model gets the flag too, so its own painting is suspended along with the widget's.
    Model().SetNoPaint(noPaint);
}

void TLabelComponentWidget::Repaint() {
    auto* view = static_cast<TMonLabel*>(MadeView());
    if (!view)
        return;
    // The template height is read again before each paint, so the text follows the canvas as it
    // resizes or as the view leaves its frame.
    view->SetTemplateHeight(CanvasHeightOf(view));
    view->Paint();
}

TPanelComponentWidget::TPanelComponentWidget() : TComponentWidget(ckPanel, nullptr) {}

QWidget* TPanelComponentWidget::MakeView() { return new TMonPanel; }

void TPanelComponentWidget::Repaint() {
    if (auto* view = static_cast<TMonPanel*>(MadeView()))
        view->Paint();
}

} // namespace zt
