// Item widgets and a list on a page of a real live connection, fed by the real refresh thread
// from the scriptable test datasource: items for new instances are made in the GUI thread and
// the values of three cycles end up in the item models; a bound taken from the datasource
// rebuilds the items without losing the cycle's value.
#include "tests/widgets/BinderRefreshRig.h"

#include "console/widgets/ItemFuncts.h"
#include "console/widgets/ListFuncts.h"
#include "console/widgets/MonList.h"
#include "console/widgets/PagesFile.h"

#include <QTreeWidgetItem>

#include <memory>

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

// What one item shows, whatever its kind.
struct TShownItem {
    double Upper = 0;
    double Value = 0;
    Lines Text;
    std::string PosText;
    bool Enabled = false;
};

template <typename TFuncts>
TShownItem ShownModel(const TComponentHolder& holder) {
    const auto p = TFuncts::ItemsOf(holder).Item(0).Model().Props();
    TShownItem shown{p.Max, p.Position, Lines(p.Text.begin(), p.Text.end()), "", p.Enabled};
    if constexpr (requires { p.PosText; })
        shown.PosText = p.PosText;
    return shown;
}

template <typename TFuncts>
TShownItem ShownAnimated(const TComponentHolder& holder) {
    auto& view = TFuncts::ItemsOf(holder).Item(0);
    const TAnimatedItem& item = view.Item();
    TShownItem shown{item.MaxSpeed(), item.Speed(), item.Text(), "", item.Enabled()};
    if constexpr (requires { view.Bouncer(); })
        shown.PosText = view.Bouncer().PosText();
    return shown;
}

// One component of each item kind on a page read from a pages file, its maximum taken from the
// datasource: the first cycle fetches the bound before the value, and the value, its text and
// the caption must survive the items' rebuild that the new bound brings.
TEST_F(ItemBinderRefreshTest, DatasourceMaximumKeepsFirstCycleValueAndCaption) {
    datasource_->Script(std::string(kScript) + "max Data;CPU;Load = 400\n");
    const std::string items = "VERTICAL=\"False\" TEXT-HEIGHT=\"12\" SHOW-MAX-VALUE=\"False\" "
                              "SHOW-INSTANCE-TEXT=\"False\" SHOW-CUSTOM-TEXT=\"True\" CUSTOM-TEXT=\"Busy\"";
    struct Case {
        const char* Element;
        std::string Properties;
        TShownItem (*Shown)(const TComponentHolder&);
        Lines Text;
        std::string PosText;
    };
    const Case cases[] = {
        {"GAUGE",
         "VERTICAL=\"False\" MAX-GAUGES=\"3\" TEXT-HEIGHT=\"12\" MINMAX-TEXT-HEIGHT=\"10\" "
         "SHOW-INSTANCE-TEXT=\"False\" SHOW-CUSTOM-TEXT=\"True\" CUSTOM-TEXT=\"Busy\"",
         ShownModel<TGaugeFuncts>, {"Busy"}, "10%"},
        {"NEEDLEGAUGE", "MAX-GAUGES=\"3\" " + items, ShownModel<TSpeedometerFuncts>, {"Busy"}, "10%"},
        {"CONTAINER", "MAX-CONTAINERS=\"3\" " + items, ShownModel<TContainerFuncts>, {"Busy", "10%"}, ""},
        {"SPINNER", "MAX-SPINNERS=\"3\" " + items, ShownAnimated<TSpinnerFuncts>, {"Busy", "10%"}, ""},
        {"BOUNCER", "MAX-BOUNCERS=\"3\" " + items, ShownAnimated<TBouncerFuncts>, {"Busy"}, "10%"},
    };
    std::string xml = "<TEMPLATES><TEMPLATE NAME=\"Load\" REFRESH-INFO-ON-STARTUP=\"True\" "
                      "PAGE-SELECTABLE=\"True\" ID=\"LOAD\">";
    double left = 0;
    for (const Case& c : cases) {
        xml += std::string("<") + c.Element + " ID=\"" + c.Element + "\" LEFT=\"" + std::to_string(left) +
               "\" TOP=\"0.1\" RIGHT=\"" + std::to_string(left + 0.18) + "\" BOTTOM=\"0.5\">"
               "<DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"CPU\" />"
               "<METRIC ID=\"Load\" INSTANCE=\"\" MIN=\"0\" MIN-THRESHOLDS-ONLY=\"False\" MAX=\"Datasource\" "
               "DECIMAL-PLACES=\"0\" GROUP-INDEX=\"0\">"
               "<THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"0\"><THRESHOLD END-VALUE=\"Auto\" SEVERITY=\"1\" />"
               "</THRESHOLDS></METRIC><PROPERTIES " + c.Properties + " /></" + c.Element + ">";
        left += 0.2;
    }
    xml += "</TEMPLATE></TEMPLATES>";
    TPageSetReader reader;
    reader.Canvas = &canvas_;
    reader.LiveConnection = live_;
    const std::unique_ptr<QTreeWidgetItem> root(LoadPageSetXml(reader, xml));
    ASSERT_TRUE(root);
    ASSERT_EQ(reader.Pages.size(), 1u);
    const TVirtualTemplate& page = *reader.Pages[0];
    ASSERT_EQ(page.Components.size(), std::size(cases));

    RunCycles(1);
    rig_.Bridge.ProcessEvents(); // the item work queued for the GUI thread

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const TComponentHolder& holder = *page.Components[i];
        EXPECT_EQ(holder.Metrics->Get(0)->Max, 400) << c.Element;
        const TShownItem shown = c.Shown(holder);
        EXPECT_EQ(shown.Upper, 400) << c.Element;
        EXPECT_EQ(shown.Value, 10) << c.Element;
        EXPECT_EQ(shown.Text, c.Text) << c.Element;
        EXPECT_EQ(shown.PosText, c.PosText) << c.Element;
        EXPECT_TRUE(shown.Enabled) << c.Element;
    }
    EXPECT_EQ(datasource_->Count("GetBoundsValue"), std::size(cases));
}

} // namespace
} // namespace zt
