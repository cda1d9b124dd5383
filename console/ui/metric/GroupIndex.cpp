/*
 * Runs the Group Index dialog in four modes. Metric modes look for the metrics that carry the
 * entered index within the caller's connection (or custom page set) and may offer to take one
 * member's settings. Balloon modes look for other components of the balloon group and copy the
 * first one's title and text. The caller fills the public inputs, calls exec and reads Accepted
 * and the other results; FormShow clears those results on every run, so an earlier answer never
 * survives a new one. ChooseBalloonGroup wraps the balloon modes for the balloon dialog, and the
 * view button fills the shared group indexes list from the same scope.
 */
#include "console/ui/metric/GroupIndex.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ports/ILiveConnectionPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/ui/metric/GroupIndexes.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Duplication.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {

namespace {

// The pages file reader takes no more than this dialog lets a user enter.
constexpr int kMaxGroupIndex = int(kGroupIndexRange.Max);

const char kReplaceQuestion[] = "Replace current metric with grouped one?";
// Shown when focus reaches OK while the edit holds more than five characters.
const char kTooLong[] = "Group index cannot be a number larger than 5 digits.";

// The index goes into the warning as typed, so leading zeros the user entered appear in it too.
std::string IncompatibleText(const std::string& entered) {
    return "This metric is not compatible with the metrics in group " + entered +
           ".\r\n\r\nOnly metrics that have the same name, instance, dataset and\r\nobject can be grouped.";
}

} // namespace

// Each enumerator has its own name; the empty string after the switch is reached only by a value
// outside the four modes.
const char* GroupIndexModeText(TGroupIndexMode mode) {
    switch (mode) {
    case TGroupIndexMode::MetricPackage: return "MetricProperties_Package";
    case TGroupIndexMode::MetricCustomPages: return "MetricProperties_CustomPages";
    case TGroupIndexMode::BalloonPackage: return "BalloonText_Package";
    case TGroupIndexMode::BalloonCustomPages: return "BalloonText_CustomPages";
    }
    return "";
}

// One row holds the label, the edit, its up-down (bounded 0 to kMaxGroupIndex) and the view
// button, with the OK/Cancel row below. The client size is fixed, and OK is watched so that its
// FocusIn can check the edit's length.
TfrmGroupIndex::TfrmGroupIndex(TGroupIndexHooks hooks, QWidget* parent)
    : TOkCancelDialog(parent), hooks_(std::move(hooks)) {
    setWindowTitle("Group Index");
    SetDialogBorder(this);

    edtGroupIndex = new QLineEdit(this);
    InstallDigitKeyFilter(edtGroupIndex, 4);
    udGroupIndex = new TUpDown(edtGroupIndex, 0, kMaxGroupIndex, this);
    btnViewIndexes = new QToolButton(this);
    btnViewIndexes->setText("...");
    btnViewIndexes->setAutoRaise(true);
    btnViewIndexes->setToolTip("View all group indexes");

    auto* index = new QHBoxLayout;
    index->setSpacing(4);
    index->addWidget(new QLabel("Group index:", this));
    index->addWidget(edtGroupIndex, 1);
    index->addWidget(udGroupIndex);
    index->addWidget(btnViewIndexes);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(index);
    layout->addStretch(1);
    layout->addWidget(MakeOkCancelRow());

    // eventFilter sees OK's FocusIn events through this; removing it drops the length warning.
    btnOK->installEventFilter(this);
    connect(btnViewIndexes, &QToolButton::clicked, this, [this] { btnViewIndexesClick(); });
    FixClientSize(this, 165, 73);
}

bool TfrmGroupIndex::IsMetricMode() const {
    return Mode == TGroupIndexMode::MetricPackage || Mode == TGroupIndexMode::MetricCustomPages;
}

bool TfrmGroupIndex::IsCustomMode() const {
    return Mode == TGroupIndexMode::MetricCustomPages || Mode == TGroupIndexMode::BalloonCustomPages;
}

// An empty or non-numeric edit reads as 0 rather than failing, so callers always get a number.
int TfrmGroupIndex::EnteredIndex() const { return NumberFromText(edtGroupIndex->text()).value_or(0); }

std::string TfrmGroupIndex::EnteredText() const { return edtGroupIndex->text().toStdString(); }

// Every run starts with Accepted, ReplaceMetric, CopiedBalloon and GroupMetric cleared, so a
// Cancel never leaves the previous run's answer in place for the caller to read.
void TfrmGroupIndex::FormShow() {
    CenterOnScreen(this);
    Accepted = false;
    ReplaceMetric = false;
    CopiedBalloon = false;
    GroupMetric = nullptr;
    // Metric modes show the edited metric's index (0 when there is none), balloon modes
    // BalloonGroupIndex. The clamp keeps the value inside the up-down's range: a stored negative
    // index shows as 0, one above kMaxGroupIndex as kMaxGroupIndex.
    const int shown = IsMetricMode() ? (EditedMetric ? EditedMetric->GroupIndex : 0) : BalloonGroupIndex;
    edtGroupIndex->setText(QString::number(std::clamp(shown, 0, kMaxGroupIndex)));
    // The index list only covers metric groups, so the button is off in balloon modes.
    btnViewIndexes->setEnabled(IsMetricMode());
    edtGroupIndex->setFocus();
    edtGroupIndex->selectAll();
}

// The edit takes four digits at most, so this check never refuses what was typed; it stays
// for text that reached the edit some other way.
bool TfrmGroupIndex::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btnOK && event->type() == QEvent::FocusIn && edtGroupIndex->text().size() > 5) {
        Notifier().ShowBox(TBoxKind::Warning, kTooLong);
        edtGroupIndex->setFocus();
    }
    return QDialog::eventFilter(watched, event);
}

// Without a Pages hook every search sees no pages and finds nothing, so OK simply accepts.
std::vector<TVirtualTemplate*> TfrmGroupIndex::Pages() const {
    return hooks_.Pages ? hooks_.Pages() : std::vector<TVirtualTemplate*>{};
}

// Without a connection there is no scope; the empty result makes OK accept with no member.
std::vector<TMetric*> TfrmGroupIndex::FindGroupMetrics(int index) const {
    if (!Connection)
        return {};
    // Custom modes search the page set under RootItem; package modes search the components served
    // by the connection. Both receive the edited component so its own metrics stay out.
    return IsCustomMode() ? FindGroupMetricsByCustomPage(index, RootItem, *Connection, Pages(), Component)
                          : FindGroupMetricsByConnection(index, *Connection, Pages(), Component);
}

// The component itself never counts: an index only it carries copies nothing.
std::vector<TComponentHolder*> TfrmGroupIndex::FindBalloonGroup(int index) const {
    // Without a component there is nothing to exclude and no scope to search, so no group is
    // reported.
    if (!Component)
        return {};
    std::vector<TComponentHolder*> found = IsCustomMode()
                                               ? FindBalloonGroupByCustomPage(index, RootItem, Pages())
                                               : FindBalloonGroupByConnection(index, *Component, Pages());
    std::erase(found, Component);
    return found;
}

// Every condition must hold. A member without a live connection, or a run without an edited
// metric, fails the check and still shows the warning with the entered text.
bool TfrmGroupIndex::IsGroupCompatible() {
    const IHolderPort* member = GroupMetric ? GroupMetric->Component() : nullptr;
    const ILiveConnectionPort* live = member ? member->GetLiveConnection() : nullptr;
    const bool compatible = live && EditedMetric && member->GetDataset() == Dataset &&
                            member->GetAObject() == ObjectName && live->GetName() == ConnectionName &&
                            GroupMetric->Name == EditedMetric->Name && GroupMetric->Instance == EditedMetric->Instance;
    if (!compatible)
        Notifier().ShowBox(TBoxKind::Warning, IncompatibleText(EnteredText()));
    return compatible;
}

// Balloon modes accept any index; a found member only adds its title and text to the result.
// Metric modes accept at once when no other member is found, otherwise they ask for compatibility
// and confirmation, and a refusal of either keeps the dialog open for another index.
void TfrmGroupIndex::btnOKClick() {
    const int index = EnteredIndex();
    if (!IsMetricMode()) {
        const std::vector<TComponentHolder*> group = FindBalloonGroup(index);
        if (!group.empty()) {
            BalloonTitle = group.front()->BalloonTitle;
            BalloonText = group.front()->BalloonText;
            CopiedBalloon = true;
        }
        Accepted = true;
        accept();
        return;
    }
    GroupMetric = nullptr;
    const std::vector<TMetric*> group = FindGroupMetrics(index);
    // The one other member of the metric's own group: nothing to take over.
    const bool ownGroup = group.size() == 1 && EditedMetric && index == EditedMetric->GroupIndex;
    // Example: the edited metric carries index 7 and the search for 7 finds one metric, so nothing
    // is offered and OK accepts; entering 8 with one member found sets GroupMetric and leads to
    // the question.
    if (!group.empty() && !ownGroup)
        GroupMetric = group.front();
    if (!GroupMetric) {
        Accepted = true;
        accept();
        return;
    }
    // The compatibility check runs first, so an incompatible member warns and no question is
    // asked. Answering No leaves the dialog open with GroupMetric still set.
    if (IsGroupCompatible() &&
        Notifier().ShowBox(TBoxKind::Confirmation, kReplaceQuestion) == TBoxAnswer::Yes) {
        ReplaceMetric = true;
        Accepted = true;
        accept();
    }
}

// Metric modes: the components of the pages in scope whose metrics share its groups.
std::vector<TComponentHolder*> TfrmGroupIndex::ScopeComponents() const {
    std::vector<TComponentHolder*> components;
    if (!Connection)
        return components;
    // A component belongs to the scope only when the scope it reports equals this one: the same
    // connection, and for custom pages the same root item with the custom flag; package scopes
    // carry a null root.
    const TGroupScope scope{IsCustomMode() ? RootItem : nullptr,
                            static_cast<const ILiveConnectionPort*>(Connection), IsCustomMode()};
    for (TVirtualTemplate* page : Pages())
        for (const auto& component : page->Components)
            if (component->GetGroupScope() == scope)
                components.push_back(component.get());
    return components;
}

// Each metric with an index above 0 of the components in scope contributes one line;
// GroupIndexRows sorts the lines and folds equal ones into counted rows. The list is a long-lived
// form from the hook, so its title and rows are replaced on every click before it runs modally.
void TfrmGroupIndex::btnViewIndexesClick() {
    if (!IsMetricMode() || !hooks_.GroupIndexes)
        return;
    std::vector<std::string> lines;
    for (TComponentHolder* component : ScopeComponents())
        for (int i = 0; i < component->Metrics->Count(); ++i)
            if (component->Metrics->Get(i)->GroupIndex > 0)
                lines.push_back(GroupIndexLine(*component, i));
    // Without the GroupIndexes hook the function has already returned, so the reference is always
    // taken from a set hook.
    TfrmGroupIndexes& list = hooks_.GroupIndexes();
    list.setWindowTitle(IsCustomMode() ? "Custom Pages Group Indexes" : "Package Group Indexes");
    list.ShowRows(GroupIndexRows(std::move(lines)));
    list.exec();
}

// Mode follows the component's page: a custom page searches the set under its page's
// CustomSetRoot, a package page searches through the component's connection. EditedMetric is
// cleared because the same instance is reused by Metric Properties, which sets it.
std::optional<TGroupIndexChoice> ChooseBalloonGroup(TfrmGroupIndex& dialog, TComponentHolder& component,
                                                    int groupIndex) {
    const bool custom = component.GetIsOnCustomPage();
    dialog.Mode = custom ? TGroupIndexMode::BalloonCustomPages : TGroupIndexMode::BalloonPackage;
    dialog.Component = &component;
    dialog.RootItem = custom ? component.Page->CustomSetRoot : nullptr;
    dialog.BalloonGroupIndex = groupIndex;
    dialog.EditedMetric = nullptr;
    dialog.exec();
    if (!dialog.Accepted)
        return std::nullopt;
    // The answer is copied out of the reused dialog; Title and Text carry meaning only when
    // CopiedBalloon is set, otherwise they hold whatever the dialog last stored.
    TGroupIndexChoice choice;
    choice.GroupIndex = dialog.EnteredIndex();
    choice.EnteredText = dialog.EnteredText();
    choice.CopiedBalloon = dialog.CopiedBalloon;
    choice.Title = dialog.BalloonTitle;
    choice.Text = dialog.BalloonText;
    return choice;
}

} // namespace zt
