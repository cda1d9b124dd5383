// The metric model against a real datasource: catalogue facts read when a metric joins a
// holder, and bounds fetched from the plug-in.
#include "console/core/Datasource.h"
#include "console/core/Debug.h"
#include "console/core/Logs.h"
#include "console/core/MetricCopy.h"
#include "console/core/MetricFuncts.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "tests/support/FakeHolder.h"
#include "tests/support/FakeLiveConnection.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/TestDatasource.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

const char kCatalog[] = R"(<?xml version="1.0"?>
<DATASOURCE NAME="Cat" VERSION="1.0.0">
  <DATASET NAME="Performance">
    <OBJECT NAME="Processor" TYPE="Performance" HAS-INSTANCES="true">
      <METRIC ID="PctTime" NAME="% Processor Time" SUFFIX="%" INITIAL-REFRESHES="2"
              RECORD-HISTORY="false" LEFT-AXIS="Percent">
        <BOUNDS MIN="0" MAX="100"/>
        <DESCRIPTION>Busy share.</DESCRIPTION>
        <ASSISTANCE FILE="cpu.htm"/>
      </METRIC>
      <METRIC ID="Queue" NAME="Queue Length" INITIAL-REFRESHES="1" INITIAL-REFRESHES-ON-CONNECTION="3">
        <BOUNDS MIN="Datasource" MAX="Datasource" MAX-REFRESHED="true"/>
        <DESCRIPTION>Threads waiting.</DESCRIPTION>
      </METRIC>
      <METRIC ID="Name" NAME="Processor Name" TYPE="TEXTUAL" INITIAL-REFRESHES="0">
        <DESCRIPTION>Its name.</DESCRIPTION>
      </METRIC>
    </OBJECT>
  </DATASET>
</DATASOURCE>
)";

class MetricCatalogueBinding : public ::testing::Test {
protected:
    ProgramLocks locks_;
    test::FakeNotifier notifier_;
    test::TempProgramFolder program_;
    TErrorLogs logs_{[] { return 100; }};
    test::FakeLiveConnection connection_;
    TMetricFuncts funcs_{&connection_};
    std::unique_ptr<test::FakeHolder> holder_;

    void SetUp() override {
        SetProgramLocks(&locks_);
        SetErrorLogs(&logs_);
        program_.InstallDatasource("Cat", test::TestDatasource::LibraryPath());
        program_.WriteFile("Datasources/Cat/Metrics.cfg", kCatalog);
        program_.WriteFile("Datasources/Cat/Assistance/cpu.htm", "<p>Help</p>");
        Datasource_LoadAll();
        ASSERT_NE(Datasource_Find("Cat"), nullptr);
        ASSERT_TRUE(Datasource_Find("Cat")->Connect("S1", ""));
        holder_ = std::make_unique<test::FakeHolder>(&connection_);
        holder_->DatasourceName = "Cat";
        holder_->Dataset = "Performance";
        holder_->AObject = "Processor";
    }
    void TearDown() override {
        holder_.reset();
        StopDebugLog();
        Datasource_UnloadAll();
        SetErrorLogs(nullptr);
        SetProgramLocks(nullptr);
    }
    void Script(const std::string& text) {
        test::TestDatasource(program_.File("Datasources/Cat")).Script(text);
    }
    std::vector<std::string> DataRetrievalLog() const {
        std::vector<std::string> lines;
        logs_.CopyTo(true, lines);
        return lines;
    }
};

TEST_F(MetricCatalogueBinding, JoiningAHolderReadsTheCatalogueButNotTheBounds) {
    TMetric* pct = holder_->AddMetric("PctTime");
    EXPECT_EQ(pct->DisplayName, "% Processor Time");
    EXPECT_EQ(pct->Suffix, "%");
    EXPECT_EQ(pct->LeftAxisText, "Percent");
    EXPECT_EQ(pct->InitialRefreshes, 2);
    EXPECT_EQ(pct->InitialRefreshesOnConnection, 2);
    EXPECT_FALSE(pct->RecordHistory);
    EXPECT_TRUE(pct->HasAssistance);
    EXPECT_FALSE(pct->Textual);
    EXPECT_EQ(pct->Min, 0);
    EXPECT_EQ(pct->Max, 0); // bounds come from the pages file and dialogs, not from here
    std::string help;
    pct->GetAssistanceFile(help);
    EXPECT_NE(help.find("<p>Help</p>"), std::string::npos);

    TMetric* queue = holder_->AddMetric("Queue", AllInstancesName);
    EXPECT_EQ(queue->InitialRefreshesOnConnection, 3);
    EXPECT_TRUE(queue->MaxRefreshed);
    EXPECT_FALSE(queue->MinRefreshed);
    EXPECT_FALSE(queue->MaxFromDatasource);
    funcs_.SyncInstances(queue, {"0"});
    EXPECT_EQ(queue->Instances->Get(0)->DisplayName, "Queue Length");

    TMetric* name = holder_->AddMetric("Name");
    EXPECT_TRUE(name->Textual);
    EXPECT_TRUE(name->RecordHistory); // no BOUNDS: a new metric's setting stays
}

// A copy between holders takes the catalogue facts from the target's catalogue; the working
// copies of the metric dialog, whose list has no holder to read a catalogue through, take the
// source's, or they would lose the display name, axis caption and warm-up counts.
TEST_F(MetricCatalogueBinding, CopiesTakeCatalogueFactsFromTheCatalogueOrFromTheSource) {
    TMetric& source = *holder_->AddMetric("Queue");
    source.DisplayName = "Queue (edited)";
    source.LeftAxisText = "Threads";
    source.InitialRefreshes = 7;
    source.InitialRefreshesOnConnection = 8;
    source.Suffix = " t"; // a setting: every copy takes it over the catalogue's
    struct Case {
        const char* Name;
        void (*Copy)(const TMetric&, TMetric&);
        bool TargetInHolder;
        std::string DisplayName, LeftAxisText;
        int InitialRefreshes, InitialRefreshesOnConnection;
    };
    const auto between = [](const TMetric& s, TMetric& t) { CopyMetric(s, t, THistoryMasterCopy::Unchanged); };
    const Case cases[] = {
        {"between holders", between, true, "Queue Length", "", 1, 3},
        {"into a list without a holder", between, false, "", "", 0, 0},
        {"with facts, into a holder", CopyMetricWithCatalogueFacts, true, "Queue (edited)", "Threads", 7, 8},
        {"with facts, into a list without a holder", CopyMetricWithCatalogueFacts, false, "Queue (edited)",
         "Threads", 7, 8},
    };
    TMetrics working(nullptr);
    for (const Case& c : cases) {
        TMetric* target = c.TargetInHolder ? holder_->AddMetric("Name") : new TMetric;
        if (!c.TargetInHolder)
            working.Add(target);
        c.Copy(source, *target);
        EXPECT_EQ(target->Name, "Queue") << c.Name;
        EXPECT_EQ(target->Suffix, " t") << c.Name;
        EXPECT_EQ(target->DisplayName, c.DisplayName) << c.Name;
        EXPECT_EQ(target->LeftAxisText, c.LeftAxisText) << c.Name;
        EXPECT_EQ(target->InitialRefreshes, c.InitialRefreshes) << c.Name;
        EXPECT_EQ(target->InitialRefreshesOnConnection, c.InitialRefreshesOnConnection) << c.Name;
    }
}

// Only the refresh thread's fetch of a plain metric's stale bound fits the bands to it. The
// metric model's fetch serves the instances of an "<All Instances>" metric, which are graded
// against the parent's bands: it takes the bound and leaves every band as it was.
TEST_F(MetricCatalogueBinding, TheMetricModelsBoundFetchLeavesTheBandsAlone) {
    Script("max Performance;Processor;Queue@C: = 100\n"
           "min Performance;Processor;Queue@C: = 20\n");
    TMetric* c = holder_->AddMetric("Queue", "C:");
    c->Thresholds.StartValue = 0;
    c->Thresholds.Add(false, 1, 50);
    c->Thresholds.Add(false, 2, 200);
    c->MinFromDatasource = c->MaxFromDatasource = true;
    c->MinStale = c->MaxStale = true;
    funcs_.RefreshBoundsFromDatasource(c, holder_.get());
    EXPECT_EQ(c->Max, 100);
    EXPECT_EQ(c->Min, 20);
    EXPECT_EQ(c->Thresholds.StartValue, 0);
    ASSERT_EQ(c->Thresholds.Count(), 2);
    EXPECT_EQ(c->Thresholds.Get(0).EndValue, 50);
    EXPECT_EQ(c->Thresholds.Get(1).EndValue, 200);
    EXPECT_TRUE(notifier_.Boxes().empty()); // no fitting, so no box about it
}

// A bound changes only when the datasource answered with a number.
TEST_F(MetricCatalogueBinding, BoundsFromTheDatasourceAreTakenOnlyOnSuccess) {
    Script("max Performance;Processor;Queue@C: = 250\n"
           "min Performance;Processor;Queue@C: = fail:no minimum here\n"
           "max Performance;Processor;Queue@D: = text:lots\n"
           "min Performance;Processor;Queue@D: = text:-4.5\n");
    StartDebugLog();
    TMetric* c = holder_->AddMetric("Queue", "C:");
    TMetric* d = holder_->AddMetric("Queue", "D:");
    for (TMetric* metric : {c, d}) {
        metric->Min = 5;
        metric->Max = 50;
        metric->MinFromDatasource = metric->MaxFromDatasource = true;
        metric->MinStale = metric->MaxStale = true;
        funcs_.RefreshBoundsFromDatasource(metric, holder_.get());
        EXPECT_FALSE(metric->MinStale);
        EXPECT_FALSE(metric->MaxStale);
    }
    EXPECT_EQ(c->Max, 250);
    EXPECT_EQ(c->Min, 5);
    EXPECT_EQ(d->Max, 50);
    EXPECT_EQ(d->Min, -4.5);
    const auto log = DataRetrievalLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find(";S1;An error occured while retrieving metric bounds (min):\r\n"
                          "no minimum here"),
              std::string::npos)
        << log[0];
    EXPECT_NE(log[1].find("(max):\r\nThe bound \"lots\" is not a number."), std::string::npos)
        << log[1];

    // A bound that answered is asked again only once stale; the one that failed is asked at
    // every fetch until it answers, its failure not logged again.
    funcs_.RefreshBoundsFromDatasource(c, holder_.get());
    EXPECT_EQ(test::TestDatasource(program_.File("Datasources/Cat")).Count("GetBoundsValue"), 5u);
    EXPECT_EQ(test::TestDatasource(program_.File("Datasources/Cat")).CallArguments("GetBoundsValue").back(),
              "Performance;Processor;Queue;C:;min");
    EXPECT_EQ(DataRetrievalLog().size(), 2u);

    FlushDebugLog();
    const std::string debug = program_.ReadFile("DebugLog.txt");
    EXPECT_NE(debug.find("[GetBoundsValue:Max]; S1; Performance; Processor; Queue; C: = 250\r\n"),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("[GetBoundsValue:Min]; S1; Performance; Processor; Queue; D: = -4.5\r\n"),
              std::string::npos)
        << debug;
}

} // namespace
} // namespace zt
