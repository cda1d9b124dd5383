#pragma once
// What the benchmarks that run real widgets share: a program folder of their own with copies of
// the benchmark datasources (the test datasource, the datasource that does no work) under one
// catalogue, and components of any kind placed on a page and bound to a live connection, as a
// pages file would make them.
#include "bench/BenchHome.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ports/INotifierPort.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/BoundHolder.h"

#include <QCoreApplication>
#include <QRectF>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace zt::bench {

// Boxes go to standard error; confirmations answer Yes.
class TPrintingNotifier final : public INotifierPort {
public:
    TBoxAnswer ShowBox(TBoxKind kind, const std::string& text, const std::string&) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return kind == TBoxKind::Confirmation ? TBoxAnswer::Yes : TBoxAnswer::Ok;
    }
    void QueueBox(TBoxKind, const std::string& text, const std::string&) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
    }
};

// Serves events until done answers true; false when guard passed first.
inline bool Pump(const std::function<bool()>& done, std::chrono::seconds guard) {
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

// Object "Plain": ten metrics without instances; "Multi": ten metrics of every instance (the
// datasource that does no work answers ten instances for every object, the test datasource the
// script's). Bounds 0 to 100.
inline std::string BenchCatalog(const std::string& name) {
    std::string metrics;
    for (int i = 0; i < 10; ++i)
        metrics += "      <METRIC ID=\"M" + std::to_string(i) + "\" NAME=\"Metric " + std::to_string(i) +
                   "\" SUFFIX=\" %\"><BOUNDS MIN=\"0\" MAX=\"100\"/></METRIC>\n";
    return "<?xml version=\"1.0\"?>\n<DATASOURCE NAME=\"" + name + "\" VERSION=\"1.0\">\n"
           "  <DATASET NAME=\"Data\">\n"
           "    <OBJECT NAME=\"Plain\" TYPE=\"Performance\" HAS-INSTANCES=\"false\">\n" + metrics +
           "    </OBJECT>\n"
           "    <OBJECT NAME=\"Multi\" TYPE=\"Performance\" HAS-INSTANCES=\"true\" INSTANCE-NAME=\"Item\">\n" +
           metrics +
           "    </OBJECT>\n"
           "  </DATASET>\n</DATASOURCE>\n";
}

// A program folder made for the run (ZENTHARION_HOME, ZENTHARION_REGISTRY), removed at the end.
class TBenchFolder {
public:
    explicit TBenchFolder(const std::string& tag) : home_(tag), root_(home_.Root()) {
        std::filesystem::create_directories(std::filesystem::path(root_) / "Data");
    }
    TBenchFolder(const TBenchFolder&) = delete;
    TBenchFolder& operator=(const TBenchFolder&) = delete;

    // A copy of the library under Datasources/<name>/ with the benchmark catalogue, registered.
    std::filesystem::path InstallDatasource(const std::string& name, const std::filesystem::path& library) const {
        const std::filesystem::path folder = std::filesystem::path(root_) / "Datasources" / name;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(library, folder / library.filename());
        std::ofstream(folder / "Metrics.cfg") << BenchCatalog(name);
        TRegStore().SetString(DatasourcesKeyPath, name, library.filename().string());
        return folder;
    }
    // The test datasource (library) under name, scripted with three readings a metric, in the
    // green, yellow and red bands, four instances and a total, then the further control lines.
    std::filesystem::path InstallBandedDatasource(const std::string& name, const std::filesystem::path& library,
                                                  const std::string& furtherControl = "") const {
        const std::filesystem::path folder = InstallDatasource(name, library);
        std::ofstream(folder / "control.txt") << "value * = 12.5 | 61.0 | 88.5\n"
                                                 "instances Data;Multi = 1 | 2 | 3 | 4 | <Total>\n"
                                                 "counts = off\nlog = off\n"
                                              << furtherControl;
        return folder;
    }
    const std::string& Root() const { return root_; }
    // The console's windows on one offscreen screen of 1280 x 1024 (the size the figures were
    // taken at), unless the caller chose a platform.
    void UseOffscreenScreen() const {
        const std::string screen = root_ + "/screen.json";
        std::ofstream(screen) << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1280, "height": 1024}]})";
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    }

private:
    TBenchHome home_;
    std::string root_;
};

// A live connection of one datasource connection to datasource ("Computer=Server"), connected
// and listed; null (with the reason on standard error) when it does not connect.
inline TLiveConnection* AddBenchConnection(const std::string& name, const std::string& datasource) {
    auto owned = std::make_unique<TLiveConnection>(name);
    owned->Settings = "Computer=Server";
    auto connection = std::make_unique<TDatasourceConnection>(owned->Name);
    connection->DatasourceName = datasource;
    connection->Settings = owned->Settings;
    owned->AddDatasourceConnection(std::move(connection));
    std::string error;
    if (!owned->ConnectAll(error)) {
        std::fprintf(stderr, "connect failed: %s\n", error.c_str());
        return nullptr;
    }
    TLiveConnection* live = owned.get();
    LiveConnections().Add(std::move(owned));
    return live;
}

// A component of the kind on the page, bound to the connection's first datasource connection,
// showing the object's metrics named by keys ("M0", or "M0@<All Instances>"), with bands to 50
// (severity 1), to 80 (3) and above (6), at the page fractions of place. Its metrics are not yet
// registered.
inline TComponentHolder& AddBenchComponent(TVirtualTemplate& page, TLiveConnection& live, TComponentKind kind,
                                           const std::string& object, const std::vector<std::string>& keys,
                                           const QRectF& place) {
    TComponentHolder& holder = page.AddComponent();
    holder.SetKind(kind);
    holder.Left = place.left(), holder.Top = place.top();
    holder.Right = place.right(), holder.Bottom = place.bottom();
    if (holder.IsDecoration()) {
        holder.ApplyProperties(true, true);
        return holder;
    }
    test::BindHolder(holder, live, object);
    holder.InstanceTotalText = "Total";
    for (const std::string& key : keys)
        test::SetThreeBands(test::AddKeyedMetric(holder, key));
    return holder;
}

// The keys of metrics first to first + count - 1, of every instance when allInstances.
inline std::vector<std::string> MetricKeys(int first, int count, bool allInstances) {
    std::vector<std::string> keys;
    for (int i = first; i < first + count; ++i) {
        std::string key = "M";
        key += std::to_string(i % 10);
        if (allInstances)
            key.append("@").append(AllInstancesName);
        keys.push_back(std::move(key));
    }
    return keys;
}

// What the benchmark pages bind a component of the kind to as their i-th: a chart two plain
// metrics, a text three, a table three of every instance, any other one of every instance.
struct TBenchBinding {
    std::string Object = "Multi";
    std::vector<std::string> Keys;
};
inline TBenchBinding BenchBinding(TComponentKind kind, int i) {
    switch (kind) {
    case ckChart: return {"Plain", MetricKeys(i, 2, false)};
    case ckText: return {"Plain", MetricKeys(i, 3, false)};
    case ckTable: return {"Multi", MetricKeys(i, 3, true)};
    default: return {"Multi", MetricKeys(i, 1, true)};
    }
}

// Cell index of a grid of columns x rows over the whole page, with a small gap.
inline QRectF GridCell(int index, int columns, int rows) {
    const double width = 1.0 / columns, height = 1.0 / rows;
    const int column = index % columns, row = index / columns;
    return QRectF(column * width + 0.002, row * height + 0.002, width - 0.004, height - 0.004);
}

} // namespace zt::bench
