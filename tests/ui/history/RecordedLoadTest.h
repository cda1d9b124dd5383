#pragma once
// The fixture of the history viewer's and the metric report's tests: one connection
// "Server A" with a history store in the test's program folder whose clock stands at kNow,
// and a holder on object " Processor " with the metric "Load".
#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/DateTime.h"
#include "tests/support/ConnectionRig.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zt::test {

inline constexpr double Minute = 1.0 / 1440;
// A fixed present: 15 March 2023, 12:00:00.
inline const TDateTime kNow = EncodeDayNumber(45000, 12 * 3600 * 1000);

class RecordedLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.Program.WriteFile("Data/.keep", "");
        live_ = &rig_.AddConnection("Server A", "Pack", {});
        MakeHistoryStore(*live_);
        holder_ = &rig_.AddHolder(*live_, "DS", {"Load"});
        holder_->AObject = " Processor ";
        metric_ = holder_->Metrics->Get(0);
        Describe(*metric_, "Load ", false);
    }

    // A history store for live whose clock stands at kNow, recording two hours.
    void MakeHistoryStore(TLiveConnection& live) {
        THistorySetup setup;
        setup.DataFolder = rig_.Program.File("Data");
        setup.Now = [] { return kNow; };
        setup.RecordingWindow = [] { return 2.0 / 24; };
        live.HistoryData = std::make_unique<THistoryData>(live.Name, setup);
    }

    static void Describe(TMetric& metric, const std::string& name, bool textual) {
        metric.DisplayName = name;
        metric.Textual = textual;
        metric.RecordHistory = true;
        metric.History.HasSample = true;
        metric.SetDecimals(2);
        metric.Suffix = textual ? "" : " %";
        metric.Min = 0;
        metric.Max = 100;
        metric.LeftAxisText = "Percent";
    }

    void Add(int id, double minutesAgo, const QVariant& value, int severity, bool textual = false) {
        live_->HistoryData->Add(id, textual, value, std::uint8_t(severity), kNow - minutesAgo * Minute);
    }

    // A member "Other" of Load's group, which has recorded readings of its own; Load holds a
    // reading of a former master (history id 900) 40 minutes ago and one of its own 30.
    TMetric* AddGroupMemberWithFormerMaster() {
        TMetric* member = holder_->AddMetric("Other");
        Describe(*member, "Other", false);
        metric_->GroupIndex = member->GroupIndex = 3;
        member->HistoryMaster = metric_;
        metric_->AddExtraHistoryId(900);
        Add(900, 40, 1, 1);
        Add(metric_->HistoryId, 30, 2, 1);
        Add(member->HistoryId, 20, 3, 1); // never the history of a non-master
        return member;
    }

    ConnectionRig rig_;
    TLiveConnection* live_ = nullptr;
    FakeHolder* holder_ = nullptr;
    TMetric* metric_ = nullptr;
};

} // namespace zt::test
