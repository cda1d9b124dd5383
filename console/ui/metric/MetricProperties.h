#pragma once
// "Metric Properties": binds a dashboard component to metrics and edits each metric's bounds,
// number format and threshold bands. It works on copies of the component's metrics and writes
// them back on OK; in thresholds-only mode ("Edit Thresholds...") only the bands change. One
// instance lives for the whole run.
//
// Instance lists and datasource bounds are asked of the connection's refresh thread and come
// back through the main window's IRequestDialogPort (ReceiveInstances, ReceiveMetricBounds).
// An answer is used only when it answers the request still awaited: same connection, same
// request, and (for bounds) the same working metric; anything else is dropped.
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/forms/FormDialog.h"
#include "console/ui/program/GettingStarted.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QTreeWidget;

namespace zt {

class TComponentHolder;
class TLiveConnection;
class TMonAlarmGuage;
class TThresholdBandEditor;
class TVirtualTemplate;
class TfrmGroupIndex;
class TUpDown;

inline constexpr char RetrievingInstancesEntry[] = "Retrieving instances...";
inline constexpr char UndefinedMetricCaption[] = "<Undefined>";

// An instance list as the instance box shows it: empty names dropped, sorted, "<Total>" last,
// "<All Instances>" appended.
std::vector<std::string> ArrangeInstances(std::vector<std::string> names);

// What the dialog needs of the main window (GUI thread; what is left empty is skipped).
struct TMetricPropertiesHooks {
    std::function<void()> ShowHelp;
    // The getting-started hint window, made on first use.
    std::function<TfrmGettingStarted*()> GettingStarted;
    // A component on a custom page marks its page set modified.
    std::function<void(TComponentHolder&)> MarkCustomPagesModified;
    // The other members of metric's history group (components of the same scope).
    std::function<std::vector<TMetric*>(const TMetric& metric, const TComponentHolder& component)>
        FindGroupMembers;
    // The group index dialog ("Set group index" stays disabled without it).
    std::function<TfrmGroupIndex*()> GroupIndexDialog;
};

// The program's FindGroupMembers: the members of a metric's group among the components of
// the pages, in the component's group scope, the component itself left out.
std::function<std::vector<TMetric*>(const TMetric&, const TComponentHolder&)>
GroupMemberLookup(std::function<std::vector<TVirtualTemplate*>()> pages);

class TfrmMetricProperties : public TOkCancelDialog {
public:
    // What the program plugged in (read by the test of the program's wiring).
    const TMetricPropertiesHooks& Hooks() const { return hooks_; }
    static constexpr int ListHeight = 580;   // the least height with the metric list
    static constexpr int NoListHeight = 472; // the fixed height without it

    explicit TfrmMetricProperties(TMetricPropertiesHooks hooks = {}, QWidget* parent = nullptr);
    ~TfrmMetricProperties() override;

    // Set by the opener.
    TComponentHolder* Component = nullptr;
    bool ThresholdsOnly = false;
    int InitialMetricIndex = -1;
    void SetMetricListVisible(bool visible);
    bool MetricListVisible() const { return listVisible_; }

    // Own state.
    TMetrics WorkingMetrics;
    std::string DatasourceName; // whose catalogue holds the chosen object
    bool BoundsRequestPending() const { return boundsPending_.has_value(); }
    bool InstancesRequestPending() const { return instancesPending_.has_value(); }
    TMetric* SelectedMetric() const;

    // Answers of the refresh thread (GUI thread).
    void ReceiveInstances(TLiveConnection& live, const TInstancesRequest& request,
                          const std::vector<std::string>& instances);
    void ReceiveMetricBounds(TLiveConnection& live, const TBoundsRequest& request,
                             const std::optional<double>& minimum, const std::optional<double>& maximum);

    QComboBox* cbxConnection;
    QComboBox* cbxDataset;
    QComboBox* cbxObject;
    QWidget* panMetricList;
    QTreeWidget* lvMetrics;
    QPushButton* btnAddMetric;
    QPushButton* btnDeleteMetric;
    QPushButton* btnMetricUp;
    QPushButton* btnMetricDown;
    QTabWidget* pcMetrics;
    QWidget* tsMetric;
    QWidget* tsThresholds;
    QWidget* tsMisc;
    QComboBox* cbxCounter;
    QComboBox* cbxInstance;
    QPlainTextEdit* memDescription;
    QWidget* panThresholds;
    TMonAlarmGuage* magThresholds;
    QLabel* lblRangeMin;
    QLabel* lblRangeMax;
    QTableWidget* asgThresholds;
    QPushButton* btnAdd;
    QPushButton* btnInsert;
    QPushButton* btnDelete;
    QCheckBox* chbPercentage;
    QLabel* lblTextualThresholds;
    QLineEdit* edtMin;
    QLineEdit* edtMax;
    QLabel* lblMinSuffix;
    QLabel* lblMaxSuffix;
    QCheckBox* chbMinThresholdsOnly;
    QCheckBox* chbMaxThresholdsOnly;
    QCheckBox* chbAutoMin;
    QCheckBox* chbAutoMax;
    QLineEdit* edtDecimals;
    TUpDown* udDecimals;
    QPushButton* btnSetGroupIndex;
    QLabel* lblGroupIndex;
    QPushButton* btnHelp;

    // Handlers, public so tests drive what a click does.
    void btnOKClick() override;
    void btnAddMetricClick();
    void btnDeleteMetricClick();
    void MoveMetric(int step);
    void SelectMetric(int index);
    void ChooseObject(const QString& object);
    void ChooseCounter(const QString& displayName);
    void ChooseInstance(const QString& instance);
    // Leaves the bound edits (their number into the metric).
    void CommitMinEdit();
    void CommitMaxEdit();
    // Opens a tab the way a click does: false (with the refusal shown) when it may not open.
    bool SelectTab(int index);
    // A grid end edited: false when the text was refused (the cell shows its old text again).
    bool EditBandEnd(int row, const QString& text);
    // "Set group index" for the selected metric.
    void btnSetGroupIndexClick();

protected:
    void done(int result) override;

private:
    struct TPendingInstances {
        TLiveConnection* Live = nullptr;
        TInstancesRequest Request;
    };
    struct TPendingBounds {
        TLiveConnection* Live = nullptr;
        TBoundsRequest Request;
        TMetric* Metric = nullptr;
    };

    void BuildControls();
    QWidget* BuildMetricTab();
    QWidget* BuildThresholdsTab();
    QWidget* BuildMiscTab();
    void FormShow() override;
    void ShowHint();
    TLiveConnection* ChosenConnection() const;
    void FillDatasets();
    void FillObjects();
    bool ConfirmListClear();
    void ClearMetricList();
    void ObjectChanged();
    void ListMetric(int index);
    void ShowMetric();
    void UpdateListButtons();
    bool TabChangeAllowed(int index);
    void RequestInstances();
    void RequestMetricBounds(TMetric& metric);
    void ApplyBounds(TMetric& metric, bool minimumTaken, bool maximumTaken, double max, double min);
    void ShowBounds();
    void ShowGroupIndex(const TMetric& metric);
    void ShowThresholds();
    void RedrawThresholdGauge();
    void AutoMinClicked(bool on);
    void AutoMaxClicked(bool on);
    void ApplyMinToThresholds();
    void ApplyMaxToThresholds();
    void PercentageClicked(bool on);
    void BandButton(int which);
    void WaitForBounds();
    void EndBoundsWait();
    bool ApplyMetricsToHolder();
    void ReplaceGroupMember(TComponentHolder& component, TMetric& member, const TMetric& metric);
    void PostComponentRefresh(TLiveConnection& live, const std::vector<TComponentHolder*>& members);
    bool MetricKindAccepts(const TMetric& metric) const;
    std::string KindName() const;

    TMetricPropertiesHooks hooks_;
    bool listVisible_ = true;
    bool filling_ = false;        // the dialog is being filled: no questions asked
    bool showingMetric_ = false;  // the boxes show the selected metric: no requests
    bool hintShown_ = false;
    bool hasInstances_ = false;
    bool informationObject_ = false;
    std::string instanceToSelect_;
    std::string previousDataset_, previousObject_;
    std::vector<std::string> descriptions_; // "name=description"
    std::optional<TPendingInstances> instancesPending_;
    std::optional<TPendingBounds> boundsPending_;
    QTimer* boundsWait_ = nullptr; // OK waiting for the bounds
};

// Opens the dialog modally for holder: the metric list shown for every kind but the list
// (which holds one "<All Instances>" metric), initialMetricIndex selected (-1: the first).
int ShowMetricProperties(TfrmMetricProperties& dialog, TComponentHolder& holder, bool thresholdsOnly,
                         int initialMetricIndex = -1);

} // namespace zt
