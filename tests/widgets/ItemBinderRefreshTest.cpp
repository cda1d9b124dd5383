// Item widgets and a list on a page of a real live connection, fed by the real refresh thread
// from the scriptable test datasource: items for new instances are made in the GUI thread and
// the values of three cycles end up in the item models.
#include "console/widgets/ComponentHolder.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/widgets/ItemFuncts.h"
#include "console/widgets/ListFuncts.h"
#include "console/widgets/MonList.h"
#include "console/widgets/MonTemplateHolder.h"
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

class ItemBinderRefreshTest : public ::testing::Test {
protected:
    ItemBinderRefreshTest() {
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
    ~ItemBinderRefreshTest() override {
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

TEST_F(ItemBinderRefreshTest, RefreshThreadFillsContainerGaugeAndListItems) {
    TComponentHolder& gauge = AddHolder(ckGauge, "CPU", "Load");
    TComponentHolder& container = AddHolder(ckContainer, "Disk", std::string("Free@") + AllInstancesName);
    TComponentHolder& list = AddHolder(ckList, "Disk", std::string("Free@") + AllInstancesName);
    container.Properties.ContainerProperties.ShowInstanceText = true;
    for (TComponentHolder* holder : {&gauge, &container, &list})
        holder->RegisterMetrics(true);
    RunCycles(3);
    rig_.Bridge.ProcessEvents(); // the item work queued for the GUI thread

    const TMonGaugeProps g = TGaugeFuncts::ItemsOf(gauge).Item(0).Model().Props();
    EXPECT_EQ(g.Position, 90);
    EXPECT_EQ(g.PosText, "90.00%");
    EXPECT_EQ(g.Color, clRed);
    EXPECT_TRUE(g.Enabled);

    // One item per instance, made in the GUI thread, showing the last values.
    TMonContainerHolder& items = TContainerFuncts::ItemsOf(container);
    Lines shown;
    for (int i = 0; i < items.ItemCount(); ++i) {
        const TMonContainerProps p = items.Item(i).Model().Props();
        shown.push_back(p.InstanceKey + "=" + std::to_string(int(p.Position)) + (p.Enabled ? "" : " off"));
    }
    EXPECT_EQ(shown, (Lines{"Free;C:=95", "Free;D:=30"}));

    const Lines lines = TListFuncts::ListOf(list).Props().Lines;
    EXPECT_EQ(lines, (Lines{"C:~~@~~95.00", "D:~~@~~30.00"}));
    EXPECT_EQ(gauge.Metrics->Get(0)->RefreshCount, 3u);
}

} // namespace
} // namespace zt
