/*
 * Edits a component's balloon: title, text, size, group index and an optional page link.
 * EditComponentBalloon loads the component's settings and its tree's pages into the dialog, runs
 * it modally, and on OK writes the result back. It then copies the title and text to each
 * component the group lookup returns. The dialog works only on its Balloon and Pages fields:
 * FormShow fills the controls from them, btnOKClick reads them back, and the group button defers
 * to OnSetGroupIndex, which is set only while exec runs.
 */
#include "console/ui/metric/BalloonText.h"

#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Duplication.h"
#include "console/widgets/VirtualTemplate.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {

namespace {

QString GroupIndexText(const std::string& number) {
    return QString::fromStdString("Group index: " + number);
}

} // namespace

// Indents two spaces per tree level, and the first entry shows as "Root page". Example: Level 2
// and caption "Disks" give four spaces then "Disks"; a negative level counts as 0.
std::string PageLinkText(const TBalloonPageEntry& entry, bool isRoot) {
    if (isRoot)
        return "Root page";
    return std::string(size_t(std::max(entry.Level, 0)) * 2, ' ') + entry.Caption;
}

TfrmBalloonText::TfrmBalloonText(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Balloon Text");
    SetDialogBorder(this);
    BuildControls();
    setMinimumSize(205, 215);
    resize(285, 341);
}

void TfrmBalloonText::BuildControls() {
    edtTitle = new QLineEdit(this);
    memText = new QPlainTextEdit(this);
    cbxPageLink = new QComboBox(this);
    cbxBalloonSize = new QComboBox(this);
    cbxBalloonSize->addItems({"Small", "Large"});
    btnSetGroupIndex = new QPushButton("Set group index", this);
    // Keeps the button from becoming the default when it has focus, so Enter still goes to the OK
    // row.
    btnSetGroupIndex->setAutoDefault(false);
    lblGroupIndex = new QLabel(GroupIndexText("0"), this);

    auto* choices = new QGridLayout;
    choices->addWidget(new QLabel("Link balloon to page:", this), 0, 0);
    choices->addWidget(cbxPageLink, 0, 1);
    choices->addWidget(new QLabel("Balloon size:", this), 1, 0);
    choices->addWidget(cbxBalloonSize, 1, 1);
    choices->setColumnStretch(1, 1);
    auto* group = new QHBoxLayout;
    group->addWidget(btnSetGroupIndex);
    group->addWidget(lblGroupIndex, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Title:", this));
    layout->addWidget(edtTitle);
    layout->addWidget(new QLabel("Text:", this));
    layout->addWidget(memText, 1);
    layout->addLayout(choices);
    layout->addLayout(group);
    layout->addWidget(MakeOkCancelRow());

    connect(btnSetGroupIndex, &QPushButton::clicked, this, [this] { btnSetGroupIndexClick(); });
}

void TfrmBalloonText::FormShow() {
    CenterOnScreen(this);
    edtTitle->setText(QString::fromStdString(Balloon.Title));
    ShowMemoText(memText, Balloon.Text);
    // A working copy: a group chosen and then cancelled with the dialog leaves Balloon unchanged.
    GroupIndex = Balloon.GroupIndex;
    lblGroupIndex->setText(GroupIndexText(std::to_string(GroupIndex)));
    cbxBalloonSize->setCurrentIndex(Balloon.LargeBalloon ? 1 : 0);
    FillPageLinks();
}

// "<No page>", then the tree's pages; the linked page's entry is selected, "<No page>" when
// there is no link or its page is not in the tree (any more).
void TfrmBalloonText::FillPageLinks() {
    cbxPageLink->clear();
    cbxPageLink->addItem("<No page>", QString());
    for (size_t i = 0; i < Pages.size(); ++i)
        cbxPageLink->addItem(QString::fromStdString(PageLinkText(Pages[i], i == 0)),
                             QString::fromStdString(Pages[i].PageID));
    // findData answers -1 for a page no longer listed, and max turns that into entry 0.
    int selected = 0;
    if (!Balloon.LinkPageID.empty())
        selected = std::max(cbxPageLink->findData(QString::fromStdString(Balloon.LinkPageID)), 0);
    cbxPageLink->setCurrentIndex(selected);
}

void TfrmBalloonText::btnSetGroupIndexClick() {
    // Without a hook the button does nothing; an empty answer leaves the editors and GroupIndex as
    // they were.
    if (!OnSetGroupIndex)
        return;
    const std::optional<TGroupIndexChoice> choice = OnSetGroupIndex(GroupIndex);
    if (!choice)
        return;
    // A choice can bring the group's title and text, replacing what is in the editors.
    if (choice->CopiedBalloon) {
        edtTitle->setText(QString::fromStdString(choice->Title));
        ShowMemoText(memText, choice->Text);
    }
    lblGroupIndex->setText(GroupIndexText(choice->EnteredText));
    GroupIndex = choice->GroupIndex;
}

void TfrmBalloonText::btnOKClick() {
    Balloon.Title = edtTitle->text().toStdString();
    Balloon.Text = MemoText(memText);
    Balloon.GroupIndex = GroupIndex;
    Balloon.LargeBalloon = cbxBalloonSize->currentIndex() == 1;
    // Entry 0 stores an empty link; any other entry stores the PageID kept in its item data.
    Balloon.LinkPageID = cbxPageLink->currentIndex() > 0
                             ? cbxPageLink->currentData().toString().toStdString()
                             : std::string();
    accept();
}

namespace {

// Depth-first walk in tree order. Only items belonging to one of the pages get an entry, but the
// children of every item are visited one level deeper.
void AddPageEntries(const QTreeWidgetItem* item, int level, const std::vector<TVirtualTemplate*>& pages,
                    std::vector<TBalloonPageEntry>& entries) {
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [&](const TVirtualTemplate* p) { return p->TreeItem == item; });
    if (page != pages.end())
        entries.push_back({(*page)->ID, item->text(0).toStdString(), level});
    for (int i = 0; i < item->childCount(); ++i)
        AddPageEntries(item->child(i), level + 1, pages, entries);
}

} // namespace

std::vector<TBalloonPageEntry> BalloonPageEntries(const TComponentHolder& component,
                                                  const std::vector<TVirtualTemplate*>& pages) {
    std::vector<TBalloonPageEntry> entries;
    // A component without a page, or a page without a tree item, gets no entries, so the dialog
    // offers only "<No page>".
    const QTreeWidgetItem* root = component.Page ? component.Page->TreeItem : nullptr;
    if (!root)
        return entries;
    // Climbs to the tree's top so every page in that tree is listed, not just those under the
    // component's page.
    while (root->parent())
        root = root->parent();
    AddPageEntries(root, 0, pages, entries);
    return entries;
}

bool EditComponentBalloon(TfrmBalloonText& dialog, TfrmGroupIndex& groupDialog, TComponentHolder& component,
                          const std::vector<TVirtualTemplate*>& pages) {
    dialog.Balloon = {component.BalloonTitle, component.BalloonText, component.BalloonGroupIndex,
                      component.LargeBalloon, component.BalloonLinkPageID};
    dialog.Pages = BalloonPageEntries(component, pages);
    // The hook captures groupDialog and component by reference, so it is cleared right after exec
    // to leave no dangling hook in the dialog.
    dialog.OnSetGroupIndex = [&](int groupIndex) { return ChooseBalloonGroup(groupDialog, component, groupIndex); };
    const int result = dialog.exec();
    dialog.OnSetGroupIndex = nullptr;
    if (result != QDialog::Accepted)
        return false;
    const TBalloonSettings& balloon = dialog.Balloon;
    component.BalloonTitle = balloon.Title;
    component.BalloonText = balloon.Text;
    component.BalloonGroupIndex = balloon.GroupIndex;
    component.LargeBalloon = balloon.LargeBalloon;
    component.BalloonLinkPageID = balloon.LinkPageID;
    // Group index 0 means no group. Otherwise members are looked up within the custom set when the
    // component is on a custom page, else by connection.
    if (balloon.GroupIndex > 0) {
        const bool custom = component.GetIsOnCustomPage();
        const std::vector<TComponentHolder*> group =
            custom ? FindBalloonGroupByCustomPage(balloon.GroupIndex, component.Page->CustomSetRoot, pages)
                   : FindBalloonGroupByConnection(balloon.GroupIndex, component, pages);
        // Only title and text are shared; size and page link stay per component.
        for (TComponentHolder* member : group) {
            member->BalloonTitle = balloon.Title;
            member->BalloonText = balloon.Text;
        }
    }
    return true;
}

} // namespace zt
