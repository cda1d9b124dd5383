// The component balloon: layouts, placement beside the component within the work area, the
// window's shape, escaped outside text, the buttons' states and faces, and the buttons' menus,
// warnings and calls out.
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/Balloon.h"
#include "console/widgets/MonLittleSpeedButton.h"
#include "console/widgets/draw/MonPaintBox.h"
#include "tests/support/FakeHolder.h"
#include "tests/support/FakeNotifier.h"
#include "tests/widgets/ControlTestUtil.h"

#include <QAction>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace zt {
namespace {

using test::FakeHolder;
using test::FakeNotifier;

// ---- Layout, placement, shape ----------------------------------------------------------------------

TEST(BalloonLayout, RowsBySizeAndLink) {
    // The form tests show what these numbers are: 146 matches the back panel height, 127 the
    // buttons' y, 179 the form height and 300 the large description height. A link row adds 17 to
    // each of these except the description and puts the link at y 125, and -1 marks no link row.
    // Large adds 200 throughout.
    const struct {
        bool Large, Linked;
        TBalloonLayout Layout;
    } cases[] = {
        {false, false, {146, 127, -1, 100, 179}},
        {false, true, {163, 144, 125, 100, 196}},
        {true, false, {346, 327, -1, 300, 379}},
        {true, true, {363, 344, 325, 300, 396}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BalloonLayout(c.Large, c.Linked), c.Layout) << c.Large << c.Linked;
}

// Placements are tried below-right, below-left, above-right, above-left, and the first inside the
// work area wins. Below-right puts x at anchor - 16, and below-left at anchor - 265 + 16. For
// example, 776 - 16 + 265 = 1025 overruns 1024, so it flips to 527. Above puts y at anchor - 179
// (700 gives 521). The last number matches the back panel's top: 24 below, 9 above.
TEST(BalloonPlacement, FirstPlacementThatStaysInTheWorkArea) {
    const QRect screenAboveTaskbar(0, 0, 1024, 728); // 1024 x 768 less a 40-pixel taskbar
    const QSize form(265, 179);
    const struct {
        QPoint Anchor;
        QRect WorkArea;
        TBalloonPosition Position;
    } cases[] = {
        {{100, 100}, screenAboveTaskbar, {bpBelowRight, {84, 100}, 24}},
        {{775, 100}, screenAboveTaskbar, {bpBelowRight, {759, 100}, 24}}, // right edge exactly at 1024
        {{776, 100}, screenAboveTaskbar, {bpBelowLeft, {527, 100}, 24}},
        {{1000, 100}, screenAboveTaskbar, {bpBelowLeft, {751, 100}, 24}},
        {{100, 549}, screenAboveTaskbar, {bpBelowRight, {84, 549}, 24}}, // bottom exactly at 728
        {{100, 700}, screenAboveTaskbar, {bpAboveRight, {84, 521}, 9}},
        {{1000, 700}, screenAboveTaskbar, {bpAboveLeft, {751, 521}, 9}},
        {{50, 50}, QRect(0, 0, 100, 100), {bpAboveLeft, {-199, -129}, 9}}, // nothing fits: the last stands
        {{1300, 900}, QRect(1024, 0, 1280, 1024), {bpAboveRight, {1284, 721}, 9}}, // second screen
    };
    for (const auto& c : cases) {
        const TBalloonPosition position = PlaceBalloon(c.Anchor, form, c.WorkArea);
        EXPECT_EQ(position, c.Position) << c.Anchor.x() << "," << c.Anchor.y();
    }
}

// Any edge past the work area counts as outside, and a rectangle equal to the work area does not.
// 1015 + 10 overruns the right side by one pixel, and 719 + 10 overruns the bottom by one.
TEST(BalloonPlacement, OutsideTests) {
    const QRect work(0, 0, 1024, 728);
    EXPECT_FALSE(BalloonOutsideWorkArea(QRect(0, 0, 1024, 728), work));
    EXPECT_TRUE(BalloonOutsideWorkArea(QRect(-1, 0, 10, 10), work));
    EXPECT_TRUE(BalloonOutsideWorkArea(QRect(0, -1, 10, 10), work));
    EXPECT_TRUE(BalloonOutsideWorkArea(QRect(1015, 0, 10, 10), work));
    EXPECT_TRUE(BalloonOutsideWorkArea(QRect(0, 719, 10, 10), work));
}

// Below placements put the pointer triangle in the top band, near x 17 for right and w - 18 for
// left, with the body starting between y 14 and 16. Above placements mirror this at the bottom.
// The corners are cut round. With bpNone the body reaches close to both the top and the bottom.
TEST(BalloonShape, BodyBesideThePointerAndTheTriangle) {
    const int w = 265, h = 179;
    const QRegion below = BalloonRegion(bpBelowRight, w, h);
    EXPECT_TRUE(below.contains(QPoint(17, 12)));   // in the pointer
    EXPECT_FALSE(below.contains(QPoint(30, 2)));   // beside it
    EXPECT_FALSE(below.contains(QPoint(100, 14))); // above the body
    EXPECT_TRUE(below.contains(QPoint(100, 16)));
    EXPECT_TRUE(below.contains(QPoint(w / 2, h - 2)));
    EXPECT_FALSE(below.contains(QPoint(0, 15)));     // rounded corner
    EXPECT_FALSE(below.contains(QPoint(w - 1, h - 1)));

    const QRegion belowLeft = BalloonRegion(bpBelowLeft, w, h);
    EXPECT_TRUE(belowLeft.contains(QPoint(w - 18, 12)));
    EXPECT_FALSE(belowLeft.contains(QPoint(17, 12)));

    const QRegion aboveLeft = BalloonRegion(bpAboveLeft, w, h);
    EXPECT_TRUE(aboveLeft.contains(QPoint(w - 18, h - 6)));
    EXPECT_FALSE(aboveLeft.contains(QPoint(100, h - 10)));
    EXPECT_TRUE(aboveLeft.contains(QPoint(100, h - 20)));
    EXPECT_FALSE(aboveLeft.contains(QPoint(0, 0))); // rounded corner

    const QRegion aboveRight = BalloonRegion(bpAboveRight, w, h);
    EXPECT_TRUE(aboveRight.contains(QPoint(18, h - 6)));

    const QRegion none = BalloonRegion(bpNone, w, h);
    EXPECT_TRUE(none.contains(QPoint(100, 3)));
    EXPECT_TRUE(none.contains(QPoint(100, h - 3)));
}

// Both the id and the caption are HTML-escaped. Quotes and angle brackets in the id cannot leave
// the HREF, and markup in the caption shows as text.
TEST(BalloonLink, TextAndEscapes) {
    EXPECT_EQ(PageLinkHtml("123", "Servers"),
              "<P align=\"center\"><A HREF=\"123\">Click here</A> to view the \"Servers\" page.</P>");
    EXPECT_EQ(PageLinkHtml("1\"><img src=x>", "A & <b>B</b>"),
              "<P align=\"center\"><A HREF=\"1&quot;&gt;&lt;img src=x&gt;\">Click here</A> to view the "
              "\"A &amp; &lt;b&gt;B&lt;/b&gt;\" page.</P>");
}

// ---- Button states ---------------------------------------------------------------------------------

// Metrics read their catalogue facts under the program's locks.
class BalloonLocks : public ::testing::Environment {
public:
    // The locks are installed for the whole run and cleared in TearDown, so no pointer to locks_
    // is left behind.
    void SetUp() override { SetProgramLocks(&locks_); }
    void TearDown() override { SetProgramLocks(nullptr); }

private:
    ProgramLocks locks_;
};
::testing::Environment* const kBalloonLocks = ::testing::AddGlobalTestEnvironment(new BalloonLocks);

// Adds a metric under AllInstancesName whose instance list is owned by the holder, with one
// sub-metric per instance name. The parent is returned so a test can delete instances later.
TMetric* AddAllInstances(FakeHolder& holder, const std::vector<std::string>& instances) {
    TMetric* metric = holder.AddMetric("Disk;Free", AllInstancesName);
    metric->Instances->OwnerComponent = &holder;
    for (const std::string& instance : instances) {
        auto* sub = new TMetric;
        sub->Name = metric->Name;
        sub->SetInstance(instance);
        metric->Instances->Add(sub);
    }
    return metric;
}

// Reading the table: the first flag needs a metric on a non-information holder. The second needs
// assistance or at least two metrics. The third is set only by two metrics, and the fourth by two
// metrics or an all-instances metric.
TEST(BalloonButtons, StatesByMetrics) {
    struct Case {
        const char* Name;
        std::function<void(FakeHolder&)> Fill;
        TBalloonButtonState State;
    };
    const Case cases[] = {
        {"no metrics", [](FakeHolder&) {}, {false, false, false, false}},
        {"information object",
         [](FakeHolder& h) {
             h.IsInformationObject = true;
             h.AddMetric("OS;Name")->HasAssistance = true;
         },
         {false, true, false, false}},
        {"one metric with assistance", [](FakeHolder& h) { h.AddMetric("CPU;Load")->HasAssistance = true; },
         {true, true, false, false}},
        {"one metric without assistance", [](FakeHolder& h) { h.AddMetric("CPU;Load"); }, {true, false, false, false}},
        {"one all-instances metric", [](FakeHolder& h) { AddAllInstances(h, {"C:"}); }, {true, false, false, true}},
        {"two metrics",
         [](FakeHolder& h) {
             h.AddMetric("CPU;Load");
             h.AddMetric("Memory;Free");
         },
         {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // A fresh holder per case, so no metric carries over.
        FakeHolder holder;
        c.Fill(holder);
        EXPECT_EQ(BalloonButtonStates(holder), c.State) << c.Name;
    }
}

// ---- The form ----------------------------------------------------------------------------------------

struct BalloonRig {
    // The page matches the fixed work area, and the frame at (100, 100), 80x40, stands for the
    // component on it. Each action records a string, so tests can assert order and arguments. Only
    // page 77 has a caption, and ChooseHistoryInstance stores what it was offered and returns
    // chosen, where nullopt means cancel.
    BalloonRig() {
        page.setGeometry(0, 0, 1024, 728);
        frame = new QWidget(&page);
        frame->setGeometry(100, 100, 80, 40);
        // A fixed work area keeps placement independent of the machine's screens.
        balloon.WorkAreaAt = [](QPoint) { return QRect(0, 0, 1024, 728); };
        balloon.Actions.ShowAssistance = [this](TMetric* m) { calls.push_back("assistance " + m->DisplayName); };
        balloon.Actions.StartHistoryView = [this](TMetric* m) { calls.push_back("history " + m->Instance); };
        balloon.Actions.EditThresholds = [this](IHolderPort* h) {
            calls.push_back(h == &holder ? "thresholds" : "thresholds of another");
        };
        balloon.Actions.LinkedPageCaption = [](const std::string& id) -> std::optional<std::string> {
            if (id == "77")
                return "Disks & <Volumes>";
            return std::nullopt;
        };
        balloon.Actions.OpenLinkedPage = [this](IHolderPort*, const std::string& id) { calls.push_back("page " + id); };
        balloon.Actions.ChooseHistoryInstance =
            [this](const std::vector<std::string>& instances) -> std::optional<std::string> {
            offered = instances;
            return chosen;
        };
    }
    void Show(const std::string& title = "Title", const std::string& text = "<b>Text</b>", bool large = false,
              const std::string& link = {}) {
        balloon.ShowComponentBalloon({&holder, frame, link}, title, text, large);
    }

    // Declared first, so it is constructed before and destroyed after the holder and the balloon.
    FakeNotifier notifier;
    FakeHolder holder;
    QWidget page;
    QWidget* frame;
    TfrmBalloon balloon;
    std::vector<std::string> calls;
    std::vector<std::string> offered;
    std::optional<std::string> chosen;
};

// The frame centre is (140, 120), so below-right puts the balloon at x 140 - 16, with its top at
// the centre. The window mask must equal the computed region.
TEST(BalloonForm, PlacedBesideTheFrameCentreAndShaped) {
    BalloonRig rig;
    rig.holder.AddMetric("CPU;Load");
    rig.Show();
    ASSERT_TRUE(rig.balloon.isVisible());
    EXPECT_EQ(int(BalloonPlacement), int(bpBelowRight));
    EXPECT_EQ(rig.balloon.pos(), QPoint(140 - 16, 120));
    EXPECT_EQ(rig.balloon.size(), QSize(BalloonFormWidth, 179));
    EXPECT_EQ(rig.balloon.BackPanel()->geometry(), QRect(4, 24, 257, 146));
    EXPECT_EQ(rig.balloon.AssistanceButton()->y(), 127);
    EXPECT_EQ(rig.balloon.mask(), BalloonRegion(bpBelowRight, BalloonFormWidth, 179));
    EXPECT_EQ(rig.balloon.Component(), &rig.holder);

    // Near the bottom-right corner above the taskbar it opens above, extending left.
    rig.frame->setGeometry(950, 660, 80, 40);
    // With the frame at 950,660 the centre is (990, 680). The large form, 379 high, goes above (y
    // 680 - 379) and extends left.
    rig.Show("Title", "", true);
    EXPECT_EQ(int(BalloonPlacement), int(bpAboveLeft));
    EXPECT_EQ(rig.balloon.size(), QSize(BalloonFormWidth, 379));
    EXPECT_EQ(rig.balloon.pos(), QPoint(990 - BalloonFormWidth + 16, 680 - 379));
    EXPECT_EQ(rig.balloon.BackPanel()->geometry(), QRect(4, 9, 257, 346));
    EXPECT_EQ(rig.balloon.Description()->height(), 300);
    EXPECT_TRUE(rig.balloon.Large());
}

// Without a frame nothing is shown and no component is kept.
TEST(BalloonForm, NoFrameNoBalloon) {
    BalloonRig rig;
    rig.balloon.ShowComponentBalloon({&rig.holder, nullptr, {}}, "T", "x", false);
    EXPECT_FALSE(rig.balloon.isVisible());
    EXPECT_EQ(rig.balloon.Component(), nullptr);
}

// The title is plain text, so its markup shows literally. The description opens no links, and a
// local image named in it loads nothing. Showing empty text clears what the previous call put
// there.
TEST(BalloonForm, TitleIsPlainTextAndDescriptionFetchesNothing) {
    QTemporaryDir folder;
    const QString picture = folder.filePath("p.png");
    QImage(4, 4, QImage::Format_ARGB32).save(picture);
    BalloonRig rig;
    rig.Show("<b>Load</b> & <i>more</i>",
             "<p>Hello <img src=\"file://" + picture.toStdString() + "\"><a href=\"https://example.invalid/\">x</a></p>");
    EXPECT_EQ(rig.balloon.Title()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rig.balloon.Title()->text(), "<b>Load</b> & <i>more</i>");
    TBalloonTextBrowser* description = rig.balloon.Description();
    EXPECT_FALSE(description->openLinks());
    EXPECT_FALSE(description->openExternalLinks());
    EXPECT_TRUE(description->toPlainText().contains("Hello"));
    const QVariant image =
        description->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture));
    EXPECT_FALSE(image.isValid());
    EXPECT_FALSE(description->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isValid());

    rig.Show("T", "");
    EXPECT_TRUE(description->toPlainText().trimmed().isEmpty());
}

// The caption for page 77 adds the link row, making the form 196 high. Clicking it closes the
// balloon and opens the page. An id with no caption leaves the row hidden and the height at 179.
TEST(BalloonForm, LinkedPageRowAndItsClick) {
    BalloonRig rig;
    rig.holder.AddMetric("CPU;Load");
    rig.Show("T", "x", false, "77");
    EXPECT_EQ(rig.balloon.height(), 196);
    EXPECT_TRUE(rig.balloon.PageLink()->isVisibleTo(&rig.balloon));
    EXPECT_EQ(rig.balloon.PageLink()->y(), 125);
    EXPECT_EQ(rig.balloon.AssistanceButton()->y(), 144);
    EXPECT_EQ(rig.balloon.PageLink()->text().toStdString(), PageLinkHtml("77", "Disks & <Volumes>"));
    EXPECT_FALSE(rig.balloon.PageLink()->openExternalLinks());
    rig.balloon.PageLinkClick("77");
    EXPECT_FALSE(rig.balloon.isVisible());
    EXPECT_EQ(rig.calls, std::vector<std::string>{"page 77"});

    // A link to a page that no longer exists: the balloon opens without the row.
    rig.Show("T", "x", false, "404");
    EXPECT_TRUE(rig.balloon.isVisible());
    EXPECT_EQ(rig.balloon.height(), 179);
    EXPECT_FALSE(rig.balloon.PageLink()->isVisibleTo(&rig.balloon));
}

// The area is clamped to the image first, then pixels are counted by exact ARGB match.
int CountPixels(const QImage& image, QRect area, QRgb colour) {
    int count = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour)
                ++count;
    return count;
}

// Each face is 148 wide, in two 74-pixel halves. The left half holds a black glyph surrounded
// mostly by transparency. The right half holds a grey 0x90 glyph, except on the menu faces, where
// it is fully transparent.
TEST(BalloonForm, FacesMenuArrowsAndGreyHalves) {
    TfrmBalloon balloon;
    for (auto face : {TfrmBalloon::fcAssistance, TfrmBalloon::fcAssistanceMenu, TfrmBalloon::fcViewHistory,
                      TfrmBalloon::fcViewHistoryMenu, TfrmBalloon::fcEditThresholds}) {
        const QImage& image = balloon.Face(face);
        EXPECT_EQ(image.width(), 148);
        EXPECT_LE(image.height(), 14);
        EXPECT_GT(image.height(), 6);
        const QRect left(0, 0, 74, image.height()), right(74, 0, 74, image.height());
        const bool menu = face == TfrmBalloon::fcAssistanceMenu || face == TfrmBalloon::fcViewHistoryMenu;
        EXPECT_GT(CountPixels(image, left, qRgb(0, 0, 0)), 0) << face;
        EXPECT_EQ(CountPixels(image, right, qRgb(0x90, 0x90, 0x90)) > 0, !menu) << face;
        if (menu) { // no disabled glyph
            EXPECT_EQ(CountPixels(image, right, qRgba(0, 0, 0, 0)), 74 * image.height()) << face;
        }
        EXPECT_GT(CountPixels(image, left, qRgba(0, 0, 0, 0)), 74 * image.height() / 2) << face; // around the glyph

    }
    // The arrow, right of the caption: 5, 3 and 1 black pixels in rows 5 to 7.
    const QImage& arrowed = balloon.Face(TfrmBalloon::fcViewHistoryMenu);
    const auto black = [&](int x, int y) { return arrowed.pixel(x, y) == qRgb(0, 0, 0); };
    int last = -1;
    for (int x = 0; x < 74; ++x)
        if (black(x, 5))
            last = x;
    const int a = last - 4;
    ASSERT_GT(a, 37);
    for (int x = a; x <= a + 4; ++x)
        EXPECT_TRUE(black(x, 5)) << x;
    EXPECT_FALSE(black(a - 1, 5));
    EXPECT_FALSE(black(a, 6));
    EXPECT_TRUE(black(a + 1, 6) && black(a + 2, 6) && black(a + 3, 6));
    EXPECT_FALSE(black(a + 4, 6));
    EXPECT_FALSE(black(a + 1, 7));
    EXPECT_TRUE(black(a + 2, 7));
    EXPECT_FALSE(black(a + 3, 7));
}

// For an information component all three buttons are disabled and show the grey glyph. Assistance
// keeps the plain face even with two metrics.
TEST(BalloonForm, ButtonsDisabledForInformationComponents) {
    BalloonRig rig;
    rig.holder.IsInformationObject = true;
    rig.holder.AddMetric("OS;Name");
    rig.holder.AddMetric("OS;Version");
    rig.Show();
    for (TMonLittleSpeedButton* button : {rig.balloon.AssistanceButton(), rig.balloon.ViewHistoryButton(),
                                          rig.balloon.EditThresholdsButton()}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_GT(CountPixels(button->Glyph(), button->Glyph().rect(), qRgb(0x90, 0x90, 0x90)), 0);
    }
    EXPECT_EQ(rig.balloon.AssistanceButton()->Bitmap(), rig.balloon.Face(TfrmBalloon::fcAssistance));
}

// With two metrics the buttons carry menu faces, and a click opens a menu while the balloon stays
// up. The caption's & is doubled for the menu item, a metric without assistance gets a disabled
// item, and triggering an item closes the balloon and passes the metric.
TEST(BalloonForm, TwoMetricsGiveMenus) {
    BalloonRig rig;
    TMetric* cpu = rig.holder.AddMetric("CPU;Load");
    cpu->DisplayName = "Processor & load";
    cpu->HasAssistance = true;
    rig.holder.AddMetric("Memory;Free")->DisplayName = "Free memory";
    rig.Show();
    EXPECT_EQ(rig.balloon.AssistanceButton()->Bitmap(), rig.balloon.Face(TfrmBalloon::fcAssistanceMenu));
    EXPECT_EQ(rig.balloon.ViewHistoryButton()->Bitmap(), rig.balloon.Face(TfrmBalloon::fcViewHistoryMenu));

    rig.balloon.AssistanceClick();
    EXPECT_TRUE(rig.balloon.isVisible()); // open until an item is chosen
    const QList<QAction*> items = rig.balloon.AssistanceMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Processor && load");
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    items[0]->trigger();
    EXPECT_FALSE(rig.balloon.isVisible());
    EXPECT_EQ(rig.calls, std::vector<std::string>{"assistance Processor & load"});

    rig.Show();
    rig.balloon.ViewHistoryClick();
    // Two plain metrics give a metric menu, not an instance menu. Each item's data is its metric's
    // index, and the second metric has no instance, so the call ends with an empty name.
    EXPECT_FALSE(rig.balloon.InstanceMenu());
    const QList<QAction*> history = rig.balloon.ViewHistoryMenu()->actions();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[1]->data().toInt(), 1);
    history[1]->trigger();
    EXPECT_EQ(rig.calls.back(), "history ");
    // The menus are hidden so none stay open after the test.
    rig.balloon.AssistanceMenu()->hide();
    rig.balloon.ViewHistoryMenu()->hide();
}

// One all-instances metric gives an instance menu, whose items use the holder's prefix and suffix
// around each instance name.
TEST(BalloonForm, InstanceMenuOfOneAllInstancesMetric) {
    BalloonRig rig;
    rig.holder.InstancePrefix = "[";
    rig.holder.InstanceSuffix = "]";
    TMetric* disks = AddAllInstances(rig.holder, {"C:", "D:"});
    rig.Show();
    rig.balloon.ViewHistoryClick();
    EXPECT_TRUE(rig.balloon.InstanceMenu());
    QList<QAction*> items = rig.balloon.ViewHistoryMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1]->text(), "[D:]");
    items[1]->trigger();
    EXPECT_FALSE(rig.balloon.isVisible());
    EXPECT_EQ(rig.calls, std::vector<std::string>{"history D:"});

    // The instance went away while the menu was open.
    rig.Show();
    rig.balloon.ViewHistoryClick();
    items = rig.balloon.ViewHistoryMenu()->actions();
    disks->Instances->Delete(1);
    items[1]->trigger();
    EXPECT_EQ(rig.notifier.Texts(), std::vector<std::string>{BalloonInstanceGoneWarning});
    rig.balloon.ViewHistoryMenu()->hide();
}

// With no instances there is no menu to show. A warning box appears, the balloon stays open and no
// action is called.
TEST(BalloonForm, AllInstancesMetricWithoutInstancesWarnsAndStaysOpen) {
    BalloonRig rig;
    AddAllInstances(rig.holder, {});
    rig.Show();
    rig.balloon.ViewHistoryClick();
    EXPECT_TRUE(rig.balloon.ViewHistoryMenu()->actions().isEmpty());
    EXPECT_FALSE(rig.balloon.ViewHistoryMenu()->isVisible());
    ASSERT_EQ(rig.notifier.Boxes().size(), 1u);
    EXPECT_EQ(rig.notifier.Boxes()[0].Kind, TBoxKind::Warning);
    EXPECT_EQ(rig.notifier.Boxes()[0].Text,
              "The metric(s) in this visual component contain no instances and\r\ntherefore have no history.");
    EXPECT_TRUE(rig.balloon.isVisible());
    EXPECT_TRUE(rig.calls.empty());
}

// Item 1 is the all-instances metric holding C: and D:. Choosing it offers those names through
// ChooseHistoryInstance, and the chosen name is passed on. Cancel calls nothing. Item 2 has no
// instances, so it warns and the balloon closes.
TEST(BalloonForm, AllInstancesItemOfTwoMetricsGoesThroughTheInstanceList) {
    BalloonRig rig;
    rig.holder.AddMetric("CPU;Load");
    AddAllInstances(rig.holder, {"C:", "D:"});
    AddAllInstances(rig.holder, {});

    rig.chosen = "C:";
    rig.Show();
    rig.balloon.ViewHistoryClick();
    rig.balloon.ViewHistoryMenu()->actions()[1]->trigger();
    EXPECT_EQ(rig.offered, (std::vector<std::string>{"C:", "D:"}));
    EXPECT_EQ(rig.calls, std::vector<std::string>{"history C:"});

    rig.chosen = std::nullopt; // Cancel
    rig.Show();
    rig.balloon.ViewHistoryClick();
    rig.balloon.ViewHistoryMenu()->actions()[1]->trigger();
    EXPECT_EQ(rig.calls.size(), 1u);

    rig.Show();
    rig.balloon.ViewHistoryClick();
    rig.balloon.ViewHistoryMenu()->actions()[2]->trigger();
    EXPECT_EQ(rig.notifier.Texts(), std::vector<std::string>{BalloonMetricNoInstancesWarning});
    EXPECT_FALSE(rig.balloon.isVisible());
    rig.balloon.ViewHistoryMenu()->hide();
}

// With one metric every button acts at once without a menu, and EditThresholds gets this balloon's
// own holder.
TEST(BalloonForm, SingleMetricButtonsAndClosing) {
    BalloonRig rig;
    TMetric* cpu = rig.holder.AddMetric("CPU;Load", "_Total");
    cpu->DisplayName = "Load";
    cpu->HasAssistance = true;
    rig.Show();
    rig.balloon.ViewHistoryClick();
    rig.balloon.AssistanceClick();
    rig.balloon.EditThresholdsClick();
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"history _Total", "assistance Load", "thresholds"}));

    // A click on the title closes; so does the component going away.
    rig.Show();
    // A press on the title closes the balloon. ForgetComponent with the shown component also
    // closes it and clears Component.
    test::SendMouse(*rig.balloon.Title(), QEvent::MouseButtonPress, QPoint(2, 2));
    EXPECT_FALSE(rig.balloon.isVisible());
    rig.Show();
    rig.balloon.ForgetComponent(&rig.holder);
    EXPECT_FALSE(rig.balloon.isVisible());
    EXPECT_EQ(rig.balloon.Component(), nullptr);
}

} // namespace
} // namespace zt
