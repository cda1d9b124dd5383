// Pages files the reader refuses, read as a live connection's package set: a file that fails
// at any step leaves the canvas, the connection's pages and its registrations as they were;
// positions, column sizes and nesting are read with bounds; a component without DATA is
// refused; objects the catalogue lacks are named in one box.
#include "tests/support/NestedText.h"
#include "tests/widgets/BinderRefreshRig.h"

#include "console/widgets/MonStringGrid.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/WidgetProperties.h"

#include <QTreeWidgetItem>

#include <memory>
#include <sstream>

namespace zt {
namespace {

// A set of two pages whose sub-page holds a registered gauge and then what the case puts
// there. Placeholders: @ROOT@ and @SUB@ (attributes of the two pages), @FAULT@ (elements).
const char kSet[] =
    "<TEMPLATES><TEMPLATE NAME=\"Root\" ID=\"R\"@ROOT@>"
    "<TEXT ID=\"T1\" LEFT=\"0\" TOP=\"0\" RIGHT=\"0.5\" BOTTOM=\"0.5\">"
    "<DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"CPU\"/><METRIC ID=\"Load\" INSTANCE=\"\"/></TEXT>"
    "<TEMPLATE ID=\"S\"@SUB@>"
    "<GAUGE ID=\"G1\" LEFT=\"0.5\" TOP=\"0.5\" RIGHT=\"1\" BOTTOM=\"1\">"
    "<DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"CPU\"/><METRIC ID=\"Load\" INSTANCE=\"\"/></GAUGE>"
    "@FAULT@</TEMPLATE></TEMPLATE></TEMPLATES>";

std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
    text.replace(text.find(mark), mark.size(), by);
    return text;
}

std::string SetWith(const std::string& root, const std::string& sub, const std::string& fault) {
    return Replaced(Replaced(Replaced(kSet, "@ROOT@", root), "@SUB@", sub), "@FAULT@", fault);
}

// A text component of the set's connection with the given attributes and children.
std::string Text(const std::string& edges, const std::string& children) {
    return "<TEXT ID=\"T2\" " + edges + ">" + children + "</TEXT>";
}

const char kEdges[] = "LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\"";
const char kData[] = "<DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"CPU\"/>";
const char kMetric[] = "<METRIC ID=\"Load\" INSTANCE=\"\"/>";

std::string Bound(const std::string& edge, const std::string& value) {
    const std::string edges = Replaced(kEdges, edge + "=\"" + (edge == "LEFT" || edge == "TOP" ? "0" : "1") + "\"",
                                       edge + "=\"" + value + "\"");
    return Text(edges, std::string(kData) + kMetric);
}

// A table's PROPERTIES as the writer gives them, with columnSizes (COL-SIZES left out when
// null).
std::string TableProperties(const char* columnSizes) {
    pugi::xml_document document;
    pugi::xml_node properties = document.append_child("PROPERTIES");
    WritePropertyRecord(ckTable, properties, TWidgetPropertyRecords{});
    if (columnSizes)
        properties.append_attribute("COL-SIZES") = columnSizes;
    std::ostringstream text;
    properties.print(text, "", pugi::format_raw);
    return text.str();
}

std::string Table(const char* columnSizes, const std::string& object = "CPU") {
    return std::string("<TABLE ") + kEdges + "><DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"" + object +
           "\"/>" + kMetric + TableProperties(columnSizes) + "</TABLE>";
}

// A text component whose metric has the given attributes and children.
std::string MetricWith(const std::string& attributes, const std::string& children = "") {
    return Text(kEdges, std::string(kData) + "<METRIC ID=\"Load\" INSTANCE=\"\" " + attributes + ">" + children +
                            "</METRIC>");
}

// A text's PROPERTIES as the writer gives them, with TEXT-HEIGHT set to height.
std::string TextProperties(const char* height) {
    pugi::xml_document document;
    pugi::xml_node properties = document.append_child("PROPERTIES");
    WritePropertyRecord(ckText, properties, TWidgetPropertyRecords{});
    properties.attribute("TEXT-HEIGHT") = height;
    std::ostringstream text;
    properties.print(text, "", pugi::format_raw);
    return text.str();
}

using test::Nested;

// Pages nested depth levels below the set's sub-page.
std::string NestedPages(int depth) { return Nested("<TEMPLATE NAME=\"N\">", "</TEMPLATE>", depth); }

// Elements nested depth levels inside a component of the sub-page.
std::string NestedElements(int depth) {
    return Text(kEdges, std::string(kData) + kMetric + Nested("<X>", "</X>", depth));
}

class PagesFileRefusal : public BinderRefreshRig {
protected:
    TDatasourceConnection& Datasource() { return *live_->GetDatasourceConnection(0); }

    std::unique_ptr<QTreeWidgetItem> Read(const std::string& xml) {
        TPageSetReader reader;
        reader.Canvas = &canvas_;
        reader.LiveConnection = live_;
        return std::unique_ptr<QTreeWidgetItem>(LoadPageSetXml(reader, xml));
    }

    // What a failed read must leave as it was.
    struct TState {
        size_t CanvasPages = 0;
        std::vector<IPagePort*> ConnectionPages;
        std::vector<IHolderPort*> Registered;
    };
    TState State() {
        return {canvas_.Pages.size(), live_->Pages, Datasource().Components};
    }
};

// Each step of the reader failing: nothing of the set stays, and nothing the window could
// look up later points at a freed tree item (the first case left such a page behind).
TEST_F(PagesFileRefusal, ASetFailingAtAnyStepLeavesNothingBehind) {
    struct Case {
        const char* Name;
        std::string Xml;
    };
    const std::string sub = " NAME=\"Sub\"";
    std::string pastColumns;
    for (int i = 0; i < 200; ++i)
        pastColumns += "0.1;";
    pastColumns += "1e9;";
    const std::vector<Case> cases{
        {"root page's REFRESH-INFO-ON-STARTUP unreadable", SetWith(" REFRESH-INFO-ON-STARTUP=\"maybe\"", sub, "")},
        {"root page's PAGE-SELECTABLE unreadable", SetWith(" PAGE-SELECTABLE=\"yes\"", sub, "")},
        {"sub-page's REFRESH-INFO-ON-STARTUP unreadable", SetWith("", sub + " REFRESH-INFO-ON-STARTUP=\"x\"", "")},
        {"sub-page without NAME", SetWith("", "", "")},
        {"component without TOP", SetWith("", sub, Text("LEFT=\"0\" RIGHT=\"1\" BOTTOM=\"1\"", kData))},
        {"edge not a number", SetWith("", sub, Bound("LEFT", "a"))},
        {"edge not a number at all", SetWith("", sub, Bound("RIGHT", "nan"))},
        {"edge infinite", SetWith("", sub, Bound("BOTTOM", "inf"))},
        {"edge minus infinite", SetWith("", sub, Bound("TOP", "-inf"))},
        {"edge ten pages off", SetWith("", sub, Bound("RIGHT", "10"))},
        {"edge far beyond a float", SetWith("", sub, Bound("BOTTOM", "1e308"))},
        {"edge just right of the bound", SetWith("", sub, Bound("RIGHT", "2.0001"))},
        {"edge just left of the bound", SetWith("", sub, Bound("LEFT", "-1.0001"))},
        {"DATA without OBJECT", SetWith("", sub, Text(kEdges, "<DATA DATASOURCE=\"DS\" DATASET=\"Data\"/>"))},
        {"DATA of a datasource the connection lacks",
         SetWith("", sub, Text(kEdges, "<DATA DATASOURCE=\"Other\" DATASET=\"Data\" OBJECT=\"CPU\"/>"))},
        {"DATA after METRIC", SetWith("", sub, Text(kEdges, std::string(kMetric) + kData))},
        {"component without DATA", SetWith("", sub, Text(kEdges, kMetric))},
        {"component without DATA or metrics", SetWith("", sub, Text(kEdges, ""))},
        {"METRIC without INSTANCE", SetWith("", sub, Text(kEdges, std::string(kData) + "<METRIC ID=\"Load\"/>"))},
        {"MIN unreadable",
         SetWith("", sub, Text(kEdges, std::string(kData) + "<METRIC ID=\"Load\" INSTANCE=\"\" MIN=\"low\"/>"))},
        {"MAX past a Single",
         SetWith("", sub, Text(kEdges, std::string(kData) + "<METRIC ID=\"Load\" INSTANCE=\"\" MAX=\"1e39\"/>"))},
        {"band end past a Single",
         SetWith("", sub,
                 Text(kEdges, std::string(kData) +
                                  "<METRIC ID=\"Load\" INSTANCE=\"\"><THRESHOLDS PERCENTAGE=\"False\" "
                                  "START-VALUE=\"0\"><THRESHOLD END-VALUE=\"-1e300\" SEVERITY=\"1\"/></THRESHOLDS>"
                                  "</METRIC>"))},
        {"THRESHOLDS without PERCENTAGE",
         SetWith("", sub,
                 Text(kEdges, std::string(kData) +
                                  "<METRIC ID=\"Load\" INSTANCE=\"\"><THRESHOLDS START-VALUE=\"0\"/></METRIC>"))},
        {"THRESHOLD of severity 7",
         SetWith("", sub,
                 Text(kEdges, std::string(kData) +
                                  "<METRIC ID=\"Load\" INSTANCE=\"\"><THRESHOLDS PERCENTAGE=\"False\" "
                                  "START-VALUE=\"0\"><THRESHOLD END-VALUE=\"1\" SEVERITY=\"7\"/></THRESHOLDS>"
                                  "</METRIC>"))},
        {"MIN minus infinite", SetWith("", sub, MetricWith("MIN=\"-inf\""))},
        {"MAX infinite", SetWith("", sub, MetricWith("MAX=\"inf\""))},
        {"MAX not a number at all", SetWith("", sub, MetricWith("MAX=\"nan\""))},
        {"START-VALUE minus infinite",
         SetWith("", sub, MetricWith("", "<THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"-inf\"/>"))},
        {"band end infinite",
         SetWith("", sub,
                 MetricWith("", "<THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"0\">"
                                "<THRESHOLD END-VALUE=\"inf\" SEVERITY=\"1\"/></THRESHOLDS>"))},
        {"DECIMAL-PLACES past the dialog's 8", SetWith("", sub, MetricWith("DECIMAL-PLACES=\"9\""))},
        {"DECIMAL-PLACES past a byte", SetWith("", sub, MetricWith("DECIMAL-PLACES=\"300\""))},
        {"DECIMAL-PLACES negative", SetWith("", sub, MetricWith("DECIMAL-PLACES=\"-1\""))},
        {"GROUP-INDEX negative", SetWith("", sub, MetricWith("GROUP-INDEX=\"-1\""))},
        {"GROUP-INDEX past the dialog's 9999", SetWith("", sub, MetricWith("GROUP-INDEX=\"10000\""))},
        {"balloon GROUP-INDEX past the dialog's 9999",
         SetWith("", sub, Text(kEdges, std::string(kData) + kMetric +
                                           "<BALLOON TITLE=\"t\" TEXT=\"x\" GROUP-INDEX=\"2147483647\"/>"))},
        {"TEXT-HEIGHT of 100000",
         SetWith("", sub, Text(kEdges, std::string(kData) + kMetric + TextProperties("100000")))},
        {"TEXT-HEIGHT of 0", SetWith("", sub, Text(kEdges, std::string(kData) + kMetric + TextProperties("0")))},
        {"BALLOON without TITLE",
         SetWith("", sub, Text(kEdges, std::string(kData) + kMetric + "<BALLOON TEXT=\"x\"/>"))},
        {"TABLE without COL-SIZES", SetWith("", sub, Table(nullptr))},
        {"COL-SIZES not a number", SetWith("", sub, Table("wide;"))},
        {"COL-SIZES NaN", SetWith("", sub, Table("0.2;NaN;"))},
        {"COL-SIZES infinite", SetWith("", sub, Table("inf;"))},
        {"COL-SIZES absurd", SetWith("", sub, Table("0.2;99999999;"))},
        {"COL-SIZES negative", SetWith("", sub, Table("-0.5;"))},
        {"COL-SIZES absurd past the columns", SetWith("", sub, Table(pastColumns.c_str()))},
        {"pages nested one past the limit", SetWith("", sub, NestedPages(MaxPageDepth - 1))},
        {"pages nested 10 000 deep", SetWith("", sub, NestedPages(10000))},
        {"elements nested one past the limit", SetWith("", sub, NestedElements(MaxElementDepth))},
        {"elements nested 100 000 deep", SetWith("", sub, NestedElements(100000))},
    };
    {
        const auto good = Read(SetWith("", sub, ""));
        ASSERT_TRUE(good);
        canvas_.Pages.resize(1); // the rig's own page stays
    }
    const TState before = State();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(Read(c.Xml), EPagesFileError);
        const TState after = State();
        EXPECT_EQ(after.CanvasPages, before.CanvasPages);
        EXPECT_EQ(after.ConnectionPages, before.ConnectionPages);
        EXPECT_EQ(after.Registered, before.Registered);
        EXPECT_TRUE(rig_.Notifier.Texts().empty());
        rig_.Notifier.Clear();
    }
}

// What lies at the bounds is taken: the Part's own values, nesting at the limit, column
// sizes that real tables write.
TEST_F(PagesFileRefusal, ValuesAtTheBoundsAreRead) {
    struct Case {
        const char* Name;
        std::string Fault;
        size_t Pages;
    };
    const std::vector<Case> cases{
        {"edges at the bounds", Text("LEFT=\"-1\" TOP=\"-1\" RIGHT=\"2\" BOTTOM=\"2\"", std::string(kData) + kMetric),
         2},
        {"edges a little off the page", Bound("RIGHT", "1.25"), 2},
        {"the largest Single as written",
         Text(kEdges, std::string(kData) + "<METRIC ID=\"Load\" INSTANCE=\"\" MIN=\"-3.40282346638529E38\" "
                                           "MAX=\"3.40282346638529E38\"/>"),
         2},
        {"column sizes as written", Table("0.1;0.25;0;10;"), 2},
        {"metric numbers at their dialogs' ends",
         MetricWith("DECIMAL-PLACES=\"8\" GROUP-INDEX=\"9999\"") +
             Replaced(MetricWith("DECIMAL-PLACES=\"0\" GROUP-INDEX=\"0\""), "T2", "T3"),
         2},
        {"text heights at the dialog's ends",
         Text(kEdges, std::string(kData) + kMetric + TextProperties("99")) +
             Replaced(Text(kEdges, std::string(kData) + kMetric + TextProperties("1")), "T2", "T3"),
         2},
        {"no column sizes", Table(""), 2},
        // The root and the sub-page are two levels: the set at the limit has MaxPageDepth.
        {"pages nested to the limit", NestedPages(MaxPageDepth - 2), size_t(MaxPageDepth)},
        // The component and the elements inside it.
        {"elements nested to the limit", NestedElements(MaxElementDepth - 1), 2},
        {"panel and label without DATA", std::string("<PANEL ") + kEdges + "/><LABEL " + kEdges + "/>", 2},
        {"unknown element without DATA", std::string("<WIDGET ") + kEdges + "/>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        canvas_.Pages.resize(1);
        const auto root = Read(SetWith("", " NAME=\"Sub\"", c.Fault));
        EXPECT_TRUE(root);
        EXPECT_EQ(canvas_.Pages.size(), 1 + c.Pages);
        EXPECT_TRUE(rig_.Notifier.Texts().empty()) << ::testing::PrintToString(rig_.Notifier.Texts());
        rig_.Notifier.Clear();
        canvas_.Pages.resize(1); // before the items the pages point at
    }
}

// The connection pass of a custom set refuses a deep tree before it asks anything.
TEST_F(PagesFileRefusal, DeepTreesAreRefusedBeforeAnyConnectionIsAsked) {
    for (const std::string& fault : {NestedPages(10000), NestedElements(100000)}) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(
            Replaced(SetWith("", " NAME=\"Sub\"", fault), "OBJECT=\"CPU\"", "OBJECT=\"CPU\" CONNECTION=\"Gone\" PACKAGE=\"P\"")
                .c_str()));
        std::vector<TLiveConnection*> used;
        int asked = 0;
        const TSwapQuestion ask = [&](const std::string&, const std::string&) -> TLiveConnection* {
            ++asked;
            return nullptr;
        };
        EXPECT_THROW(ResolvePageConnections(document.document_element().child("TEMPLATE"), used, ask),
                     EPagesFileError);
        EXPECT_EQ(asked, 0);
    }
}

// Objects the catalogue lacks: the one line alone, or one box naming the first twenty (each
// object and kind once) and how many more; the components stay unregistered.
TEST_F(PagesFileRefusal, ObjectsNotFoundAreNamedInOneBox) {
    const auto table = [](const std::string& object) { return Table("", object); };
    std::string one, many;
    for (int i = 0; i < 50; ++i)
        one += table("Multi");
    for (int i = 1; i <= 25; ++i)
        many += table("Multi" + std::to_string(i)) + table("Multi" + std::to_string(i));
    many += Text(kEdges, "<DATA DATASOURCE=\"DS\" DATASET=\"Data\" OBJECT=\"Multi1\"/>" + std::string(kMetric));

    const size_t registered = Datasource().Components.size();
    const auto first = Read(SetWith("", " NAME=\"Sub\"", one));
    ASSERT_TRUE(first);
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{"Object \"Multi\" not found for table component."});
    rig_.Notifier.Clear();

    const auto second = Read(SetWith("", " NAME=\"Sub\"", many));
    ASSERT_TRUE(second);
    std::string expected = "Some objects were not found in the catalogue; their components show no values:\r\n";
    for (int i = 1; i <= 20; ++i)
        expected += "\r\nObject \"Multi" + std::to_string(i) + "\" not found for table component.";
    expected += "\r\nand 6 more."; // Multi21 to Multi25, and Multi1 of the text
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{expected});
    // Only the two sets' text and gauge components registered.
    EXPECT_EQ(Datasource().Components.size(), registered + 4);
}

} // namespace
} // namespace zt
