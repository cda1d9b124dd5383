/*
 * Shared by every test deriving from it, the fixture does its setup in the constructor. It
 * installs datasource DS from a script, writes the metric catalogue, connects one server and adds
 * one virtual page bound to that connection. Tests then add holders through AddHolder and drive
 * refreshes through RunCycles. Teardown stops any refresh thread before it clears the pages.
 */
#pragma once
// A page of a real live connection, served by the scriptable test datasource and the real
// refresh thread on a virtual clock: the rig the binders' end-to-end tests share.
#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/BoundHolder.h"
#include "tests/support/ConnectionRig.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zt {

using test::ConnectionRig;
using Lines = std::vector<std::string>;

// The tests expect Load's 0–100 bounds and % suffix to give the chart's Y axis maximum of 100 and
// the text's "90.00%". Disk's instance name Drive is the table's first column title.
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

// Each value line gives one reading per refresh cycle, separated by '|': Load reads 10, 60 and 90
// over three cycles, while D: has only two readings.
const char kScript[] = R"(
value Data;CPU;Load = 10 | 60 | 90
value Data;Disk;Free@C: = 40 | 50 | 95
value Data;Disk;Free@D: = 70 | 30
instances Data;Disk = C: | D: | <Total>
)";

class BinderRefreshRig : public ::testing::Test {
protected:
    // The defaults let a derived fixture pass its own script and catalogue and still reuse this
    // setup.
    explicit BinderRefreshRig(const char* script = kScript, const char* catalog = kCatalog) {
        datasource_.emplace(rig_.InstallDatasource("DS", script));
        rig_.Program.WriteFile("Datasources/DS/Metrics.cfg", catalog);
        live_ = &rig_.AddServerA();
        std::string error;
        // EXPECT rather than ASSERT, as gtest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(live_->ConnectAll(error)) << error;
        canvas_.resize(500, 400);
        page_ = &canvas_.AddPage(std::make_unique<TVirtualTemplate>());
        page_->LiveConnection = live_;
    }
    ~BinderRefreshRig() override {
        if (live_->RefreshThread)
            StopRefreshThread(*live_);
        canvas_.Pages.clear();
    }

    // The caller still calls RegisterMetrics on the returned holder before running cycles.
    TComponentHolder& AddHolder(TComponentKind kind, const std::string& object, const std::string& key) {
        TComponentHolder& holder = page_->AddComponent();
        holder.SetKind(kind);
        test::BindHolder(holder, *live_, object);
        test::SetThreeBands(test::AddKeyedMetric(holder, key));
        return holder;
    }
    // ASSERT here returns only from this helper, so the calling test carries on after a failure.
    void RunCycles(int n) {
        // A hang guard only: a full page under the sanitizers on a busy machine is slow.
        ASSERT_TRUE(rig_.RunCycles(*live_, n, std::chrono::minutes(3)));
    }

    ConnectionRig rig_;
    std::optional<test::TestDatasource> datasource_;
    // live_ points into rig_ and page_ into canvas_; neither is owned here.
    TLiveConnection* live_ = nullptr;
    TMonTemplateHolder canvas_;
    TVirtualTemplate* page_ = nullptr;
};

} // namespace zt
