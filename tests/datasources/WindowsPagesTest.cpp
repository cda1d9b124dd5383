// The Windows package's page set (packages/windows/Pages.xml) against the WMI catalogue it
// binds, read as a file and run over the full sample machine through the datasource: what each
// component binds exists, fits its object and gets values; bounds, bands, groups, balloons and
// links follow the rules the set is kept by.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "LinuxSampleMachine.h"
#include "LocalTreeWmi.h"
#include "tests/datasources/PageSetCaptions.h"
#include "common/TextFile.h"
#include "datasources/wmi/MetricsConfig.h"
#include "datasources/wmi/WmiDatasource.h"
#include "tests/support/TempProgramFolder.h"
#include "TestPaths.h"

using namespace zt;
using namespace zt::test;

namespace {

// Checks the Windows package's page set against the WMI catalogue it binds. The fixture loads both
// XML files for each test, walks the direct children of every TEMPLATE, skips nested templates and
// the PANEL and LABEL decorations, and records each remaining component plus one TBinding per
// METRIC child, which carries the component's DATA dataset and object. The tests look each binding
// up in the catalogue through Object and Metric and check IDs, balloons, links, bounds, bands,
// assistance and groups. The last test connects the datasource to the sample machine, refreshes
// twice and reads every bound value.
const std::string kPagesFile = kSourceDir + "/packages/windows/Pages.xml";
const std::string kCatalogFile = kSourceDir + "/packages/windows/datasources/WMI/Metrics.cfg";
const std::string kInformation = "Windows System Information";

// Component kinds that carry no data; the fixture leaves them out of components_ and bindings_, so
// they need no ID, balloon or DATA.
const std::set<std::string> kDecorations = {"PANEL", "LABEL"};

// Only Int, UInt and Double count as numbers; any other kind, such as text or bool, does not.
bool IsNumber(const TWmiValue& value) {
    return value.Kind() == TWmiKind::Int || value.Kind() == TWmiKind::UInt || value.Kind() == TWmiKind::Double;
}

// One METRIC of a component, with what its component binds.
struct TBinding {
    // Component is the component's ID attribute and Kind its element name. Dataset and Object come
    // from the component's DATA child and are shared by all its metrics. Instance is empty when
    // the METRIC has no INSTANCE attribute.
    std::string Component, Kind, Dataset, Object, Metric, Instance;
    // The METRIC element itself, read for MIN, MAX, GROUP-INDEX and THRESHOLDS.
    pugi::xml_node Node;
    // Trace label in the form "ID: Object;Metric (Instance)".
    std::string Where() const { return Component + ": " + Object + ";" + Metric + " (" + Instance + ")"; }
};

class WindowsPages : public ::testing::Test {
protected:
    WindowsPages() {
        // A failed load only records a failure here, and the tests then find no nodes to check.
        EXPECT_TRUE(pages_.load_file(kPagesFile.c_str())) << kPagesFile;
        EXPECT_TRUE(catalog_.load_file(kCatalogFile.c_str())) << kCatalogFile;
        // "//TEMPLATE" also matches nested templates, so a nested template's components are
        // collected when its own node is visited, and the nested element is skipped below.
        for (pugi::xpath_node page : pages_.select_nodes("//TEMPLATE"))
            for (pugi::xml_node component : page.node().children()) {
                const std::string kind = component.name();
                if (kind == "TEMPLATE" || kDecorations.count(kind))
                    continue;
                components_.push_back(component);
                // A component without DATA gets a null node whose attributes read as empty
                // strings, so its bindings have empty Dataset and Object and later fail the
                // catalogue lookup.
                pugi::xml_node data = component.child("DATA");
                // A component with no METRIC children stays in components_ but adds no bindings.
                for (pugi::xml_node metric : component.children("METRIC"))
                    bindings_.push_back({component.attribute("ID").value(), kind, data.attribute("DATASET").value(),
                                         data.attribute("OBJECT").value(), metric.attribute("ID").value(),
                                         metric.attribute("INSTANCE").value(), metric});
            }
    }

    // Returns a null node when the catalogue lacks the dataset or the object, which the bounds
    // test asserts against.
    pugi::xml_node Object(const TBinding& b) const {
        return catalog_.select_node(("/DATASOURCE/DATASET[@NAME='" + b.Dataset + "']/OBJECT[@NAME='" + b.Object + "']")
                                        .c_str())
            .node();
    }
    // On a null object this also yields a null node, so a missing object shows up as a missing
    // metric too.
    pugi::xml_node Metric(const TBinding& b) const { return Object(b).find_child_by_attribute("METRIC", "ID", b.Metric.c_str()); }
    // Information metrics are exempt from grading and from the numeric-value check.
    bool Information(const TBinding& b) const { return b.Dataset == kInformation; }
    // Counts the THRESHOLD children of the METRIC's THRESHOLDS; a METRIC without THRESHOLDS gives
    // 0.
    static int Bands(const TBinding& b) {
        pugi::xml_node thresholds = b.Node.child("THRESHOLDS");
        return int(std::distance(thresholds.children("THRESHOLD").begin(), thresholds.children("THRESHOLD").end()));
    }

    pugi::xml_document pages_, catalog_;
    std::vector<pugi::xml_node> components_;
    std::vector<TBinding> bindings_;
};

TEST_F(WindowsPages, SevenPagesEveryKindIdsBalloonsAndLinks) {
    std::vector<std::string> names, ids;
    for (pugi::xpath_node page : pages_.select_nodes("//TEMPLATE")) {
        names.push_back(page.node().attribute("NAME").value());
        ids.push_back(page.node().attribute("ID").value());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Overview", "Processor", "Memory", "Disks", "Network", "Processes",
                                               "System"}));
    std::set<std::string> kinds;
    // The XPath excludes nested TEMPLATE elements but keeps decorations, so PANEL and LABEL belong
    // in the expected set.
    for (pugi::xpath_node element : pages_.select_nodes("//TEMPLATE/*[name() != 'TEMPLATE']"))
        kinds.insert(element.node().name());
    EXPECT_EQ(kinds, (std::set<std::string>{"CHART", "TEXT", "TABLE", "CONTAINER", "SPINNER", "BOUNCER", "GAUGE",
                                            "NEEDLEGAUGE", "LIST", "PANEL", "LABEL"}));

    std::set<std::string> componentIds;
    for (pugi::xml_node component : components_) {
        const std::string id = component.attribute("ID").value();
        SCOPED_TRACE(id);
        EXPECT_TRUE(id.starts_with("WINDOWS-"));
        EXPECT_TRUE(componentIds.insert(id).second) << "component IDs are unique";
        EXPECT_STREQ(component.child("DATA").attribute("DATASOURCE").value(), "WMI");
        EXPECT_FALSE(component.child("DATA").attribute("CONNECTION")) << "a package set names no connection";
        pugi::xml_node balloon = component.child("BALLOON");
        EXPECT_FALSE(std::string(balloon.attribute("TITLE").value()).empty());
        std::string text = balloon.attribute("TEXT").value();
        EXPECT_FALSE(text.empty());
        // Lower-casing lets the banned fragments match any case, e.g. "<IMG" becomes "<img".
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // A plain substring check, so "href" anywhere in the text fails, not only inside a tag.
        for (const char* banned : {"<script", "<style", "<img", "<a ", "href", "src=", "style=", "<iframe", "<object"})
            EXPECT_EQ(text.find(banned), std::string::npos) << banned;
        // A link is optional here but, when present, must be an ID collected from the pages above.
        const std::string link = balloon.attribute("LINK-PAGE-ID").value();
        if (!link.empty()) {
            EXPECT_NE(std::find(ids.begin(), ids.end(), link), ids.end()) << link;
        }
    }
    // The overview's components lead to their detail pages.
    for (pugi::xpath_node component : pages_.select_nodes("/TEMPLATES/TEMPLATE/*[@ID]")) {
        // Nested templates among the top-level template's children are not components.
        if (std::string(component.node().name()) == "TEMPLATE")
            continue;
        EXPECT_FALSE(std::string(component.node().child("BALLOON").attribute("LINK-PAGE-ID").value()).empty())
            << component.node().attribute("ID").value();
    }
}

TEST_F(WindowsPages, EveryMetricExistsFitsItsObjectAndFollowsTheCatalogueBounds) {
    ASSERT_FALSE(bindings_.empty());
    for (const TBinding& b : bindings_) {
        SCOPED_TRACE(b.Where());
        pugi::xml_node object = Object(b), metric = Metric(b);
        ASSERT_TRUE(object) << "the catalogue has the object";
        ASSERT_TRUE(metric) << "the catalogue has the metric";
        // Single-instance objects take no INSTANCE; objects with instances take either "[Total]",
        // which needs the catalogue's INSTANCE-TOTAL, or "[All Instances]", and any other name
        // fails.
        const bool hasInstances = std::string(object.attribute("HAS-INSTANCES").value()) == "true";
        if (!hasInstances) {
            EXPECT_EQ(b.Instance, "");
        } else if (b.Instance == "[Total]") {
            EXPECT_FALSE(std::string(object.attribute("INSTANCE-TOTAL").value()).empty());
        } else {
            EXPECT_EQ(b.Instance, "[All Instances]");
        }

        // Both bounds, as the catalogue gives them ("N/A" is automatic); none there: 0 to automatic.
        pugi::xml_node bounds = metric.child("BOUNDS");
        // E.g. a catalogue metric without BOUNDS needs MIN="0" and MAX="Auto" on the component,
        // and one with MAX="N/A" needs MAX="Auto".
        std::string min = bounds ? bounds.attribute("MIN").value() : "0";
        std::string max = bounds ? bounds.attribute("MAX").value() : "Auto";
        if (max == "N/A")
            max = "Auto";
        EXPECT_EQ(b.Node.attribute("MIN").value(), min);
        EXPECT_EQ(b.Node.attribute("MAX").value(), max);
        // A bound asked from the datasource never has fixed bands to fit to it.
        if (max == "Datasource") {
            EXPECT_STREQ(b.Node.child("THRESHOLDS").attribute("PERCENTAGE").value(), "True");
        }
        // Even ungraded metrics need one THRESHOLD.
        EXPECT_GE(Bands(b), 1) << "every metric carries its bands";
        if (Information(b)) {
            EXPECT_EQ(Bands(b), 1) << "information is never graded";
        }
    }
}

TEST_F(WindowsPages, EveryValueHasACaptionAndTableColumnsDistinctTitles) {
    ExpectCaptionsAndDistinctColumnTitles(pages_, catalog_);
}

// The metrics graded with more than one band are exactly those the catalogue gives assistance.
TEST_F(WindowsPages, EveryGradedMetricHasAssistance) {
    // Keys are Object;Metric without the dataset, matching the catalogue side built from the
    // parent's NAME and the metric's ID.
    std::set<std::string> graded, assisted;
    for (const TBinding& b : bindings_)
        if (Bands(b) > 1) {
            graded.insert(b.Object + ";" + b.Metric);
            EXPECT_FALSE(std::string(Metric(b).child("ASSISTANCE").attribute("FILE").value()).empty()) << b.Where();
        }
    // Set equality also fails when an assisted catalogue metric is never shown with more than one
    // band.
    for (pugi::xpath_node metric : catalog_.select_nodes("//OBJECT/METRIC[ASSISTANCE]"))
        assisted.insert(std::string(metric.parent().attribute("NAME").value()) + ";" +
                        metric.node().attribute("ID").value());
    EXPECT_EQ(graded, assisted);
}

// A group shares one history, so its metrics bind the same value; a single-instance performance
// metric shown by two components is in a group.
TEST_F(WindowsPages, GroupsBindTheSameMetric) {
    // The first binding seen for a group index fixes its key; later members must equal it.
    std::map<int, std::string> groups;
    std::map<std::string, std::set<int>> shownWith;
    for (const TBinding& b : bindings_) {
        // A missing GROUP-INDEX reads as 0, meaning ungrouped.
        const int group = b.Node.attribute("GROUP-INDEX").as_int();
        const std::string bound = b.Dataset + ";" + b.Object + ";" + b.Metric + ";" + b.Instance;
        if (group > 0) {
            // emplace keeps an existing entry, and at points to it, so a member binding another
            // value fails the comparison.
            auto [at, added] = groups.emplace(group, bound);
            EXPECT_EQ(at->second, bound) << "group " << group;
        }
        // Every display of one single-instance performance value must carry the same group index:
        // displays with indexes 0 and 3 give {0, 3} and fail.
        if (!Information(b) && b.Instance != "[All Instances]")
            shownWith[bound].insert(group);
    }
    for (const auto& [bound, indexes] : shownWith)
        EXPECT_EQ(indexes.size(), 1u) << bound;
    // At least one binding in the set must be grouped.
    int shared = 0;
    for (const TBinding& b : bindings_)
        shared += b.Node.attribute("GROUP-INDEX").as_int() > 0;
    EXPECT_GT(shared, 0);
}

// Over the full sample machine every metric and instance the set binds gives a value: a number
// unless it is textual or information.
TEST_F(WindowsPages, EveryBoundMetricGetsAValueOnTheSampleMachine) {
    SampleMachineWmi machine(kCatalogFile);
    TWmiDatasource& datasource = machine.Datasource();
    ASSERT_TRUE(datasource.Connect("C", kLocalMachine)) << datasource.GetLastConnectionError();
    // All metrics are added before the refreshes so the refreshes gather them.
    for (const TBinding& b : bindings_)
        datasource.AddMetric("C", b.Dataset, b.Object, b.Metric);
    ASSERT_TRUE(RefreshTwice(datasource, machine.Tree));

    for (const TBinding& b : bindings_) {
        SCOPED_TRACE(b.Where());
        std::vector<std::string> instances{b.Instance};
        // The page's "[Total]" is the datasource's "<Total>" instance.
        if (b.Instance == "[Total]")
            instances = {"<Total>"};
        if (b.Instance == "[All Instances]") {
            instances.clear();
            ASSERT_TRUE(datasource.GetAvailableInstances("C", b.Dataset, b.Object, instances));
            // The instance list may include an empty name and the total; both are dropped, and at
            // least one real instance must remain.
            std::erase_if(instances, [](const std::string& name) { return name.empty() || name == "<Total>"; });
            ASSERT_FALSE(instances.empty());
        }
        // Textual is decided by the catalogue metric's TYPE, not by the component.
        const bool textual = std::string(Metric(b).attribute("TYPE").value()) == "TEXTUAL";
        for (const std::string& instance : instances) {
            TWmiValue value;
            // A drive without a medium has no size, so no used space either.
            if (b.Metric == "UsedGigabytes" && instance == "/media/cdrom")
                continue;
            ASSERT_TRUE(datasource.GetValue("C", b.Dataset, b.Object, b.Metric, instance, value))
                << instance << ": " << datasource.GetLastError("C");
            // Textual and information values may be of any kind; only the read itself must
            // succeed.
            if (!textual && !Information(b)) {
                EXPECT_TRUE(IsNumber(value)) << instance << ": " << value.ToText();
            }
        }
    }
}

} // namespace
