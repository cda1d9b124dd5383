// Texts of a megabyte on their way from a pages file to the screen: a set may hold megabytes of
// text in one widget, and each copy of it on the way costs its size again at the peak of the
// open.
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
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

class LongTextMemoryTest : public ::testing::Test {
protected:
    LongTextMemoryTest() { SetProgramLocks(&locks_); }
    ~LongTextMemoryTest() override { SetProgramLocks(nullptr); }

    test::TempProgramFolder folder_;
    ProgramLocks locks_;
    test::FakeNotifier notifier_;
};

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
