// The SQL Server package's page set (packages/sqlserver/Pages.xml) read by the pages file reader:
// every page, component and metric of the file arrives, with its properties and thresholds, and
// writing the set back and reading that again gives the same text.
#include "console/widgets/PagesFile.h"

#include "TestPaths.h"
#include "common/TextFile.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QTreeWidgetItem>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>

namespace zt {
namespace {

// Each test gets its own program locks, installed for the test's length, plus a temporary program
// folder and a fake notifier that live as long as the fixture.
class SqlServerPages : public ::testing::Test {
protected:
    SqlServerPages() { SetProgramLocks(&locks_); }
    // SetProgramLocks holds the address of locks_, so it is cleared here, in the destructor body,
    // before the members are destroyed; no pointer to a dead locks_ is left installed.
    ~SqlServerPages() override { SetProgramLocks(nullptr); }

    ProgramLocks locks_;
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
};

TEST_F(SqlServerPages, EveryPageComponentAndMetricIsRead) {
    std::string xml;
    // The package file is read from the source tree and parsed on its own with pugixml, so the
    // expected counts come from the same text the reader is given.
    ASSERT_TRUE(ReadFileBytes(test::kSourceDir + "/packages/sqlserver/Pages.xml", xml, nullptr));
    pugi::xml_document file;
    ASSERT_TRUE(file.load_string(xml.c_str()));

    TMonTemplateHolder canvas;
    TPageSetReader reader;
    reader.Canvas = &canvas;
    std::unique_ptr<QTreeWidgetItem> root(LoadPageSetXml(reader, xml));
    ASSERT_TRUE(root);
    // Any notifier text means the reader reported a problem while loading; only the first text is
    // shown on failure.
    EXPECT_TRUE(notifier_.Texts().empty()) << notifier_.Texts().front();

    // Pages are paired with TEMPLATE elements in document order, nested ones included since the
    // query is //TEMPLATE, so canvas.Pages must keep that same order.
    const pugi::xpath_node_set templates = file.select_nodes("//TEMPLATE");
    ASSERT_EQ(canvas.Pages.size(), templates.size());
    EXPECT_EQ(root->childCount(), 3); // databases, caches, activity
    for (size_t i = 0; i < templates.size(); ++i) {
        const pugi::xml_node page = templates[i].node();
        const TVirtualTemplate& read = *canvas.Pages[i];
        EXPECT_EQ(read.ID, page.attribute("ID").value());
        // Every child node of a page other than a nested TEMPLATE counts as a component, and the
        // c-th component is compared with the c-th such node.
        std::vector<pugi::xml_node> components;
        for (pugi::xml_node child : page.children())
            if (std::string(child.name()) != "TEMPLATE")
                components.push_back(child);
        ASSERT_EQ(read.Components.size(), components.size()) << read.ID;
        for (size_t c = 0; c < components.size(); ++c) {
            const TComponentHolder& component = *read.Components[c];
            const pugi::xml_node element = components[c];
            EXPECT_EQ(component.Metrics->Count(), int(std::distance(element.children("METRIC").begin(),
                                                                    element.children("METRIC").end())))
                << read.ID << " " << element.attribute("ID").value();
            if (pugi::xml_node data = element.child("DATA")) {
                EXPECT_EQ(component.AObject, data.attribute("OBJECT").value());
            }
            // Metrics are found by name, not position, so the reader may store them in any order;
            // with two metrics of one name the last one found is checked.
            for (pugi::xml_node metric : element.children("METRIC")) {
                const TMetric* m = nullptr;
                for (int k = 0; k < component.Metrics->Count(); ++k)
                    if (component.Metrics->Get(k)->Name == metric.attribute("ID").value())
                        m = component.Metrics->Get(k);
                ASSERT_TRUE(m) << metric.attribute("ID").value();
                if (pugi::xml_node thresholds = metric.child("THRESHOLDS")) {
                    // Every child node of THRESHOLDS counts, whatever its name.
                    EXPECT_EQ(m->Thresholds.Count(), int(std::distance(thresholds.children().begin(),
                                                                       thresholds.children().end())))
                        << m->Name;
                }
                // Only a MAX of exactly "Datasource" is checked; other MAX values are not
                // compared.
                if (std::string(metric.attribute("MAX").value()) == "Datasource") {
                    EXPECT_TRUE(m->MaxFromDatasource) << m->Name;
                }
            }
        }
    }

    // Written back and read again, the set stays the same.
    const std::string written = DocumentText(PageSetDocument(root.get(), canvas, false));
    TMonTemplateHolder again;
    TPageSetReader second;
    second.Canvas = &again;
    std::unique_ptr<QTreeWidgetItem> reread(LoadPageSetXml(second, written));
    ASSERT_TRUE(reread);
    EXPECT_EQ(DocumentText(PageSetDocument(reread.get(), again, false)), written);
}

} // namespace
} // namespace zt
