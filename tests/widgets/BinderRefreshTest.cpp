// A chart, a text and a table on a page of a real live connection, served by the scriptable
// test datasource and the real refresh thread (on a virtual clock): the values of three cycles
// arrive in the widgets' models in their band colours and reach the metric model, whose
// history and alarm checks run through the rig's fakes.
#include "tests/widgets/BinderRefreshRig.h"

#include "console/widgets/ALChartModel.h"
#include "console/widgets/ChartFuncts.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/MonStringGridModel.h"
#include "console/widgets/MonText.h"
#include "console/widgets/TextFuncts.h"

#include <QCoreApplication>

#include <future>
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

} // namespace
} // namespace zt
