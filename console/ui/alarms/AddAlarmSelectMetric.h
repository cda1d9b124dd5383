#pragma once
// "Select Metric": the alarm wizard's page for the watched metric. Datasets, objects and metrics
// come from the catalogues of every datasource of the alarm's package; the instances of an
// object are asked of the refresh threads of the alarm's live connections
// (RequestAlarmInstances) and arrive, one answer per connection, in ReceiveAlarmInstances.
#include "console/alarms/Alarms.h"

#include <QDialog>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace zt {

class TLiveConnection;
struct TInstancesRequest;

class TfrmAddAlarmSelectMetric : public QDialog {
public:
    inline static const char* const RetrievingInstances = "Retrieving instances...";
    inline static const char* const AllInstances = "<All Instances>";
    inline static const char* const TotalInstance = "<Total>";

    explicit TfrmAddAlarmSelectMetric(QWidget* parent = nullptr);

    // Set before the page is shown.
    std::string PackageName;
    std::string Datasource;
    std::string PresetDataset, PresetObject, PresetMetric, PresetInstance;
    TMetricValueAlarmConnections Connections; // whose refresh threads are asked for instances

    // What the page found.
    bool HasInstances = false;
    int AskedCount = 0;
    int AnsweredCount = 0;
    std::vector<std::string> CollectedInstances;

    QComboBox* cbxDataset;
    QComboBox* cbxObject;
    QComboBox* cbxMetric;
    QComboBox* cbxInstance; // also takes typed text
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // GUI thread: one connection's answer to an instance request; only the answers to the
    // latest request count.
    void ReceiveAlarmInstances(TLiveConnection& live, const TInstancesRequest& request,
                               const std::vector<std::string>& instances);

    // The choices, as the user makes them.
    void DatasetChosen();
    void ObjectChosen();

    // The page's result on OK.
    std::string Dataset() const;
    std::string Object() const;
    std::string Metric() const;
    std::string Instance() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void RequestAlarmInstances();
    void ShowCollected();
    void btnOKClick();
    std::vector<std::string> PackageDatasources() const;

    // Every request has its own number; a connection asked again for another object may still
    // answer the earlier request first.
    std::uint64_t requestId_ = 0;
    std::set<std::string> awaiting_; // connections asked by request requestId_ and not yet answered
};

} // namespace zt
