// The page sets the packages ship (packages/windows/Pages.xml, packages/sqlserver/Pages.xml),
// read by the pages file reader, bound to their own catalogues and fed by the scriptable test
// datasource and the real refresh thread, then shown page by page on the canvas a 1280x1024
// screen gives the maximised window. On every page: the captions of item widgets stay inside
// their own item and keep a character between them and any neighbour's (they never read as one
// number), an item shows each of its texts once (a value left from a layout at another size
// reads as a second value), a table cell is whole or cut with "…" and every value is whole, a
// chart's value axis reaches at least its largest reading with a line at its lowest value off
// the axis, and its legend's entries tell its series apart. The pictures are taken after each
// animated item's first frame; with ZT_GALLERY_DIR set each page is saved there as a PNG to
// look at.
#include "tests/widgets/BinderRefreshRig.h"
#include "tests/widgets/GalleryFrames.h"

#include "TestPaths.h"
#include "common/BoundedNumber.h"
#include "common/TextFile.h"
#include "console/widgets/ALChart.h"
#include "console/widgets/AnimatedItem.h"
#include "console/widgets/MonItemView.h"
#include "console/widgets/MonList.h"
#include "console/widgets/MonStringGrid.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/draw/TextWidth.h"
#include "tests/ui/Gallery.h"

#include <QScrollBar>
#include <QTreeWidgetItem>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace zt {
namespace {

// The page canvas of the maximised window on the README's 1280x1024 screen, and of a window
// of 700x450, where the captions come down to a few pixels.
constexpr int kCanvasWidth = 1112, kCanvasHeight = 940;
constexpr int kSmallCanvasWidth = 536, kSmallCanvasHeight = 368;

struct TShippedSet {
    const char* Name;       // of the PNGs
    const char* Folder;     // under packages/
    const char* Datasource; // the datasource its components name
    int Width = kCanvasWidth, Height = kCanvasHeight;
};
const TShippedSet kSets[] = {{"windows", "windows", "WMI"},
                             {"sqlserver", "sqlserver", "Halvornex"},
                             {"windows_small", "windows", "WMI", kSmallCanvasWidth, kSmallCanvasHeight},
                             {"sqlserver_small", "sqlserver", "Halvornex", kSmallCanvasWidth, kSmallCanvasHeight}};

// Instance names as a user's machine and server have them: long mount points, process and wait
// names, databases. Objects not listed get two plain instances.
const std::map<std::string, std::vector<std::string>> kInstances = {
    {"Processor", {"0", "1", "2", "3"}},
    {"Processors", {"CPU0"}},
    {"Logical Disk", {"/", "/home", "/var/lib/containers/storage"}},
    {"Logical Disks", {"/", "/home", "/var/lib/containers/storage"}},
    {"Physical Disk", {"sda", "sdb", "nvme0n1"}},
    {"Disk Drives", {"sda", "nvme0n1"}},
    {"Network Interface", {"enp0s31f6", "wlp3s0"}},
    {"Network Adapter Configurations", {"enp0s31f6", "wlp3s0"}},
    {"Process", {"systemd", "Xorg", "firefox-esr", "zentharion", "pulseaudio", "NetworkManager", "gnome-shell",
                 "Isolated Web Content", "containerd", "dockerd", "sshd", "cron"}},
    {"Waits", {"PAGEIOLATCH_SH", "CXPACKET", "LCK_M_X", "ASYNC_NETWORK_IO", "SOS_SCHEDULER_YIELD", "WRITELOG"}},
    {"DB Statistics", {"master", "tempdb", "model", "msdb", "SalesHistory2019"}},
    {"DB Rates", {"master", "tempdb", "SalesHistory2019"}},
    {"DB File IO", {"master", "tempdb", "SalesHistory2019", "SalesHistory2019_log"}},
};

// Readings that matter to a user's eye: wide numbers, a rate above a round axis value, rates at
// 0, texts as long as real ones. Keyed by object;metric; the last reading of each instance
// (cycled when there are more instances).
const std::map<std::string, std::vector<std::string>> kReadings = {
    {"Memory;UsedRAM", {"24104"}},
    {"Memory;UsedVirtualMemory", {"41230"}},
    {"Cache;Batches", {"6153.8"}},
    {"Cache;PageWrites", {"0"}},
    {"Cache;Recompiles", {"0"}},
    {"Locks;TotalWaits", {"0"}},
    {"Network;TotalKBSentPerSec", {"0"}},
    {"Waits;WaitTimeSec", {"1200.5", "310.25", "95.75", "12.5", "3.25", "0.5"}},
    {"Waits;WaitingTasks", {"12", "4", "2", "1", "0", "0"}},
    {"DB Statistics;State", {"text:ONLINE"}},
    {"DB Statistics;RecoveryModel", {"text:SIMPLE", "text:SIMPLE", "text:FULL", "text:SIMPLE", "text:BULK_LOGGED"}},
    {"Processors;ShortName", {"text:Intel Xeon Gold 6230R"}},
    {"Processors;Name", {"text:Intel(R) Xeon(R) Gold 6230R CPU @ 2.10GHz"}},
    {"Processors;L3CacheSize", {"36608"}},
    {"Processors;MaxClockSpeed", {"4000"}},
    {"Logical Disks;FileSystem", {"text:ext4", "text:ext4", "text:xfs"}},
    {"Logical Disks;Size", {"text:467.91", "text:1863.02", "text:931.51"}},
    {"Logical Disks;FreeSpace", {"text:112.40", "text:1022.77", "text:604.12"}},
    {"Logical Disks;DriveType", {"text:Local Disk"}},
    {"Logical Disks;VolumeName", {"text:root", "text:home", "text:storage"}},
    {"Logical Disk;FreeMegabytes", {"115097", "1047316", "618618"}},
    {"Disk Drives;Model", {"text:Samsung SSD 870 EVO 1TB", "text:WDC WDS100T2B0C-00PXH0"}},
    {"Disk Drives;Capabilities", {"text:Random Access, Supports Writing"}},
    {"Network Adapter Configurations;Description", {"text:Intel Ethernet Connection I219-LM", "text:Wireless"}},
    {"Network Adapter Configurations;IPAddress", {"text:192.168.178.23, fe80::1c2b:3aff:fe4d:5e6f", "text:"}},
    {"Network Adapter Configurations;MACAddress", {"text:3C:52:82:4D:5E:6F", "text:A4:34:D9:12:34:56"}},
    {"Process;PhysicalMB", {"2.2", "154.3", "1480.7", "212.9", "18.6", "22.4", "388.1", "611.0", "64.2", "98.5"}},
    {"Process;VirtualMB", {"21.5", "1212.0", "11980.3", "2048.6", "512.9", "301.2", "4096.0", "2980.4", "1890.1"}},
    {"Process;HandleCount", {"112", "86", "412", "96", "48", "55", "230", "188", "74", "91", "19", "8"}},
    {"Server Details;Product", {"text:Microsoft SQL Server 2019"}},
    {"Server Details;Edition", {"text:Developer Edition (64-bit)"}},
    {"Server Details;ProductVersion", {"text:15.0.4335.1"}},
};

std::string ReadSource(const std::string& relative) {
    std::string text;
    EXPECT_TRUE(ReadFileBytes(test::kSourceDir + "/" + relative, text, nullptr)) << relative;
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The test datasource's script for every metric the set binds: three readings that rise to the
// last, each instance its own; bounds asked from the datasource answer 32768 (MB), else 100.
std::string ScriptFor(const pugi::xml_document& pages, const pugi::xml_document& catalog) {
    std::string script;
    std::set<std::string> done;
    for (pugi::xpath_node bound : pages.select_nodes("//METRIC")) {
        const pugi::xml_node metric = bound.node(), data = metric.parent().child("DATA");
        const std::string dataset = data.attribute("DATASET").value(), object = data.attribute("OBJECT").value(),
                          id = metric.attribute("ID").value(), instance = metric.attribute("INSTANCE").value();
        const std::string key = dataset + ";" + object + ";" + id;
        if (!done.insert(key + "@" + instance).second)
            continue;
        const pugi::xml_node entry =
            catalog
                .select_node(("//DATASET[@NAME='" + dataset + "']/OBJECT[@NAME='" + object + "']/METRIC[@ID='" + id +
                              "']")
                                 .c_str())
                .node();
        const bool textual = std::string(entry.attribute("TYPE").value()) == "TEXTUAL";
        const std::string suffix = entry.attribute("SUFFIX").value();
        const std::string catalogMax = entry.child("BOUNDS").attribute("MAX").value();
        double top = 100;
        if (catalogMax == "Datasource") {
            top = suffix.find("MB") != std::string::npos ? 32768 : 100;
            script += "max " + key + " = " + std::to_string(int(top)) + "\n";
        } else if (!catalogMax.empty() && catalogMax != "N/A") {
            top = std::stod(catalogMax);
        }
        std::vector<std::string> names{""};
        if (instance == "[Total]")
            names = {"<Total>"};
        if (instance == "[All Instances]") {
            const auto found = kInstances.find(object);
            names = found != kInstances.end() ? found->second : std::vector<std::string>{"Instance 1", "Instance 2"};
            std::string list;
            for (const std::string& name : names)
                list += name + " | ";
            if (done.insert(dataset + ";" + object).second)
                script += "instances " + dataset + ";" + object + " = " + list + "<Total>\n";
        }
        const auto readings = kReadings.find(object + ";" + id);
        for (size_t i = 0; i < names.size(); ++i) {
            std::string last;
            if (readings != kReadings.end())
                last = readings->second[i % readings->second.size()];
            else if (textual)
                last = std::string("text:") + entry.attribute("NAME").value() + " " + std::to_string(i + 1);
            else
                last = std::to_string(std::round(top * (0.23 + 0.17 * double(i % 4)) * 100) / 100);
            std::string tokens;
            if (last.starts_with("text:")) {
                tokens = last;
            } else {
                const double value = std::stod(last);
                for (const double part : {0.93, 0.97})
                    tokens += std::to_string(value * part) + " | ";
                tokens += last;
            }
            script += "value " + key + "@" + names[i] + " = " + tokens + "\n";
        }
    }
    return script;
}

class ShippedPagesGallery : public ::testing::TestWithParam<TShippedSet> {
protected:
    void SetUp() override {
        TBitmap32::RecordDrawnTexts(true);
        const TShippedSet& set = GetParam();
        const std::string folder = std::string("packages/") + set.Folder + "/";
        const std::string catalogText = ReadSource(folder + "datasources/" + set.Datasource + "/Metrics.cfg");
        pagesXml_ = ReadSource(folder + "Pages.xml");
        ASSERT_TRUE(pages_.load_string(pagesXml_.c_str()));
        ASSERT_TRUE(catalog_.load_string(catalogText.c_str()));
        datasource_.emplace(rig_.InstallDatasource(set.Datasource, ScriptFor(pages_, catalog_)));
        rig_.Program.WriteFile(std::string("Datasources/") + set.Datasource + "/Metrics.cfg", catalogText);
        live_ = &rig_.AddServerA(set.Datasource);
        std::string error;
        ASSERT_TRUE(live_->ConnectAll(error)) << error;
        canvas_.resize(set.Width, set.Height);
        TPageSetReader reader;
        reader.Canvas = &canvas_;
        reader.LiveConnection = live_;
        root_.reset(LoadPageSetXml(reader, pagesXml_));
        ASSERT_TRUE(root_);
        pages_read_ = reader.Pages;
        EXPECT_TRUE(rig_.Notifier.Texts().empty()) << rig_.Notifier.Texts().front();
    }
    void TearDown() override {
        if (live_ && live_->RefreshThread)
            StopRefreshThread(*live_);
        canvas_.Pages.clear();
        TBitmap32::RecordDrawnTexts(false);
    }

    // Three cycles of the refresh thread: every reading of the script has been shown.
    void RunCycles(int n) {
        // A hang guard only: whole page sets under the sanitizers on a busy machine are slow.
        ASSERT_TRUE(rig_.RunCycles(*live_, n, std::chrono::minutes(5)));
    }

    void Show(TVirtualTemplate& page) {
        for (TVirtualTemplate* other : pages_read_)
            other->HidePage();
        page.ShowPage();
        page.RepaintPage();
        rig_.Bridge.ProcessEvents();
        for (const auto& component : page.Components)
            if (component->Control)
                component->Control->Repaint();
        rig_.Bridge.ProcessEvents();
        test::WaitForFirstFrames(canvas_, [this] { rig_.Bridge.ProcessEvents(); });
    }

    ConnectionRig rig_;
    std::optional<test::TestDatasource> datasource_;
    TLiveConnection* live_ = nullptr;
    TMonTemplateHolder canvas_;
    std::string pagesXml_;
    pugi::xml_document pages_, catalog_;
    std::unique_ptr<QTreeWidgetItem> root_;
    std::vector<TVirtualTemplate*> pages_read_;
    TTextWidthObject measure_;
};

struct TCaption {
    const QWidget* Item;
    QRect Rect; // on the canvas
};

// The widgets of one type under root (they declare no meta-object of their own, so findChildren
// cannot tell them apart).
template <typename T>
std::vector<T*> WidgetsOf(QWidget& root) {
    std::vector<T*> found;
    for (QWidget* child : root.findChildren<QWidget*>())
        if (T* widget = dynamic_cast<T*>(child))
            found.push_back(widget);
    return found;
}

// Every caption of the item widgets on show, on the canvas; each inside its own item.
std::vector<TCaption> Captions(QWidget& canvas) {
    std::vector<TCaption> captions;
    auto add = [&](const QWidget* item, const std::vector<QRect>& rects) {
        if (!item->isVisibleTo(&canvas))
            return;
        for (const QRect& rect : rects) {
            EXPECT_TRUE(QRect(QPoint(0, 0), item->size()).contains(rect))
                << "a caption inside its item: " << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                << rect.height() << " in " << item->width() << "x" << item->height();
            captions.push_back({item, QRect(item->mapTo(&canvas, rect.topLeft()), rect.size())});
        }
    };
    for (QWidget* child : canvas.findChildren<QWidget*>()) {
        if (const auto* item = dynamic_cast<const TMonItemView*>(child))
            add(item, item->CaptionRects());
        if (auto* item = dynamic_cast<TAnimatedItemView*>(child))
            add(item, item->Item().CaptionRects());
    }
    return captions;
}

// The texts each item widget on show holds in its picture, by the item. A list's rows may show
// equal values, so lists are left out.
std::vector<std::pair<const QWidget*, std::vector<TBitmap32::TDrawnText>>> ItemTexts(QWidget& canvas) {
    std::vector<std::pair<const QWidget*, std::vector<TBitmap32::TDrawnText>>> items;
    for (QWidget* child : canvas.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&canvas) || dynamic_cast<const TMonList*>(child))
            continue;
        if (const auto* item = dynamic_cast<const TMonItemView*>(child))
            items.emplace_back(item, item->Bitmap().DrawnTexts());
        if (auto* item = dynamic_cast<TAnimatedItemView*>(child))
            items.emplace_back(item, item->Item().DrawnTexts());
    }
    return items;
}

// A legend entry, whole or cut "start...end", shows two characters (one where there are no
// more) of the place where its name parts from the other: "SQL ...ns/sec" tells neither
// compilation rate from the other, nor "Lock...its/sec" the waits from the requests.
bool ShowsWhereNamesPart(const std::string& text, const std::string& name, const std::string& other) {
    if (text == name)
        return true;
    const QString shown = QString::fromStdString(text), one = QString::fromStdString(name),
                  two = QString::fromStdString(other);
    const qsizetype cut = shown.indexOf("...");
    if (cut < 0)
        return false;
    const qsizetype head = cut, tail = shown.size() - cut - 3;
    qsizetype start = 0, end = 0;
    while (start < one.size() && start < two.size() && one[start] == two[start])
        ++start;
    while (end < one.size() - start && end < two.size() - start && one[one.size() - 1 - end] == two[two.size() - 1 - end])
        ++end;
    const qsizetype needed = std::clamp<qsizetype>(one.size() - start - end, 1, 2);
    return head >= start + needed || tail >= end + needed;
}

TEST_P(ShippedPagesGallery, CaptionsTablesAndAxesReadRightOnEveryPage) {
    ASSERT_NO_FATAL_FAILURE(RunCycles(3));
    ASSERT_FALSE(pages_read_.empty());
    canvas_.show();
    const std::string ellipsis = "\u2026";
    for (size_t p = 0; p < pages_read_.size(); ++p) {
        TVirtualTemplate& page = *pages_read_[p];
        const std::string name = page.Caption();
        SCOPED_TRACE(name);
        std::vector<TTextDrawn> drawn;
        {
            const std::unique_ptr<void, void (*)(void*)> recording(
                (RecordTextsDrawn(&drawn), &drawn), [](void*) { RecordTextsDrawn(nullptr); });
            Show(page);
            for (TMonStringGrid* grid : WidgetsOf<TMonStringGrid>(canvas_))
                if (grid->isVisibleTo(&canvas_))
                    grid->Render();
        }
        // At the full size every table's columns fit it. At the small size text below 12 px is
        // drawn from a face twice as tall and averaged down, wider than the small face would be,
        // and some shipped tables (Processes, Disks) are then wider than their room: such a table
        // does as any table whose columns overflow, a scroll bar reaches its last columns and the
        // column at its right edge is cut there.
        const bool small = GetParam().Width == kSmallCanvasWidth;
        auto overflows = [](TMonStringGrid* grid) {
            const std::vector<int> widths = grid->Model().ColWidths();
            int total = 0;
            for (int column = 0; column < std::min(grid->ColCount(), int(widths.size())); ++column)
                total += widths[size_t(column)] + 1; // each column owns the grid line on its right
            return total > grid->viewport()->width();
        };
        std::set<const TBitmap32*> overflowing;
        for (TMonStringGrid* grid : WidgetsOf<TMonStringGrid>(canvas_))
            if (small && grid->isVisibleTo(&canvas_) && overflows(grid))
                overflowing.insert(&grid->Canvas());
        // Every text lies across the room its widget measured for it: within the clip it was
        // drawn in (a table's cell, a legend's entry, a widget's bitmap). A text drawn wider than
        // measured runs over its frame, or is clipped where no "…" tells that it was cut.
        for (const TTextDrawn& text : drawn) {
            const QRect room = text.Clip;
            if (overflowing.contains(text.Bitmap) && room.right() == text.Bitmap->Width() - 1 &&
                text.Ink.left() >= room.left())
                continue; // the column cut at the edge of a table wider than its room
            EXPECT_TRUE(text.Ink.isEmpty() || (text.Ink.left() >= room.left() && text.Ink.right() <= room.right()))
                << "\"" << text.Text << "\" inked over columns " << text.Ink.left() << ".." << text.Ink.right()
                << " of a room of " << room.left() << ".." << room.right();
        }
        test::SaveForGallery(canvas_, std::string("shipped-") + GetParam().Name + "-" + std::to_string(p + 1) + "-" +
                                          Lower(name));

        // Captions of different items on the same rows keep at least a character between them.
        const std::vector<TCaption> captions = Captions(canvas_);
        for (size_t a = 0; a < captions.size(); ++a)
            for (size_t b = a + 1; b < captions.size(); ++b) {
                const TCaption &one = captions[a], &other = captions[b];
                if (one.Item == other.Item || one.Rect.bottom() < other.Rect.top() ||
                    other.Rect.bottom() < one.Rect.top())
                    continue;
                const int gap = std::max(other.Rect.left() - one.Rect.right(), one.Rect.left() - other.Rect.right()) - 1;
                const int character = measure_.InkWidth("0", std::min(one.Rect.height(), other.Rect.height()), 0);
                EXPECT_GE(gap, character) << "captions at " << one.Rect.x() << "," << one.Rect.y() << " and "
                                          << other.Rect.x() << "," << other.Rect.y();
            }

        // An item draws each of its texts once: its value found twice is a picture of another
        // layout left under the new one.
        for (const auto& [item, texts] : ItemTexts(canvas_))
            for (size_t a = 0; a < texts.size(); ++a)
                for (size_t b = a + 1; b < texts.size(); ++b)
                    EXPECT_NE(texts[a].Text, texts[b].Text)
                        << "\"" << texts[a].Text << "\" drawn twice in an item of " << item->width() << "x"
                        << item->height() << ": at " << texts[a].Rect.x() << "," << texts[a].Rect.y() << " and "
                        << texts[b].Rect.x() << "," << texts[b].Rect.y();

        // An animated item's title cut down to its first word ("Disk…") says nothing of what
        // the item shows: a title keeps more than that, or the item is titled otherwise.
        for (TAnimatedItemView* view : WidgetsOf<TAnimatedItemView>(canvas_)) {
            if (!view->isVisibleTo(&canvas_))
                continue;
            const std::vector<std::string> text = view->Item().Text();
            const TFittedLines fitted = view->Item().FittedLines(text, 1, view->width());
            for (size_t k = 0; k + fitted.ValueLines < fitted.Lines.size() && k < text.size(); ++k) {
                const std::string& line = fitted.Lines[k];
                if (!line.ends_with(ellipsis) || text[k].find(' ') == std::string::npos)
                    continue; // a name of one word cut keeps its start
                const std::string kept = line.substr(0, line.size() - ellipsis.size());
                EXPECT_NE(kept.find(' '), std::string::npos) << "a title cut to a stub: " << line << " of " << text[k];
            }
        }

        // Tables: the columns fit the table (no column cut at its edge), so no horizontal scroll
        // bar shows under them, every value whole, a title whole or cut with an ellipsis; a small
        // table that cannot fit scrolls, none of its columns wider than the table less 28.
        for (TMonStringGrid* grid : WidgetsOf<TMonStringGrid>(canvas_)) {
            if (!grid->isVisibleTo(&canvas_))
                continue;
            const std::vector<int> widths = grid->Model().ColWidths();
            int total = 0;
            std::string columns;
            for (int column = 0; column < std::min(grid->ColCount(), int(widths.size())); ++column) {
                total += widths[size_t(column)] + 1; // each column owns the grid line on its right
                columns += grid->Grid().Text(column, 0) + "=" + std::to_string(widths[size_t(column)]) + " ";
            }
            columns += "at " + std::to_string(grid->FontHeight()) + (grid->Antialiased() ? " px antialiased" : " px");
            if (overflowing.contains(&grid->Canvas())) {
                EXPECT_TRUE(grid->HorzScrollBarShown()) << "a table wider than its room scrolls: " << columns;
                for (const int width : widths)
                    EXPECT_LE(width, grid->width() - 28) << columns;
            } else {
                EXPECT_LE(total, grid->viewport()->width()) << columns;
                EXPECT_FALSE(grid->horizontalScrollBar()->isVisibleTo(grid)) << columns;
            }
            grid->Render();
            for (int column = 0; column < grid->ColCount(); ++column)
                for (int row = 0; row < grid->RowCount(); ++row) {
                    const TGridRect rect = grid->CellRect(column, row);
                    if (rect.IsEmpty())
                        continue;
                    const std::string text = grid->Grid().Text(column, row);
                    const std::string shown = grid->ShownCell(column, row, rect, grid->Antialiased());
                    if (shown == text)
                        continue;
                    ASSERT_TRUE(shown.ends_with(ellipsis)) << shown;
                    EXPECT_TRUE(text.starts_with(shown.substr(0, shown.size() - ellipsis.size()))) << shown;
                    EXPECT_EQ(row, 0) << "a value cut: " << text << " shows as " << shown;
                }
        }

        // Charts: the axis reaches every reading; a line at the axis's lowest value is drawn off
        // the axis line.
        for (TALChart* chart : WidgetsOf<TALChart>(canvas_)) {
            if (!chart->isVisibleTo(&canvas_))
                continue;
            const TALChartSnapshot snapshot = chart->Model().Snapshot();
            const TALChartLayout& layout = chart->Layout();
            for (const TALChartSeriesData& series : snapshot.Series)
                for (const auto& value : series.Values) {
                    EXPECT_GE(snapshot.Props.YAxisMax, value.Value) << series.Name;
                    EXPECT_LE(snapshot.Props.YAxisMin, value.Value) << series.Name;
                }
            const double lowest = layout.ValueToY(snapshot.Props.YAxisMin, snapshot.Props.YAxisMin,
                                                  snapshot.Props.YAxisMax);
            EXPECT_LT(lowest + snapshot.Props.LineWidth / 2.0, layout.PlotBottom) << snapshot.Props.Title;
            if (snapshot.Props.LegendVisible && snapshot.Series.size() == 1) {
                EXPECT_EQ(chart->LegendTexts(), std::vector<std::string>{snapshot.Series.front().Name})
                    << "a legend of one entry is whole";
            }
            if (snapshot.Props.LegendVisible) {
                const std::vector<std::string> texts = chart->LegendTexts();
                ASSERT_EQ(texts.size(), snapshot.Series.size());
                for (size_t a = 0; a < texts.size(); ++a)
                    for (size_t b = 0; b < texts.size(); ++b) {
                        const std::string &entry = snapshot.Series[a].Name, &other = snapshot.Series[b].Name;
                        if (a == b || entry == other)
                            continue;
                        EXPECT_NE(texts[a], texts[b]) << entry << " and " << other;
                        EXPECT_TRUE(ShowsWhereNamesPart(texts[a], entry, other))
                            << texts[a] << " for " << entry << " beside " << other;
                    }
            }
        }
    }
}

// Every number the shipped set holds, of each kind of element and attribute, set in turn to what a
// damaged or hostile file holds: each variant is refused, or read with every number in its range,
// and the page of it then paints at a bounded cost: its frames no larger than three canvases
// each way, and every fit of its captions measuring a few heights (a text height of thousands of
// pixels fitted one pixel at a time took seconds and half a gigabyte per paint).
TEST_P(ShippedPagesGallery, EveryNumberSetToAHostileValueIsRefusedOrReadIntoItsRange) {
    const char* hostile[] = {"-inf", "nan", "-1", "0", "1e-9", "2147483647", "1e30"};
    // The first element of each component kind, element and attribute that holds a number.
    std::map<std::string, std::pair<pugi::xml_node, std::string>> numbers;
    for (pugi::xpath_node found : pages_.select_nodes("//TEMPLATE/*[not(self::TEMPLATE)]")) {
        const pugi::xml_node component = found.node();
        const auto note = [&](const pugi::xml_node& element) {
            for (const pugi::xml_attribute attribute : element.attributes())
                if (ParseReal(attribute.value()))
                    numbers.emplace(std::string(component.name()) + "/" + element.name() + "@" + attribute.name(),
                                    std::make_pair(element, std::string(attribute.name())));
        };
        note(component);
        for (pugi::xpath_node inner : component.select_nodes(".//*"))
            note(inner.node());
    }
    ASSERT_GT(numbers.size(), 20u);
    canvas_.show();
    int read = 0, refused = 0;
    for (const auto& [key, where] : numbers) {
        for (const char* value : hostile) {
            SCOPED_TRACE(key + "=" + value);
            pugi::xml_node element = where.first;
            const std::string original = element.attribute(where.second.c_str()).value();
            element.attribute(where.second.c_str()).set_value(value);
            pugi::xml_node component = element;
            while (std::string(component.parent().name()) != "TEMPLATE")
                component = component.parent();
            pugi::xml_document variant;
            pugi::xml_node page = variant.append_child("TEMPLATES").append_child("TEMPLATE");
            page.append_attribute("NAME") = "Variant";
            page.append_copy(component);
            element.attribute(where.second.c_str()).set_value(original.c_str());

            TPageSetReader reader;
            reader.Canvas = &canvas_;
            reader.LiveConnection = live_;
            const size_t pages = canvas_.Pages.size();
            std::unique_ptr<QTreeWidgetItem> root;
            try {
                root.reset(LoadPageSetDocument(reader, variant));
            } catch (const EPagesFileError&) {
                ++refused;
                EXPECT_EQ(canvas_.Pages.size(), pages);
                continue;
            }
            ASSERT_TRUE(root);
            ++read;
            ASSERT_EQ(reader.Pages.size(), 1u);
            TVirtualTemplate& shown = *reader.Pages.front();
            for (const auto& holder : shown.Components) {
                for (const double edge : {holder->Left, holder->Top, holder->Right, holder->Bottom})
                    EXPECT_TRUE(kComponentFractionRange.Holds(edge)) << edge;
                // The record as written reads back: each of its numbers lies in its range.
                pugi::xml_document written;
                WritePropertyRecord(holder->Kind, written.append_child("PROPERTIES"), holder->Properties);
                TWidgetPropertyRecords again;
                EXPECT_NO_THROW(ReadPropertyRecord(holder->Kind, written.child("PROPERTIES"), again));
                for (int m = 0; m < holder->Metrics->Count(); ++m) {
                    const TMetric& metric = *holder->Metrics->Get(m);
                    EXPECT_TRUE(std::isfinite(metric.Min) && std::isfinite(metric.Max));
                    EXPECT_TRUE(kDecimalPlacesRange.Holds(metric.Decimals));
                    EXPECT_TRUE(kGroupIndexRange.Holds(metric.GroupIndex));
                    EXPECT_TRUE(std::isfinite(metric.Thresholds.StartValue));
                    for (int b = 0; b < metric.Thresholds.Count(); ++b)
                        EXPECT_TRUE(std::isfinite(metric.Thresholds.Get(b).EndValue));
                }
            }
            const uint64_t before = FitHeightsTried();
            Show(shown);
            int items = 0;
            for (QWidget* child : canvas_.findChildren<QWidget*>()) {
                if (!child->isVisibleTo(&canvas_))
                    continue;
                items += dynamic_cast<TAnimatedItemView*>(child) || dynamic_cast<TMonItemView*>(child);
                EXPECT_LE(child->width(), 3 * kCanvasWidth);
                EXPECT_LE(child->height(), 3 * kCanvasHeight);
            }
            // A font of 99/500 of the canvas is 187 pixels: nine heights halve that range, for
            // each of the few dozen fits an item makes while it is shown and first drawn (one
            // pixel at a time from a text height of 2000 was 3 700 heights for each fit).
            EXPECT_LE(FitHeightsTried() - before, uint64_t(9 * 50) * uint64_t(items + 1));
            for (TVirtualTemplate* other : reader.Pages) {
                std::erase(live_->Pages, static_cast<IPagePort*>(other));
                canvas_.DeletePage(other);
            }
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Packages, ShippedPagesGallery, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<TShippedSet>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zt
