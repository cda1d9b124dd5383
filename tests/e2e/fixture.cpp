// zt_e2e_fixture: prepares a program folder's settings for the page-set case and writes its
// custom pages set through the program's own writer.
//   zt_e2e_fixture <set.pag> <connection> <package> <datasource> <caption>:<rrggbb> ...
// Run with the session's ZENTHARION_HOME and ZENTHARION_REGISTRY. The datasource's and the
// package's libraries must already lie in Datasources/<datasource>/TestDatasource.so and
// Packages/<package>/TestPack.so. Settings: the datasource and the package installed, the
// connection created (the pack maps it to the datasource), no Connections dialog at start.
// The set: one page per caption, the first the root and the others its children, each with a
// large label "MMM" in its colour and a text showing Data;CPU;Load of the connection, whose
// balloon is titled "R&D servers".
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"

#include <QApplication>
#include <QTreeWidgetItem>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace zt;

// "FF00FF" as the program's colour value (blue in the high byte).
TColor ColourFromHex(const std::string& hex) {
    const unsigned long rgb = std::stoul(hex, nullptr, 16);
    const unsigned long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return static_cast<TColor>((b << 16) | (g << 8) | r);
}

void AddComponents(TVirtualTemplate& page, TLiveConnection& live, TDatasourceConnection& source,
                   TColor colour) {
    TComponentHolder& label = page.AddComponent();
    label.SetKind(ckLabel);
    label.Left = 0.1;
    label.Top = 0.1;
    label.Right = 0.9;
    label.Bottom = 0.7;
    label.Properties.LabelProperties.Text = "MMM";
    label.Properties.LabelProperties.TextHeight = 99; // the largest the dialog allows
    label.Properties.LabelProperties.TextColor = colour;
    label.Properties.LabelProperties.Alignment = 2;

    TComponentHolder& text = page.AddComponent();
    text.SetKind(ckText);
    text.Left = 0.1;
    text.Top = 0.75;
    text.Right = 0.5;
    text.Bottom = 0.85;
    text.SetLiveConnection(&live);
    text.SetDatasourceConnection(&source);
    text.Dataset = "Data";
    text.AObject = "CPU";
    text.IsInformationObject = false;
    text.BalloonTitle = "R&D servers"; // its "&" shows as typed in the balloon
    auto* metric = new TMetric;
    metric->Name = "Load";
    metric->MaxAuto = true; // a fixed maximum of 0 would clamp every value to 0
    text.Metrics->Add(metric);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: zt_e2e_fixture <set.pag> <connection> <package> <datasource> "
                             "<caption>:<rrggbb> ...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ProgramLocks locks;
    SetProgramLocks(&locks);
    const std::string file = argv[1], connection = argv[2], package = argv[3], datasource = argv[4];
    try {
        TRegStore store;
        store.SetString(DatasourcesKeyPath, datasource, "TestDatasource.so");
        store.SetString(PackagesKeyPath, package, "TestPack;1.0");
        if (!CreateConnectionKey(connection, package, {"Computer=Server"}))
            throw std::runtime_error("the connection exists already");
        LoadSettings();
        ChangeSettings([](TSettings& s) {
            s.ShowConnectionsOnStartup = false;
            s.GettingStarted_Connections = false;
        });
        SaveSettings();

        // The connection as the set names it; it is never connected here.
        TLiveConnection live(connection);
        live.PackageName = package;
        auto owned = std::make_unique<TDatasourceConnection>(connection);
        owned->DatasourceName = datasource;
        TDatasourceConnection& source = *owned;
        live.AddDatasourceConnection(std::move(owned));

        TMonTemplateHolder canvas;
        std::unique_ptr<QTreeWidgetItem> root;
        for (int i = 5; i < argc; ++i) {
            const std::string spec = argv[i];
            const size_t colon = spec.rfind(':');
            if (colon == std::string::npos)
                throw std::runtime_error("bad page " + spec);
            const QString caption = QString::fromStdString(spec.substr(0, colon));
            QTreeWidgetItem* item = root ? new QTreeWidgetItem(root.get(), {caption})
                                         : (root = std::make_unique<QTreeWidgetItem>(QStringList{caption})).get();
            auto page = std::make_unique<TVirtualTemplate>();
            page->IsCustom = true;
            page->TreeItem = item;
            AddComponents(canvas.AddPage(std::move(page)), live, source,
                          ColourFromHex(spec.substr(colon + 1)));
        }
        std::string error;
        if (!SavePageSet(root.get(), canvas, true, file, &error))
            throw std::runtime_error(error);
        while (!canvas.Pages.empty())
            canvas.DeletePage(canvas.Pages.back().get());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zt_e2e_fixture: %s\n", e.what());
        SetProgramLocks(nullptr);
        return 1;
    }
    SetProgramLocks(nullptr);
    return 0;
}
