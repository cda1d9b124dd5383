// The dialogs as they open, in the program's font: each at least as large as its controls need
// (its minimum size hint), so no caption or control is cut. With ZT_GALLERY_DIR set each is
// saved as a PNG to look at.
#include "console/ui/alarms/AddAlarm.h"
#include "console/ui/alarms/AddAlarmSelectMetric.h"
#include "console/ui/alarms/AlarmActions.h"
#include "console/core/RegistrySettings.h"
#include "console/forms/ButtonRow.h"
#include "console/ui/program/About.h"
#include "console/ui/history/AlarmReport.h"
#include "console/ui/program/Assistance.h"
#include "console/ui/metric/BalloonText.h"
#include "console/ui/history/ChartTimeSpan.h"
#include "console/ui/connections/ConnectionDialogs.h"
#include "console/ui/connections/ConnectionWarning.h"
#include "console/ui/connections/EditRefreshInterval.h"
#include "console/ui/program/ErrorLogs.h"
#include "console/ui/options/GeneralOptions.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/metric/GroupIndexes.h"
#include "console/ui/history/History.h"
#include "console/ui/history/HistoryInstanceList.h"
#include "console/ui/program/InstallPackage.h"
#include "console/ui/program/InstalledDatasources.h"
#include "console/ui/options/InterfaceOptions.h"
#include "console/ui/program/ManagePackages.h"
#include "console/ui/metric/MetricDescription.h"
#include "console/ui/metric/MetricProperties.h"
#include "console/ui/options/PageOptions.h"
#include "console/ui/history/ReportWait.h"
#include "console/ui/history/HistoryWait.h"
#include "console/ui/connections/RefreshIntervals.h"
#include "console/ui/connections/SwapConnection.h"
#include "console/ui/program/UnexpectedError.h"
#include "console/ui/visual/VisualPropertiesChart.h"
#include "console/ui/visual/VisualPropertiesGrid.h"
#include "console/ui/visual/VisualPropertiesItem.h"
#include "console/ui/visual/VisualPropertiesLabel.h"
#include "console/ui/visual/VisualPropertiesList.h"
#include "console/ui/visual/VisualPropertiesText.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/Gallery.h"
#include "tests/ui/QtTestApp.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>

#include <functional>
#include <memory>

namespace zt {
namespace {

// Fixture shared by the gallery test. Its members exist only for the test's lifetime; the test
// body uses none of them directly.
class DialogGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are loaded and written straight back before any dialog is built, so dialogs
        // that read them while being constructed find them stored.
        LoadSettings();
        SaveSettings();
    }
    ProgramLocks locks_;
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
};

TEST_F(DialogGalleryTest, EveryDialogOpensAtLeastAsLargeAsItsControlsNeed) {
    // Declared ahead of the table because the RefreshIntervals factory captures it by reference.
    // It must outlive every dialog the loop builds.
    TfrmEditRefreshInterval editor;
    // Name and factory for each dialog. The factories run only inside the loop, so one dialog
    // exists at a time and each is destroyed through QWidget's virtual destructor at the end of
    // its turn.
    const struct {
        const char* Name;
        std::function<std::unique_ptr<QWidget>()> Make;
    } dialogs[] = {
        {"About", [] { return std::make_unique<TfrmAbout>(); }},
        {"AlarmReport", [] { return std::make_unique<TfrmReportGenerateAlarms>(); }},
        {"Assistance", [] { return std::make_unique<TfrmAssistance>(); }},
        {"BalloonText", [] { return std::make_unique<TfrmBalloonText>(); }},
        {"ChartTimeSpan", [] { return std::make_unique<TfrmChartTimeSpan>(); }},
        {"ConnectionWarning", [] { return std::make_unique<TfrmConnectionWarning>(); }},
        {"Connections", [] { return std::make_unique<TfrmConnections>(TConnectionsHost{}); }},
        {"NewConnection1", [] { return std::make_unique<TfrmNewConnection1>(); }},
        {"NewConnection3", [] { return std::make_unique<TfrmNewConnection3>(); }},
        {"FailedConnections", [] { return std::make_unique<TfrmFailedConnections>(); }},
        {"EditRefreshInterval", [] { return std::make_unique<TfrmEditRefreshInterval>(); }},
        {"ErrorLogs", [] { return std::make_unique<TfrmErrorLogs>(); }},
        {"GeneralOptions", [] { return std::make_unique<TfrmGeneralOptions>(); }},
        {"GettingStarted", [] { return std::make_unique<TfrmGettingStarted>(); }},
        {"GroupIndex", [] { return std::make_unique<TfrmGroupIndex>(TGroupIndexHooks{}); }},
        {"GroupIndexes", [] { return std::make_unique<TfrmGroupIndexes>(); }},
        {"History", [] { return std::make_unique<TfrmHistory>(); }},
        {"HistoryInstanceList", [] { return std::make_unique<TfrmHistoryInstanceList>(); }},
        {"InstallPackage", [] { return std::make_unique<TfrmInstallPackage>(); }},
        {"InstalledDatasources", [] { return std::make_unique<TfrmInstalledDatasources>(); }},
        {"InterfaceOptions", [] { return std::make_unique<TfrmInterfaceOptions>(); }},
        {"ManagePackages", [] { return std::make_unique<TfrmManagePackages>(); }},
        {"MetricDescription", [] { return std::make_unique<TfrmMetricDescription>(); }},
        {"MetricProperties", [] { return std::make_unique<TfrmMetricProperties>(); }},
        {"PageOptions", [] { return std::make_unique<TfrmPageOptions>(); }},
        {"PleaseWait", [] { return std::make_unique<TfrmPleaseWait2>(); }},
        {"ReadingHistory", [] { return std::make_unique<TfrmReadingHistory>(); }},
        {"RefreshIntervals", [&] { return std::make_unique<TfrmRefreshIntervals>(editor); }},
        {"SwapConnection", [] { return std::make_unique<TfrmSwapConnection>(); }},
        {"UnexpectedError", [] { return std::make_unique<TfrmUnexpectedError>(); }},
        {"VisualPropertiesChart", [] { return std::make_unique<TfrmVisualPropertiesChart>(); }},
        {"VisualPropertiesGrid", [] { return std::make_unique<TfrmVisualPropertiesGrid>(); }},
        {"VisualPropertiesContainer", [] { return std::make_unique<TfrmVisualPropertiesContainer>(); }},
        {"VisualPropertiesNeedleGauge", [] { return std::make_unique<TfrmVisualPropertiesNeedleGauge>(); }},
        {"VisualPropertiesLabel", [] { return std::make_unique<TfrmVisualPropertiesLabel>(); }},
        {"VisualPropertiesList", [] { return std::make_unique<TfrmVisualPropertiesList>(); }},
        {"VisualPropertiesText", [] { return std::make_unique<TfrmVisualPropertiesText>(); }},
        {"AlarmWizard", [] { return std::make_unique<TfrmAddAlarm>(); }},
        {"AlarmConnections", [] { return std::make_unique<TfrmAddAlarmSelectConnections>(); }},
        {"AlarmMetric", [] { return std::make_unique<TfrmAddAlarmSelectMetric>(); }},
        {"AlarmCondition", [] { return std::make_unique<TfrmAddAlarmSetCondition>(); }},
        {"AlarmTime", [] { return std::make_unique<TfrmAddAlarmSetTime>(); }},
        {"AlarmPriority", [] { return std::make_unique<TfrmAddAlarmSetPriority>(); }},
        {"AlarmActions", [] { return std::make_unique<TfrmAlarmActions>(); }},
        {"AlarmRunProgram", [] { return std::make_unique<TfrmAlarmActionRunExe>(); }},
        {"AlarmSendEmail", [] { return std::make_unique<TfrmAlarmActionSendEmail>(); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.Name);
        // Built fresh here rather than in the table, so the state one dialog leaves behind cannot
        // affect the next.
        const std::unique_ptr<QWidget> dialog = d.Make();
        dialog->show();
        // Showing and then running pending events lets the layout settle before sizes are read.
        // Read earlier, the width and height could still be the unlaid-out defaults.
        QApplication::processEvents();
        // The layout's minimum size hint is the smallest size at which no control or caption is
        // clipped.
        const QSize hint = dialog->minimumSizeHint();
        EXPECT_GE(dialog->width(), hint.width());
        EXPECT_GE(dialog->height(), hint.height());
        // QFontInfo resolves the font actually used, so a dialog that set a different family fails
        // even when the requested names look alike.
        EXPECT_EQ(QFontInfo(dialog->font()).family(), QFontInfo(QApplication::font()).family());
        // Lists and grids open with their columns inside their width: no horizontal scroll bar
        // (a bar with a few pixels to scroll once showed under the refresh intervals).
        for (const QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
            if (view->isVisible() && qobject_cast<const QHeaderView*>(view) == nullptr) {
                // QHeaderView is itself a QAbstractItemView, so headers are excluded above. Hidden
                // views are skipped because their scroll bars report hidden regardless of content.
                EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << view->metaObject()->className();
            }
        // The dialog's answers stand in the form kit's button row, as in every other dialog.
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            if (QStringList{"OK", "Cancel", "Close", "Help"}.contains(button->text())) {
                // The button's direct parent must be a TButtonRow; a row nested one level deeper
                // fails. Only buttons whose text is exactly one of the four captions are checked.
                EXPECT_NE(dynamic_cast<const TButtonRow*>(button->parentWidget()), nullptr)
                    << button->text().toStdString();
            }
        // Does nothing unless ZT_GALLERY_DIR is set. Otherwise "About" is saved as
        // "dialog-About.png".
        test::SaveForGallery(*dialog, std::string("dialog-") + d.Name);
        // Hidden before the unique_ptr destroys it at the end of the iteration, so the next dialog
        // opens with this one off screen.
        dialog->hide();
    }
}

} // namespace
} // namespace zt
