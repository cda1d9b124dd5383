// A custom page set near the pages file's size limit, opened once in a fresh console: one page
// with one widget holding N MB of text (N = 1, 4, 16) in one line, as a label's caption, a text
// widget's formatted string and a list's instance name (the list shows it as its line's label).
// Each case runs in a process of its own (the first open in a run: no text measured or drawn
// before), the real main window offscreen on a 1280x1024 screen with one live connection over
// the scriptable test datasource, which the text and the list are bound to. The set is written
// by one process as the program writes a set (plain XML) and opened by another through the
// custom page sets' open, as File > Open Custom Pages Set does with the file picked.
// Printed per case: the window's stall (the open call, which holds the window's thread, and the
// longest single turn of the event loop until the set is selected and painted), the time to the
// set on show, the console's idle resident set before the open and the peak above it during the
// open (Linux's high-water mark, reset before the open), and that peak over the file's size.
// Goals: the stall under 2 s at 16 MB, the peak under 4 times the file.
#include "bench/BenchConsole.h"
#include "bench/LivePage.h"
#include "console/core/LiveConnection.h"
#include "console/core/Misc.h"
#include "console/core/RefreshThread.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/MainCustomSets.h"
#include "console/ui/main/Program.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"

#include <QTreeWidgetItem>
#include <QWindow>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zt;
using Clock = std::chrono::steady_clock;

constexpr char kDatasource[] = "Bench";
constexpr char kConnection[] = "Bench large";
const char* const kKinds[] = {"label", "text", "list"};
const int kMegabytes[] = {1, 4, 16};

double Ms(Clock::duration spent) { return std::chrono::duration<double, std::milli>(spent).count(); }

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

// One line of words, bytes long.
std::string LongLine(size_t bytes) {
    const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789. ";
    std::string line;
    line.reserve(bytes);
    while (line.size() < bytes)
        line += words;
    line.resize(bytes);
    return line;
}

TComponentKind KindOf(const std::string& name) {
    return name == "label" ? ckLabel : name == "text" ? ckText : ckList;
}

// The console started offscreen with the connection live and its refresh thread running; null
// when either failed.
struct TConsole {
    bench::TBenchFolder Folder{"largeset"};
    bench::TPrintingNotifier Notifier;
    std::unique_ptr<TConsoleApplication> Application;
    std::unique_ptr<TConsoleProgram> Program;
    TLiveConnection* Live = nullptr;

    bool Start(int& argc, char** argv) {
        Folder.UseOffscreenScreen();
        Folder.InstallBandedDatasource(kDatasource, ZT_BENCH_TEST_DATASOURCE, "reload = samples\n");
        Application = std::make_unique<TConsoleApplication>(argc, argv);
        Program = bench::StartConsole(Notifier);
        if (!Program)
            return false;
        TfrmMain& main = *Program->MainForm();
        bench::Pump([&] { return main.isVisible() && main.windowHandle() && main.windowHandle()->isExposed(); },
                    std::chrono::seconds(60));
        main.HideConnectionScreen();
        Live = bench::AddBenchConnection(kConnection, kDatasource);
        if (!Live)
            return false;
        Live->PackageName = "Bench";
        Live->FastInterval = MakeTimeSpan(1, tuSeconds);
        Live->SlowInterval = MakeTimeSpan(1, tuSeconds);
        Live->StartRefreshThread();
        return true;
    }
    int Finish() {
        Program->MainForm()->RemoveConnection(*Live);
        return Program->Finish();
    }
};

// Writes the set of one widget of kind holding megabytes of text to fileName.
int MakeSet(int& argc, char** argv, const std::string& kind, int megabytes, const std::string& fileName) {
    TConsole console;
    if (!console.Start(argc, argv))
        return 1;
    TMonTemplateHolder* canvas = console.Program->MainForm()->findChild<TMonTemplateHolder*>("thMain");
    auto root = std::make_unique<QTreeWidgetItem>(QStringList{"Large set"});
    auto owned = std::make_unique<TVirtualTemplate>();
    owned->IsCustom = true;
    owned->TreeItem = root.get();
    owned->ID = NewUniqueId();
    TVirtualTemplate& page = canvas->AddPage(std::move(owned));
    // Room for the rest of the file within the limit of the pages file's XML.
    const size_t bytes = std::min(size_t(megabytes) << 20, size_t(kMaxPagesXmlSize) - 4096);
    std::string text = LongLine(bytes);
    const TComponentKind componentKind = KindOf(kind);
    std::vector<std::string> keys = {"M0"};
    if (componentKind == ckList)
        keys = {"M0@" + text};
    TComponentHolder& holder = bench::AddBenchComponent(page, *console.Live, componentKind, "Multi", keys,
                                                        QRectF(0.05, 0.05, 0.6, 0.3));
    if (!holder.IsDecoration())
        holder.SetID(NewUniqueId());
    if (componentKind == ckLabel)
        holder.Properties.LabelProperties.Text = std::move(text);
    if (componentKind == ckText) {
        holder.Properties.TextProperties.UseFormattedString = true;
        holder.Properties.TextProperties.FormattedString = text + " <m:0>";
    }
    const std::string xml = DocumentText(PageSetDocument(root.get(), *canvas, true));
    canvas->DeletePage(&page);
    std::ofstream(fileName, std::ios::binary) << xml;
    return console.Finish();
}

// Opens the set once and prints: stall ms, open call ms, to shown ms, idle KiB, peak KiB above.
int OpenSet(int& argc, char** argv, const std::string& fileName) {
    TConsole console;
    if (!console.Start(argc, argv))
        return 1;
    TfrmMain& main = *console.Program->MainForm();
    TMonTemplateHolder* canvas = main.findChild<TMonTemplateHolder*>("thMain");
    // A few cycles: the console as a user has it before he opens a set.
    bench::Pump([] { return false; }, std::chrono::seconds(3));
    malloc_trim(0);
    const long idle = StatusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const Clock::time_point began = Clock::now();
    if (!main.CustomSets().OpenCustomPageSet(fileName)) {
        std::fprintf(stderr, "the set did not open\n");
        return 1;
    }
    const double openCall = Ms(Clock::now() - began);
    double longestTurn = 0;
    const auto guard = Clock::now() + std::chrono::minutes(5);
    while (main.CustomSets().LoadedCustomPageSetRoot() != nullptr && Clock::now() < guard) {
        const Clock::time_point turn = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longestTurn = std::max(longestTurn, Ms(Clock::now() - turn));
    }
    const Clock::time_point paint = Clock::now();
    canvas->repaint();
    longestTurn = std::max(longestTurn, Ms(Clock::now() - paint));
    const double shown = Ms(Clock::now() - began);
    const long peak = StatusKiB("VmHWM:");
    std::printf("%.0f %.0f %.0f %ld %ld\n", std::max(openCall, longestTurn), openCall, shown, idle, peak - idle);
    std::fflush(stdout);
    return console.Finish();
}

std::string Run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        if (::pclose(pipe) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    }
    return output;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--make")
        return MakeSet(argc, argv, argv[2], std::atoi(argv[3]), argv[4]);
    if (argc == 3 && std::string(argv[1]) == "--open")
        return OpenSet(argc, argv, argv[2]);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    bench::TBenchHome files("largeset-files");
    std::printf("%-6s %5s %10s %10s %12s %10s %12s %14s %8s\n", "kind", "MB", "file MB", "stall ms", "open call ms",
                "shown ms", "idle RSS MB", "peak above MB", "x file");
    for (const char* kind : kKinds)
        for (const int megabytes : kMegabytes) {
            const std::string file = files.Root() + "/" + kind + "-" + std::to_string(megabytes) + ".pag";
            Run("'" + self + "' --make " + kind + " " + std::to_string(megabytes) + " '" + file + "'");
            std::error_code error;
            const double fileMb = double(std::filesystem::file_size(file, error)) / (1 << 20);
            double stall = 0, openCall = 0, shown = 0;
            long idle = 0, peak = 0;
            const std::string figures = Run("'" + self + "' --open '" + file + "'");
            if (error || std::sscanf(figures.c_str(), "%lf %lf %lf %ld %ld", &stall, &openCall, &shown, &idle, &peak) != 5) {
                std::printf("%-6s %5d: no figures\n", kind, megabytes);
                continue;
            }
            std::printf("%-6s %5d %10.1f %10.0f %12.0f %10.0f %12.1f %14.1f %8.2f\n", kind, megabytes, fileMb, stall,
                        openCall, shown, idle / 1024.0, peak / 1024.0, peak / 1024.0 / std::max(fileMb, 1e-9));
            std::fflush(stdout);
        }
    return 0;
}
