// Pages files and thresholds files: a set written and read back, the exact XML of a small
// page, the enciphered envelope and its checksum, refused content, and damaged files kept.
#include "console/widgets/PagesFile.h"

#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/MonStringGrid.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/FifoReader.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QScopeGuard>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace zt {
namespace {

class PagesFileTest : public ::testing::Test {
protected:
    PagesFileTest() {
        SetProgramLocks(&locks_);
    }
    ~PagesFileTest() override { SetProgramLocks(nullptr); }

    TVirtualTemplate& AddPage(TMonTemplateHolder& canvas, QTreeWidgetItem* item, const std::string& id) {
        auto page = std::make_unique<TVirtualTemplate>();
        page->TreeItem = item;
        page->ID = id;
        return canvas.AddPage(std::move(page));
    }

    TMetric& AddMetric(TComponentHolder& holder, const std::string& name, const std::string& instance) {
        auto* metric = new TMetric;
        metric->Name = name;
        metric->Instance = instance;
        holder.Metrics->Add(metric);
        return *metric;
    }

    TComponentHolder& AddComponent(TVirtualTemplate& page, TComponentKind kind, const std::string& id,
                                   double left) {
        TComponentHolder& holder = page.AddComponent();
        holder.SetKind(kind);
        holder.ID = id;
        holder.Left = left;
        holder.Top = 0.25;
        holder.Right = left + 0.1;
        holder.Bottom = 0.75;
        return holder;
    }

    std::string Written(QTreeWidgetItem* root, const TMonTemplateHolder& canvas) {
        return DocumentText(PageSetDocument(root, canvas, false));
    }

    QTreeWidgetItem* Read(TMonTemplateHolder& canvas, const std::string& xml) {
        TPageSetReader reader;
        reader.Canvas = &canvas;
        return LoadPageSetXml(reader, xml);
    }

    ProgramLocks locks_;
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
};

TEST_F(PagesFileTest, SmallPageIsWrittenWithItsElementsAndAttributesInOrder) {
    TMonTemplateHolder canvas;
    QTreeWidgetItem root;
    root.setText(0, "Overview (3)");
    TVirtualTemplate& page = AddPage(canvas, &root, "P1");
    page.SetSelectable(false);
    TComponentHolder& text = AddComponent(page, ckText, "C1", 0.5);
    TMetric& metric = AddMetric(text, "CPU", "<All Instances>");
    metric.Min = 0.1f;
    metric.MinThresholdsOnly = true;
    metric.MaxAuto = true;
    metric.Thresholds.StartAuto = true;
    metric.Thresholds.Add(false, 2, 80);
    metric.Thresholds.Add(true, 5, 0);
    text.Dataset = "System";
    text.AObject = "Processor";
    text.BalloonTitle = "T";
    text.BalloonText = "<b>x</b>";
    text.LargeBalloon = true;
    AddComponent(page, ckPanel, "", 0);

    const std::string expected =
        "<TEMPLATES>\r\n"
        "  <TEMPLATE NAME=\"Overview\" REFRESH-INFO-ON-STARTUP=\"True\" PAGE-SELECTABLE=\"False\" ID=\"P1\">\r\n"
        "    <TEXT ID=\"C1\" LEFT=\"0.5\" TOP=\"0.25\" RIGHT=\"0.6\" BOTTOM=\"0.75\">\r\n"
        "      <DATA DATASOURCE=\"\" DATASET=\"System\" OBJECT=\"Processor\" />\r\n"
        "      <METRIC ID=\"CPU\" INSTANCE=\"[All Instances]\" MIN=\"0.100000001490116\" "
        "MIN-THRESHOLDS-ONLY=\"True\" MAX=\"Auto\" DECIMAL-PLACES=\"2\" GROUP-INDEX=\"0\">\r\n"
        "        <THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"Auto\">\r\n"
        "          <THRESHOLD END-VALUE=\"80\" SEVERITY=\"2\" />\r\n"
        "          <THRESHOLD END-VALUE=\"Auto\" SEVERITY=\"5\" />\r\n"
        "        </THRESHOLDS>\r\n"
        "      </METRIC>\r\n"
        "      <BALLOON TITLE=\"T\" TEXT=\"&lt;b>x&lt;/b>\" GROUP-INDEX=\"0\" LINK-PAGE-ID=\"\" SIZE=\"Large\" />\r\n"
        "      <PROPERTIES TEXT-HEIGHT=\"12\" SHOW-DESCRIPTIVE-TEXT=\"False\" TEXT-ALIGNMENT=\"Left\" "
        "USE-FORMATTED-STRING=\"False\" FORMATTED-STRING=\"\" NON-METRIC-TEXT-COLOR=\"clWhite\" />\r\n"
        "    </TEXT>\r\n"
        "    <PANEL LEFT=\"0\" TOP=\"0.25\" RIGHT=\"0.1\" BOTTOM=\"0.75\" />\r\n"
        "  </TEMPLATE>\r\n"
        "</TEMPLATES>\r\n";
    EXPECT_EQ(Written(&root, canvas), expected);
}

TEST_F(PagesFileTest, PageSetOfSeveralKindsReadsBackEqual) {
    TMonTemplateHolder canvas;
    QTreeWidgetItem root;
    root.setText(0, "Root");
    auto* sub = new QTreeWidgetItem(&root);
    sub->setText(0, "Disks");
    TVirtualTemplate& first = AddPage(canvas, &root, "P1");
    first.RefreshOnConnect = false;
    TComponentHolder& chart = AddComponent(first, ckChart, "C1", 0.125);
    chart.Properties.ChartProperties.Title = "Load";
    chart.Properties.ChartProperties.Style = 1;
    chart.BalloonGroupIndex = 4;
    chart.BalloonLinkPageID = "P2";
    TMetric& load = AddMetric(chart, "Load", "");
    load.MinFromDatasource = true;
    load.Max = 250.5f;
    load.MaxThresholdsOnly = true;
    load.GroupIndex = 3;
    load.SetDecimals(1);
    load.Thresholds.Percentage = true;
    load.Thresholds.Add(false, 1, 50);
    load.Thresholds.Add(false, 6, 100);
    TMetric& queue = AddMetric(chart, "Queue", "sda");
    queue.GroupIndex = 3;
    queue.Thresholds.Add(false, 1, 0);
    TComponentHolder& table = AddComponent(first, ckTable, "C2", 0.3);
    table.Properties.GridProperties.ColTitles = "A\nB";
    AddMetric(table, "Name", "<All Instances>").Thresholds.Add(false, 1, 0);
    TComponentHolder& label = AddComponent(first, ckLabel, "", 0.7);
    label.Properties.LabelProperties.Text = "Hello";
    AddComponent(first, ckPanel, "", 0.8);
    TVirtualTemplate& second = AddPage(canvas, sub, "P2");
    TComponentHolder& gauge = AddComponent(second, ckSpeedometer, "C3", 1e-7);
    gauge.Properties.SpeedometerProperties.ShowMaxValue = true;
    TMetric& free = AddMetric(gauge, "Free", "C:");
    free.Min = -3.5f;
    free.MaxAuto = true;
    free.Thresholds.Add(true, 2, 0);

    const std::string text = Written(&root, canvas);
    TMonTemplateHolder again;
    std::unique_ptr<QTreeWidgetItem> read(Read(again, text));
    ASSERT_TRUE(read);
    EXPECT_EQ(Written(read.get(), again), text);

    ASSERT_EQ(again.Pages.size(), 2u);
    ASSERT_EQ(read->childCount(), 1);
    EXPECT_EQ(read->child(0)->text(0).toStdString(), "Disks");
    const TVirtualTemplate& page = *again.Pages[0];
    EXPECT_FALSE(page.RefreshOnConnect);
    ASSERT_EQ(page.Components.size(), 4u);
    const TComponentHolder& chartRead = *page.Components[0];
    EXPECT_EQ(chartRead.Properties, chart.Properties);
    EXPECT_EQ(chartRead.BalloonLinkPageID, "P2");
    const TMetric& loadRead = *chartRead.Metrics->Get(0);
    EXPECT_TRUE(loadRead.MinFromDatasource && loadRead.MinStale && !loadRead.MinAuto);
    EXPECT_EQ(loadRead.Max, 250.5f);
    EXPECT_TRUE(loadRead.MaxThresholdsOnly);
    EXPECT_EQ(loadRead.Decimals, 1);
    EXPECT_TRUE(loadRead.Thresholds.Percentage);
    EXPECT_EQ(loadRead.Thresholds.Count(), 2);
    // Group 3: both metrics share the history of the one read last.
    EXPECT_EQ(loadRead.HistoryMaster, chartRead.Metrics->Get(1));
    EXPECT_EQ(page.Components[1]->Metrics->Get(0)->Instance, "<All Instances>");
    EXPECT_EQ(page.Components[2]->Properties.LabelProperties.Text, "Hello");
    EXPECT_EQ(page.Components[3]->Kind, ckPanel);
    const TComponentHolder& gaugeRead = *again.Pages[1]->Components[0];
    EXPECT_EQ(gaugeRead.Kind, ckSpeedometer);
    EXPECT_DOUBLE_EQ(gaugeRead.Left, 1e-7);
    EXPECT_EQ(gaugeRead.Metrics->Get(0)->Min, -3.5f);
}

// Most tables of a set are read and never shown: each makes its scroll area at its first use
// and until then reads and writes its column sizes as a table made and never placed does.
TEST_F(PagesFileTest, ATableMakesItsViewAtItsFirstUse) {
    TMonTemplateHolder canvas;
    QTreeWidgetItem root;
    root.setText(0, "Root");
    TVirtualTemplate& page = AddPage(canvas, &root, "P1");
    TComponentHolder& table = AddComponent(page, ckTable, "C1", 0.3);
    AddMetric(table, "Name", "<All Instances>").Thresholds.Add(false, 1, 0);
    TGridFuncts::TableOf(table)->SetColSizesStr("0.15;0.333;");
    const std::string text = Written(&root, canvas);

    TMonTemplateHolder again;
    std::unique_ptr<QTreeWidgetItem> read(Read(again, text));
    ASSERT_TRUE(read);
    TGridComponentWidget* readTable = TGridFuncts::TableOf(*again.Pages[0]->Components[0]);
    ASSERT_TRUE(readTable);
    EXPECT_FALSE(readTable->ViewMade());
    EXPECT_EQ(Written(read.get(), again), text);
    const std::string sizes = readTable->ColSizesStr();
    // 0.333 of the table's 640 pixels, then the other columns' default 64 pixels.
    EXPECT_EQ(sizes.rfind("0.15;0.3328125;0.1;", 0), 0u) << sizes;
    EXPECT_EQ(readTable->Grid().width(), kUnplacedTableWidth);
    EXPECT_EQ(readTable->Grid().ColSizesStr(), sizes);
    EXPECT_EQ(Written(read.get(), again), text);
}

// The other kinds too: a view is made when its component first goes into a frame, its state
// held meanwhile.
TEST_F(PagesFileTest, EveryKindMakesItsViewWhenItsPageFirstShows) {
    TMonTemplateHolder canvas;
    QTreeWidgetItem root;
    root.setText(0, "Root");
    TVirtualTemplate& page = AddPage(canvas, &root, "P1");
    const TComponentKind kinds[] = {ckChart, ckText,    ckTable,   ckList,  ckContainer, ckGauge,
                                    ckSpeedometer, ckSpinner, ckBouncer, ckLabel, ckPanel};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        TComponentHolder& holder = AddComponent(page, kinds[i], "C" + std::to_string(i), 0.08 * double(i));
        if (!holder.IsDecoration())
            AddMetric(holder, "CPU", kinds[i] == ckList || kinds[i] == ckTable ? "<All Instances>" : "");
    }
    const std::string text = Written(&root, canvas);

    TMonTemplateHolder again;
    again.resize(800, 600);
    std::unique_ptr<QTreeWidgetItem> read(Read(again, text));
    ASSERT_TRUE(read);
    TVirtualTemplate& readPage = *again.Pages[0];
    ASSERT_EQ(readPage.Components.size(), std::size(kinds));
    for (const auto& holder : readPage.Components)
        EXPECT_FALSE(holder->Control->ViewMade()) << holder->Kind;
    readPage.ShowPage();
    for (const auto& holder : readPage.Components) {
        ASSERT_TRUE(holder->Frame) << holder->Kind;
        EXPECT_TRUE(holder->Control->View()) << holder->Kind;
        EXPECT_EQ(holder->Frame->Widget(), holder->Control->View()) << holder->Kind;
    }
    readPage.HidePage();
}

TEST_F(PagesFileTest, ReadingAppliesDefaultsAndCaseRules) {
    const std::string xml =
        "<?xml version=\"1.0\"?><TEMPLATES><TEMPLATE NAME=\"R\">"
        "<chart ID=\"A\" LEFT=\"0\" TOP=\"0\" RIGHT=\"0.5\" BOTTOM=\"0.5\">"
        "<DATA DATASOURCE=\"\" DATASET=\"S\" OBJECT=\"O\"/>"
        "<METRIC ID=\"M\" INSTANCE=\"\" MIN=\"2\" MAX=\"Auto\"/>"
        "<METRIC ID=\"N\" INSTANCE=\"\" MIN=\"1\" MAX=\"9\">"
        "<THRESHOLDS PERCENTAGE=\"1\" START-VALUE=\"0\"><THRESHOLD END-VALUE=\"7\" SEVERITY=\"3\"/>"
        "</THRESHOLDS></METRIC>"
        "<BALLOON TITLE=\"t\" TEXT=\"x\" SIZE=\"large\"/></chart>"
        "<WIDGET LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\"/>"
        "<Template NAME=\"S\" REFRESH-INFO-ON-STARTUP=\"false\"/></TEMPLATE>"
        "<TEMPLATE NAME=\"ignored\"/></TEMPLATES>";
    TMonTemplateHolder canvas;
    std::unique_ptr<QTreeWidgetItem> root(Read(canvas, xml));
    ASSERT_TRUE(root);
    ASSERT_EQ(canvas.Pages.size(), 2u);
    EXPECT_TRUE(canvas.Pages[0]->RefreshOnConnect);
    EXPECT_FALSE(canvas.Pages[1]->RefreshOnConnect);
    EXPECT_FALSE(canvas.Pages[0]->ID.empty());
    const TComponentHolder& chart = *canvas.Pages[0]->Components[0];
    EXPECT_EQ(chart.Kind, ckChart);
    EXPECT_TRUE(chart.LargeBalloon);
    // No THRESHOLDS: one severity-1 band from Min, open at an automatic Max.
    const TMetric& m = *chart.Metrics->Get(0);
    ASSERT_EQ(m.Thresholds.Count(), 1);
    EXPECT_EQ(m.Thresholds.StartValue, 2.0f);
    EXPECT_TRUE(m.Thresholds.Get(0).EndAuto);
    EXPECT_EQ(m.Thresholds.Get(0).Severity, 1);
    const TMetric& n = *chart.Metrics->Get(1);
    EXPECT_TRUE(n.Thresholds.Percentage);
    EXPECT_EQ(n.Thresholds.Get(0).Severity, 3);
    EXPECT_EQ(canvas.Pages[0]->Components[1]->Kind, ckNone);
}

TEST_F(PagesFileTest, RefusedContentLeavesNoPagesBehind) {
    struct Case {
        const char* Name;
        const char* Component;
    } cases[] = {
        {"missing BOTTOM", "<TEXT LEFT=\"0\" TOP=\"0\" RIGHT=\"1\"/>"},
        {"missing INSTANCE", "<TEXT LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\"><METRIC ID=\"M\"/></TEXT>"},
        {"missing TITLE in PROPERTIES",
         "<LABEL LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\"><PROPERTIES TEXT-HEIGHT=\"12\"/></LABEL>"},
        {"missing END-VALUE",
         "<TEXT LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\"><METRIC ID=\"M\" INSTANCE=\"\">"
         "<THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"0\"><THRESHOLD SEVERITY=\"1\"/></THRESHOLDS>"
         "</METRIC></TEXT>"},
        {"unreadable LEFT", "<TEXT LEFT=\"a\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\"/>"},
        {"DATA after METRIC",
         "<TEXT LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\"><METRIC ID=\"M\" INSTANCE=\"\"/>"
         "<DATA DATASOURCE=\"\" DATASET=\"S\" OBJECT=\"O\"/></TEXT>"},
    };
    for (const Case& c : cases) {
        TMonTemplateHolder canvas;
        const std::string xml = std::string("<TEMPLATES><TEMPLATE NAME=\"R\"><TEMPLATE NAME=\"S\">") +
                                c.Component + "</TEMPLATE></TEMPLATE></TEMPLATES>";
        EXPECT_THROW(Read(canvas, xml), EPagesFileError) << c.Name;
        EXPECT_TRUE(canvas.Pages.empty()) << c.Name;
    }
}

// Every write that leaves a component out warns once, however many it leaves out; the guard
// sees each component, the left-out ones too.
TEST_F(PagesFileTest, UnlinkedComponentsAreLeftOutWithOneWarningPerWrite) {
    TMonTemplateHolder canvas;
    QTreeWidgetItem root;
    root.setText(0, "R");
    auto* child = new QTreeWidgetItem(&root);
    child->setText(0, "S");
    TVirtualTemplate& page = AddPage(canvas, &root, "P");
    AddComponent(page, ckChart, "C", 0);
    AddComponent(AddPage(canvas, child, "Q"), ckText, "T", 0);
    AddComponent(page, ckLabel, "L", 0.5);
    std::vector<std::string> guarded;
    const TComponentReadGuard guard = [&](const TComponentHolder& component, const std::function<void()>& read) {
        guarded.push_back(component.ID);
        read();
    };
    const std::string text = DocumentText(PageSetDocument(&root, canvas, false, guard));
    Written(&root, canvas);
    EXPECT_EQ(text.find("CHART"), std::string::npos);
    EXPECT_EQ(text.find("<TEXT"), std::string::npos);
    EXPECT_NE(text.find("LABEL"), std::string::npos);
    EXPECT_EQ(guarded, (std::vector<std::string>{"C", "L", "T"}));
    EXPECT_EQ(notifier_.Texts(), (std::vector<std::string>{UnlinkedComponentsText, UnlinkedComponentsText}));
}

const char kSmallSet[] =
    "<TEMPLATES>\r\n  <TEMPLATE NAME=\"R\" ID=\"P\">\r\n"
    "    <LABEL LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\" />\r\n  </TEMPLATE>\r\n</TEMPLATES>\r\n";

TEST_F(PagesFileTest, EnvelopeRoundTripAndTamperedChecksumIsRefused) {
    const std::string fileName = folder_.File("set.pag");
    const std::string sealed = PagesFileText(kSmallSet);
    ASSERT_EQ(sealed.rfind("ENC ", 0), 0u);
    ASSERT_TRUE(WriteFileAtomic(fileName, sealed, nullptr));
    TMonTemplateHolder canvas;
    TPageSetReader reader;
    reader.Custom = true;
    reader.Canvas = &canvas;
    std::unique_ptr<QTreeWidgetItem> root(LoadPageSet(reader, fileName));
    ASSERT_TRUE(root);
    EXPECT_EQ(canvas.Pages.at(0)->Components.at(0)->Kind, ckLabel);
    EXPECT_TRUE(notifier_.Texts().empty());

    // Plain XML reads the same way.
    ASSERT_TRUE(WriteFileAtomic(fileName, kSmallSet, nullptr));
    std::unique_ptr<QTreeWidgetItem> plain(LoadPageSet(reader, fileName));
    EXPECT_TRUE(plain);

    // The checksum one off.
    const size_t lineEnd = sealed.find("\r\n");
    const long sum = std::stol(sealed.substr(4, lineEnd - 4));
    const std::string tampered = "ENC " + std::to_string(sum + 1) + sealed.substr(lineEnd);
    ASSERT_TRUE(WriteFileAtomic(fileName, tampered, nullptr));
    const size_t pages = canvas.Pages.size();
    EXPECT_EQ(LoadPageSet(reader, fileName), nullptr);
    EXPECT_EQ(canvas.Pages.size(), pages);
    ASSERT_EQ(notifier_.Texts().size(), 1u);
    EXPECT_EQ(notifier_.Texts()[0].rfind(CouldNotReadPagesText, 0), 0u);
    // Kept aside as it was, once however often it fails.
    std::string kept;
    ASSERT_TRUE(ReadFileBytes(fileName + ".bad", kept, nullptr));
    EXPECT_EQ(kept, tampered);
    EXPECT_EQ(LoadPageSet(reader, fileName), nullptr);
    EXPECT_FALSE(std::filesystem::exists(fileName + ".bad-2"));
}

// Whatever the program saves it opens again: the limit measures the set's XML on both sides, so
// a set at the limit is saved (its enciphered file far larger) and opened again in either form,
// and a set one byte over it is refused by both, the save with the size it would take.
TEST_F(PagesFileTest, ASetAtTheSizeLimitIsSavedAndOpenedAgainInEitherForm) {
    TMonTemplateHolder canvas;
    QTreeWidgetItem root;
    root.setText(0, "Large");
    TVirtualTemplate& page = AddPage(canvas, &root, "P1");
    TComponentHolder& text = AddComponent(page, ckText, "C1", 0.5);
    AddMetric(text, "CPU", "");
    text.BalloonText = std::string(size_t(kMaxPagesXmlSize) - Written(&root, canvas).size(), 'x');
    const std::string atLimit = Written(&root, canvas);
    ASSERT_EQ(atLimit.size(), kMaxPagesXmlSize);
    const std::string overLimit = std::string(atLimit).insert(atLimit.find("xxx"), "x");
    const std::string fileName = folder_.File("large.pag");
    const auto opens = [&](std::string* reason) {
        std::string xml;
        return ReadPagesFileXml(fileName, xml, nullptr, reason) && xml.size() == kMaxPagesXmlSize;
    };
    const std::string tooLarge = "it is larger than 16 MB, more than any pages set holds";

    std::string error, reason;
    ASSERT_TRUE(SavePageSet(&root, canvas, false, fileName, &error)) << error;
    EXPECT_GT(std::filesystem::file_size(fileName), kMaxPagesXmlSize * 3 / 2); // enciphered
    EXPECT_LE(std::filesystem::file_size(fileName), MaxPagesFileSize());
    EXPECT_TRUE(opens(&reason)) << reason;
    ASSERT_TRUE(WriteFileAtomic(fileName, atLimit, nullptr)); // plain
    EXPECT_TRUE(opens(&reason)) << reason;

    text.BalloonText += 'x';
    EXPECT_FALSE(SavePageSet(&root, canvas, false, fileName, &error));
    EXPECT_EQ(error, "The set takes 16.1 MB, more than the 16 MB a pages set may hold");
    EXPECT_TRUE(opens(&reason)) << reason; // the file saved before, as it was
    // Opened as a set, a file refused for its size is said in a box and, no damaged set, gets
    // no copy (one as large again), whichever its form.
    TPageSetReader reader;
    reader.Canvas = &canvas;
    for (const std::string& form : {overLimit, PagesFileText(overLimit)}) {
        SCOPED_TRACE(form.substr(0, 4));
        ASSERT_TRUE(WriteFileAtomic(fileName, form, nullptr));
        reason.clear();
        EXPECT_FALSE(opens(&reason));
        EXPECT_EQ(reason, tooLarge);
        notifier_.Clear();
        EXPECT_EQ(LoadPageSet(reader, fileName), nullptr);
        EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{CouldNotReadPagesMessage(fileName, tooLarge, "")});
        EXPECT_FALSE(std::filesystem::exists(fileName + ".bad"));
    }
}

TEST_F(PagesFileTest, DamagedFilesAreKeptAndMissingOnesAreQuiet) {
    TMonTemplateHolder canvas;
    TPageSetReader reader;
    reader.Canvas = &canvas;
    EXPECT_EQ(LoadPageSet(reader, folder_.File("none.pag")), nullptr);
    EXPECT_TRUE(notifier_.Texts().empty());

    // The box names the file, what is wrong with it and the copy kept.
    const std::string fileName = folder_.File("broken.pag");
    const std::string head = std::string(CouldNotReadPagesText) + "\r\n\r\n\"" + fileName + "\": ";
    const std::string kept = ".\r\nA copy of it was kept as \"" + fileName + ".bad\".";
    const std::string enciphered = "its enciphered text is damaged (the checksum or the cipher text does not match)";
    struct Case {
        std::string Content;
        std::string Reason;
    };
    const Case cases[] = {
        {"<TEMPLATES><TEMPLATE", "its XML cannot be read at character 21 (Error parsing start element tag)"},
        {"<TEMPLATES>\r\n</TEMPLATE>", "its XML cannot be read at character 15 (Start-end tags mismatch)"},
        {"ENC 5\r\nxx", enciphered},
        {PagesFileText(kSmallSet).substr(0, 60), enciphered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Content);
        notifier_.Clear();
        std::filesystem::remove(fileName + ".bad");
        ASSERT_TRUE(WriteFileAtomic(fileName, c.Content, nullptr));
        EXPECT_EQ(LoadPageSet(reader, fileName), nullptr);
        EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{head + c.Reason + kept});
        EXPECT_TRUE(std::filesystem::exists(fileName + ".bad"));
        EXPECT_TRUE(std::filesystem::exists(fileName));
    }
    // A file that cannot be read at all gives the system's reason and has no copy.
    notifier_.Clear();
    const std::string folder = folder_.File("folder.pag");
    std::filesystem::create_directories(folder);
    EXPECT_EQ(LoadPageSet(reader, folder), nullptr);
    ASSERT_EQ(notifier_.Texts().size(), 1u);
    EXPECT_EQ(notifier_.Texts()[0].rfind(std::string(CouldNotReadPagesText) + "\r\n\r\n\"" + folder + "\": ", 0), 0u)
        << notifier_.Texts()[0];
    EXPECT_EQ(notifier_.Texts()[0].find("copy"), std::string::npos) << notifier_.Texts()[0];
}

TEST_F(PagesFileTest, ThresholdsFileIsWrittenAndReadBack) {
    TLiveConnection live("Server 1");
    live.PackageName = "Pack";
    live.DatasourceConnections.push_back(std::make_unique<TDatasourceConnection>("Server 1"));
    TMonTemplateHolder canvas;
    QTreeWidgetItem root;
    root.setText(0, "R");
    TVirtualTemplate& page = AddPage(canvas, &root, "P");
    TComponentHolder& text = AddComponent(page, ckText, "C1", 0);
    text.IsInformationObject = false;
    TMetric& metric = AddMetric(text, "Load", "<Total>");
    metric.Thresholds.StartValue = 1.5f;
    metric.Thresholds.Add(false, 4, 70);
    metric.Thresholds.Add(true, 6, 0);
    TMetric& bare = AddMetric(text, "Idle", "");
    bare.Thresholds.Clear();
    live.DatasourceConnections[0]->Components.push_back(&text);

    std::string error;
    ASSERT_TRUE(SaveThresholdOverrides(live, &error)) << error;
    const std::string saved = folder_.ReadFile("Thresholds/Server 1.mth");
    EXPECT_EQ(saved,
              "<THRESHOLDS>\r\n  <COMPONENT ID=\"C1\">\r\n"
              "    <METRIC ID=\"Load\" INSTANCE=\"&lt;Total>\">\r\n"
              "      <THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"1.5\">\r\n"
              "        <THRESHOLD END-VALUE=\"70\" SEVERITY=\"4\" />\r\n"
              "        <THRESHOLD END-VALUE=\"Auto\" SEVERITY=\"6\" />\r\n"
              "      </THRESHOLDS>\r\n    </METRIC>\r\n"
              "    <METRIC ID=\"Idle\" INSTANCE=\"\">\r\n"
              "      <THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"0\" />\r\n    </METRIC>\r\n"
              "  </COMPONENT>\r\n</THRESHOLDS>\r\n");
    live.DatasourceConnections[0]->Components.clear();

    // Read back: each METRIC's THRESHOLDS gives the bands written.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(saved.c_str()));
    pugi::xml_node entry = document.child("THRESHOLDS").child("COMPONENT").child("METRIC");
    TMetric back;
    ReadThresholds(entry.first_child(), back);
    ASSERT_EQ(back.Thresholds.Count(), 2);
    EXPECT_EQ(back.Thresholds.StartValue, 1.5f);
    EXPECT_EQ(back.Thresholds.Get(0).EndValue, 70.0f);
    EXPECT_EQ(back.Thresholds.Get(0).Severity, 4);
    EXPECT_TRUE(back.Thresholds.Get(1).EndAuto);
    ReadThresholds(entry.next_sibling().first_child(), back);
    EXPECT_EQ(back.Thresholds.Count(), 0);
}

// A fifo put where the program reads a file would hold the reader until something wrote to
// it: the settings file, a pages file and a thresholds file are each refused at once, the way
// an unreadable one is (the settings file set aside, the pages file's box without a copy, the
// thresholds file set aside with a box).
TEST_F(PagesFileTest, AFifoInPlaceOfASettingsPagesOrThresholdsFileIsRefusedAtOnce) {
    std::filesystem::create_directories(folder_.File("Thresholds"));
    const std::string pagesFile = folder_.File("set.pag");
    ASSERT_TRUE(WriteFileAtomic(pagesFile, kSmallSet, nullptr));
    TLiveConnection live("Server 1");
    live.PackageName = "Pack";
    std::vector<std::string> settingsLog;
    SetSettingsLog([&](const std::string& line) { settingsLog.push_back(line); });
    const auto stopLogging = qScopeGuard([] { SetSettingsLog({}); });
    struct Case {
        const char* Name;
        std::string Fifo;
        std::function<void()> Read;
        std::function<void()> Check;
    };
    const Case cases[] = {
        {"settings file", folder_.File("registry.reg"),
         [&] { TRegStore(folder_.File("registry.reg")).CreateKey("Software"); },
         [&] {
             ASSERT_EQ(settingsLog.size(), 1u);
             EXPECT_NE(settingsLog[0].find("could not be read (Not a regular file)"), std::string::npos)
                 << settingsLog[0];
             EXPECT_TRUE(std::filesystem::is_regular_file(folder_.File("registry.reg")));
         }},
        {"pages file", folder_.File("fifo.pag"),
         [&] {
             TMonTemplateHolder canvas;
             TPageSetReader reader;
             reader.Canvas = &canvas;
             EXPECT_EQ(LoadPageSet(reader, folder_.File("fifo.pag")), nullptr);
         },
         [&] {
             EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{std::string(CouldNotReadPagesText) + "\r\n\r\n\"" +
                                                                     folder_.File("fifo.pag") +
                                                                     "\": Not a regular file."});
         }},
        {"thresholds file", ThresholdsFileName("Server 1"),
         [&] {
             TMonTemplateHolder canvas;
             TPageSetReader reader;
             reader.Canvas = &canvas;
             reader.LiveConnection = &live;
             std::unique_ptr<QTreeWidgetItem> root(LoadPageSet(reader, pagesFile));
             EXPECT_TRUE(root);
             EXPECT_EQ(reader.ThresholdsText, "");
         },
         [&] {
             const std::string fifo = ThresholdsFileName("Server 1");
             EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{
                                              "The thresholds file \"" + fifo +
                                              "\" cannot be read: Not a regular file.\r\n\r\nIt was kept as \"" +
                                              fifo + ".bad\"; the package's thresholds are used."});
             EXPECT_EQ(std::filesystem::status(fifo + ".bad").type(), std::filesystem::file_type::fifo);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        notifier_.Clear();
        ASSERT_EQ(::mkfifo(c.Fifo.c_str(), 0600), 0);
        EXPECT_TRUE(test::ReadEndsWithoutAWriter(c.Fifo, c.Read));
        c.Check();
    }
}

TEST_F(PagesFileTest, ThresholdsFileNamesComeOnlyFromSafeConnectionNames) {
    EXPECT_EQ(ThresholdsFileName("Server 1"), folder_.Path() + "/Thresholds/Server 1.mth");
    for (const char* name : {"a/b", "..", "", ".hidden"})
        EXPECT_TRUE(ThresholdsFileName(name).empty()) << name;
    TLiveConnection live("../x");
    std::string error;
    EXPECT_FALSE(SaveThresholdOverrides(live, &error));
}

} // namespace
} // namespace zt
