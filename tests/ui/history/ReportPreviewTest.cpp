// The report preview's PDF file: how it is written into the folder the user chose.
#include "console/ui/history/ReportPreview.h"

#include "console/ui/history/ReportEngine.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/WriteTargets.h"
#include "tests/ui/QtTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace zt {
namespace {

namespace fs = std::filesystem;

TReport OnePageReport() {
    TReport report;
    TReportBand row;
    row.Height = 20;
    row.Texts = {MakeReportText(0, 100, "a reading")};
    report.Details = {row};
    report.Prepare();
    return report;
}

std::string Head(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    return head;
}

class ReportPreviewPdf : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
    }

    test::FakeNotifier notifier_;
    QTemporaryDir dir_;
    std::string folder_;
    const TReport report_ = OnePageReport();
    TfrmReportPreview preview_{report_};
};

// In a folder others may write (not sticky) a name the writer opens, closes and opens again can
// be swapped for a link in between, by one who watches the folder: the PDF's bytes go through
// the one opening of the file that becomes the PDF, and no name is opened twice.
TEST_F(ReportPreviewPdf, NoNameInTheChosenFolderIsOpenedTwice) {
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder_.c_str(), IN_OPEN | IN_CLOSE | IN_MOVE | IN_CREATE), 0);
    const std::string file = folder_ + "/Report.pdf";

    ASSERT_TRUE(preview_.PrintToPdf(file));

    // The kernel queued every event as the calls were made: all are there to read now.
    std::map<std::string, int> closes, reopened;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->len == 0)
                continue; // the folder itself
            const std::string name = event->name;
            if (event->mask & IN_OPEN && closes[name] > 0)
                ++reopened[name];
            if (event->mask & IN_CLOSE)
                ++closes[name];
        }
    }
    ::close(watch);
    EXPECT_EQ(reopened, (std::map<std::string, int>{}));
    EXPECT_EQ(Head(file), "%PDF");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "no temp file left";
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{});
}

// The PDF is saved as every file of the program is: what took the chosen file's place is
// refused with a box naming the file, but for the user's own link in a folder only the user
// writes (followed) and another user's file (replaced by one of the user's own).
TEST_F(ReportPreviewPdf, APdfIsSavedOnlyWhereAnySaveMayWrite) {
    const std::string file = folder_ + "/Report.pdf", outside = folder_ + "/outside/elsewhere.pdf";
    fs::create_directories(folder_ + "/outside");
    for (const test::TWriteTarget& target : test::WriteTargets) {
        SCOPED_TRACE(target.Name);
        notifier_.Clear();
        const test::TPlacedTarget placed(file, target.Kind, outside);
        if (!placed.Skip().empty()) {
            std::cout << "skipped: " << placed.Skip() << "\n";
            continue;
        }
        bool saved = false;
        ASSERT_TRUE(placed.Run([&] { saved = preview_.PrintToPdf(file); }));
        switch (placed.Outcome(test::TWriterKind::Replaces)) {
        case test::TTargetOutcome::Followed:
            EXPECT_TRUE(saved);
            placed.ExpectFollowed();
            EXPECT_EQ(Head(outside), "%PDF");
            EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{});
            break;
        case test::TTargetOutcome::ReplacedByOwn:
            EXPECT_TRUE(saved);
            placed.ExpectReplacedByOwn();
            EXPECT_EQ(Head(file), "%PDF");
            EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{});
            break;
        case test::TTargetOutcome::Refused: {
            EXPECT_FALSE(saved);
            placed.ExpectUntouched();
            const std::vector<std::string> boxes = notifier_.Texts();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].starts_with("The report could not be saved to \"" + file + "\": ")) << boxes[0];
            break;
        }
        }
    }
}

} // namespace
} // namespace zt
