// A chart, a text and a table on a page of a real live connection, served by the scriptable
// test datasource and the real refresh thread (on a virtual clock): the values of three cycles
// arrive in the widgets' models in their band colours and reach the metric model, whose
// history and alarm checks run through the rig's fakes.
#include "console/widgets/ComponentHolder.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/widgets/ALChartModel.h"
#include "console/widgets/ChartFuncts.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/MonStringGridModel.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/MonText.h"
#include "console/widgets/TextFuncts.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/ConnectionRig.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zt {
namespace {

using test::ConnectionRig;
using Lines = std::vector<std::string>;

const char kCatalog[] = R"xml(<?xml version="1.0"?>
<DATASOURCE NAME="DS" VERSION="1.0">
  <DATASET NAME="Data">
    <OBJECT NAME="CPU" TYPE="Performance" HAS-INSTANCES="false">
      <METRIC ID="Load" NAME="Load (percent)" SUFFIX="%"><BOUNDS MIN="0" MAX="100"/></METRIC>
    </OBJECT>
    <OBJECT NAME="Disk" TYPE="Performance" HAS-INSTANCES="true" INSTANCE-NAME="Drive">
      <METRIC ID="Free" NAME="Free"><BOUNDS MIN="0" MAX="100"/></METRIC>
    </OBJECT>
  </DATASET>
</DATASOURCE>)xml";

class BinderRefreshTest : public ::testing::Test {
protected:
    BinderRefreshTest() {
        datasource_.emplace(rig_.InstallDatasource("DS", R"(
value Data;CPU;Load = 10 | 60 | 90
value Data;Disk;Free@C: = 40 | 50 | 95
value Data;Disk;Free@D: = 70 | 30
instances Data;Disk = C: | D: | <Total>
)"));
        rig_.Program.WriteFile("Datasources/DS/Metrics.cfg", kCatalog);
        rig_.InstallPack("Pack", "Available=1");
        rig_.LoadDatasources();
        live_ = &rig_.AddConnection("Server A", "Pack", {"DS"});
        std::string error;
        EXPECT_TRUE(live_->ConnectAll(error)) << error;
        canvas_.resize(500, 400);
        page_ = &canvas_.AddPage(std::make_unique<TVirtualTemplate>());
        page_->LiveConnection = live_;
    }
    ~BinderRefreshTest() override {
        if (live_->RefreshThread)
            StopRefreshThread(*live_);
        canvas_.Pages.clear();
    }

    TComponentHolder& AddHolder(TComponentKind kind, const std::string& object, const std::string& key) {
        TComponentHolder& holder = page_->AddComponent();
        holder.SetKind(kind);
        holder.LiveConnection = live_;
        holder.SetDatasourceConnection(live_->GetDatasourceConnection(0));
        holder.Dataset = "Data";
        holder.SetAObject(object);
        auto* metric = new TMetric;
        const size_t at = key.find('@');
        metric->SetInstance(at == std::string::npos ? "" : key.substr(at + 1));
        holder.Metrics->Add(metric);
        metric->SetName(key.substr(0, at));
        metric->MaxAuto = false;
        metric->Max = 100;
        metric->Thresholds.Clear();
        metric->Thresholds.Add(false, 1, 50);
        metric->Thresholds.Add(false, 3, 80);
        metric->Thresholds.Add(true, 6, 0);
        return holder;
    }
    void RunCycles(int n) {
        rig_.Window.OnStep = [this, n](const std::string& step) {
            if (step == "RepaintPageItems Server A" && rig_.Window.Count("RepaintPageItems") == n)
                live_->RefreshThread->Terminate();
        };
        live_->StartRefreshThread(rig_.Clock.Timing());
        ASSERT_TRUE(rig_.Pump([&] { return live_->RefreshThread->Finished.load(); }));
        ASSERT_TRUE(StopRefreshThread(*live_));
        rig_.Window.OnStep = nullptr;
    }

    ConnectionRig rig_;
    std::optional<test::TestDatasource> datasource_;
    TLiveConnection* live_ = nullptr;
    TMonTemplateHolder canvas_;
    TVirtualTemplate* page_ = nullptr;
};

TEST_F(BinderRefreshTest, RefreshThreadShowsValuesInChartTextAndTable) {
    TComponentHolder& chart = AddHolder(ckChart, "CPU", "Load");
    TComponentHolder& text = AddHolder(ckText, "CPU", "Load");
    TComponentHolder& table = AddHolder(ckTable, "Disk", std::string("Free@") + AllInstancesName);
    for (TComponentHolder* holder : {&chart, &text, &table})
        holder->RegisterMetrics(true);
    EXPECT_EQ(TGridFuncts::GridOf(table).Cells().Text(0, 1), "Initializing...");
    RunCycles(3);

    // Chart: one series with the three values, coloured by the last one's band.
    TALChartModel& model = TChartFuncts::ChartOf(chart);
    ASSERT_EQ(model.SeriesCount(), 1);
    std::vector<double> shown;
    for (const TALChartValue& value : model.Series(0)->Values())
        shown.push_back(value.Value);
    EXPECT_EQ(shown, (std::vector<double>{10, 60, 90}));
    EXPECT_EQ(model.Series(0)->Color(), clRed);
    EXPECT_EQ(model.Series(0)->Name(), "Load"); // the unit in brackets is left out
    EXPECT_EQ(model.Snapshot().Props.YAxisMax, 100);
    EXPECT_EQ(model.Snapshot().Props.MessageOnTop, "");

    // Text: the last value in its band colour.
    EXPECT_EQ(TTextFuncts::TextOf(text).Text(), "<c:clRed>90.00%\r\n");

    // Table: one row per instance (the total dropped), D: gone after its last value.
    const TMonGridCells cells = TGridFuncts::GridOf(table).Cells();
    Lines rows;
    for (int r = 0; r < cells.RowCount(); ++r)
        rows.push_back(cells.Text(0, r) + "|" + cells.Text(1, r));
    EXPECT_EQ(rows, (Lines{"Drive|Free", "C:|95.00", "D:|30.00"}));
    EXPECT_EQ(cells.Colors[1][1], clRed);
    EXPECT_EQ(cells.Colors[1][2], clLime);

    // The metric model took every reading: history stored, alarms checked once per cycle.
    const TMetric& load = *chart.Metrics->Get(0);
    EXPECT_EQ(load.RefreshCount, 3u);
    EXPECT_EQ(load.History.Value.toDouble(), 90);
    EXPECT_EQ(load.History.Severity, 6);
    const TMetric& drive = *table.Metrics->Get(0)->Instances->Find("Free", "C:");
    EXPECT_EQ(drive.History.Severity, 6);
    EXPECT_EQ(drive.RefreshCount, 3u);
    const auto checks = rig_.Alarms.Checks();
    EXPECT_EQ(std::count_if(checks.begin(), checks.end(), [&](const auto& c) { return c.Metric == &load; }), 3);
}

} // namespace
} // namespace zt
