// Texts of a megabyte on their way from a pages file to the screen: a set may hold megabytes of
// text in one widget, and each copy of it on the way costs its size again at the peak of the
// open. What shows of such a text is drawn as a short text's beginning draws it.
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonLabel.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/MonText.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/TextFuncts.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/BoundHolder.h"
#include "tests/support/FakeAlarms.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/HeapPeak.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zt {
namespace {

constexpr size_t kMegabyte = size_t(1) << 20;
// Far more than any widget shows of a line.
constexpr size_t kBeginning = 64 * 1024;

// Words up to bytes long.
std::string Words(size_t bytes) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog, 0123456789. ";
    std::string text;
    text.reserve(bytes + sentence.size());
    while (text.size() < bytes)
        text += sentence;
    text.resize(bytes);
    return text;
}

const char* AlignmentName(TAlignment alignment) {
    return alignment == taLeftJustify ? "left" : alignment == taRightJustify ? "right" : "centre";
}

// A text widget of three rows over a navy page, painted on demand only.
struct TextWidgetRig {
    explicit TextWidgetRig(TAlignment alignment) {
        background.SetSize(240, 90);
        background.Clear(Color32(clNavy));
        widget.resize(240, 90);
        widget.SetBackgroundBitmap(&background);
        widget.SetTemplateHeight(500);
        widget.Model().SetNoPaint(true);
        widget.Model().SetTextHeight(24);
        widget.Model().SetAlignment(alignment);
    }
    QImage Painted(std::string text) {
        widget.Model().SetText(std::move(text));
        widget.Paint();
        return widget.Bitmap().Image();
    }

    QWidget parent;
    TBitmap32 background;
    TMonText widget{&parent};
};

// Lines of which one holds a megabyte, in every alignment: the widget takes the text over and
// paints it without another copy of it, and draws what a beginning of the long piece drew.
TEST(LongTextMemory, ATextWidgetPaintsAMegabyteLineWithoutCopyingIt) {
    const struct {
        const char* Name;
        std::string Before, After; // around the long piece
    } lines[] = {
        {"a label cut before its value", "<c:clWhite>", ": <c:clLime>42.00%"},
        {"a value alone", "<c:clLime>", ""},
        {"a value wrapped onto spare rows", "Name: <c:clLime>", ""},
        {"a long line above a short one", "<c:clLime>", "\r\n<c:clRed>short"},
        {"a formatted string", "", " <c:clLime>42.00%<c:clWhite>"},
    };
    for (const auto& line : lines)
        for (const TAlignment alignment : {taLeftJustify, taCenter, taRightJustify}) {
            SCOPED_TRACE(testing::Message() << line.Name << ", " << AlignmentName(alignment));
            TextWidgetRig rig(alignment);
            const QImage shortOne = rig.Painted(line.Before + Words(kBeginning) + line.After);
            std::string text = line.Before + Words(kMegabyte) + line.After;
            const size_t size = text.size();
            test::MarkHeapPeak();
            const QImage longOne = rig.Painted(std::move(text));
            EXPECT_LT(test::HeapPeakAboveMark(), size / 4) << "a copy of the text was made";
            EXPECT_TRUE(longOne == shortOne);
            EXPECT_FALSE(longOne == rig.background.Image()) << "nothing was drawn";
        }
}

// A label takes its caption over and paints it without another copy of it.
TEST(LongTextMemory, ALabelPaintsAMegabyteCaptionWithoutCopyingIt) {
    QWidget parent;
    TMonLabel label(&parent);
    label.resize(240, 90);
    label.Model().SetNoPaint(true);
    std::string caption = Words(kMegabyte);
    test::MarkHeapPeak();
    label.Model().SetCaption(std::move(caption));
    label.Paint();
    EXPECT_LT(test::HeapPeakAboveMark(), kMegabyte / 4) << "a copy of the caption was made";
    EXPECT_EQ(label.Model().Caption().size(), kMegabyte);
}

class LongTextMemoryTest : public ::testing::Test {
protected:
    LongTextMemoryTest() { SetProgramLocks(&locks_); }
    ~LongTextMemoryTest() override { SetProgramLocks(nullptr); }

    test::TempProgramFolder folder_;
    ProgramLocks locks_;
    test::FakeAlarms alarms_;
    test::FakeNotifier notifier_;
};

// The formatted string stays the property's; the widget's text is one new copy with the value
// put in, handed to the widget as it is.
TEST_F(LongTextMemoryTest, ATextWidgetComposesAMegabyteFormattedStringOnce) {
    TComponentHolder holder;
    holder.SetKind(ckText);
    test::SetThreeBands(test::AddNamedMetric(holder, "Load"));
    TTextProperties& props = holder.Properties.TextProperties;
    props.UseFormattedString = true;
    props.FormattedString = Words(kMegabyte) + " <m:0>";
    test::MarkHeapPeak();
    holder.Binder().ShowValues(holder, false, true, {30.0}, {true});
    EXPECT_LT(test::HeapPeakAboveMark(), kMegabyte * 3 / 2) << "the text was copied on its way";
    const std::string shown = TTextFuncts::TextOf(holder).Text();
    EXPECT_EQ(shown.substr(0, kMegabyte), props.FormattedString.substr(0, kMegabyte));
    EXPECT_EQ(shown.substr(kMegabyte), " <c:clLime>30<c:clWhite>");
}

// Texts of a megabyte in a pages file, as three kinds of widget hold one: the reader makes
// each once and hands it to the component, which keeps it (and a label one more, the caption
// it shows).
TEST_F(LongTextMemoryTest, AMegabyteTextReadFromAPagesFileIsCopiedOnlyWhereItIsKept) {
    const std::string text = Words(kMegabyte);
    const auto metric = [](TComponentHolder& holder, const std::string& instance) {
        auto* added = new TMetric;
        added->Name = "M0";
        added->Instance = instance;
        holder.Metrics->Add(added);
    };
    const struct {
        const char* Name;
        TComponentKind Kind;
        std::function<void(TComponentHolder&)> Put;
        std::function<std::string(const TComponentHolder&)> Held;
        size_t Kept;
    } cases[] = {
        {"a list's instance name", ckList, [&](TComponentHolder& h) { metric(h, text); },
         [](const TComponentHolder& h) { return h.Metrics->Get(0)->Instance; }, 1},
        {"a text's formatted string", ckText,
         [&](TComponentHolder& h) {
             metric(h, "");
             h.Properties.TextProperties.UseFormattedString = true;
             h.Properties.TextProperties.FormattedString = text;
         },
         [](const TComponentHolder& h) { return h.Properties.TextProperties.FormattedString; }, 1},
        {"a label's caption", ckLabel, [&](TComponentHolder& h) { h.Properties.LabelProperties.Text = text; },
         [](const TComponentHolder& h) { return h.Properties.LabelProperties.Text; }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string xml;
        {
            TMonTemplateHolder canvas;
            QTreeWidgetItem root;
            root.setText(0, "Large");
            auto page = std::make_unique<TVirtualTemplate>();
            page->TreeItem = &root;
            page->ID = "P1";
            TComponentHolder& holder = canvas.AddPage(std::move(page)).AddComponent();
            holder.SetKind(c.Kind);
            holder.ID = "C1";
            holder.Left = holder.Top = 0.1;
            holder.Right = holder.Bottom = 0.5;
            c.Put(holder);
            xml = DocumentText(PageSetDocument(&root, canvas, false));
        }
        TMonTemplateHolder canvas;
        TPageSetReader reader;
        reader.Canvas = &canvas;
        test::MarkHeapPeak();
        std::unique_ptr<QTreeWidgetItem> root(LoadPageSetXml(reader, xml));
        ASSERT_TRUE(root);
        EXPECT_LT(test::HeapPeakAboveMark(), c.Kept * kMegabyte + kMegabyte / 2) << "the text was copied on its way";
        EXPECT_EQ(c.Held(*canvas.Pages.at(0)->Components.at(0)), text);
    }
}

} // namespace
} // namespace zt
