// The run-mode component menu as a model (what it offers per component, how a chosen item
// finds its metric again) and the refresh requests built for a page's components.
#include "console/ui/main/RunMenuModel.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/widgets/TwoConnectionPagesTest.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zt {
namespace {

TMetric* AddMetric(TComponentHolder& holder, const std::string& name, bool assistance = false) {
    auto* metric = new TMetric;
    metric->Name = name;
    holder.Metrics->Add(metric); // reads the catalogue facts (none here) first
    // DisplayName is set after Add, so the holder's Add does not overwrite it; menu labels use it.
    metric->DisplayName = name + " shown";
    metric->HasAssistance = assistance;
    return metric;
}

void AddInstances(TMetric& parent, const std::vector<std::string>& names) {
    // Puts the parent in all-instances mode; each sub-metric copies the parent's name and carries
    // one instance.
    parent.SetInstance(AllInstancesName);
    for (const auto& name : names) {
        auto* sub = new TMetric;
        sub->IsInstance = true;
        sub->Name = parent.Name;
        sub->Instance = name;
        parent.Instances->Add(sub);
    }
}

// Metrics read their catalogue facts under the program's locks.
class RunMenuModelTest : public ::testing::Test {
protected:
    RunMenuModelTest() { SetProgramLocks(&locks_); }
    ~RunMenuModelTest() override { SetProgramLocks(nullptr); }
    ProgramLocks locks_;
};

TEST_F(RunMenuModelTest, WhatTheMenuOffersPerComponent) {
    using Entries = std::vector<TRunMenuEntry>;
    struct Case {
        const char* Name;
        std::function<void(TComponentHolder&)> Make;
        bool Assistance, History, Thresholds;
        TRunSubmenus Submenus;
        Entries Items;
        Entries AssistanceItems;
    };
    // Entries are label, index, instance and a flag. An information component or one without
    // metrics offers nothing; a single metric enables history and thresholds, with assistance
    // following its flag.
    const Case cases[] = {
        {"information component", [](TComponentHolder& c) { c.IsInformationObject = true; AddMetric(c, "OS"); },
         false, false, false, TRunSubmenus::None, {}, {}},
        {"no metric", [](TComponentHolder& c) { c.IsInformationObject = false; },
         false, false, false, TRunSubmenus::None, {}, {}},
        {"one metric with assistance",
         [](TComponentHolder& c) { c.IsInformationObject = false; AddMetric(c, "Load", true); },
         true, true, true, TRunSubmenus::None, {}, {}},
        {"one metric without assistance",
         [](TComponentHolder& c) { c.IsInformationObject = false; AddMetric(c, "Load"); },
         false, true, true, TRunSubmenus::None, {}, {}},
        {"all instances, three of them",
         [](TComponentHolder& c) {
             c.IsInformationObject = false;
             c.InstancePrefix = "(";
             c.InstanceSuffix = ")";
             AddInstances(*AddMetric(c, "Free"), {"C:", "R&D", "<Total>"});
         },
         false, true, true, TRunSubmenus::PerInstance,
         Entries{{"(C:)", 0, "C:", true}, {"(R&D)", 1, "R&D", true}, {"(<Total>)", 2, "<Total>", true}}, {}},
        {"all instances, none yet",
         [](TComponentHolder& c) { c.IsInformationObject = false; AddInstances(*AddMetric(c, "Free"), {}); },
         false, false, true, TRunSubmenus::None, {}, {}},
        {"several metrics",
         [](TComponentHolder& c) {
             c.IsInformationObject = false;
             AddMetric(c, "Load", true);
             AddInstances(*AddMetric(c, "Free"), {});
         },
         true, true, true, TRunSubmenus::PerMetric,
         Entries{{"Load shown", 0, "", true}, {"Free shown", 1, "", false}},
         Entries{{"Load shown", 0, "", true}, {"Free shown", 1, "", false}}},
    };
    for (const Case& c : cases) {
        TComponentHolder holder;
        c.Make(holder);
        const TRunMenuModel model = RunMenuModel(holder);
        EXPECT_EQ(model.AssistanceEnabled, c.Assistance) << c.Name;
        EXPECT_EQ(model.HistoryEnabled, c.History) << c.Name;
        EXPECT_EQ(model.EditThresholdsEnabled, c.Thresholds) << c.Name;
        EXPECT_EQ(model.Submenus, c.Submenus) << c.Name;
        EXPECT_EQ(model.Items, c.Items) << c.Name;
        EXPECT_EQ(model.AssistanceItems, c.AssistanceItems) << c.Name;
    }
}

// An item keeps its index and instance: it finds the sub-metric even when the list moved, and
// nothing when the instance has gone ("R&D" is an instance like any other).
TEST_F(RunMenuModelTest, ChosenInstanceIsFoundByIndexOrNameAndAGoneOneIsNot) {
    TComponentHolder holder;
    holder.IsInformationObject = false;
    TMetric& parent = *AddMetric(holder, "Free");
    AddInstances(parent, {"C:", "R&D", "D:"});
    const TRunMenuModel model = RunMenuModel(holder);
    ASSERT_EQ(model.Items.size(), 3u);
    // Index 1 first resolves to the second sub-metric, "R&D".
    EXPECT_EQ(ResolveRunMenuEntry(holder, TRunSubmenus::PerInstance, model.Items[1]), parent.Instances->Get(1));
    parent.Instances->Delete(0); // "C:" went: "R&D" moved up
    // After the deletion index 1 no longer holds "R&D", yet the entry still finds it, by its
    // instance name.
    EXPECT_EQ(ResolveRunMenuEntry(holder, TRunSubmenus::PerInstance, model.Items[1])->Instance, "R&D");
    // The "C:" entry resolves to nothing once that instance is gone.
    EXPECT_EQ(ResolveRunMenuEntry(holder, TRunSubmenus::PerInstance, model.Items[0]), nullptr);
    // An index past the metric list resolves to nothing.
    EXPECT_EQ(ResolveRunMenuEntry(holder, TRunSubmenus::PerMetric, {"x", 5, "", true}), nullptr);
}

class RefreshRequestsTest : public test::TwoConnectionPagesTest {
protected:
    RefreshRequestsTest() {
        // Both connections get a datasource named "WMI", the name each component looks up.
        for (TLiveConnection* live : {&a_, &b_}) {
            auto ds = std::make_unique<TDatasourceConnection>(live->Name);
            ds->DatasourceName = "WMI";
            live->AddDatasourceConnection(std::move(ds));
        }
    }
    TVirtualTemplate& Page(TLiveConnection* live) {
        auto page = std::make_unique<TVirtualTemplate>();
        page->LiveConnection = live;
        return canvas_->AddPage(std::move(page));
    }
    TComponentHolder& Component(TVirtualTemplate& page, TLiveConnection& live, TComponentKind kind,
                                const std::string& object, std::vector<std::pair<std::string, int>> metrics,
                                bool information = false) {
        TComponentHolder& holder = page.AddComponent();
        holder.SetKind(kind);
        holder.SetLiveConnection(&live);
        holder.SetDatasourceConnection(live.FindDatasourceConnection("WMI"));
        holder.Dataset = "System";
        holder.AObject = object;
        holder.IsInformationObject = information;
        for (const auto& [name, group] : metrics)
            AddMetric(holder, name)->GroupIndex = group;
        return holder;
    }
};

TEST_F(RefreshRequestsTest, LinesAndComponentsPerConnectionWithGroupMembersAndWithoutDecorations) {
    TVirtualTemplate& page = Page(&a_);
    TComponentHolder& cpu = Component(page, a_, ckText, "Processor", {{"Load", 3}, {"Queue", 0}});
    TComponentHolder& os = Component(page, a_, ckText, "OS", {{"Name", 0}}, true);
    TComponentHolder& panel = Component(page, a_, ckPanel, "", {});
    // Same object and group 3 as cpu, but on another page of connection A, so cpu's group brings
    // it into the request.
    TComponentHolder& elsewhere = Component(Page(&a_), a_, ckChart, "Processor", {{"Load", 3}});
    // Group 3 under connection B is not pulled in, because groups are matched per connection.
    Component(Page(&b_), b_, ckChart, "Processor", {{"Load", 3}}); // another connection's group 3

    using Lines = std::vector<std::string>;
    using Holders = std::vector<IHolderPort*>;
    std::vector<TConnectionRefresh> all = BuildRefreshRequests({&cpu, &os, &panel}, false, Pages());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Connection, &a_);
    EXPECT_EQ(all[0].Request.RequestDatasources, Lines{"WMI"});
    ASSERT_EQ(all[0].Request.RequestEntries.size(), 1u);
    EXPECT_EQ(all[0].Request.RequestEntries[0],
              (Lines{"System;Processor;Load=1", "System;Processor;Queue=1", "System;OS;Name=1"}));
    // The group member from the other page comes first, then the given components with metrics;
    // the panel is left out.
    EXPECT_EQ(all[0].Request.RequestComponents, (Holders{&elsewhere, &cpu, &os}));

    // With the information-only flag, only the information component and its entries remain.
    std::vector<TConnectionRefresh> info = BuildRefreshRequests({&cpu, &os, &panel}, true, Pages());
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].Request.RequestEntries[0], Lines{"System;OS;Name=1"});
    EXPECT_EQ(info[0].Request.RequestComponents, Holders{&os});

    // A panel without metrics yields no request at all, not an empty one.
    EXPECT_TRUE(BuildRefreshRequests({&panel}, false, Pages()).empty());
}

} // namespace
} // namespace zt
