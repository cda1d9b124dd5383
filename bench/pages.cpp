// Custom page sets of many widgets in the real main window, offscreen on a 1280x1024 screen: the
// console started in-process (its window maximized), one live connection over the scriptable
// test datasource, and a generated set of 20 pages x 50 widgets (every kind in turn; the
// metric-showing ones on that connection) saved enciphered as the program saves a set.
// - Opening the set as the main window does: the connection's refresh thread parked through
//   the wait helper, the file read, deciphered, parsed and every component registered, each
//   page's set root set, the root put into the custom tree and the first page shown and
//   painted; against deciphering and parsing the same file alone in the same run.
// - Switching between two 50-widget pages (tree selection, SelectPage, a synchronous paint).
// - Design mode on and off over the set's 1000 components (the action, a synchronous paint).
// - A drag of one widget across a 50-widget page through the window, moves 1/60 s apart: each
//   move handled and everything it queued (the paint) served.
// - The resident set size before the set was made and after it was opened.
// Wall time; medians, 95th percentiles and worst cases. The parse and the open also in the
// window's thread's CPU time, which the load of a shared machine moves far less. The refresh thread holds values of two
// cycles and is parked while the page switch, design mode and the drag are timed.
#include "bench/BenchConsole.h"
#include "bench/LivePage.h"
#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/core/Misc.h"
#include "console/ui/main/Main.h"
#include "console/ui/program/PauseWaitBox.h"
#include "console/ui/main/Program.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"

#include <pugixml.hpp>

#include <QAction>
#include <QSignalBlocker>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zt;
using bench::Pump;
using Clock = std::chrono::steady_clock;

constexpr char kDatasource[] = "Bench";
constexpr int kPages = 20;
constexpr int kWidgets = 50;
constexpr int kOpens = 5;
constexpr int kParses = 20;
constexpr int kSwitches = 200;
constexpr int kDesignToggles = 10;
constexpr int kDragMoves = 120;

double Ms(Clock::duration spent) { return std::chrono::duration<double, std::milli>(spent).count(); }

// The calling thread's CPU time: what the window's thread itself spends, which a loaded machine
// (other programs' threads on the same cores) moves far less than the wall clock.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct TSummary {
    double Median = 0, P95 = 0, Worst = 0;
};
TSummary Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    const size_t p95 = std::min(values.size() - 1, (values.size() * 95 + 99) / 100 - 1);
    return {values[values.size() / 2], values[p95], values.back()};
}
void PrintSummary(const char* what, const std::vector<double>& samples) {
    const TSummary s = Summarize(samples);
    std::printf("%-40s median %8.2f ms  p95 %8.2f ms  worst %8.2f ms  (%zu samples)\n", what, s.Median, s.P95,
                s.Worst, samples.size());
}

// One page of the generated set: a 10 x 5 grid of every kind in turn.
void FillPage(TVirtualTemplate& page, TLiveConnection& live, int pageIndex) {
    const TComponentKind kinds[] = {ckChart, ckText,  ckTable,   ckList,  ckContainer, ckGauge,
                                    ckSpeedometer, ckSpinner, ckBouncer, ckLabel, ckPanel};
    for (int i = 0; i < kWidgets; ++i) {
        const TComponentKind kind = kinds[(pageIndex + i) % std::size(kinds)];
        const bench::TBenchBinding binding = bench::BenchBinding(kind, i);
        TComponentHolder& holder =
            bench::AddBenchComponent(page, live, kind, binding.Object, binding.Keys, bench::GridCell(i, 10, 5));
        if (!holder.IsDecoration())
            holder.SetID(NewUniqueId());
        if (kind == ckLabel) {
            holder.Properties.LabelProperties.Text = "Label " + std::to_string(i);
            holder.ApplyProperties(true, true);
        }
    }
}

// The set written to fileName as the program saves one; nothing of it stays in the window.
bool GenerateSet(TfrmMain& main, TLiveConnection& live, const std::string& fileName) {
    TMonTemplateHolder* canvas = main.findChild<TMonTemplateHolder*>("thMain");
    auto root = std::make_unique<QTreeWidgetItem>(QStringList{"Bench set"});
    std::vector<TVirtualTemplate*> pages;
    for (int p = 0; p < kPages; ++p) {
        QTreeWidgetItem* item = root.get();
        if (p > 0) {
            item = new QTreeWidgetItem(QStringList{QString("Page %1").arg(p)});
            root->addChild(item);
        }
        auto owned = std::make_unique<TVirtualTemplate>();
        owned->IsCustom = true;
        owned->TreeItem = item;
        owned->ID = NewUniqueId();
        TVirtualTemplate& page = canvas->AddPage(std::move(owned));
        FillPage(page, live, p);
        pages.push_back(&page);
    }
    std::string error;
    const bool saved = SavePageSet(root.get(), *canvas, true, fileName, &error);
    if (!saved)
        std::fprintf(stderr, "the set was not saved: %s\n", error.c_str());
    for (TVirtualTemplate* page : pages)
        canvas->DeletePage(page);
    return saved;
}

struct TOpenSet {
    QTreeWidgetItem* Root = nullptr;
    std::vector<TVirtualTemplate*> Pages;
    double LoadMs = 0; // the pause, reading and registering: LoadPageSet and its wait
};

// Opens the set as the main window does; the first page is on show and painted.
TOpenSet OpenSet(TfrmMain& main, TLiveConnection& live, const std::string& fileName) {
    TMonTemplateHolder* canvas = main.findChild<TMonTemplateHolder*>("thMain");
    QTreeWidget* customTree = main.findChild<QTreeWidget*>("tvCustom");
    TOpenSet set;
    const Clock::time_point began = Clock::now();
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox({&live});
    if (!holds)
        return set;
    TPageSetReader reader;
    reader.Canvas = canvas;
    reader.Custom = true;
    reader.FindConnection = [&](const std::string& name) { return name == live.Name ? &live : nullptr; };
    set.Root = LoadPageSet(reader, fileName);
    if (!set.Root)
        return set;
    set.LoadMs = Ms(Clock::now() - began);
    set.Pages = reader.Pages;
    for (TVirtualTemplate* page : set.Pages)
        page->SetCustomSetRoot(set.Root);
    customTree->addTopLevelItem(set.Root);
    set.Root->setExpanded(true);
    {
        const QSignalBlocker block(customTree);
        customTree->setCurrentItem(set.Root);
    }
    main.PageTrees().SelectPage(true);
    holds.reset();
    canvas->repaint();
    return set;
}

void CloseSet(TfrmMain& main, TLiveConnection& live, TOpenSet& set) {
    TMonTemplateHolder* canvas = main.findChild<TMonTemplateHolder*>("thMain");
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox({&live});
    main.PageTrees().SetCurrentPage(nullptr);
    for (TVirtualTemplate* page : set.Pages)
        canvas->DeletePage(page);
    delete set.Root;
    set = {};
}

// Serves events until the time point.
void ServeUntil(Clock::time_point until) {
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::TBenchFolder folder("pages");
    folder.UseOffscreenScreen();
    folder.InstallBandedDatasource(kDatasource, ZT_BENCH_TEST_DATASOURCE, "reload = samples\n");

    TConsoleApplication application(argc, argv);
    bench::TPrintingNotifier notifier;
    std::unique_ptr<TConsoleProgram> program = bench::StartConsole(notifier);
    if (!program)
        return 1;
    TfrmMain& main = *program->MainForm();
    // Found once by name (the window keeps its controls to itself), outside the figures.
    TMonTemplateHolder* canvas = main.findChild<TMonTemplateHolder*>("thMain");
    QTreeWidget* customTree = main.findChild<QTreeWidget*>("tvCustom");
    Pump([&] { return main.isVisible() && main.windowHandle() && main.windowHandle()->isExposed(); },
         std::chrono::seconds(60));
    main.HideConnectionScreen();

    TLiveConnection* connected = bench::AddBenchConnection("Bench pages", kDatasource);
    if (!connected)
        return 1;
    TLiveConnection& live = *connected;
    live.PackageName = "Bench";
    const long rssBefore = bench::ResidentKiB();

    const std::string fileName = folder.Root() + "/Bench set.pag";
    if (!GenerateSet(main, live, fileName))
        return 1;
    std::printf("set: %d pages x %d widgets, %ju bytes enciphered\n", kPages, kWidgets,
                std::uintmax_t(std::filesystem::file_size(fileName)));
    // A cycle a second while the values come in; parked while anything is timed.
    live.FastInterval = MakeTimeSpan(1, tuSeconds);
    live.SlowInterval = MakeTimeSpan(1, tuSeconds);
    live.StartRefreshThread();

    // Deciphering and parsing alone.
    std::vector<double> parses, parseCpu;
    for (int i = 0; i < kParses; ++i) {
        const double cpuBegan = ThreadCpuMs();
        const Clock::time_point began = Clock::now();
        std::string xml;
        pugi::xml_document document;
        if (!ReadPagesFileXml(fileName, xml) || !document.load_string(xml.c_str())) {
            std::fprintf(stderr, "the set cannot be read\n");
            return 1;
        }
        parses.push_back(Ms(Clock::now() - began));
        parseCpu.push_back(ThreadCpuMs() - cpuBegan);
    }
    // Opening; every open but the last is closed again.
    std::vector<double> opens, loads, openCpu;
    TOpenSet set;
    for (int i = 0; i < kOpens; ++i) {
        if (set.Root)
            CloseSet(main, live, set);
        QCoreApplication::processEvents();
        const double cpuBegan = ThreadCpuMs();
        const Clock::time_point began = Clock::now();
        set = OpenSet(main, live, fileName);
        opens.push_back(Ms(Clock::now() - began));
        openCpu.push_back(ThreadCpuMs() - cpuBegan);
        loads.push_back(set.LoadMs);
        if (!set.Root || set.Pages.size() != size_t(kPages)) {
            std::fprintf(stderr, "the set did not open\n");
            return 1;
        }
    }
    Pump([] { return false; }, std::chrono::seconds(1));
    const long rssOpen = bench::ResidentKiB();
    PrintSummary("decipher + parse", parses);
    PrintSummary("open (to the first page painted)", opens);
    PrintSummary("  of it pause, read and register", loads);
    std::printf("open / (decipher + parse), medians: %.2f\n",
                Summarize(opens).Median / std::max(1e-9, Summarize(parses).Median));
    PrintSummary("CPU time: decipher + parse", parseCpu);
    PrintSummary("CPU time: open (window's thread)", openCpu);
    std::printf("CPU time: open / (decipher + parse), medians: %.2f\n",
                Summarize(openCpu).Median / std::max(1e-9, Summarize(parseCpu).Median));
    std::printf("RSS: %.1f MB before the set, %.1f MB with it open (+%.1f MB)\n", rssBefore / 1024.0,
                rssOpen / 1024.0, (rssOpen - rssBefore) / 1024.0);

    // Two cycles of values, then the thread is parked.
    int cycles = 0;
    main.Seams.RepaintPageItems = [&](TLiveConnection& which) { cycles += &which == &live; };
    Pump([&] { return cycles >= 2; }, std::chrono::seconds(120));
    main.Seams.RepaintPageItems = nullptr;
    TPauseHold park = live.RefreshThread->RequestPause();
    Pump([&] { return live.RefreshThread->PausedOrFinished(); }, std::chrono::seconds(60));
    Pump([] { return false; }, std::chrono::seconds(1));

    // Page switches between the first two pages.
    QTreeWidgetItem* items[] = {set.Root, set.Root->child(0)};
    std::vector<double> switches;
    for (int i = 0; i < kSwitches; ++i) {
        const Clock::time_point began = Clock::now();
        {
            const QSignalBlocker block(customTree);
            customTree->setCurrentItem(items[(i + 1) % 2]);
        }
        main.PageTrees().SelectPage(false);
        canvas->repaint();
        switches.push_back(Ms(Clock::now() - began));
        QCoreApplication::processEvents();
    }
    PrintSummary("page switch (50 widgets each)", switches);

    // Design mode on and off over every page.
    std::vector<double> on, off;
    for (int i = 0; i < 2 * kDesignToggles; ++i) {
        main.UpdateActions();
        const Clock::time_point began = Clock::now();
        main.Action("actDesignMode")->trigger();
        canvas->repaint();
        (main.Action("actDesignMode")->isChecked() ? on : off).push_back(Ms(Clock::now() - began));
        QCoreApplication::processEvents();
    }
    PrintSummary("design mode on (1000 components)", on);
    PrintSummary("design mode off", off);

    // A drag across the page on show, in design mode, with Snap to Grid off.
    main.UpdateActions();
    if (!main.Action("actDesignMode")->isChecked())
        main.Action("actDesignMode")->trigger();
    if (main.Action("actSnapToGrid")->isChecked())
        main.Action("actSnapToGrid")->trigger();
    TVirtualTemplate* shown = main.PageTrees().CurrentPage();
    TComponentHolder* dragged = nullptr;
    for (const auto& component : shown->Components)
        if (component->Kind == ckText && component->Frame) {
            dragged = component.get(); // the first: the drag to the right stays on the page
            break;
        }
    if (!dragged) {
        std::fprintf(stderr, "no text widget on show\n");
        return 1;
    }
    QWindow* window = main.windowHandle();
    const QPoint start = canvas->mapTo(&main, dragged->Frame->geometry().center());
    const int span = canvas->width() / 2;
    std::vector<double> moves;
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    QCoreApplication::processEvents();
    if (!dragged->Dragging) {
        std::fprintf(stderr, "the press started no drag\n");
        return 1;
    }
    Clock::time_point next = Clock::now();
    for (int i = 1; i <= kDragMoves; ++i) {
        next += std::chrono::microseconds(16667);
        ServeUntil(next);
        // There and back.
        const int step = i <= kDragMoves / 2 ? i : kDragMoves - i;
        const QPoint at = start + QPoint(step * span / (kDragMoves / 2), step);
        const Clock::time_point began = Clock::now();
        QTest::mouseMove(window, at);
        QCoreApplication::processEvents();
        moves.push_back(Ms(Clock::now() - began));
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start);
    QCoreApplication::processEvents();
    PrintSummary("drag: one move handled and painted", moves);
    if (!dragged->Frame || dragged->Dragging)
        std::fprintf(stderr, "the drag did not end\n");

    park.Release();
    CloseSet(main, live, set);
    main.RemoveConnection(live);
    return program->Finish();
}
