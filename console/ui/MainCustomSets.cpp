// TfrmMain's custom page sets: the sets a user builds from components of any live connections,
// each one root of tvCustom, kept in a pages file of the user's choosing. Creating, the list of
// open sets with their files, and the enable rules of the set commands.
#include "console/ui/Main.h"

#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/ui/PageTree.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"

#include <QAction>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

namespace zt {

// ---- Wiring ------------------------------------------------------------------------------------

void TfrmMain::InstallCustomSets() {
    connect(Action("actNewCustomPagesSet"), &QAction::triggered, this,
            [this] { actNewCustomPagesSetExecute(); });
    auto live = [] { return LiveConnections().Count() > 0; };
    ActionRules["actNewCustomPagesSet"] = live;
}

// ---- Pages and sets ----------------------------------------------------------------------------

TVirtualTemplate& TfrmMain::CreatePage(QTreeWidgetItem* item, bool custom) {
    auto owned = std::make_unique<TVirtualTemplate>();
    owned->TreeItem = item;
    owned->IsCustom = custom;
    owned->ID = NewUniqueId();
    if (item) {
        owned->SetCaption(item->text(0).toStdString());
        if (custom)
            owned->CustomSetRoot = RootTreeItem(item);
    }
    TVirtualTemplate& page = thMain->AddPage(std::move(owned));
    if (item)
        item->setData(0, PageRole, QVariant::fromValue(static_cast<void*>(&page)));
    LastCreatedPage = &page;
    return page;
}

TfrmMain::TOpenCustomPageSet* TfrmMain::FindOpenCustomPageSet(const QTreeWidgetItem* root) {
    for (TOpenCustomPageSet& set : OpenCustomPageSets)
        if (set.Root == root)
            return &set;
    return nullptr;
}

void TfrmMain::ForgetCustomPageSet(const QTreeWidgetItem* root) {
    std::erase_if(OpenCustomPageSets, [root](const TOpenCustomPageSet& set) { return set.Root == root; });
    if (CustomPageSetToSave == root)
        CustomPageSetToSave = nullptr;
    if (LoadedCustomPageSetRoot == root)
        LoadedCustomPageSetRoot = nullptr;
}

// ---- Commands ----------------------------------------------------------------------------------

void TfrmMain::actNewCustomPagesSetExecute() {
    if (closing_)
        return;
    auto* root = new QTreeWidgetItem;
    root->setText(0, NewPageName);
    tvCustom->addTopLevelItem(root);
    OpenCustomPageSets.push_back({std::string(), root});
    CreatePage(root, true);
    EditedTreeItem = root;
    {
        // One page is selected across both trees.
        const QSignalBlocker block(tvTemplates);
        tvTemplates->clearSelection();
    }
    tvCustom->setCurrentItem(root);
    SwitchToVisualTab();
    tvCustom->scrollToItem(root);
}

} // namespace zt
