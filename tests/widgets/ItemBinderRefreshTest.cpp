// Item widgets and a list on a page of a real live connection, fed by the real refresh thread
// from the scriptable test datasource: items for new instances are made in the GUI thread and
// the values of three cycles end up in the item models.
#include "tests/widgets/BinderRefreshRig.h"

#include "console/widgets/ItemFuncts.h"
#include "console/widgets/ListFuncts.h"
#include "console/widgets/MonList.h"

namespace zt {
namespace {

using ItemBinderRefreshTest = BinderRefreshRig;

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
