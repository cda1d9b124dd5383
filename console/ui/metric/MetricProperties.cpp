/*
 * Edits the metrics of one component on working copies. FormShow fills the connection, dataset and
 * object boxes and copies the component's metrics into WorkingMetrics; the Metric, Thresholds and
 * Misc tabs change the selected copy, and OK writes the copies back. Instance lists and datasource
 * bounds are requested from the connection's refresh thread and arrive later through
 * ReceiveInstances and ReceiveMetricBounds, which drop any answer that does not match the pending
 * request, and OK waits for a pending bounds answer before applying. ApplyMetricsToHolder pauses
 * the refresh threads concerned, replaces the component's metrics under its lock, hands them to
 * every group member and requests a refresh. filling_ and showingMetric_ keep handlers from
 * treating code-driven changes as user edits.
 */
#include "console/ui/metric/MetricProperties.h"

#include "console/alarms/Alarms.h"
#include "console/core/LiveConnection.h"
#include "console/core/MetricCatalog.h"
#include "console/core/MetricCopy.h"
#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/core/ports/IRequestDialogPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/ui/program/PleaseWait.h"
#include "console/ui/program/RefreshPause.h"
#include "console/ui/metric/ThresholdBands.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Duplication.h"
#include "console/widgets/MonAlarmGauge.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zt {

namespace {

// Values follow the order of the addTab calls in BuildControls.
enum TTab { tabMetric = 0, tabThresholds = 1, tabMisc = 2 };
// Values follow the header labels set in BuildThresholdsTab.
enum TBandColumn { bcStart = 0, bcEnd = 1, bcSeverity = 2 };
constexpr int kInitialRefreshCount = 2; // readings a changed component is refreshed with

void Warn(const std::string& text) { Notifier().ShowBox(TBoxKind::Warning, text); }
void Inform(const std::string& text) { Notifier().ShowBox(TBoxKind::Information, text); }

// Datasets or objects offered by several datasources of one connection appear only once after the
// unique pass.
std::vector<std::string> Sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// No entry is left selected, so Chosen returns empty until the user or the code picks one.
void FillBox(QComboBox* box, const std::vector<std::string>& items) {
    box->clear();
    for (const std::string& item : items)
        box->addItem(QString::fromStdString(item));
    box->setCurrentIndex(-1);
}

// A box with no selection gives the empty string, which the datasource calls and checks receive.
std::string Chosen(const QComboBox* box) {
    return box->currentIndex() < 0 ? std::string() : box->currentText().toStdString();
}

// An answer belongs to the pending request only when every field agrees, including the requester
// tag.
bool SameInstances(const TInstancesRequest& a, const TInstancesRequest& b) {
    return a.Datasource == b.Datasource && a.Dataset == b.Dataset && a.Object == b.Object &&
           a.Connection == b.Connection && a.RequesterTag == b.RequesterTag;
}

// Both Want flags, the metric and the instance take part, so an answer for another metric or
// instance of the same object is not taken.
bool SameBounds(const TBoundsRequest& a, const TBoundsRequest& b) {
    return a.WantMinimum == b.WantMinimum && a.WantMaximum == b.WantMaximum &&
           a.Datasource == b.Datasource && a.Dataset == b.Dataset && a.Object == b.Object &&
           a.Connection == b.Connection && a.Metric == b.Metric && a.Instance == b.Instance;
}

// The catalogue's instance texts of the component's object.
void ReloadCatalogInfo(TComponentHolder& component) {
    // The current instance texts and whether the component has any metric go into the request; the
    // three fields are then overwritten with what the reload returns.
    TComponentCatalogInfo info{component.GetDatasourceName(), component.Dataset, component.AObject,
                               component.Metrics->Count() > 0, component.InstanceTotalText,
                               component.InstancePrefix, component.InstanceSuffix};
    Datasource_ReloadComponentInfo(info);
    component.InstanceTotalText = info.InstanceTotal;
    component.InstancePrefix = info.InstancePrefix;
    component.InstanceSuffix = info.InstanceSuffix;
}

std::string FloatEditText(float value) { return AlarmValueText(value); }

} // namespace

// Empty names are dropped, the rest sorted, the first "<Total>" moved to the end, and
// AllInstancesName appended after everything. Example: {"b", "", "<Total>", "a"} sorts to
// {"<Total>", "a", "b"} ('<' sorts before letters), rotates to {"a", "b", "<Total>"}, and ends as
// {"a", "b", "<Total>", AllInstancesName}.
std::vector<std::string> ArrangeInstances(std::vector<std::string> names) {
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    std::sort(names.begin(), names.end());
    const auto total = std::find(names.begin(), names.end(), "<Total>");
    if (total != names.end())
        std::rotate(total, total + 1, names.end());
    names.emplace_back(AllInstancesName);
    return names;
}

// ---- Building ------------------------------------------------------------------------------

TfrmMetricProperties::TfrmMetricProperties(TMetricPropertiesHooks hooks, QWidget* parent)
    : TOkCancelDialog(parent), WorkingMetrics(nullptr), hooks_(std::move(hooks)) {
    setWindowTitle("Metric Properties");
    SetDialogBorder(this);
    BuildControls();
    // The list starts visible; ShowMetricProperties sets it for the component kind before each
    // run.
    SetMetricListVisible(true);
}

TfrmMetricProperties::~TfrmMetricProperties() = default;

// Lays out the source boxes, the metric list panel and the three tabs, then connects the handlers.
// The tabs are built before the connects because cbxCounter and cbxInstance are only created
// inside BuildMetricTab.
void TfrmMetricProperties::BuildControls() {
    cbxConnection = new QComboBox(this);
    cbxDataset = new QComboBox(this);
    cbxObject = new QComboBox(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Connection:", this), 0, 0);
    top->addWidget(cbxConnection, 0, 1);
    top->addWidget(new QLabel("Dataset:", this), 1, 0);
    top->addWidget(cbxDataset, 1, 1);
    top->addWidget(new QLabel("Object:", this), 2, 0);
    top->addWidget(cbxObject, 2, 1);
    top->setColumnStretch(1, 1);

    panMetricList = new QWidget(this);
    lvMetrics = new QTreeWidget(panMetricList);
    lvMetrics->setHeaderLabels({"Metric", "Instance"});
    lvMetrics->setRootIsDecorated(false);
    btnAddMetric = new QPushButton("Add Metric", panMetricList);
    btnAddMetric->setToolTip("Add new metric");
    btnDeleteMetric = new QPushButton("Delete Metric", panMetricList);
    btnDeleteMetric->setToolTip("Delete selected metric");
    btnMetricUp = new QPushButton(QString::fromUtf8("\u25B2"), panMetricList);
    btnMetricUp->setToolTip("Move metric up");
    btnMetricDown = new QPushButton(QString::fromUtf8("\u25BC"), panMetricList);
    btnMetricDown->setToolTip("Move metric down");
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* button : {btnAddMetric, btnDeleteMetric, btnMetricUp, btnMetricDown})
        listButtons->addWidget(button);
    listButtons->addStretch(1);
    auto* list = new QGridLayout(panMetricList);
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(new QLabel("Metrics:", panMetricList), 0, 0);
    list->addWidget(lvMetrics, 1, 0);
    list->addLayout(listButtons, 1, 1);

    pcMetrics = new QTabWidget(this);
    tsMetric = BuildMetricTab();
    tsThresholds = BuildThresholdsTab();
    tsMisc = BuildMiscTab();
    pcMetrics->addTab(tsMetric, "Metric");
    pcMetrics->addTab(tsThresholds, "Thresholds");
    pcMetrics->addTab(tsMisc, "Misc");

    auto* buttons = MakeOkCancelRow();
    btnHelp = buttons->Add("Help", "btnHelp");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(panMetricList, 1);
    // The tabs get twice the stretch of the metric list.
    layout->addWidget(pcMetrics, 2);
    layout->addWidget(buttons);

    // activated fires only on a user choice, never on setCurrentIndex, so code-driven selection
    // does not ask. A new connection refills the datasets (and clears the objects) only once
    // ConfirmListClear allows the list to go.
    connect(cbxConnection, &QComboBox::activated, this, [this] {
        if (!ConfirmListClear()) {
            return;
        }
        FillDatasets();
    });
    // A refused change puts back the dataset remembered from the last accepted choice.
    connect(cbxDataset, &QComboBox::activated, this, [this] {
        if (!ConfirmListClear()) {
            cbxDataset->setCurrentIndex(cbxDataset->findText(QString::fromStdString(previousDataset_)));
            return;
        }
        previousDataset_ = Chosen(cbxDataset);
        FillObjects();
    });
    // The object handler does its own confirmation and restoring in ChooseObject.
    connect(cbxObject, &QComboBox::activated, this, [this] { ChooseObject(cbxObject->currentText()); });
    connect(cbxCounter, &QComboBox::activated, this, [this] { ChooseCounter(cbxCounter->currentText()); });
    connect(cbxInstance, &QComboBox::activated, this, [this] { ChooseInstance(cbxInstance->currentText()); });
    // Changes made by code run with filling_ set and are ignored here; SelectMetric sets the
    // current item that way to avoid calling itself again.
    connect(lvMetrics, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!filling_ && item)
            SelectMetric(lvMetrics->indexOfTopLevelItem(item));
    });
    connect(btnAddMetric, &QPushButton::clicked, this, [this] { btnAddMetricClick(); });
    connect(btnDeleteMetric, &QPushButton::clicked, this, [this] { btnDeleteMetricClick(); });
    connect(btnMetricUp, &QPushButton::clicked, this, [this] { MoveMetric(-1); });
    connect(btnMetricDown, &QPushButton::clicked, this, [this] { MoveMetric(1); });
    // tabBarClicked arrives before the tab switches. A refused change is undone on the next event
    // loop pass, after the switch has happened, by restoring the tab that was current at the
    // click.
    connect(pcMetrics->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        const int current = pcMetrics->currentIndex();
        if (!TabChangeAllowed(index))
            QTimer::singleShot(0, this, [this, current] { pcMetrics->setCurrentIndex(current); });
    });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        if (hooks_.ShowHelp)
            hooks_.ShowHelp();
    });
}

QWidget* TfrmMetricProperties::BuildMetricTab() {
    auto* tab = new QWidget(this);
    cbxCounter = new QComboBox(tab);
    cbxInstance = new QComboBox(tab);
    memDescription = new QPlainTextEdit(tab);
    memDescription->setReadOnly(true);
    auto* grid = new QGridLayout(tab);
    grid->addWidget(new QLabel("Metric:", tab), 0, 0);
    grid->addWidget(cbxCounter, 0, 1);
    grid->addWidget(new QLabel("Instance:", tab), 1, 0);
    grid->addWidget(cbxInstance, 1, 1);
    grid->addWidget(new QLabel("Description:", tab), 2, 0, Qt::AlignTop);
    grid->addWidget(memDescription, 2, 1);
    grid->setColumnStretch(1, 1);
    return tab;
}

// The band panel and the notice for textual metrics share the tab; ShowThresholds shows exactly
// one of them.
QWidget* TfrmMetricProperties::BuildThresholdsTab() {
    auto* tab = new QWidget(this);
    panThresholds = new QWidget(tab);
    magThresholds = new TMonAlarmGuage(panThresholds);
    magThresholds->setMinimumHeight(24);
    lblRangeMin = new QLabel("Min", panThresholds);
    lblRangeMax = new QLabel("Max", panThresholds);
    lblRangeMax->setAlignment(Qt::AlignRight);
    asgThresholds = new QTableWidget(0, 3, panThresholds);
    asgThresholds->setHorizontalHeaderLabels({"Start", "End", "Severity"});
    asgThresholds->verticalHeader()->hide();
    asgThresholds->horizontalHeader()->setStretchLastSection(true);
    asgThresholds->setSelectionBehavior(QAbstractItemView::SelectRows);
    asgThresholds->setSelectionMode(QAbstractItemView::SingleSelection);
    btnAdd = new QPushButton("Add", panThresholds);
    btnInsert = new QPushButton("Insert", panThresholds);
    btnDelete = new QPushButton("Delete", panThresholds);
    chbPercentage = new QCheckBox("Percentage (%)", panThresholds);
    auto* range = new QHBoxLayout;
    range->addWidget(lblRangeMin);
    range->addStretch(1);
    range->addWidget(lblRangeMax);
    auto* bandButtons = new QHBoxLayout;
    // An explicit initializer_list is needed because the list mixes QPushButton and QCheckBox
    // pointers.
    for (QWidget* w : std::initializer_list<QWidget*>{btnAdd, btnInsert, btnDelete, chbPercentage})
        bandButtons->addWidget(w);
    bandButtons->addStretch(1);
    auto* panel = new QVBoxLayout(panThresholds);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(magThresholds);
    panel->addLayout(range);
    panel->addWidget(asgThresholds, 1);
    panel->addLayout(bandButtons);
    lblTextualThresholds = new QLabel("Thresholds are unavailable for textual metrics.", tab);
    lblTextualThresholds->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(panThresholds, 1);
    layout->addWidget(lblTextualThresholds, 1);
    lblTextualThresholds->hide();

    // The numbers 0, 1 and 2 stand for add, insert and delete, as BandButton reads them.
    connect(btnAdd, &QPushButton::clicked, this, [this] { BandButton(0); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { BandButton(1); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { BandButton(2); });
    connect(chbPercentage, &QCheckBox::clicked, this, [this](bool on) { PercentageClicked(on); });
    // Only user edits of an End cell reach EditBandEnd: ShowThresholds rebuilds cells with
    // filling_ set, and Start cells are not editable.
    connect(asgThresholds, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_ || column != bcEnd)
            return;
        EditBandEnd(row, asgThresholds->item(row, column)->text());
    });
    return tab;
}

QWidget* TfrmMetricProperties::BuildMiscTab() {
    auto* tab = new QWidget(this);
    // Besides numbers, the validator accepts the literal "<Auto>", which ShowBounds writes for an
    // automatic bound and the commit handlers skip.
    edtMin = new QLineEdit("100", tab);
    edtMax = new QLineEdit("100", tab);
    // Digits, "-" and "." only.
    for (QLineEdit* edit : {edtMin, edtMax})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.\\-]*|<Auto>"), edit));
    lblMinSuffix = new QLabel(tab);
    lblMaxSuffix = new QLabel(tab);
    chbMinThresholdsOnly = new QCheckBox("Thresholds only", tab);
    chbMaxThresholdsOnly = new QCheckBox("Thresholds only", tab);
    chbAutoMin = new QCheckBox("Auto minimum", tab);
    chbAutoMax = new QCheckBox("Auto maximum", tab);
    edtDecimals = new QLineEdit("2", tab);
    // The up-down takes its range from kDecimalPlacesRange, the same range the textChanged handler
    // checks before storing.
    udDecimals = new TUpDown(edtDecimals, int(kDecimalPlacesRange.Min), int(kDecimalPlacesRange.Max), tab);
    btnSetGroupIndex = new QPushButton("Set group index", tab);
    lblGroupIndex = new QLabel("Custom pages group index: 0", tab);

    auto* bounds = new QGridLayout;
    bounds->addWidget(new QLabel("Bounds", tab), 0, 0, 1, 4);
    bounds->addWidget(new QLabel("Min value:", tab), 1, 0);
    bounds->addWidget(edtMin, 1, 1);
    bounds->addWidget(lblMinSuffix, 1, 2);
    bounds->addWidget(chbMinThresholdsOnly, 1, 3);
    bounds->addWidget(new QLabel("Max value:", tab), 2, 0);
    bounds->addWidget(edtMax, 2, 1);
    bounds->addWidget(lblMaxSuffix, 2, 2);
    bounds->addWidget(chbMaxThresholdsOnly, 2, 3);
    bounds->addWidget(chbAutoMin, 3, 1);
    bounds->addWidget(chbAutoMax, 4, 1);
    bounds->addWidget(new QLabel("Value Format", tab), 5, 0, 1, 4);
    bounds->addWidget(new QLabel("Decimal places:", tab), 6, 0);
    auto* decimalsRow = new QHBoxLayout;
    decimalsRow->addWidget(edtDecimals);
    decimalsRow->addWidget(udDecimals);
    decimalsRow->addStretch(1);
    bounds->addLayout(decimalsRow, 6, 1, 1, 3);
    bounds->addWidget(new QLabel("Group", tab), 7, 0, 1, 4);
    bounds->addWidget(btnSetGroupIndex, 8, 0);
    bounds->addWidget(lblGroupIndex, 8, 1, 1, 3);
    bounds->setRowStretch(9, 1);
    tab->setLayout(bounds);

    // Without the dialog hook the group button stays disabled; FormShow applies this again after
    // it enables every child.
    btnSetGroupIndex->setEnabled(bool(hooks_.GroupIndexDialog));
    connect(btnSetGroupIndex, &QPushButton::clicked, this, [this] { btnSetGroupIndexClick(); });
    connect(chbAutoMin, &QCheckBox::clicked, this, [this](bool on) { AutoMinClicked(on); });
    connect(chbAutoMax, &QCheckBox::clicked, this, [this](bool on) { AutoMaxClicked(on); });
    connect(edtMin, &QLineEdit::editingFinished, this, [this] { CommitMinEdit(); });
    connect(edtMax, &QLineEdit::editingFinished, this, [this] { CommitMaxEdit(); });
    // The flag goes straight onto the selected working copy; the component only sees it on OK.
    connect(chbMinThresholdsOnly, &QCheckBox::clicked, this, [this](bool on) {
        if (TMetric* metric = SelectedMetric())
            metric->MinThresholdsOnly = on;
    });
    connect(chbMaxThresholdsOnly, &QCheckBox::clicked, this, [this](bool on) {
        if (TMetric* metric = SelectedMetric())
            metric->MaxThresholdsOnly = on;
    });
    // Typing updates the metric at once, but only for a number that parses, lies in
    // kDecimalPlacesRange and belongs to a numeric metric. While ShowBounds writes the text,
    // showingMetric_ is set and nothing is written back.
    connect(edtDecimals, &QLineEdit::textChanged, this, [this](const QString& text) {
        TMetric* metric = SelectedMetric();
        bool ok = false;
        const int decimals = text.toInt(&ok);
        if (!showingMetric_ && metric && !metric->Textual && ok && kDecimalPlacesRange.Holds(decimals))
            metric->SetDecimals(std::uint8_t(decimals));
    });
    return tab;
}

// With the list shown the window may grow from ListHeight; without it the height is fixed at
// NoListHeight.
void TfrmMetricProperties::SetMetricListVisible(bool visible) {
    listVisible_ = visible;
    panMetricList->setVisible(visible);
    if (visible) {
        setMinimumHeight(ListHeight);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(NoListHeight);
    }
}

// Empty when there is no component, which makes the title and the warnings use a blank kind.
std::string TfrmMetricProperties::KindName() const {
    return Component ? ComponentKindName(Component->Kind) : std::string();
}

// ---- Showing -------------------------------------------------------------------------------

void TfrmMetricProperties::FormShow() {
    // The whole fill runs with filling_ set so box and list changes are not taken as edits.
    // Pending requests from an earlier run are dropped first so their late answers are ignored.
    filling_ = true;
    instancesPending_.reset();
    boundsPending_.reset();
    hintShown_ = false;
    // A previous thresholds-only run disabled some controls, so every child is enabled again; the
    // hook-dependent button is then set once more.
    for (QWidget* w : findChildren<QWidget*>())
        w->setEnabled(true);
    btnSetGroupIndex->setEnabled(bool(hooks_.GroupIndexDialog));
    setWindowTitle(listVisible_ && Component
                       ? QString::fromStdString(DoubleAmpersands(CapitalizeFirst(KindName())) + " Metric Properties")
                       : QString("Metric Properties"));
    for (QComboBox* box : {cbxConnection, cbxDataset, cbxObject, cbxCounter, cbxInstance})
        box->clear();
    lvMetrics->clear();
    WorkingMetrics.Clear();
    memDescription->clear();
    pcMetrics->setCurrentIndex(tabMetric);
    pcMetrics->setEnabled(false);

    LiveConnections().ForEach(
        [this](TLiveConnection& live) { cbxConnection->addItem(QString::fromStdString(live.Name)); });
    // The component's own connection is selected when it is listed; otherwise the first one, or
    // none when there is no connection.
    const int own = Component && Component->LiveConnection
                        ? cbxConnection->findText(QString::fromStdString(Component->LiveConnection->Name))
                        : -1;
    cbxConnection->setCurrentIndex(own >= 0 ? own : (cbxConnection->count() > 0 ? 0 : -1));
    const bool custom = Component && Component->GetIsOnCustomPage();
    // Only a component on a custom page may move to another connection; package components keep
    // theirs and focus starts on the dataset box instead.
    cbxConnection->setEnabled(custom);
    (custom ? static_cast<QWidget*>(cbxConnection) : cbxDataset)->setFocus();

    // Cascade: the chosen connection's datasets, then the component's dataset, its objects, its
    // object and ObjectChanged, which loads the metric names and requests instances. A dataset or
    // object no longer offered leaves its box empty and stops the cascade there.
    FillDatasets();
    if (Component) {
        const int dataset = cbxDataset->findText(QString::fromStdString(Component->Dataset));
        cbxDataset->setCurrentIndex(dataset);
        previousDataset_ = Chosen(cbxDataset);
        if (dataset >= 0) {
            FillObjects();
            const int object = cbxObject->findText(QString::fromStdString(Component->AObject));
            cbxObject->setCurrentIndex(object);
            if (object >= 0)
                ObjectChanged();
        }
        // The list works on copies (taken with CopyMetricWithCatalogueFacts), so Cancel leaves the
        // component's metrics as they were.
        for (int i = 0; i < Component->Metrics->Count(); ++i) {
            auto* copy = new TMetric;
            CopyMetricWithCatalogueFacts(*Component->Metrics->Get(i), *copy);
            WorkingMetrics.Add(copy);
            ListMetric(i);
        }
    }
    pcMetrics->setEnabled(WorkingMetrics.Count() > 0);
    filling_ = false;
    // Selection comes after filling_ ends so the metric is shown on the tabs. An
    // InitialMetricIndex outside the list falls back to 0: 5 with three metrics selects the first.
    if (WorkingMetrics.Count() > 0)
        SelectMetric(InitialMetricIndex >= 0 && InitialMetricIndex < WorkingMetrics.Count() ? InitialMetricIndex : 0);
    // A thresholds-only run opens on the Thresholds tab with the source boxes and list buttons
    // disabled; TabChangeAllowed then refuses the other tabs.
    if (ThresholdsOnly) {
        pcMetrics->setCurrentIndex(tabThresholds);
        for (QWidget* w : std::initializer_list<QWidget*>{cbxConnection, cbxDataset, cbxObject, btnAddMetric,
                                                          btnDeleteMetric, btnMetricUp, btnMetricDown})
            w->setEnabled(false);
    }
    UpdateListButtons();
    // Deferred so the dialog is already visible when ShowHint checks isVisible.
    QTimer::singleShot(0, this, [this] { ShowHint(); });
}

// hintShown_ limits the hint to one per run; the setting for its kind can switch it off, and the
// hook may return no window.
void TfrmMetricProperties::ShowHint() {
    if (hintShown_ || !isVisible() || !hooks_.GettingStarted)
        return;
    hintShown_ = true;
    const TGettingStartedHint kind = ThresholdsOnly ? ghThresholds : ghMetricProperties;
    if (!GettingStartedSetting(kind))
        return;
    TfrmGettingStarted* hint = hooks_.GettingStarted();
    if (!hint)
        return;
    hint->HintKind = kind;
    hint->resize(220, 350);
    hint->ShowBeside(*this);
}

TLiveConnection* TfrmMetricProperties::ChosenConnection() const {
    return cbxConnection->currentIndex() < 0 ? nullptr : FindLiveConnection(Chosen(cbxConnection));
}

// Collects the datasets of every datasource of the chosen connection. Objects are cleared because
// they belonged to the previous dataset.
void TfrmMetricProperties::FillDatasets() {
    std::vector<std::string> datasets;
    if (TLiveConnection* live = ChosenConnection())
        for (int i = 0; i < live->DatasourceConnectionCount(); ++i)
            Datasource_GetDatasets(live->GetDatasourceConnection(i)->DatasourceName, datasets);
    FillBox(cbxDataset, Sorted(datasets));
    cbxObject->clear();
}

// previousObject_ is cleared because no object of the new list has been accepted yet.
void TfrmMetricProperties::FillObjects() {
    std::vector<std::string> objects;
    if (TLiveConnection* live = ChosenConnection())
        for (int i = 0; i < live->DatasourceConnectionCount(); ++i)
            Datasource_GetObjects(live->GetDatasourceConnection(i)->DatasourceName, Chosen(cbxDataset), objects);
    FillBox(cbxObject, Sorted(objects));
    previousObject_.clear();
}

// Returns whether a source change may go ahead. During filling, or with no metrics, nothing is
// lost. With the list shown the user is asked and the list emptied on Yes. Without the list a
// single metric may change source freely, but two or more are refused, because
// ApplyMetricsToHolder gives all of a component's metrics one connection, dataset and object.
bool TfrmMetricProperties::ConfirmListClear() {
    if (filling_)
        return true;
    if (WorkingMetrics.Count() == 0)
        return true;
    if (listVisible_) {
        if (Notifier().ShowBox(TBoxKind::Confirmation, "The metric list will be cleared. Continue?") != TBoxAnswer::Yes)
            return false;
        ClearMetricList();
        return true;
    }
    if (WorkingMetrics.Count() >= 2) {
        Warn("This metric is attached to a visual component that also contains other metrics.\r\n"
             "You cannot alter the connection, dataset or object for this specific metric. You\r\n"
             "will have to delete it and add a new metric instead.");
        return false;
    }
    return true;
}

// A pending bounds request is dropped as well, because its metric leaves the list here.
void TfrmMetricProperties::ClearMetricList() {
    boundsPending_.reset();
    lvMetrics->clear();
    WorkingMetrics.Clear();
    cbxCounter->setCurrentIndex(-1);
    cbxInstance->setCurrentIndex(-1);
    memDescription->clear();
    pcMetrics->setEnabled(false);
}

// A refused change restores the last accepted object. Without the list, a complete connection,
// dataset and object on an empty list adds the one metric straight away.
void TfrmMetricProperties::ChooseObject(const QString& object) {
    if (!ConfirmListClear()) {
        cbxObject->setCurrentIndex(cbxObject->findText(QString::fromStdString(previousObject_)));
        return;
    }
    // After ObjectChanged refuses an object the index is -1, so the automatic add below does not
    // run.
    cbxObject->setCurrentIndex(cbxObject->findText(object));
    ObjectChanged();
    if (!listVisible_ && WorkingMetrics.Count() == 0 && cbxObject->currentIndex() >= 0 &&
        cbxDataset->currentIndex() >= 0 && cbxConnection->currentIndex() >= 0)
        btnAddMetricClick();
}

// Takes the first datasource of the chosen connection that knows the dataset and object, and
// whether that object has instances. No match leaves DatasourceName empty, and the object then
// counts as a performance object.
void TfrmMetricProperties::ObjectChanged() {
    const std::string dataset = Chosen(cbxDataset), object = Chosen(cbxObject);
    DatasourceName.clear();
    hasInstances_ = false;
    if (TLiveConnection* live = ChosenConnection())
        for (int i = 0; i < live->DatasourceConnectionCount() && DatasourceName.empty(); ++i) {
            const std::string& datasource = live->GetDatasourceConnection(i)->DatasourceName;
            bool instances = false;
            if (Datasource_FindObject(datasource, dataset, object, instances)) {
                DatasourceName = datasource;
                hasInstances_ = instances;
            }
        }
    int kind = PerformanceObject;
    std::string instanceName, prefix, suffix, total;
    if (!DatasourceName.empty())
        Datasource_GetObjectType(DatasourceName, dataset, object, kind, instanceName, prefix, suffix, total);
    // Any object type other than PerformanceObject holds information metrics only.
    informationObject_ = kind != PerformanceObject;
    const TComponentKind componentKind = Component ? Component->Kind : ckText;
    std::string kindName = KindName();
    std::transform(kindName.begin(), kindName.end(), kindName.begin(), ::tolower);
    // Information objects are refused for every kind except text and table, and objects without
    // instances for table and list. A refusal clears the object box and keeps previousObject_, so
    // neither metric names nor instances are loaded.
    if (informationObject_ && componentKind != ckText && componentKind != ckTable) {
        Warn("The object you have selected contains only information metrics.\r\n\r\n"
             "The only visual components compatible with information based metrics are the\r\n"
             "text and table components. You are currently editing a " + kindName + " component." +
             "\r\n\r\nThis object cannot be selected.");
        cbxObject->setCurrentIndex(-1);
        return;
    }
    if (!hasInstances_ && (componentKind == ckTable || componentKind == ckList)) {
        Warn("The object you have selected does not contain any instances. The table and list\r\n"
             "visual components are only compatible with objects that contain instances.\r\n\r\n"
             "This object cannot be selected.");
        cbxObject->setCurrentIndex(-1);
        return;
    }
    previousObject_ = object;
    // Descriptions come back as "<name>=<text>" lines in descriptions_, which ShowMetric searches.
    std::vector<std::string> names = GetCatalogMetrics(DatasourceName, dataset, object, &descriptions_);
    FillBox(cbxCounter, Sorted(names));
    memDescription->clear();
    // Without instances the box holds a single disabled "N/A" entry, which ChooseInstance and OK
    // treat as no instance.
    if (hasInstances_) {
        cbxInstance->setEnabled(true);
        RequestInstances();
    } else {
        cbxInstance->clear();
        cbxInstance->addItem("N/A");
        cbxInstance->setEnabled(false);
    }
}

// ---- Requests ------------------------------------------------------------------------------

void TfrmMetricProperties::RequestInstances() {
    // The box shows RetrievingInstancesEntry, disabled, until the answer comes; processEvents lets
    // that repaint before the request is sent.
    TLiveConnection* live = ChosenConnection();
    TDatasourceConnection* connection = live ? live->FindDatasourceConnection(DatasourceName) : nullptr;
    cbxInstance->clear();
    cbxInstance->addItem(RetrievingInstancesEntry);
    cbxInstance->setEnabled(false);
    QCoreApplication::processEvents();
    TInstancesRequest request{DatasourceName, Chosen(cbxDataset), Chosen(cbxObject),
                              connection ? connection->Name : std::string(), MetricPropertiesRequester};
    // The pending record is set before sending, so even an answer given at once below matches it.
    instancesPending_ = TPendingInstances{live, request};
    // A thread that has ended answers nothing: the answer is an empty list, now.
    if (!live || !live->RefreshThread || live->RefreshThread->Finished) {
        if (live)
            ReceiveInstances(*live, request, {});
        else
            instancesPending_.reset();
        return;
    }
    live->RefreshThread->RequestInstances(request);
}

// The request is cleared before the box is filled. The instance selected is the one ShowMetric
// remembered, so a metric shown while the list was loading gets its instance once it arrives. In a
// thresholds-only run the box stays disabled.
void TfrmMetricProperties::ReceiveInstances(TLiveConnection& live, const TInstancesRequest& request,
                                            const std::vector<std::string>& instances) {
    if (!instancesPending_ || instancesPending_->Live != &live ||
        !SameInstances(instancesPending_->Request, request))
        return; // an answer to an earlier object, connection or dialog
    instancesPending_.reset();
    cbxInstance->clear();
    for (const std::string& name : ArrangeInstances(instances))
        cbxInstance->addItem(QString::fromStdString(name));
    cbxInstance->setCurrentIndex(cbxInstance->findText(QString::fromStdString(instanceToSelect_)));
    cbxInstance->setEnabled(!ThresholdsOnly);
}

// Loads the catalogue's bounds into the metric and asks the datasource for those the catalogue
// says it supplies. It is skipped while a metric is only being shown, for information objects and
// in thresholds-only runs, so looking at a metric never resets its bounds or bands.
void TfrmMetricProperties::RequestMetricBounds(TMetric& metric) {
    if (showingMetric_ || informationObject_ || ThresholdsOnly)
        return;
    TMetricInfo info;
    const std::string dataset = Chosen(cbxDataset), object = Chosen(cbxObject);
    if (!Datasource_GetMetricInfo(DatasourceName, dataset, object, metric.DisplayName, true, info))
        return;
    const bool allInstances = metric.Instance == AllInstancesName;
    if (!info.Textual) {
        // MaxSingleValue from the catalogue marks an automatic bound; an automatic bound or one
        // taken from the datasource starts at 0. Example: catalogue Min MaxSingleValue and Max 100
        // not from the datasource give MinAuto true, Min 0, Max 100.
        metric.MinAuto = info.Min == MaxSingleValue;
        metric.MaxAuto = info.Max == MaxSingleValue;
        metric.MinFromDatasource = info.MinFromDatasource;
        metric.MaxFromDatasource = info.MaxFromDatasource;
        metric.MinRefreshed = info.MinRefreshed;
        metric.MaxRefreshed = info.MaxRefreshed;
        metric.Min = metric.MinAuto || info.MinFromDatasource ? 0 : float(info.Min);
        metric.Max = metric.MaxAuto || info.MaxFromDatasource ? 0 : float(info.Max);
        // Only an answer of the datasource is a bound; until one comes values are not held to 0.
        metric.MinAnswered = metric.MaxAnswered = false;
    }
    // Only numeric, single-instance metrics with a datasource bound are asked for. Otherwise the
    // catalogue values apply at once; passing them as taken still rebuilds the bands from them.
    const bool wanted = !info.Textual && !allInstances && (info.MinFromDatasource || info.MaxFromDatasource);
    TLiveConnection* live = ChosenConnection();
    if (!wanted || !live) {
        ApplyBounds(metric, true, true, metric.Max, metric.Min);
        return;
    }
    TDatasourceConnection* connection = live->FindDatasourceConnection(DatasourceName);
    TBoundsRequest request{info.MaxFromDatasource, info.MinFromDatasource, DatasourceName, dataset, object,
                           connection ? connection->Name : std::string(), metric.Name, metric.Instance};
    // Only the newest request is pending, so an answer to an earlier one is dropped. A missing or
    // finished thread answers at once with nothing, which keeps the catalogue's values.
    boundsPending_ = TPendingBounds{live, request, &metric};
    if (!live->RefreshThread || live->RefreshThread->Finished) {
        ReceiveMetricBounds(*live, request, std::nullopt, std::nullopt);
        return;
    }
    live->RefreshThread->RequestBounds(request);
}

// Drops answers that do not match the pending request exactly or whose metric has left the list.
// An answer that comes while OK is waiting reruns OK on the next event loop pass, after the wait
// box has closed.
void TfrmMetricProperties::ReceiveMetricBounds(TLiveConnection& live, const TBoundsRequest& request,
                                               const std::optional<double>& minimum,
                                               const std::optional<double>& maximum) {
    if (!boundsPending_ || boundsPending_->Live != &live || !SameBounds(boundsPending_->Request, request) ||
        WorkingMetrics.IndexOf(boundsPending_->Metric) < 0) {
        return; // answers an earlier metric, object or dialog
    }
    TMetric& metric = *boundsPending_->Metric;
    boundsPending_.reset();
    // A bound whose call failed keeps the catalogue's value, and is asked again by the refresh
    // thread once the metric is live.
    if (request.WantMinimum)
        metric.MinAnswered = minimum.has_value();
    if (request.WantMaximum)
        metric.MaxAnswered = maximum.has_value();
    // ApplyBounds takes the maximum before the minimum. A bound not wanted, or one whose answer is
    // missing, passes as not taken and keeps its value.
    ApplyBounds(metric, request.WantMinimum && minimum.has_value(), request.WantMaximum && maximum.has_value(),
                maximum.value_or(metric.Max), minimum.value_or(metric.Min));
    if (boundsWait_)
        QTimer::singleShot(0, this, [this] {
            EndBoundsWait();
            btnOKClick();
        });
}

// Numeric metrics get their bands rebuilt. An AllInstancesName metric with both bounds fixed uses
// percentage bands from 0 to 100; any other metric's bands are reset with its automatic flags and
// its own range, e.g. 0 to 500 for Min 0, Max 500. The tabs are redrawn only when the metric is
// the one selected.
void TfrmMetricProperties::ApplyBounds(TMetric& metric, bool minimumTaken, bool maximumTaken, double max,
                                       double min) {
    if (!metric.Textual) {
        if (minimumTaken)
            metric.Min = float(min);
        if (maximumTaken)
            metric.Max = float(max);
        const bool allInstances = metric.Instance == AllInstancesName;
        metric.Thresholds.Percentage = allInstances && !metric.MinAuto && !metric.MaxAuto;
        metric.Thresholds.StartAuto = metric.MinAuto;
        if (metric.Thresholds.Percentage)
            metric.Thresholds.Reset(false, false, 0, 100);
        else
            metric.Thresholds.Reset(metric.MinAuto, metric.MaxAuto, metric.Min, metric.Max);
    }
    if (&metric == SelectedMetric()) {
        ShowBounds();
        ShowThresholds();
    }
}

// ---- The selected metric -------------------------------------------------------------------

TMetric* TfrmMetricProperties::SelectedMetric() const {
    // The row index is the position in WorkingMetrics; ListMetric, MoveMetric and the delete
    // handler keep the two in the same order.
    const int index = lvMetrics->indexOfTopLevelItem(lvMetrics->currentItem());
    return index >= 0 && index < WorkingMetrics.Count() ? WorkingMetrics.Get(index) : nullptr;
}

// Updates the row at index, creating it when missing; an empty name shows UndefinedMetricCaption
// and an empty instance "N/A".
void TfrmMetricProperties::ListMetric(int index) {
    const TMetric& metric = *WorkingMetrics.Get(index);
    QTreeWidgetItem* item = lvMetrics->topLevelItem(index);
    if (!item) {
        item = new QTreeWidgetItem;
        lvMetrics->insertTopLevelItem(index, item);
    }
    item->setText(0, QString::fromStdString(metric.DisplayName.empty() ? UndefinedMetricCaption : metric.DisplayName));
    item->setText(1, QString::fromStdString(metric.Instance.empty() ? "N/A" : metric.Instance));
}

// The current item is set with filling_ on so the list's signal does not call back here; the
// previous flag is restored so a call made during FormShow keeps its state.
void TfrmMetricProperties::SelectMetric(int index) {
    if (index < 0 || index >= WorkingMetrics.Count())
        return;
    const bool wasFilling = filling_;
    filling_ = true;
    lvMetrics->setCurrentItem(lvMetrics->topLevelItem(index));
    filling_ = wasFilling;
    ShowMetric();
    UpdateListButtons();
}

// showingMetric_ marks the box and edit changes below as display only, so ChooseCounter,
// ChooseInstance and the decimals handler neither write them back nor request bounds.
void TfrmMetricProperties::ShowMetric() {
    TMetric* metric = SelectedMetric();
    if (!metric)
        return;
    showingMetric_ = true;
    cbxCounter->setCurrentIndex(cbxCounter->findText(QString::fromStdString(metric->DisplayName)));
    instanceToSelect_ = metric->Instance;
    // While instances are being fetched the box holds only the retrieving entry; ReceiveInstances
    // selects instanceToSelect_ once the list arrives.
    if (!InstancesRequestPending()) {
        const int instance = cbxInstance->findText(QString::fromStdString(metric->Instance.empty() ? "N/A" : metric->Instance));
        cbxInstance->setCurrentIndex(instance);
    }
    memDescription->clear();
    // The last line that starts with "<name>=" wins; with none the description stays empty.
    for (const std::string& line : descriptions_)
        if (line.rfind(metric->DisplayName + "=", 0) == 0)
            memDescription->setPlainText(QString::fromStdString(line.substr(metric->DisplayName.size() + 1)));
    ShowBounds();
    ShowThresholds();
    showingMetric_ = false;
}

// Up needs a row above and Down a row below; both stay off in thresholds-only runs.
void TfrmMetricProperties::UpdateListButtons() {
    const int index = lvMetrics->indexOfTopLevelItem(lvMetrics->currentItem());
    btnMetricUp->setEnabled(!ThresholdsOnly && index > 0);
    btnMetricDown->setEnabled(!ThresholdsOnly && index >= 0 && index < WorkingMetrics.Count() - 1);
}

// The numeric-only kinds listed refuse textual metrics; without a component every metric is
// accepted.
bool TfrmMetricProperties::MetricKindAccepts(const TMetric& metric) const {
    if (!metric.Textual || !Component)
        return true;
    switch (Component->Kind) {
    case ckChart: case ckContainer: case ckSpinner: case ckBouncer: case ckGauge: case ckSpeedometer: case ckList:
        return false;
    default:
        return true;
    }
}

// A new metric name: the display name is translated to the datasource key, the catalogue facts are
// taken, and a textual metric the component cannot show is refused with its name cleared again.
// Bounds are requested only once an instance is known (or the object has none) and no instance
// list is pending, since the request carries the instance.
void TfrmMetricProperties::ChooseCounter(const QString& displayName) {
    TMetric* metric = SelectedMetric();
    if (!metric || showingMetric_)
        return;
    std::string key;
    Datasource_TranslateMetricName(DatasourceName, Chosen(cbxDataset), Chosen(cbxObject), key, false,
                                   displayName.toStdString());
    metric->Name = key;
    metric->DisplayName = displayName.toStdString();
    TMetricInfo info;
    if (Datasource_GetMetricInfo(DatasourceName, Chosen(cbxDataset), Chosen(cbxObject), key, false, info)) {
        metric->Suffix = info.Suffix;
        metric->LeftAxisText = info.LeftAxis;
        metric->HasAssistance = info.HasAssistance;
        metric->RecordHistory = info.RecordHistory;
        metric->InitialRefreshes = std::uint8_t(info.InitialRefreshes);
        metric->InitialRefreshesOnConnection = std::uint8_t(info.InitialRefreshesOnConnection);
    }
    metric->Textual = Datasource_IsMetricTextual(DatasourceName, Chosen(cbxDataset), Chosen(cbxObject), key);
    if (!MetricKindAccepts(*metric)) {
        std::string kindName = KindName();
        std::transform(kindName.begin(), kindName.end(), kindName.begin(), ::tolower);
        Inform("The metric you have selected is of textual type and cannot be added.\r\n\r\n"
               "Only numerical type metrics can be added to a " + kindName + " visual component.");
        metric->Name.clear();
        metric->DisplayName.clear();
        cbxCounter->setCurrentIndex(-1);
        ListMetric(WorkingMetrics.IndexOf(metric));
        return;
    }
    // Objects without instances store an empty instance.
    if (!hasInstances_)
        metric->SetInstance("");
    ListMetric(WorkingMetrics.IndexOf(metric));
    ShowMetric();
    if ((!hasInstances_ || !metric->Instance.empty()) && !InstancesRequestPending())
        RequestMetricBounds(*metric);
}

// Refusals follow the component kind: a text component cannot take AllInstancesName, other
// non-table kinds take it only as the sole metric, and a list takes nothing else. A refusal clears
// the box and keeps the metric's previous instance.
void TfrmMetricProperties::ChooseInstance(const QString& instance) {
    TMetric* metric = SelectedMetric();
    if (!metric || showingMetric_)
        return;
    if (instance == RetrievingInstancesEntry) {
        Inform("Please wait until all the instances have been retrieved.");
        cbxInstance->setCurrentIndex(-1);
        return;
    }
    const TComponentKind kind = Component ? Component->Kind : ckText;
    const bool all = instance == AllInstancesName;
    std::string refusal;
    if (all && kind == ckText)
        refusal = "An 'all instances' metric cannot be used with a text component.\r\n\r\n"
                  "You must select each instance seperately, or use a table component\r\n"
                  "to display multiple instances.";
    else if (all && kind != ckTable && WorkingMetrics.Count() > 1)
        refusal = "An 'all instances' metric must be the only existing metric in the list.\r\n\r\n"
                  "If you want to use an 'all instances' metric, you must delete all other metrics.";
    else if (!all && kind == ckList)
        refusal = "A list visual component can only contain one 'all instances' metric.\r\n\r\n"
                  "If you wish to select individual instances you can use a text component.";
    if (!refusal.empty()) {
        Warn(refusal);
        cbxInstance->setCurrentIndex(-1);
        return;
    }
    metric->SetInstance(instance.toStdString());
    ListMetric(WorkingMetrics.IndexOf(metric));
    // Bounds need a metric name; "N/A" means the object has no instances, and the bounds were
    // requested when the name was chosen.
    if (!metric->Name.empty() && instance != "N/A")
        RequestMetricBounds(*metric);
}

// ---- The list ------------------------------------------------------------------------------

void TfrmMetricProperties::btnAddMetricClick() {
    // Adding is refused when the first metric of a non-table component is an all-instances metric,
    // when a table component's object has no instances, and before a dataset and an object are
    // chosen. The new metric is empty and selected, so the user picks its name next on the Metric
    // tab.
    const TComponentKind kind = Component ? Component->Kind : ckText;
    if (kind != ckTable && WorkingMetrics.Count() > 0 && WorkingMetrics.Get(0)->Instance == AllInstancesName) {
        Inform("You cannot add any more metrics to the list because\r\nit already contains an 'all instances' metric.");
        return;
    }
    if (kind == ckTable && !hasInstances_ && cbxObject->currentIndex() >= 0) {
        Inform("The table visual component can only contain metrics that\r\ninclude an instance.");
        return;
    }
    if (cbxDataset->currentIndex() < 0 || cbxObject->currentIndex() < 0) {
        Warn("You must select a dataset and an object before adding any new metrics.");
        return;
    }
    WorkingMetrics.Add(new TMetric);
    const int index = WorkingMetrics.Count() - 1;
    ListMetric(index);
    pcMetrics->setEnabled(true);
    SelectMetric(index);
    pcMetrics->setCurrentIndex(tabMetric);
    lvMetrics->scrollToItem(lvMetrics->topLevelItem(index));
}

void TfrmMetricProperties::btnDeleteMetricClick() {
    TMetric* metric = SelectedMetric();
    if (!metric)
        return;
    const int index = WorkingMetrics.IndexOf(metric);
    // A pending bounds request for this metric is forgotten, as the metric is deleted with its
    // row.
    if (boundsPending_ && boundsPending_->Metric == metric)
        boundsPending_.reset();
    // Row and metric are removed at the same index so the list and WorkingMetrics stay aligned.
    delete lvMetrics->takeTopLevelItem(index);
    WorkingMetrics.Delete(index);
    if (WorkingMetrics.Count() == 0) {
        cbxCounter->setCurrentIndex(-1);
        cbxInstance->setCurrentIndex(-1);
        memDescription->clear();
        pcMetrics->setEnabled(false);
        return;
    }
    // The row that moved into the gap is selected, or the new last one: deleting index 2 of three
    // selects index 1.
    SelectMetric(std::min(index, WorkingMetrics.Count() - 1));
}

// step is -1 or +1, and a move past either end does nothing. Both rows are written again because
// their metrics traded places.
void TfrmMetricProperties::MoveMetric(int step) {
    TMetric* metric = SelectedMetric();
    if (!metric || ThresholdsOnly)
        return;
    const int from = WorkingMetrics.IndexOf(metric), to = from + step;
    if (to < 0 || to >= WorkingMetrics.Count())
        return;
    WorkingMetrics.Move(from, to);
    ListMetric(from);
    ListMetric(to);
    SelectMetric(to);
}

// Changes the tab from code under the same rules as a click.
bool TfrmMetricProperties::SelectTab(int index) {
    if (!TabChangeAllowed(index))
        return false;
    pcMetrics->setCurrentIndex(index);
    return true;
}

// Staying on the current tab is always allowed. Thresholds-only runs allow only the Thresholds
// tab. Otherwise Metric is always allowed, and the other tabs need a numeric object and a metric
// with a name and, when the instance box is enabled, an instance.
bool TfrmMetricProperties::TabChangeAllowed(int index) {
    if (index == pcMetrics->currentIndex())
        return true;
    if (ThresholdsOnly) {
        if (index == tabThresholds)
            return true;
        Inform("You can only edit the thresholds for this visual component.");
        return false;
    }
    if (index == tabMetric)
        return true;
    if (informationObject_) {
        Inform("The selected object only contains information metrics.\r\n\r\n"
               "The functionality available in these other tabs is not\r\n"
               "required for the metrics in the selected object.");
        return false;
    }
    const TMetric* metric = SelectedMetric();
    if (!metric || metric->Name.empty() || (cbxInstance->isEnabled() && metric->Instance.empty())) {
        Inform("You must first select a metric and an instance.");
        return false;
    }
    return true;
}

// ---- Misc tab ------------------------------------------------------------------------------

void TfrmMetricProperties::ShowBounds() {
    // info starts with the metric's own values (MaxSingleValue for an automatic bound) and the
    // catalogue call may overwrite them. A bound still at MaxSingleValue afterwards is free, with
    // its controls enabled; any other value is fixed and its controls are disabled.
    TMetric* metric = SelectedMetric();
    if (!metric)
        return;
    // The previous flag is restored so a call from ShowMetric stays marked as display until
    // ShowMetric ends.
    const bool wasShowing = showingMetric_;
    showingMetric_ = true;
    TMetricInfo info;
    info.Min = metric->MinAuto ? MaxSingleValue : metric->Min;
    info.Max = metric->MaxAuto ? MaxSingleValue : metric->Max;
    Datasource_GetMetricInfo(DatasourceName, Chosen(cbxDataset), Chosen(cbxObject), metric->DisplayName, true, info);
    const bool textual = metric->Textual;
    const bool minFree = info.Min == MaxSingleValue && !textual;
    const bool maxFree = info.Max == MaxSingleValue && !textual;
    chbAutoMin->setEnabled(minFree);
    chbAutoMax->setEnabled(maxFree);
    edtMin->setEnabled(minFree && !metric->MinAuto);
    edtMax->setEnabled(maxFree && !metric->MaxAuto);
    chbMinThresholdsOnly->setEnabled(minFree && !metric->MinAuto);
    chbMaxThresholdsOnly->setEnabled(maxFree && !metric->MaxAuto);
    edtDecimals->setEnabled(!textual);
    udDecimals->setEnabled(!textual);
    if (textual) {
        for (QLineEdit* edit : {edtMin, edtMax})
            edit->clear();
        lblMinSuffix->clear();
        lblMaxSuffix->clear();
    } else {
        edtMin->setText(metric->MinAuto ? "<Auto>" : QString::fromStdString(FloatEditText(metric->Min)));
        edtMax->setText(metric->MaxAuto ? "<Auto>" : QString::fromStdString(FloatEditText(metric->Max)));
        chbMinThresholdsOnly->setChecked(metric->MinThresholdsOnly);
        chbMaxThresholdsOnly->setChecked(metric->MaxThresholdsOnly);
        chbAutoMin->setChecked(metric->MinAuto);
        chbAutoMax->setChecked(metric->MaxAuto);
        lblMinSuffix->setText(QString::fromStdString(metric->Suffix));
        lblMaxSuffix->setText(QString::fromStdString(metric->Suffix));
        edtDecimals->setText(QString::number(metric->Decimals));
    }
    ShowGroupIndex(*metric);
    showingMetric_ = wasShowing;
}

// The label names the scope the group index applies to: custom pages or the package.
void TfrmMetricProperties::ShowGroupIndex(const TMetric& metric) {
    lblGroupIndex->setText(QString("%1%2")
                               .arg(Component && Component->GetIsOnCustomPage() ? "Custom pages group index: "
                                                                                 : "Package group index: ")
                               .arg(metric.GroupIndex));
}

// The group spans the components of the connection chosen here (on a custom page, those of
// its page set); a member whose settings the user takes over is copied into the working
// metric, and the metric shown again.
void TfrmMetricProperties::btnSetGroupIndexClick() {
    // The dialog comes from the hook and is reused, so every input is set before exec. The index
    // changes only on OK; a replace copies the member first, so the entered index is written over
    // whatever index the copy brought.
    TMetric* metric = SelectedMetric();
    TfrmGroupIndex* dialog = hooks_.GroupIndexDialog ? hooks_.GroupIndexDialog() : nullptr;
    if (!metric || !dialog || !Component)
        return;
    const bool custom = Component->GetIsOnCustomPage();
    TLiveConnection* live = ChosenConnection();
    dialog->Mode = custom ? TGroupIndexMode::MetricCustomPages : TGroupIndexMode::MetricPackage;
    dialog->EditedMetric = metric;
    dialog->Component = Component;
    dialog->Connection = live;
    dialog->RootItem = custom ? Component->Page->CustomSetRoot : nullptr;
    dialog->Dataset = Chosen(cbxDataset);
    dialog->ObjectName = Chosen(cbxObject);
    dialog->ConnectionName = live ? live->Name : std::string();
    dialog->exec();
    if (!dialog->Accepted)
        return;
    if (dialog->ReplaceMetric && dialog->GroupMetric) {
        TMetric& member = *dialog->GroupMetric;
        // The member's bands move with fetched bounds under its component's lock.
        if (IHolderPort* owner = member.Component())
            WithHolderLock(*owner, [&] { CopyMetric(member, *metric, THistoryMasterCopy::Unchanged); });
        else
            CopyMetric(member, *metric, THistoryMasterCopy::Unchanged);
    }
    metric->GroupIndex = dialog->EnteredIndex();
    ShowMetric();
}

// Turning auto on gives Min the value of Max; turning it off gives Max - 1, so the range is not
// empty: with Max 100, unchecking sets Min to 99. The bands then follow the new minimum.
void TfrmMetricProperties::AutoMinClicked(bool on) {
    TMetric* metric = SelectedMetric();
    if (!metric)
        return;
    metric->MinAuto = on;
    metric->Min = on ? metric->Max : metric->Max - 1;
    ShowBounds();
    ApplyMinToThresholds();
}

// Turning auto on gives Max the value of Min; turning it off gives Min + 1: with Min 0, unchecking
// sets Max to 1. The bands then follow the new maximum.
void TfrmMetricProperties::AutoMaxClicked(bool on) {
    TMetric* metric = SelectedMetric();
    if (!metric)
        return;
    metric->MaxAuto = on;
    metric->Max = on ? metric->Min : metric->Min + 1;
    ShowBounds();
    ApplyMaxToThresholds();
}

// A bound edit that holds no number gets its previous text back.
void TfrmMetricProperties::CommitMinEdit() {
    TMetric* metric = SelectedMetric();
    // An automatic bound, or the "<Auto>" text, is not a number to commit.
    if (!metric || metric->MinAuto || edtMin->text() == "<Auto>")
        return;
    float value = 0;
    if (!AlarmValueFromText(edtMin->text().trimmed().toStdString(), value)) {
        edtMin->setText(QString::fromStdString(FloatEditText(metric->Min)));
        return;
    }
    metric->Min = value;
    ApplyMinToThresholds();
}

void TfrmMetricProperties::CommitMaxEdit() {
    TMetric* metric = SelectedMetric();
    if (!metric || metric->MaxAuto || edtMax->text() == "<Auto>")
        return;
    float value = 0;
    if (!AlarmValueFromText(edtMax->text().trimmed().toStdString(), value)) {
        edtMax->setText(QString::fromStdString(FloatEditText(metric->Max)));
        return;
    }
    metric->Max = value;
    ApplyMaxToThresholds();
}

// The band editor adjusts the bands to the metric's new minimum before the grid is redrawn.
void TfrmMetricProperties::ApplyMinToThresholds() {
    if (TMetric* metric = SelectedMetric()) {
        TThresholdBandEditor(*metric).ApplyMin();
        ShowThresholds();
    }
}

void TfrmMetricProperties::ApplyMaxToThresholds() {
    if (TMetric* metric = SelectedMetric()) {
        TThresholdBandEditor(*metric).ApplyMax();
        ShowThresholds();
    }
}

// ---- Thresholds tab ------------------------------------------------------------------------

void TfrmMetricProperties::ShowThresholds() {
    // The whole grid is rebuilt from the band editor with filling_ set, so the cellChanged handler
    // ignores it. Start cells are grey and read-only, and so is the last End, which closes the
    // range. The selected row is restored when it still exists.
    TMetric* metric = SelectedMetric();
    const bool textual = metric && metric->Textual;
    panThresholds->setVisible(!textual);
    lblTextualThresholds->setVisible(textual);
    if (!metric || textual)
        return;
    TThresholdBandEditor editor(*metric);
    const bool wasFilling = filling_;
    filling_ = true;
    const int selected = asgThresholds->currentRow();
    const std::vector<TBandRow> rows = editor.Rows();
    asgThresholds->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        auto* start = new QTableWidgetItem(QString::fromStdString(rows[size_t(row)].Start));
        start->setFlags(start->flags() & ~Qt::ItemIsEditable);
        start->setForeground(Qt::gray);
        auto* end = new QTableWidgetItem(QString::fromStdString(rows[size_t(row)].End));
        if (row == int(rows.size()) - 1) {
            end->setFlags(end->flags() & ~Qt::ItemIsEditable);
            end->setForeground(Qt::gray);
        }
        asgThresholds->setItem(row, bcStart, start);
        asgThresholds->setItem(row, bcEnd, end);
        auto* severity = new QComboBox(asgThresholds);
        // Entry 0 stands for severity 1, so the handler stores index + 1.
        for (int s = 1; s <= 6; ++s)
            severity->addItem(SeverityNames[s]);
        severity->setCurrentIndex(severity->findText(QString::fromStdString(rows[size_t(row)].Severity)));
        connect(severity, &QComboBox::activated, this, [this, row](int index) {
            if (TMetric* m = SelectedMetric()) {
                TThresholdBandEditor(*m).SetSeverity(row, index + 1);
                RedrawThresholdGauge();
            }
        });
        asgThresholds->setCellWidget(row, bcSeverity, severity);
    }
    if (selected >= 0 && selected < int(rows.size()))
        asgThresholds->setCurrentCell(selected, bcEnd);
    chbPercentage->setChecked(metric->Thresholds.Percentage);
    // Percentage stays locked for AllInstancesName metrics, whose setting ApplyBounds decides.
    chbPercentage->setEnabled(editor.PercentageAvailable() && metric->Instance != AllInstancesName);
    lblRangeMin->setText(QString::fromStdString(editor.MinLabel()));
    lblRangeMax->setText(QString::fromStdString(editor.MaxLabel()));
    filling_ = wasFilling;
    RedrawThresholdGauge();
}

// The gauge is cleared first and stays empty without a metric; each band then adds its severity
// colour and end.
void TfrmMetricProperties::RedrawThresholdGauge() {
    TMetric* metric = SelectedMetric();
    magThresholds->Clear();
    if (!metric)
        return;
    const TThresholds& bands = metric->Thresholds;
    magThresholds->SetUndefinedMin(bands.StartAuto);
    magThresholds->SetMin(bands.StartValue);
    for (const TThreshold& band : bands.Items)
        magThresholds->AddBand(SeverityColor(band.Severity), band.EndAuto, band.EndValue);
}

// The redraw runs on the next event loop pass, outside the cellChanged signal of the table it
// rebuilds, and restores a refused cell.
bool TfrmMetricProperties::EditBandEnd(int row, const QString& text) {
    TMetric* metric = SelectedMetric();
    if (!metric)
        return false;
    const bool taken = TThresholdBandEditor(*metric).EditEnd(row, text.toStdString());
    // Refused: the cell shows the text it had before.
    QTimer::singleShot(0, this, [this] { ShowThresholds(); });
    return taken;
}

void TfrmMetricProperties::BandButton(int which) {
    TMetric* metric = SelectedMetric();
    if (!metric)
        return;
    TThresholdBandEditor editor(*metric);
    // With no row selected the first row is used.
    const int row = std::max(asgThresholds->currentRow(), 0);
    if (which == 0)
        editor.Add();
    else if (which == 1)
        editor.Insert(row);
    else
        editor.Delete(row);
    ShowThresholds();
}

// The grid is redrawn even without a selected metric, which keeps the checkbox in step with the
// metric.
void TfrmMetricProperties::PercentageClicked(bool on) {
    if (TMetric* metric = SelectedMetric())
        TThresholdBandEditor(*metric).SetPercentage(on);
    ShowThresholds();
}

// ---- OK ------------------------------------------------------------------------------------

void TfrmMetricProperties::btnOKClick() {
    // Completeness is checked only when the list can change: every metric needs a name, and an
    // instance when the object has instances and the box does not show "N/A". A pending bounds
    // answer is awaited next, and OK runs again once it comes.
    if (!ThresholdsOnly) {
        if (WorkingMetrics.Count() == 0) {
            Warn("You have not defined a metric.\r\n\r\nPlease define a metric before continuing.");
            return;
        }
        const bool instancesApply = cbxInstance->currentText() != "N/A";
        for (int i = 0; i < WorkingMetrics.Count(); ++i) {
            const TMetric& metric = *WorkingMetrics.Get(i);
            if (metric.Name.empty() || (instancesApply && hasInstances_ && metric.Instance.empty())) {
                Warn(listVisible_ ? "One of the metrics you have defined is not complete.\r\n\r\n"
                                    "Please select a metric name and an instance for each metric."
                                  : "The metric you have defined is not complete.\r\n\r\n"
                                    "Please select a metric name and an instance.");
                return;
            }
        }
    }
    if (BoundsRequestPending()) {
        WaitForBounds();
        return;
    }
    // A thrown error is shown and keeps the dialog open; a false result (the pause was not
    // granted) keeps it open without a message.
    try {
        if (ApplyMetricsToHolder())
            accept();
    } catch (const std::exception& e) {
        Notifier().ShowBox(TBoxKind::Error, e.what());
    }
}

// The bounds are awaited on a GUI timer: the answer reruns OK; Cancel on the wait box, or a
// refresh thread that has ended meanwhile, ends the wait with nothing changed.
void TfrmMetricProperties::WaitForBounds() {
    // A second wait is not started while one runs.
    if (boundsWait_)
        return;
    // The box has no parent and deletes itself on close; its cancel callback forgets the request
    // and ends the wait without running OK.
    auto* box = new TfrmPleaseWait(nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("MetricPropertiesWait");
    box->ShowMessage("Please wait...", [this] {
        boundsPending_.reset();
        EndBoundsWait();
    });
    boundsWait_ = new QTimer(this);
    boundsWait_->setProperty("box", QVariant::fromValue<QObject*>(box));
    // Polls every 50 ms. No pending request ends the wait; a request without a connection is
    // dropped; a missing or finished thread is answered here with nothing, which makes
    // ReceiveMetricBounds run OK again.
    connect(boundsWait_, &QTimer::timeout, this, [this] {
        TLiveConnection* live = boundsPending_ ? boundsPending_->Live : nullptr;
        if (!boundsPending_) {
            EndBoundsWait();
        } else if (!live) {
            boundsPending_.reset();
            EndBoundsWait();
        } else if (!live->RefreshThread || live->RefreshThread->Finished) {
            // Nobody will answer: the catalogue's values stand.
            ReceiveMetricBounds(*live, boundsPending_->Request, std::nullopt, std::nullopt);
        }
    });
    boundsWait_->start(50);
}

// The timer is deleted later because this can run inside its own timeout handler.
void TfrmMetricProperties::EndBoundsWait() {
    if (!boundsWait_)
        return;
    if (auto* box = qobject_cast<QWidget*>(boundsWait_->property("box").value<QObject*>()))
        box->close();
    boundsWait_->deleteLater();
    boundsWait_ = nullptr;
}

// Without a component there is nothing to write, and true lets the dialog close.
bool TfrmMetricProperties::ApplyMetricsToHolder() {
    if (!Component)
        return true;
    TComponentHolder& holder = *Component;
    if (ThresholdsOnly) {
        // Only bands change: each holder's lock is enough.
        WithHolderLock(holder, [&] {
            // Working copies and the holder's metrics match by position, limited by the shorter
            // list.
            for (int i = 0; i < WorkingMetrics.Count() && i < holder.Metrics->Count(); ++i)
                CopyThresholds(WorkingMetrics.Get(i)->Thresholds, holder.Metrics->Get(i)->Thresholds);
        });
        std::vector<IHolderPort*> redrawn{&holder};
        if (hooks_.FindGroupMembers)
            for (int i = 0; i < holder.Metrics->Count(); ++i) {
                TMetric& metric = *holder.Metrics->Get(i);
                if (metric.GroupIndex <= 0)
                    continue;
                // Every group member of a grouped metric takes the same bands under its own
                // component's lock, and each component is listed once for the redraw.
                for (TMetric* member : hooks_.FindGroupMembers(metric, holder))
                    if (IHolderPort* other = member->Component()) {
                        WithHolderLock(*other, [&] { CopyThresholds(metric.Thresholds, member->Thresholds); });
                        if (std::find(redrawn.begin(), redrawn.end(), other) == redrawn.end())
                            redrawn.push_back(other);
                    }
            }
        // Each widget is drawn again at once from its last readings, graded by the new bands:
        // the apply builds item widgets anew, and without the stored values they would stay
        // empty until the next refresh. A stored value is no reading: nothing is recorded.
        for (IHolderPort* shown : redrawn)
            WithHolderLock(*shown, [&] { shown->ApplyProperties(false, false); });
        if (holder.GetIsOnCustomPage() && hooks_.MarkCustomPagesModified)
            hooks_.MarkCustomPagesModified(holder);
        return true;
    }
    // Without a chosen connection nothing is written, and the dialog still closes.
    TLiveConnection* live = ChosenConnection();
    if (!live)
        return true;
    // Metrics never change beside a running cycle: the chosen connection's thread is held
    // paused, and the one the component leaves (its thread walks the metrics unregistered here).
    std::vector<TLiveConnection*> concerned{live};
    if (holder.LiveConnection && holder.LiveConnection != live)
        concerned.push_back(holder.LiveConnection);
    // A refused or cancelled pause leaves the component as it was and keeps the dialog open. holds
    // stays in scope for the rest of the function, so the threads remain held through the group
    // replacement.
    const std::optional<TPauseHolds> holds = PauseAndWaitWithBox(concerned);
    if (!holds)
        return false;
    {
        std::lock_guard hold(holder.Lock);
        // Under the holder's lock the old metrics are unregistered before being cleared, the
        // source is switched and fresh copies of the working metrics are added; registration
        // follows after the lock is released.
        holder.UnregisterMetrics();
        holder.Metrics->Clear();
        holder.SetLiveConnection(live);
        holder.SetDatasourceConnection(live->FindDatasourceConnection(DatasourceName));
        holder.Dataset = Chosen(cbxDataset);
        holder.SetAObject(Chosen(cbxObject));
        for (int i = 0; i < WorkingMetrics.Count(); ++i) {
            auto* copy = new TMetric;
            CopyMetricWithCatalogueFacts(*WorkingMetrics.Get(i), *copy);
            holder.Metrics->Add(copy);
        }
        ReloadCatalogInfo(holder);
    }
    holder.RegisterMetrics(true);
    // Every other member of a group takes this metric's place in its own component. The
    // datasource knows components by their metrics: each is unregistered before and registered
    // again after, and its values come with this component's refresh. Group members share the
    // connection, whose thread is still held.
    std::vector<TComponentHolder*> members;
    if (hooks_.FindGroupMembers)
        for (int i = 0; i < holder.Metrics->Count(); ++i) {
            const TMetric& metric = *holder.Metrics->Get(i);
            if (metric.GroupIndex <= 0)
                continue;
            // The component itself is skipped, as its metrics were just written above.
            for (TMetric* member : hooks_.FindGroupMembers(metric, holder)) {
                auto* other = dynamic_cast<TComponentHolder*>(member->Component());
                if (!other || other == &holder)
                    continue;
                ReplaceGroupMember(*other, *member, metric);
                if (std::find(members.begin(), members.end(), other) == members.end())
                    members.push_back(other);
            }
        }
    // Requests one refresh for this component and the group members' components.
    PostComponentRefresh(*live, members);
    if (holder.GetIsOnCustomPage() && hooks_.MarkCustomPagesModified)
        hooks_.MarkCustomPagesModified(holder);
    return true;
}

// With the component's connection held paused.
void TfrmMetricProperties::ReplaceGroupMember(TComponentHolder& component, TMetric& member, const TMetric& metric) {
    // The component is unregistered and registered again only when it was registered before. The
    // member is replaced at its own position, so the component's metric order stays; a member no
    // longer in the list leaves only the catalogue reload.
    const bool registered = component.GetMetricsRegistered();
    {
        std::lock_guard hold(component.Lock);
        if (registered) // a metric never added is not deleted either
            component.UnregisterMetrics();
        const int index = component.Metrics->IndexOf(&member);
        if (index >= 0) {
            auto* copy = new TMetric;
            CopyMetricWithCatalogueFacts(metric, *copy);
            component.Metrics->Delete(index); // frees member
            component.Metrics->Insert(copy, index);
        }
        ReloadCatalogInfo(component);
    }
    if (registered)
        component.RegisterMetrics(true);
}

// One request covers this component's datasource and one entry per metric,
// "<dataset>;<object>;<name>=<kInitialRefreshCount>", e.g. "DS;Obj;cpu=2". The members' components
// are listed after this one so their values come with the same refresh.
void TfrmMetricProperties::PostComponentRefresh(TLiveConnection& live, const std::vector<TComponentHolder*>& members) {
    if (!live.RefreshThread || !Component)
        return;
    TComponentRefreshRequest request;
    request.RequestDatasources.push_back(Component->GetDatasourceName());
    request.RequestEntries.emplace_back();
    for (int i = 0; i < Component->Metrics->Count(); ++i)
        request.RequestEntries.back().push_back(Component->Dataset + ";" + Component->AObject + ";" +
                                                Component->Metrics->Get(i)->Name + "=" +
                                                std::to_string(kInitialRefreshCount));
    request.RequestComponents.push_back(Component);
    request.RequestComponents.insert(request.RequestComponents.end(), members.begin(), members.end());
    live.RefreshThread->RequestComponentRefresh(std::move(request));
}

void TfrmMetricProperties::done(int result) {
    // Closing: an unanswered request is forgotten, the copies go, the hint closes.
    EndBoundsWait();
    instancesPending_.reset();
    boundsPending_.reset();
    lvMetrics->clear();
    WorkingMetrics.Clear();
    // ThresholdsOnly is reset so the next run starts in full mode unless the caller sets it again.
    ThresholdsOnly = false;
    if (hooks_.GettingStarted && hintShown_)
        if (TfrmGettingStarted* hint = hooks_.GettingStarted(); hint && hint->Showing())
            hint->close();
    QDialog::done(result);
}

// Binds the page source into a lookup for the FindGroupMembers hook: members are searched in the
// component's own group scope, among the pages current at call time, with the component given as
// the last argument.
std::function<std::vector<TMetric*>(const TMetric&, const TComponentHolder&)>
GroupMemberLookup(std::function<std::vector<TVirtualTemplate*>()> pages) {
    return [pages = std::move(pages)](const TMetric& metric, const TComponentHolder& component) {
        return FindGroupMetrics(metric.GroupIndex, component.GetGroupScope(), pages(), &component);
    };
}

// Component is set only for the run and cleared after exec; list components are edited without the
// metric list. Returns the result of exec.
int ShowMetricProperties(TfrmMetricProperties& dialog, TComponentHolder& holder, bool thresholdsOnly,
                         int initialMetricIndex) {
    dialog.Component = &holder;
    dialog.ThresholdsOnly = thresholdsOnly;
    dialog.InitialMetricIndex = initialMetricIndex;
    dialog.SetMetricListVisible(holder.Kind != ckList);
    const int result = dialog.exec();
    dialog.Component = nullptr;
    return result;
}

} // namespace zt
