/*
 * Drives the "Select Metric" page as a cascade of combo boxes. Showing the page fills the datasets
 * of every datasource of PackageName; choosing a dataset fills its objects; choosing a performance
 * object fills its metrics and then either asks the live connections' refresh threads for
 * instances or shows the not-available entry. Each step clears and disables the boxes below it and
 * bumps requestId_, so ReceiveAlarmInstances drops answers meant for an earlier choice. The preset
 * fields are used once each as the cascade passes their level, so an edited alarm reopens on its
 * old choice.
 */
#include "console/ui/alarms/AddAlarmSelectMetric.h"

#include "console/core/LiveConnection.h"
#include "console/core/MetricCatalog.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/core/ports/IRequestDialogPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace zt {

namespace {

// Sorting first lets std::unique drop every repeat, so a name offered by several datasources is
// shown once; for example {"b","a","b"} becomes {"a","b"}.
void SortUnique(std::vector<std::string>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Filling leaves no entry selected (index -1), so Chosen reads an empty string until the user or
// SelectPreset picks one.
void Fill(QComboBox* box, const std::vector<std::string>& entries) {
    box->clear();
    for (const std::string& entry : entries)
        box->addItem(QString::fromStdString(entry));
    box->setCurrentIndex(-1);
}

// Selects the preset entry; false (nothing selected) when the list lacks it.
bool SelectPreset(QComboBox* box, const std::string& preset) {
    const int index = box->findText(QString::fromStdString(preset), Qt::MatchExactly);
    box->setCurrentIndex(index);
    return index >= 0;
}

void Warn(const std::string& text) { Notifier().ShowBox(TBoxKind::Warning, text); }

// Tests the index rather than the text, so a box that Fill or SelectPreset left at -1 counts as no
// choice.
std::string Chosen(const QComboBox* box) {
    return box->currentIndex() < 0 ? std::string() : box->currentText().toStdString();
}

} // namespace

TfrmAddAlarmSelectMetric::TfrmAddAlarmSelectMetric(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select Metric");
    SetDialogBorder(this);
    cbxDataset = new QComboBox(this);
    cbxObject = new QComboBox(this);
    cbxMetric = new QComboBox(this);
    cbxInstance = new QComboBox(this);
    // Editable so an instance no connection reported can still be typed; NoInsert keeps typed text
    // out of the list.
    cbxInstance->setEditable(true);
    cbxInstance->setInsertPolicy(QComboBox::NoInsert);
    for (QComboBox* box : {cbxDataset, cbxObject, cbxMetric, cbxInstance})
        box->setMinimumWidth(200);
    auto* buttons = OkCancelRow(this, btnOK, btnCancel);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Dataset:", this), 0, 0);
    grid->addWidget(cbxDataset, 0, 1);
    grid->addWidget(new QLabel("Object:", this), 1, 0);
    grid->addWidget(cbxObject, 1, 1);
    grid->addWidget(new QLabel("Metric:", this), 2, 0);
    grid->addWidget(cbxMetric, 2, 1);
    grid->addWidget(new QLabel("Instance:", this), 3, 0);
    grid->addWidget(cbxInstance, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
    FixClientSize(this, 300, 150);

    // The lower boxes stay disabled until the level above them has been chosen.
    cbxObject->setEnabled(false);
    cbxMetric->setEnabled(false);
    cbxInstance->setEnabled(false);

    // activated is emitted only for a choice made by the user, not for setCurrentIndex, so Fill
    // and SelectPreset never re-enter the cascade; the preset chain calls DatasetChosen and
    // ObjectChosen itself.
    connect(cbxDataset, &QComboBox::activated, this, [this] { DatasetChosen(); });
    connect(cbxObject, &QComboBox::activated, this, [this] { ObjectChosen(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<std::string> TfrmAddAlarmSelectMetric::PackageDatasources() const {
    try {
        return ListPackageDatasources(PackageName);
    } catch (const std::exception&) {
        return {}; // a pack that cannot be asked offers nothing
    }
}

void TfrmAddAlarmSelectMetric::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The base event runs first, then the page is centred, then refilled for this showing.
    CenterOnScreen(this);
    FormShow();
}

void TfrmAddAlarmSelectMetric::FormShow() {
    ++requestId_; // an answer still under way belongs to the page's last showing
    awaiting_.clear();
    AskedCount = AnsweredCount = 0;
    CollectedInstances.clear();
    HasInstances = false;
    for (QComboBox* box : {cbxObject, cbxMetric, cbxInstance}) {
        box->clear();
        box->setEnabled(false);
    }
    cbxInstance->setEditText({});
    std::vector<std::string> datasets;
    for (const std::string& datasource : PackageDatasources())
        Datasource_GetDatasets(datasource, datasets);
    SortUnique(datasets);
    Fill(cbxDataset, datasets);
    // A matched preset dataset calls DatasetChosen directly, which then uses PresetObject and may
    // go on into ObjectChosen and PresetMetric.
    if (!PresetDataset.empty()) {
        if (SelectPreset(cbxDataset, PresetDataset))
            DatasetChosen();
        else
            Warn("The dataset chosen (" + PresetDataset + ") is no longer installed.");
    }
    // The presets are cleared whether or not they matched, so a later choice by the user is never
    // steered by them; PresetInstance is left for ShowCollected.
    PresetDataset.clear();
    PresetObject.clear();
    PresetMetric.clear();
}

void TfrmAddAlarmSelectMetric::DatasetChosen() {
    ++requestId_; // answers still under way belong to an earlier choice
    awaiting_.clear();
    for (QComboBox* box : {cbxMetric, cbxInstance}) {
        box->clear();
        box->setEnabled(false);
    }
    cbxInstance->setEditText({});
    cbxObject->setEnabled(true);
    const std::string dataset = Chosen(cbxDataset);
    std::vector<std::string> objects;
    for (const std::string& datasource : PackageDatasources())
        Datasource_GetObjects(datasource, dataset, objects);
    SortUnique(objects);
    Fill(cbxObject, objects);
    if (PresetObject.empty())
        return;
    // The preset is taken and cleared before ObjectChosen runs, so it applies only to the first
    // fill after the page is shown.
    const std::string preset = PresetObject;
    PresetObject.clear();
    if (SelectPreset(cbxObject, preset))
        ObjectChosen();
    else
        Warn("The object chosen (" + preset + ") no longer exists.");
}

void TfrmAddAlarmSelectMetric::ObjectChosen() {
    ++requestId_;
    awaiting_.clear();
    for (QComboBox* box : {cbxMetric, cbxInstance}) {
        box->clear();
        box->setEnabled(false);
    }
    cbxInstance->setEditText({});
    const std::string dataset = Chosen(cbxDataset);
    const std::string object = Chosen(cbxObject);
    std::string datasource;
    // Looks up which datasource of the package serves this dataset and object; that name is kept
    // in Datasource and goes into the instance request.
    Datasource_FindForObject(dataset, object, PackageName, datasource);
    Datasource = datasource;
    HasInstances = false;
    Datasource_FindObject(datasource, dataset, object, HasInstances);
    // The default is the refused kind, so a failed lookup ends in the warning below.
    int kind = InformationObject;
    try {
        std::string name, prefix, suffix, total;
        Datasource_GetObjectType(datasource, dataset, object, kind, name, prefix, suffix, total);
    } catch (const std::exception&) {
        kind = InformationObject; // no datasource of the package has it any more
    }
    // Only performance objects are allowed; resetting the object to -1 makes OK report the object
    // as missing.
    if (kind != PerformanceObject) {
        Warn("You cannot define an alarm from any metrics from this object because\r\n"
             "it contains metrics that are information based.");
        cbxObject->setCurrentIndex(-1);
        return;
    }
    std::vector<std::string> metrics;
    for (const std::string& each : PackageDatasources())
        for (std::string& name : GetCatalogMetrics(each, dataset, object))
            metrics.push_back(std::move(name));
    SortUnique(metrics);
    cbxMetric->setEnabled(true);
    Fill(cbxMetric, metrics);
    // A preset metric is used once; if it is missing, the box is left empty after the warning.
    const std::string preset = PresetMetric;
    PresetMetric.clear();
    if (!preset.empty() && !SelectPreset(cbxMetric, preset))
        Warn("The metric chosen (" + preset + ") no longer exists.");
    // The object box is locked while the request is running; the first answer or ShowCollected
    // unlocks it.
    if (HasInstances) {
        cbxObject->setEnabled(false);
        RequestAlarmInstances();
    } else {
        // An object without instances gets one selected, disabled entry, and Instance() still
        // returns it because HasInstances is false.
        Fill(cbxInstance, {NotAvailableInstance});
        cbxInstance->setCurrentIndex(0);
        cbxInstance->setEnabled(false);
    }
}

void TfrmAddAlarmSelectMetric::RequestAlarmInstances() {
    std::vector<std::string> asked;
    // Individual mode asks the listed connections; otherwise every stored connection of the
    // package is asked.
    if (Connections.Individual) {
        asked = Connections.Connections;
    } else {
        for (const TStoredConnection& connection : ListConnections())
            if (connection.Package == PackageName)
                asked.push_back(connection.Name);
    }
    Fill(cbxInstance, {RetrievingInstances});
    cbxInstance->setCurrentIndex(0);
    cbxInstance->setEnabled(false);
    // Lets the waiting text paint before the requests go out.
    QApplication::processEvents();

    AskedCount = AnsweredCount = 0;
    CollectedInstances.clear();
    awaiting_.clear();
    // One request is reused for every connection with only Connection changed; the incremented
    // requestId_ makes answers to any earlier request stale.
    TInstancesRequest request{Datasource, Chosen(cbxDataset), Chosen(cbxObject), {},
                              AlarmWizardRequester, ++requestId_};
    for (const std::string& name : asked) {
        TLiveConnection* live = FindLiveConnection(name);
        // Connections that are offline, have no refresh thread or appear twice in the list are
        // skipped, so AskedCount counts exactly the answers to expect.
        if (!live || !live->Connected || !live->RefreshThread || awaiting_.count(name))
            continue;
        request.Connection = name;
        awaiting_.insert(name);
        ++AskedCount;
        live->RefreshThread->RequestInstances(request);
    }
    // With nothing asked, ShowCollected sees 0 >= 0 and shows a finished list holding only
    // AllInstances.
    if (AskedCount == 0)
        ShowCollected();
}

void TfrmAddAlarmSelectMetric::ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                                                     const std::vector<std::string>& instances) {
    // Only the answers to the latest request count; one to an earlier choice (or one that
    // comes after the page closed) would bring another object's instances, and take the
    // place of the answer still to come.
    if (request.RequestId != requestId_ || awaiting_.erase(live.Name) == 0)
        return;
    cbxObject->setEnabled(true);
    // Empty instance names from an answer are dropped.
    for (const std::string& name : instances)
        if (!name.empty())
            CollectedInstances.push_back(name);
    ++AnsweredCount;
    ShowCollected();
}

void TfrmAddAlarmSelectMetric::ShowCollected() {
    // With 3 connections asked, the first 2 answers show only the raw partial list, without
    // AllInstances.
    const bool complete = AnsweredCount >= AskedCount;
    std::vector<std::string> shown = CollectedInstances;
    if (complete) {
        // Collected {"b","<Total>","a","b"} sorts to {"<Total>","a","b"}; the rotate moves Total
        // to the end, giving {"a","b","<Total>"}, and AllInstances is appended last. The result
        // replaces CollectedInstances.
        SortUnique(shown);
        const auto total = std::find(shown.begin(), shown.end(), TotalInstance);
        if (total != shown.end())
            std::rotate(total, total + 1, shown.end());
        shown.push_back(AllInstances);
        CollectedInstances = shown;
    }
    cbxObject->setEnabled(true);
    Fill(cbxInstance, shown);
    cbxInstance->setEnabled(true);
    // Fill drops the selection, so the preset is selected again after every refill; if it is
    // missing, any typed text is cleared.
    if (!SelectPreset(cbxInstance, PresetInstance))
        cbxInstance->setEditText({});
    // The preset is kept until the last answer: it may be an instance only a later one has.
    if (complete)
        PresetInstance.clear();
}

std::string TfrmAddAlarmSelectMetric::Dataset() const { return Chosen(cbxDataset); }
std::string TfrmAddAlarmSelectMetric::Object() const { return Chosen(cbxObject); }
std::string TfrmAddAlarmSelectMetric::Metric() const { return Chosen(cbxMetric); }

// While the box waits for answers it holds no instance, only the waiting text.
std::string TfrmAddAlarmSelectMetric::Instance() const {
    // For an object without instances this returns the disabled not-available entry; while answers
    // are still pending it returns empty, so OK refuses.
    return cbxInstance->isEnabled() || !HasInstances ? cbxInstance->currentText().toStdString()
                                                     : std::string();
}

void TfrmAddAlarmSelectMetric::btnOKClick() {
    QComboBox* empty = nullptr;
    // The first empty field in cascade order gets the warning and the focus; an instance is
    // required only when the object has instances.
    if (Dataset().empty())
        empty = cbxDataset;
    else if (Object().empty())
        empty = cbxObject;
    else if (Metric().empty())
        empty = cbxMetric;
    else if (HasInstances && Instance().empty())
        empty = cbxInstance;
    if (empty) {
        Warn("All of the fields have not been entered.");
        empty->setFocus();
        return;
    }
    accept();
}

} // namespace zt
