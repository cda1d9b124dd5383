// The component balloon of run mode: one balloon window for the run, opened by a left click
// on a component (or its menu's "What is this?"), whose buttons lead to the metric's
// assistance, its history and its thresholds, and whose link shows the page it names.
#include "console/ui/main/MainRunMenu.h"

#include "console/ui/main/PageTree.h"
#include "console/widgets/Balloon.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"

#include <QTreeWidget>

namespace zt {

namespace {

// The page a balloon's link names, looked for as the link's kind of page is: a custom page
// links to any page of the canvas; a package page to a page of its own connection (every
// connection of a package loads the same pages, identifiers included).
TVirtualTemplate* LinkedPage(const TMonTemplateHolder& canvas, const TComponentHolder& component,
                             const std::string& pageId) {
    const bool custom = component.GetIsOnCustomPage();
    TVirtualTemplate* page = FindPageById(canvas, pageId, custom ? nullptr : component.LiveConnection);
    return page && page->TreeItem ? page : nullptr;
}

} // namespace

std::optional<std::string> TRunModeMenu::LinkedPageCaption(const std::string& pageId) const {
    const TMonTemplateHolder* canvas = window_->Canvas();
    const TVirtualTemplate* page = canvas ? FindPageById(*canvas, pageId) : nullptr;
    if (!page || !page->TreeItem)
        return std::nullopt;
    return page->TreeItem->text(0).toStdString();
}

// Selects the page's item in the tree of the component's page (its selection handler shows
// it) and opens every item above it. A page that is gone leaves everything as it is.
void TRunModeMenu::OpenLinkedPage(IHolderPort* holder, const std::string& pageId) {
    const auto* component = dynamic_cast<const TComponentHolder*>(holder);
    const TMonTemplateHolder* canvas = window_->Canvas();
    TVirtualTemplate* page = component && canvas ? LinkedPage(*canvas, *component, pageId) : nullptr;
    QTreeWidget* tree = window_->PageTree(component && component->GetIsOnCustomPage());
    if (!page || page->TreeItem->treeWidget() != tree)
        return;
    tree->setCurrentItem(page->TreeItem);
    for (QTreeWidgetItem* parent = page->TreeItem->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
}

void TRunModeMenu::InstallBalloon(QWidget* parent) {
    // A tool window of the main window: it stays above it and goes with it.
    auto* balloon = new TfrmBalloon(parent);
    balloon->setObjectName("frmBalloon");
    frmBalloon = balloon;
    balloon_ = balloon;
    TBalloonActions& actions = balloon->Actions;
    actions.ShowAssistance = [this](TMetric* metric) { ShowAssistance(metric); };
    actions.StartHistoryView = [this](TMetric* metric) { StartHistoryView(metric); };
    actions.ChooseHistoryInstance = [this](const std::vector<std::string>& instances) {
        return ChooseHistoryInstance(instances);
    };
    actions.EditThresholds = [this](IHolderPort* holder) {
        auto* component = dynamic_cast<TComponentHolder*>(holder);
        if (component)
            EditThresholds(*component);
    };
    actions.LinkedPageCaption = [this](const std::string& pageId) { return LinkedPageCaption(pageId); };
    actions.OpenLinkedPage = [this](IHolderPort* holder, const std::string& pageId) {
        OpenLinkedPage(holder, pageId);
    };
    SetComponentBalloonHandler(
        [](TComponentHolder& component, const std::string& title, const std::string& text, bool large) {
            ShowComponentBalloon({&component, component.Frame.get(), component.BalloonLinkPageID}, title,
                                 text, large);
        });
}

} // namespace zt
