// A chart, a text and a table on a page of a real live connection, served by the scriptable
// test datasource and the real refresh thread (on a virtual clock): the values of three cycles
// arrive in the widgets' models in their band colours and reach the metric model, whose
// history and alarm checks run through the rig's fakes.
#include "tests/widgets/BinderRefreshRig.h"

#include "console/widgets/ALChartModel.h"
#include "console/widgets/ChartFuncts.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/ItemFuncts.h"
#include "console/widgets/MonStringGridModel.h"
#include "console/widgets/MonText.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/TextFuncts.h"

#include <QCoreApplication>
#include <QTreeWidgetItem>

#include <future>
#include <memory>
#include <thread>

namespace zt {
namespace {

using BinderRefreshTest = BinderRefreshRig;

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

    // Text: the last value in its band colour, once its page shows.
    page_->ShowPage();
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

// A text widget's page that is not on show gets its text only as it shows; the value it then
// shows is the latest, with its band colour, whether the page was never shown or was shown,
// hidden and left behind by later cycles.
TEST_F(BinderRefreshTest, TextPageShownAfterCyclesOffShowHoldsTheLatestValue) {
    TComponentHolder& text = AddHolder(ckText, "CPU", "Load");
    text.RegisterMetrics(true);
    std::string firstShown;
    rig_.Window.OnStep = [&](const std::string& step) { // the first cycle's call into the GUI thread
        if (step == "RepaintPageItems " + live_->Name && rig_.Window.Count(step) == 1) {
            page_->ShowPage();
            firstShown = TTextFuncts::TextOf(text).Text();
            page_->HidePage();
        }
    };
    RunCycles(3);
    EXPECT_EQ(firstShown, "<c:clLime>10.00%\r\n") << "never shown before";
    page_->ShowPage();
    EXPECT_EQ(TTextFuncts::TextOf(text).Text(), "<c:clRed>90.00%\r\n") << "shown, hidden, shown again";
    EXPECT_EQ(text.Metrics->Get(0)->RefreshCount, 3u); // every reading reached the metric model
}

// A page shown while a refresh thread is inside one of its holders does not wait for it (the
// thread may be waiting for the GUI thread): that holder's text follows once it lets go.
TEST_F(BinderRefreshTest, TextPageShownWhileItsHolderIsBusyHoldsTheLatestValueOnceFree) {
    TComponentHolder& text = AddHolder(ckText, "CPU", "Load");
    text.RegisterMetrics(true);
    RunCycles(2);

    std::promise<void> held, release;
    std::thread refresh([&] {
        TLockGuard hold(text.Lock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    page_->ShowPage();
    release.set_value();
    refresh.join();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1); // a hang guard only
    while (TTextFuncts::TextOf(text).Text() != "<c:clYellow>60.00%\r\n" && std::chrono::steady_clock::now() < guard)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(TTextFuncts::TextOf(text).Text(), "<c:clYellow>60.00%\r\n");
}

// A refresh marks its holder no-paint around the values it writes. A text widget off show is
// written nothing then and is spared the mark, but a write made while the holder asks for no
// paint (the bounds' apply) carries it, so that nothing asks for a paint from the refresh
// thread; and no mark is left once the holder lets go. On show the mark goes at once.
TEST_F(BinderRefreshTest, TextWidgetCarriesTheNoPaintMarkWheneverItIsWrittenUnderIt) {
    struct Case {
        bool OnShow;
        bool Marked, MarkedWhileWritten;
    };
    const Case cases[] = {{false, false, true}, {true, true, true}};
    TComponentHolder& text = AddHolder(ckText, "CPU", "Load");
    text.RegisterMetrics(true);
    for (const Case& c : cases) {
        if (c.OnShow)
            page_->ShowPage();
        const TMonTextModel& model = TTextFuncts::TextOf(text);
        TLockGuard hold(text.Lock);
        text.SetNoPaint(true);
        EXPECT_EQ(model.NoPaint(), c.Marked) << c.OnShow;
        text.ApplyProperties(true, false);
        EXPECT_EQ(model.NoPaint(), c.MarkedWhileWritten) << c.OnShow;
        text.SetNoPaint(false);
        EXPECT_FALSE(model.NoPaint()) << c.OnShow;
    }
}

// Metrics whose catalogue takes a bound from the datasource, on a page read from a pages file.
const char kDatasourceBoundsCatalog[] = R"xml(<?xml version="1.0"?>
<DATASOURCE NAME="DS" VERSION="1.0">
  <DATASET NAME="Data">
    <OBJECT NAME="CPU" TYPE="Performance" HAS-INSTANCES="false">
      <METRIC ID="MaxFails" NAME="MaxFails"><BOUNDS MIN="0" MAX="Datasource"/></METRIC>
      <METRIC ID="MinFails" NAME="MinFails"><BOUNDS MIN="Datasource" MAX="100"/></METRIC>
      <METRIC ID="MaxNaN" NAME="MaxNaN"><BOUNDS MIN="0" MAX="Datasource"/></METRIC>
      <METRIC ID="MaxLate" NAME="MaxLate"><BOUNDS MIN="0" MAX="Datasource"/></METRIC>
      <METRIC ID="MaxLost" NAME="MaxLost"><BOUNDS MIN="0" MAX="Datasource" MAX-REFRESHED="true"/></METRIC>
      <METRIC ID="Gauged" NAME="Gauged"><BOUNDS MIN="0" MAX="Datasource"/></METRIC>
    </OBJECT>
    <OBJECT NAME="Disk" TYPE="Performance" HAS-INSTANCES="true" INSTANCE-NAME="Drive">
      <METRIC ID="Free" NAME="Free"><BOUNDS MIN="0" MAX="Datasource"/></METRIC>
    </OBJECT>
  </DATASET>
</DATASOURCE>)xml";

// One metric with a datasource bound, shown by a text (an "<All Instances>" one by a table).
struct TBoundCase {
    const char* Name;
    const char* Object;
    const char* Metric; // with the instance of an "<All Instances>" metric's value
    const char* Min;    // the pages file's bounds
    const char* Max;
    const char* Script;
    const char* Error;          // the logged failure's text
    std::vector<float> Checked; // the alarm checks' values, one a cycle: the readings as read
    const char* Shown;          // and recorded
    long Asked; // bound calls in the three cycles
};

const TBoundCase kBoundCases[] = {
    {"maximum fails", "CPU", "MaxFails", "0", "Datasource",
     "value Data;CPU;MaxFails = 42.5\nmax Data;CPU;MaxFails = fail:No maximum of MaxFails.\n",
     "No maximum of MaxFails.", {42.5f, 42.5f, 42.5f}, "42.50", 3},
    {"minimum fails", "CPU", "MinFails", "Datasource", "100",
     "value Data;CPU;MinFails = -7.25\nmin Data;CPU;MinFails = fail:No minimum of MinFails.\n",
     "No minimum of MinFails.", {-7.25f, -7.25f, -7.25f}, "-7.25", 3},
    {"NaN", "CPU", "MaxNaN", "0", "Datasource", "value Data;CPU;MaxNaN = 42.5\nmax Data;CPU;MaxNaN = nan\n",
     "The bound \"nan\" is not a number.", {42.5f, 42.5f, 42.5f}, "42.50", 3},
    {"fails then answers", "CPU", "MaxLate", "0", "Datasource",
     "value Data;CPU;MaxLate = 42.5\nmax Data;CPU;MaxLate = fail:No maximum of MaxLate. | 40\n",
     "No maximum of MaxLate.", {42.5f, 42.5f, 42.5f}, "40.00", 2},
    {"answers then fails", "CPU", "MaxLost", "0", "Datasource",
     "value Data;CPU;MaxLost = 42.5\nmax Data;CPU;MaxLost = 40 | fail:No maximum of MaxLost.\n",
     "No maximum of MaxLost.", {42.5f, 42.5f, 42.5f}, "42.50", 3},
    {"<All Instances>", "Disk", "Free@C:", "0", "Datasource",
     "instances Data;Disk = C:\nvalue Data;Disk;Free@C: = 42.5\nmax Data;Disk;Free = fail:No maximum of Free.\n",
     "No maximum of Free.", {42.5f, 42.5f, 42.5f}, "42.50", 3},
};

std::string BoundCasesScript() {
    std::string script = "value Data;CPU;Gauged = 42.5\nmax Data;CPU;Gauged = fail:No maximum of Gauged.\n";
    for (const TBoundCase& c : kBoundCases)
        script += c.Script;
    return script;
}

// One component per case, one under the other, as a package's pages file binds them.
std::string BoundCasesPages() {
    std::string xml = "<TEMPLATES><TEMPLATE NAME=\"Bounds\" REFRESH-INFO-ON-STARTUP=\"True\" "
                      "PAGE-SELECTABLE=\"True\" ID=\"BOUNDS\">";
    for (size_t i = 0; i < std::size(kBoundCases); ++i) {
        const TBoundCase& c = kBoundCases[i];
        const std::string metric = c.Metric;
        const bool allInstances = metric.find('@') != std::string::npos;
        const std::string element = allInstances ? "TABLE" : "TEXT";
        xml += "<" + element + " ID=\"B" + std::to_string(i) + "\" LEFT=\"0\" TOP=\"" +
               std::to_string(0.15 * double(i)) + "\" RIGHT=\"0.9\" BOTTOM=\"" +
               std::to_string(0.15 * double(i) + 0.14) + "\"><DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"" +
               c.Object + "\" /><METRIC ID=\"" + metric.substr(0, metric.find('@')) + "\" INSTANCE=\"" +
               (allInstances ? "[All Instances]" : "") + "\" MIN=\"" + c.Min +
               "\" MIN-THRESHOLDS-ONLY=\"False\" MAX=\"" + c.Max +
               "\" MAX-THRESHOLDS-ONLY=\"False\" DECIMAL-PLACES=\"2\" GROUP-INDEX=\"0\">"
               "<THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"-100\">"
               "<THRESHOLD END-VALUE=\"Auto\" SEVERITY=\"1\" /></THRESHOLDS></METRIC>" +
               (allInstances ? "<PROPERTIES CUSTOM-COL-TITLES=\"False\" COL-TITLES=\"\" TEXT-HEIGHT=\"10\" "
                               "AUTOSIZE-COLUMNS=\"True\" COL-SIZES=\"0.5;0.5;\" />"
                             : "<PROPERTIES TEXT-HEIGHT=\"12\" SHOW-DESCRIPTIVE-TEXT=\"False\" "
                               "TEXT-ALIGNMENT=\"Left\" USE-FORMATTED-STRING=\"False\" FORMATTED-STRING=\"\" "
                               "NON-METRIC-TEXT-COLOR=\"clWhite\" />") +
               "</" + element + ">";
    }
    // And a gauge: its scale follows the values while the bound has not answered.
    xml += "<GAUGE ID=\"G\" LEFT=\"0\" TOP=\"0.9\" RIGHT=\"0.9\" BOTTOM=\"0.99\">"
           "<DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"CPU\" /><METRIC ID=\"Gauged\" INSTANCE=\"\" "
           "MIN=\"0\" MIN-THRESHOLDS-ONLY=\"False\" MAX=\"Datasource\" DECIMAL-PLACES=\"2\" GROUP-INDEX=\"0\">"
           "<THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"0\"><THRESHOLD END-VALUE=\"Auto\" SEVERITY=\"1\" />"
           "</THRESHOLDS></METRIC><PROPERTIES VERTICAL=\"False\" MAX-GAUGES=\"3\" TEXT-HEIGHT=\"12\" "
           "MINMAX-TEXT-HEIGHT=\"10\" SHOW-INSTANCE-TEXT=\"False\" SHOW-CUSTOM-TEXT=\"False\" CUSTOM-TEXT=\"\" />"
           "</GAUGE>";
    return xml + "</TEMPLATE></TEMPLATES>";
}

// The value of a text widget's model, without its colour tag and line break.
std::string ShownValue(const std::string& text) {
    const size_t start = text.find('>') + 1;
    return text.substr(start, text.find("\r\n", start) - start);
}

class DatasourceBoundFailureTest : public BinderRefreshRig {
protected:
    DatasourceBoundFailureTest() : BinderRefreshRig(BoundCasesScript().c_str(), kDatasourceBoundsCatalog) {}
};

// A datasource bound that fails (or answers NaN) is no bound: the value is shown, recorded and
// alarm-checked as read, not held to the 0 the bound starts at; the bound is asked again at
// the next cycle, once a cycle, and its failure logged once. A bound that answers holds the
// value to it as shown and recorded; the alarms check the reading as read all the same.
TEST_F(DatasourceBoundFailureTest, UnansweredBoundLeavesTheValueAsRead) {
    TPageSetReader reader;
    reader.Canvas = &canvas_;
    reader.LiveConnection = live_;
    const std::unique_ptr<QTreeWidgetItem> root(LoadPageSetXml(reader, BoundCasesPages()));
    ASSERT_TRUE(root);
    ASSERT_EQ(reader.Pages.size(), 1u);
    TVirtualTemplate& page = *reader.Pages[0];
    ASSERT_EQ(page.Components.size(), std::size(kBoundCases) + 1);
    RunCycles(3);
    rig_.Bridge.ProcessEvents(); // the item work queued for the GUI thread
    page.ShowPage();

    const TMonGaugeProps gauge = TGaugeFuncts::ItemsOf(*page.Components.back()).Item(0).Model().Props();
    EXPECT_EQ(gauge.Max, 42.5);
    EXPECT_EQ(gauge.Position, 42.5);
    EXPECT_EQ(gauge.PosText, "42.50");

    const auto checks = rig_.Alarms.Checks();
    const Lines logged = rig_.LogMessages(true);
    const Lines asked = datasource_->CallArguments("GetBoundsValue");
    for (size_t i = 0; i < std::size(kBoundCases); ++i) {
        const TBoundCase& c = kBoundCases[i];
        const TComponentHolder& holder = *page.Components[i];
        const std::string metric = c.Metric;
        const size_t at = metric.find('@');
        const std::string name = metric.substr(0, at);
        const TMetric* reading = holder.Metrics->Get(0);
        std::string shown;
        if (at == std::string::npos) {
            shown = ShownValue(TTextFuncts::TextOf(holder).Text());
        } else {
            reading = reading->Instances ? reading->Instances->Find(name, metric.substr(at + 1)) : nullptr;
            const TMonGridCells cells = TGridFuncts::GridOf(holder).Cells();
            shown = cells.RowCount() > 1 ? cells.Text(1, 1) : "";
        }
        ASSERT_TRUE(reading) << c.Name;
        EXPECT_EQ(shown, c.Shown) << c.Name;
        EXPECT_EQ(reading->History.Value.toDouble(), std::stod(c.Shown)) << c.Name;
        std::vector<float> checked;
        for (const auto& check : checks)
            if (check.Metric == reading)
                checked.push_back(check.Value);
        EXPECT_EQ(checked, c.Checked) << c.Name;
        const auto asksThis = [&](const std::string& call) { return call.find(";" + name + ";") != std::string::npos; };
        EXPECT_EQ(std::count_if(asked.begin(), asked.end(), asksThis), c.Asked)
            << c.Name;
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [&](const std::string& line) { return line.find(c.Error) != std::string::npos; }),
                  1)
            << c.Name << ": " << testing::PrintToString(logged);
    }
}
} // namespace
} // namespace zt
