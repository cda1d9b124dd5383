// The component balloon of run mode: one balloon window for the run, opened by a left click
// on a component (or its menu's "What is this?"), whose buttons lead to the metric's
// assistance, its history and its thresholds.
#include "console/ui/Main.h"

#include "console/widgets/Balloon.h"
#include "console/widgets/ComponentHolder.h"

namespace zt {

void TfrmMain::InstallBalloon() {
    // A tool window of the main window: it stays above it and goes with it.
    auto* balloon = new TfrmBalloon(this);
    balloon->setObjectName("frmBalloon");
    frmBalloon = balloon;
    TBalloonActions& actions = balloon->Actions;
    actions.ShowAssistance = [this](TMetric* metric) { ShowAssistance(metric); };
    actions.StartHistoryView = [this](TMetric* metric) { StartHistoryView(metric); };
    actions.ChooseHistoryInstance = [this](const std::vector<std::string>& instances) {
        return ChooseHistoryInstance(instances);
    };
    actions.EditThresholds = [this](IHolderPort* holder) {
        auto* component = dynamic_cast<TComponentHolder*>(holder);
        if (component && Seams.ShowMetricProperties)
            Seams.ShowMetricProperties(*component, true);
    };
    actions.LinkedPageCaption = [this](const std::string& pageId) -> std::optional<std::string> {
        if (!Seams.LinkedPageCaption)
            return std::nullopt;
        return Seams.LinkedPageCaption(pageId);
    };
    actions.OpenLinkedPage = [this](IHolderPort* holder, const std::string& pageId) {
        if (Seams.OpenLinkedPage)
            Seams.OpenLinkedPage(holder, pageId);
    };
    SetComponentBalloonHandler(
        [](TComponentHolder& component, const std::string& title, const std::string& text, bool large) {
            ShowComponentBalloon({&component, component.Frame.get(), component.BalloonLinkPageID}, title,
                                 text, large);
        });
}

} // namespace zt
