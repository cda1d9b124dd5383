/*
 * Checks the General and Interface options dialogs against the settings store. Each test runs in a
 * temporary program folder with a fake notifier. The fixture saves the loaded settings first, so
 * the store and the settings in force start equal. StoredSettings reads what the store holds
 * without disturbing the settings in force, so tests can check both what OK put in force and what
 * it saved. Each dialog gets a callback counted in applied_, which the tests expect OK to call
 * once and Cancel not at all.
 */
#include "console/forms/FormControls.h"
#include "console/ui/options/GeneralOptions.h"
#include "console/ui/options/InterfaceOptions.h"

#include "console/core/RegistrySettings.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zt {
namespace {

// The settings as the store holds them (what a fresh start would load).
TSettings StoredSettings() {
    // The settings in force are put back after the load, so reading the store has no lasting
    // effect.
    const TSettings inForce = GetSettings();
    LoadSettings();
    TSettings stored = GetSettings();
    SetSettings(inForce);
    return stored;
}

class OptionsDialogs : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;

    // Loading and then saving makes the store match the settings in force. That lets the Cancel
    // tests compare both against one "before".
    void SetUp() override {
        LoadSettings();
        SaveSettings();
    }
};

class GeneralOptions : public OptionsDialogs {
protected:
    int applied_ = 0;
    // Counts how many times the dialog applies the settings.
    TfrmGeneralOptions dialog_{[this] { ++applied_; }};
};

TEST_F(GeneralOptions, ShowsItsCaptionsAndTheSettings) {
    // The settings are changed before show(), and the checks after show() expect the controls to
    // hold these values.
    ChangeSettings([](TSettings& s) {
        s.ShowConnectionsOnStartup = false;
        s.ShowAlarmTotals = true;
        s.ExpandConnectionTree = true;
        s.HistoryRecording = MakeTimeSpan(3, tuDays);
        s.SMTPServer = "mail.example.test";
        s.SMTPServerPort = 587;
        s.FromEmailAddress = "console@example.test";
        s.PopupMessageSecs = 12;
    });
    dialog_.show();
    EXPECT_EQ(dialog_.windowTitle(), "General Options");
    EXPECT_EQ(dialog_.cbxShowConnectionsOnStartup->text(), "Show connections dialog on startup");
    EXPECT_EQ(dialog_.cbxShowAlarmTotals->text(), "Show alarm totals");
    EXPECT_EQ(dialog_.cbxExpandTree->text(), "Expand connection tree once connected");
    EXPECT_EQ(dialog_.btnOK->text(), "OK");
    EXPECT_TRUE(dialog_.btnOK->isDefault());
    EXPECT_EQ(dialog_.btnCancel->text(), "Cancel");
    const auto labels = dialog_.findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels)
        texts << label->text();
    // Each text is looked for among all QLabel children, in no particular order.
    for (const char* text : {"Misc", "History", "Email Alarm Action", "Popup Message Alarm Action",
                             "Record history for:", "SMTP server:", "Port:",
                             "From email address:", "Show popup message for:", "seconds"})
        EXPECT_TRUE(texts.contains(text)) << text;

    EXPECT_FALSE(dialog_.cbxShowConnectionsOnStartup->isChecked());
    EXPECT_TRUE(dialog_.cbxShowAlarmTotals->isChecked());
    EXPECT_TRUE(dialog_.cbxExpandTree->isChecked());
    EXPECT_EQ(dialog_.edtHistoryRecordingValue->text(), "3");
    EXPECT_EQ(dialog_.cbxHistoryRecordingType->currentText(), "Days");
    EXPECT_EQ(dialog_.edtSMTPServer->text(), "mail.example.test");
    EXPECT_EQ(dialog_.edtSMTPServerPort->text(), "587");
    EXPECT_EQ(dialog_.edtFromEmailAddress->text(), "console@example.test");
    EXPECT_EQ(dialog_.edtPopupSecs->text(), "12");
    EXPECT_EQ(dialog_.udHistoryRecordingValue->Min(), 1);
    EXPECT_EQ(dialog_.udHistoryRecordingValue->Max(), 9999);
    dialog_.reject();
}

TEST_F(GeneralOptions, OkStoresAndSavesTheControlsAndAppliesTheTotals) {
    dialog_.show();
    dialog_.cbxShowAlarmTotals->setChecked(false);
    dialog_.edtHistoryRecordingValue->setText("3");
    dialog_.cbxHistoryRecordingType->setCurrentText("Days");
    dialog_.edtSMTPServer->setText("smtp.example.test");
    dialog_.edtSMTPServerPort->setText("2525");
    dialog_.edtFromEmailAddress->setText("from@example.test");
    dialog_.edtPopupSecs->setText("30");
    dialog_.btnOK->click();

    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    EXPECT_EQ(applied_, 1);
    // Each value is checked twice: in force, and as reloaded from the store.
    for (const TSettings& s : {GetSettings(), StoredSettings()}) {
        EXPECT_FALSE(s.ShowAlarmTotals);
        EXPECT_EQ(s.HistoryRecording, MakeTimeSpan(3, tuDays));
        EXPECT_EQ(TimeSpanToDays(s.HistoryRecording), 3.0);
        EXPECT_EQ(s.SMTPServer, "smtp.example.test");
        EXPECT_EQ(s.SMTPServerPort, 2525);
        EXPECT_EQ(s.FromEmailAddress, "from@example.test");
        EXPECT_EQ(s.PopupMessageSecs, 30);
    }
}

TEST_F(GeneralOptions, EmptyFieldsSaveTheirDefaults) {
    dialog_.show();
    dialog_.edtSMTPServerPort->clear();
    dialog_.edtPopupSecs->clear();
    dialog_.edtHistoryRecordingValue->clear();
    dialog_.btnOK->click();
    const TSettings s = StoredSettings();
    // Cleared fields save defaults: port 25, pop-up 10 seconds and a history count of 2.
    EXPECT_EQ(s.SMTPServerPort, 25);
    EXPECT_EQ(s.PopupMessageSecs, 10);
    EXPECT_EQ(TimeSpanCount(s.HistoryRecording), 2);
}

// A typed count the up-downs would never give is held to their range on OK, in force and as
// saved: 0 hours of history would trim every reading, a pop-up of 0 seconds would never show,
// and a port past the last one holds for the run while the next start read something else.
TEST_F(GeneralOptions, TypedCountsAreHeldToTheirRangesOnOk) {
    struct Case {
        const char* Hours;
        const char* Port;
        const char* Popup;
        int HeldHours, HeldPort, HeldPopup;
    };
    // "0" and "000" are held to 1, and port 99999 is held to 65535. Counts already at the top of
    // their range stay as typed.
    for (const Case& c : {Case{"0", "0", "0", 1, 1, 1}, Case{"0000", "99999", "000", 1, 65535, 1},
                          Case{"9999", "65535", "999", 9999, 65535, 999}}) {
        dialog_.show();
        dialog_.edtHistoryRecordingValue->setText(c.Hours);
        dialog_.cbxHistoryRecordingType->setCurrentText("Hours");
        dialog_.edtSMTPServerPort->setText(c.Port);
        dialog_.edtPopupSecs->setText(c.Popup);
        dialog_.btnOK->click();
        for (const TSettings& s : {GetSettings(), StoredSettings()}) {
            // The cast matches the count type MakeTimeSpan takes.
            EXPECT_EQ(s.HistoryRecording, MakeTimeSpan(uint16_t(c.HeldHours), tuHours)) << c.Hours;
            EXPECT_EQ(s.SMTPServerPort, c.HeldPort) << c.Port;
            EXPECT_EQ(s.PopupMessageSecs, c.HeldPopup) << c.Popup;
        }
    }
    // The up-downs step within the same ends.
    EXPECT_EQ(dialog_.udHistoryRecordingValue->Min(), HistoryRecordingCountRange.Min);
    EXPECT_EQ(dialog_.udHistoryRecordingValue->Max(), HistoryRecordingCountRange.Max);
    EXPECT_EQ(dialog_.udPopupSecs->Min(), PopupMessageSecsRange.Min);
    EXPECT_EQ(dialog_.udPopupSecs->Max(), PopupMessageSecsRange.Max);
}

TEST_F(GeneralOptions, UnitListMatchesIgnoringCaseAndAnotherUnitGivesMinutes) {
    ChangeSettings([](TSettings& s) { s.HistoryRecording = MakeTimeSpan(5, tuHours); });
    dialog_.show();
    EXPECT_EQ(dialog_.cbxHistoryRecordingType->currentText(), "Hours");
    dialog_.reject();

    ChangeSettings([](TSettings& s) { s.HistoryRecording = MakeTimeSpan(40, tuMinutes); });
    dialog_.show();
    // Minutes have no entry in the unit list, so nothing is selected. OK still keeps 40 minutes.
    EXPECT_EQ(dialog_.cbxHistoryRecordingType->currentIndex(), -1);
    dialog_.btnOK->click();
    EXPECT_EQ(GetSettings().HistoryRecording, MakeTimeSpan(40, tuMinutes));
}

TEST_F(GeneralOptions, DigitLimitsHoldWhileTyping) {
    dialog_.show();
    // The port takes at most five digits. With "12345" and characters 1..2 ("23") selected, typing
    // 9 replaces them and gives "1945".
    dialog_.edtSMTPServerPort->setText("12345");
    EXPECT_FALSE(test::TypeChar(dialog_.edtSMTPServerPort, '6'));
    dialog_.edtSMTPServerPort->setSelection(1, 2);
    EXPECT_TRUE(test::TypeChar(dialog_.edtSMTPServerPort, '9'));
    EXPECT_EQ(dialog_.edtSMTPServerPort->text(), "1945");
    dialog_.edtPopupSecs->setText("100");
    // The pop-up field stops at three digits and history at four. Letters are refused in the port
    // field.
    EXPECT_FALSE(test::TypeChar(dialog_.edtPopupSecs, '0'));
    dialog_.edtHistoryRecordingValue->setText("9999");
    EXPECT_FALSE(test::TypeChar(dialog_.edtHistoryRecordingValue, '9'));
    EXPECT_FALSE(test::TypeChar(dialog_.edtSMTPServerPort, 'x'));
    dialog_.reject();
}

TEST_F(GeneralOptions, CancelChangesNothing) {
    const TSettings before = GetSettings();
    dialog_.show();
    dialog_.cbxShowConnectionsOnStartup->toggle();
    dialog_.edtSMTPServer->setText("changed");
    dialog_.btnCancel->click();
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
    // Neither the settings in force nor the stored settings moved.
    EXPECT_EQ(GetSettings(), before);
    EXPECT_EQ(StoredSettings(), before);
    EXPECT_EQ(applied_, 0);
}

class InterfaceOptions : public OptionsDialogs {
protected:
    int applied_ = 0;
    TfrmInterfaceOptions dialog_{[this] { ++applied_; }};
};

TEST_F(InterfaceOptions, ShowsItsCaptionsAndTheSettings) {
    // The picture path lies inside the temporary folder.
    const std::string picture = folder_.File("Backgrounds/Mine.jpg");
    ChangeSettings([&](TSettings& s) {
        s.SmoothEdges = true;
        s.ThresholdsOnCharts = true;
        s.PanelBrightness = 40;
        s.SnapPointsSpace = 12.5;
        s.SnapPointsColor = clRed;
        s.ShowBackgroundPic = false;
        s.BackgroundPicFile = picture;
    });
    dialog_.show();
    EXPECT_EQ(dialog_.windowTitle(), "Interface Options");
    EXPECT_EQ(dialog_.cbxSmoothEdges->text(),
              "Smooth edges on text (antialiasing) when enough space available");
    EXPECT_EQ(dialog_.cbxThresholdsOnCharts->text(),
              "Show metric threshold colors on charts when legend item is selected");
    EXPECT_EQ(dialog_.cbxDisplayPic->text(), "Display graphic file:");
    EXPECT_EQ(dialog_.sbBackgroundPicSelect->text(), "...");
    EXPECT_TRUE(dialog_.cbxSmoothEdges->isChecked());
    EXPECT_TRUE(dialog_.cbxThresholdsOnCharts->isChecked());
    EXPECT_EQ(dialog_.tbPanelBrightness->value(), 40);
    EXPECT_EQ(dialog_.lblPanelBrightness->text(), "40%");
    EXPECT_EQ(dialog_.tbPanelBrightness->maximum(), 100);
    EXPECT_EQ(dialog_.tbPanelBrightness->pageStep(), 10);
    EXPECT_EQ(dialog_.tbPanelBrightness->tickInterval(), 10);
    // A snap space of 12.5 opens at position 3.
    EXPECT_EQ(dialog_.tbSnapSpace->value(), 3);
    EXPECT_EQ(dialog_.lblSnapSpace->text(), "12.5%");
    EXPECT_EQ(dialog_.tbSnapSpace->maximum(), 15);
    EXPECT_EQ(dialog_.cbSnapPointsColor->Selected(), clRed);
    EXPECT_FALSE(dialog_.cbxDisplayPic->isChecked());
    EXPECT_EQ(dialog_.edtBackgroundPicFile->text().toStdString(), picture);
    EXPECT_FALSE(dialog_.edtBackgroundPicFile->isEnabled());
    EXPECT_FALSE(dialog_.sbBackgroundPicSelect->isEnabled());
    dialog_.cbxDisplayPic->click();
    EXPECT_TRUE(dialog_.edtBackgroundPicFile->isEnabled());
    EXPECT_TRUE(dialog_.sbBackgroundPicSelect->isEnabled());
    dialog_.reject();
}

TEST_F(InterfaceOptions, TrackBarLabelsFollowThePositions) {
    dialog_.show();
    const std::vector<std::pair<int, QString>> steps = {
        {0, "50%"}, {3, "12.5%"}, {5, "6.25%"}, {8, "3.125%"}, {13, "0.8%"}, {15, "0.5%"}};
    for (const auto& [position, text] : steps) {
        dialog_.tbSnapSpace->setValue(position);
        EXPECT_EQ(dialog_.lblSnapSpace->text(), text);
    }
    dialog_.tbPanelBrightness->setValue(70);
    EXPECT_EQ(dialog_.lblPanelBrightness->text(), "70%");
    dialog_.reject();
}

TEST_F(InterfaceOptions, SnapSpaceOffTheStepsOpensAtTheFirstAndSavesIt) {
    // 7.5 is not one of the steps, so the bar opens at position 0 (50%), and OK saves 50.
    ChangeSettings([](TSettings& s) { s.SnapPointsSpace = 7.5; });
    dialog_.show();
    EXPECT_EQ(dialog_.tbSnapSpace->value(), 0);
    EXPECT_EQ(dialog_.lblSnapSpace->text(), "50%");
    dialog_.btnOK->click();
    EXPECT_EQ(StoredSettings().SnapPointsSpace, 50.0);
}

TEST_F(InterfaceOptions, OkStoresSavesAndAppliesTheBackground) {
    dialog_.show();
    dialog_.cbxSmoothEdges->setChecked(true);
    dialog_.tbPanelBrightness->setValue(55);
    // Position 6 is saved as a snap space of 5.0.
    dialog_.tbSnapSpace->setValue(6);
    dialog_.cbSnapPointsColor->Select(clNavy);
    dialog_.cbxDisplayPic->setChecked(true);
    // A file that does not exist is still stored on OK.
    dialog_.edtBackgroundPicFile->setText("/no/such/picture.jpg");
    dialog_.btnOK->click();
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    EXPECT_EQ(applied_, 1);
    for (const TSettings& s : {GetSettings(), StoredSettings()}) {
        EXPECT_TRUE(s.SmoothEdges);
        EXPECT_EQ(s.PanelBrightness, 55);
        EXPECT_EQ(s.SnapPointsSpace, 5.0);
        EXPECT_EQ(s.SnapPointsColor, clNavy);
        EXPECT_TRUE(s.ShowBackgroundPic);
        EXPECT_EQ(s.BackgroundPicFile, "/no/such/picture.jpg");
    }
}

TEST_F(InterfaceOptions, LeavingAMissingPictureWarnsButTheOptionsStillTakeIt) {
    folder_.WriteFile("Backgrounds/There.jpg", "x");
    dialog_.show();
    dialog_.cbxDisplayPic->setChecked(true);

    dialog_.edtBackgroundPicFile->setText(QString::fromStdString(folder_.File("Backgrounds/There.jpg")));
    // Leaving the field with an existing file raises no warning.
    test::LoseFocus(dialog_.edtBackgroundPicFile);
    EXPECT_TRUE(notifier_.Boxes().empty());

    dialog_.edtBackgroundPicFile->setText("/no/such/picture.jpg");
    // The window losing activation (to the warning box itself, say) is no exit.
    test::LoseFocus(dialog_.edtBackgroundPicFile, Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(notifier_.Boxes().empty());
    // An ordinary focus loss with a missing file raises exactly one warning.
    test::LoseFocus(dialog_.edtBackgroundPicFile);
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_EQ(notifier_.Boxes()[0].Text, "The background bitmap file you have specified does not exist.");
    EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Warning);

    dialog_.btnOK->click();
    EXPECT_EQ(GetSettings().BackgroundPicFile, "/no/such/picture.jpg");
}

TEST_F(InterfaceOptions, CancelChangesNothing) {
    const TSettings before = GetSettings();
    dialog_.show();
    dialog_.tbPanelBrightness->setValue(99);
    dialog_.cbxSmoothEdges->toggle();
    dialog_.btnCancel->click();
    EXPECT_EQ(GetSettings(), before);
    EXPECT_EQ(StoredSettings(), before);
    EXPECT_EQ(applied_, 0);
}

TEST_F(InterfaceOptions, PictureFilterOffersJpegAndBitmaps) {
    // The filter offers both types together first, then each on its own.
    EXPECT_STREQ(TfrmInterfaceOptions::BackgroundFilter,
                 "All (*.jpg *.bmp);;JPEG Image File (*.jpg);;Bitmaps (*.bmp)");
}

} // namespace
} // namespace zt
