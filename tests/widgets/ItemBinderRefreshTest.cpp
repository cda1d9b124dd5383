// Item widgets and a list on a page of a real live connection, fed by the real refresh thread
// from the scriptable test datasource: items for new instances are made in the GUI thread and
// the values of three cycles end up in the item models; a bound taken from the datasource
// rebuilds the items without losing the cycle's value; a page never shown makes its items at
// its first show, from what the cycles handed over.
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

// The rig's catalogue with a second processor metric that needs two readings before it counts.
const char kWarmCatalog[] = R"xml(<?xml version="1.0"?>
<DATASOURCE NAME="DS" VERSION="1.0">
  <DATASET NAME="Data">
    <OBJECT NAME="CPU" TYPE="Performance" HAS-INSTANCES="false">
      <METRIC ID="Load" NAME="Load (percent)" SUFFIX="%"><BOUNDS MIN="0" MAX="100"/></METRIC>
      <METRIC ID="Warm" NAME="Warm" SUFFIX="%" INITIAL-REFRESHES="2"><BOUNDS MIN="0" MAX="100"/></METRIC>
    </OBJECT>
  </DATASET>
</DATASOURCE>)xml";

// The item widgets a holder has made so far (spares too), counted without building those a
// page never shown still owes.
size_t MadeItems(const TComponentHolder& holder) {
    return holder.Control->View()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
}

class DatasourceBoundsRefreshTest : public BinderRefreshRig {
protected:
    DatasourceBoundsRefreshTest() : BinderRefreshRig(kScript, kWarmCatalog) {}
    // The page shown before the first cycle, or only after it.
    void CheckFirstCycleShown(bool shownFirst);
};

// One component of each item kind per metric on a page read from a pages file, the maximum
// taken from the datasource: the first cycle fetches the bound before the value, and what the
// cycle showed (value, value text and caption; "Initializing..." for a metric still in its
// first readings) must survive the items' rebuild that the new bound brings.
void DatasourceBoundsRefreshTest::CheckFirstCycleShown(bool shownFirst) {
    datasource_->Script(std::string(kScript) +
                        "value Data;CPU;Warm = 5 | 6\nmax Data;CPU;Load = 400\nmax Data;CPU;Warm = 400\n");
    const std::string items = "VERTICAL=\"False\" TEXT-HEIGHT=\"12\" SHOW-MAX-VALUE=\"False\" "
                              "SHOW-INSTANCE-TEXT=\"False\" SHOW-CUSTOM-TEXT=\"True\" CUSTOM-TEXT=\"Busy\"";
    struct Case {
        const char* Element;
        std::string Properties;
        TShownItem (*Shown)(const TComponentHolder&);
        bool PosText; // the value text is in the bar, not in the caption
    };
    const Case cases[] = {
        {"GAUGE",
         "VERTICAL=\"False\" MAX-GAUGES=\"3\" TEXT-HEIGHT=\"12\" MINMAX-TEXT-HEIGHT=\"10\" "
         "SHOW-INSTANCE-TEXT=\"False\" SHOW-CUSTOM-TEXT=\"True\" CUSTOM-TEXT=\"Busy\"",
         ShownModel<TGaugeFuncts>, true},
        {"NEEDLEGAUGE", "MAX-GAUGES=\"3\" " + items, ShownModel<TSpeedometerFuncts>, true},
        {"CONTAINER", "MAX-CONTAINERS=\"3\" " + items, ShownModel<TContainerFuncts>, false},
        {"SPINNER", "MAX-SPINNERS=\"3\" " + items, ShownAnimated<TSpinnerFuncts>, false},
        {"BOUNCER", "MAX-BOUNCERS=\"3\" " + items, ShownAnimated<TBouncerFuncts>, true},
    };
    const char* metrics[] = {"Load", "Warm"};
    std::string xml = "<TEMPLATES><TEMPLATE NAME=\"Load\" REFRESH-INFO-ON-STARTUP=\"True\" "
                      "PAGE-SELECTABLE=\"True\" ID=\"LOAD\">";
    for (size_t i = 0; i < std::size(cases); ++i)
        for (size_t m = 0; m < std::size(metrics); ++m) {
            const std::string element = cases[i].Element;
            xml += "<" + element + " ID=\"" + element + metrics[m] + "\" LEFT=\"" + std::to_string(0.2 * double(i)) +
                   "\" TOP=\"" + std::to_string(0.5 * double(m)) + "\" RIGHT=\"" +
                   std::to_string(0.2 * double(i) + 0.18) + "\" BOTTOM=\"" + std::to_string(0.5 * double(m) + 0.45) +
                   "\"><DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"CPU\" />"
                   "<METRIC ID=\"" + metrics[m] + "\" INSTANCE=\"\" MIN=\"0\" MIN-THRESHOLDS-ONLY=\"False\" "
                   "MAX=\"Datasource\" DECIMAL-PLACES=\"0\" GROUP-INDEX=\"0\">"
                   "<THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"0\">"
                   "<THRESHOLD END-VALUE=\"Auto\" SEVERITY=\"1\" /></THRESHOLDS></METRIC>"
                   "<PROPERTIES " + cases[i].Properties + " /></" + element + ">";
        }
    xml += "</TEMPLATE></TEMPLATES>";
    TPageSetReader reader;
    reader.Canvas = &canvas_;
    reader.LiveConnection = live_;
    const std::unique_ptr<QTreeWidgetItem> root(LoadPageSetXml(reader, xml));
    ASSERT_TRUE(root);
    ASSERT_EQ(reader.Pages.size(), 1u);
    TVirtualTemplate& page = *reader.Pages[0];
    ASSERT_EQ(page.Components.size(), std::size(cases) * std::size(metrics));

    if (shownFirst)
        page.ShowPage();
    RunCycles(1);
    rig_.Bridge.ProcessEvents(); // the item work queued for the GUI thread
    if (!shownFirst) {
        // Read onto a page never shown, the widgets made no items; the cycle's values wait in
        // the metrics until the page shows.
        for (const auto& holder : page.Components)
            EXPECT_EQ(MadeItems(*holder), 0u) << ComponentKindName(holder->Kind);
        page.ShowPage();
    }

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const TComponentHolder& load = *page.Components[2 * i];
        const TComponentHolder& warm = *page.Components[2 * i + 1];
        EXPECT_EQ(load.Metrics->Get(0)->Max, 400) << c.Element;

        const TShownItem shown = c.Shown(load);
        EXPECT_EQ(shown.Upper, 400) << c.Element;
        EXPECT_EQ(shown.Value, 10) << c.Element;
        EXPECT_EQ(shown.Text, c.PosText ? Lines({"Busy"}) : Lines({"Busy", "10%"})) << c.Element;
        EXPECT_EQ(shown.PosText, c.PosText ? "10%" : "") << c.Element;
        EXPECT_TRUE(shown.Enabled) << c.Element;

        const TShownItem warming = c.Shown(warm);
        EXPECT_EQ(warming.Upper, 400) << c.Element;
        const std::string caption = warming.Text.empty() ? "" : warming.Text.front();
        EXPECT_EQ(c.PosText ? warming.PosText : caption, "Initializing...") << c.Element;
        EXPECT_FALSE(warming.Enabled) << c.Element;
    }
    EXPECT_EQ(datasource_->Count("GetBoundsValue"), std::size(cases) * std::size(metrics));
}

TEST_F(DatasourceBoundsRefreshTest, DatasourceMaximumKeepsWhatTheFirstCycleShowed) {
    CheckFirstCycleShown(true);
}

// Items owed by a page never shown are built at its first show from what the cycle handed over.
TEST_F(DatasourceBoundsRefreshTest, ItemsOfAPageShownAfterTheFirstCycleShowWhatItBrought) {
    CheckFirstCycleShown(false);
}

} // namespace
} // namespace zt
