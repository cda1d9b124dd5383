/*
 * Drives the visual-properties dialogs for charts, five item widgets, text, tables, lists and
 * labels through their widgets, and checks the captions, number ranges, enable rules, validation
 * warnings and the record each dialog writes back. Each test puts a properties record on a dialog,
 * shows it, changes controls, then clicks OK or Cancel and compares the dialog's Properties with
 * an expected record: OK must write every edited control back, and Cancel must leave the record as
 * it was given. Warnings are read from the fixture's FakeNotifier instead of from real message
 * boxes. Shared helpers collect label and check box texts and check each number edit's up-down
 * pairing and limits. The item dialogs share one table of cases and one templated round trip.
 */
#include "console/forms/FormControls.h"
#include "console/ui/visual/VisualPropertiesChart.h"
#include "console/ui/visual/VisualPropertiesGrid.h"
#include "console/ui/visual/VisualPropertiesItem.h"
#include "console/ui/visual/VisualPropertiesLabel.h"
#include "console/ui/visual/VisualPropertiesList.h"
#include "console/ui/visual/VisualPropertiesText.h"

#include "tests/support/FakeNotifier.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace zt {
namespace {

// Collects the text of every QLabel under the dialog, nested ones included, because findChildren
// searches recursively. Callers only test membership, so the order does not matter.
QStringList LabelTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Works like LabelTexts but for check boxes, so captions can be checked without naming each box.
QStringList CheckBoxTexts(const QWidget& dialog) {
    QStringList texts;
    for (const QCheckBox* box : dialog.findChildren<QCheckBox*>())
        texts << box->text();
    return texts;
}

// One expected number edit: its object name, the up-down's lower and upper limits, and the edit's
// maximum length, which is the most digits that can be typed.
struct TNumberRange {
    const char* Edit; // object name of the edit; its up-down is "ud" + the rest
    int Min, Max, MaxDigits;
};

// Every number edit's up-down limits and the key filter's length.
void ExpectRanges(const QWidget& dialog, std::initializer_list<TNumberRange> ranges) {
    // For each entry, finds the edit by name and the up-down by swapping the prefix. For example,
    // "edtTextHeight".mid(3) is "TextHeight", so the up-down looked up is "udTextHeight".
    // SCOPED_TRACE tags each failure with the edit's name. A missing widget makes the ASSERT leave
    // this helper early.
    for (const TNumberRange& r : ranges) {
        SCOPED_TRACE(r.Edit);
        const auto* edit = dialog.findChild<QLineEdit*>(r.Edit);
        ASSERT_NE(edit, nullptr);
        const auto* upDown = dialog.findChild<TUpDown*>("ud" + QString(r.Edit).mid(3));
        ASSERT_NE(upDown, nullptr);
        // The up-down must be bound to this very edit, not merely exist under a matching name.
        EXPECT_EQ(upDown->Associate(), edit);
        EXPECT_EQ(upDown->Min(), r.Min);
        EXPECT_EQ(upDown->Max(), r.Max);
        EXPECT_EQ(edit->maxLength(), r.MaxDigits);
    }
}

// Checks the button captions and that OK is the dialog's default button, the one Enter presses.
void ExpectOkCancel(const QWidget& dialog, const QPushButton* ok, const QPushButton* cancel) {
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), "Cancel");
    (void)dialog;
}

// Base fixture. Tests read the warning boxes raised during a test from notifier_ through Boxes().
// Tests that build several dialogs in one body reset it with Clear().
class VisualPropertiesDialogs : public ::testing::Test {
protected:
    test::FakeNotifier notifier_;
};

// ---- Chart ------------------------------------------------------------------------------------

TChartProperties SampleChart() {
    // Sets every field the chart dialog edits, so a field the dialog fails to show or to keep
    // shows up as a mismatch. CustomLegendText uses "\r\n" line breaks, which the memo shows as
    // "\n".
    TChartProperties p;
    p.Title = "Processor";
    p.TitleVisible = true;
    p.LeftAxisLabel = "Percent";
    p.LeftAxisLabelVisible = true;
    p.LegendVisible = true;
    p.TimeSpanValue = 45;
    p.TimeSpanUnit = tuSeconds;
    p.Style = 1;
    p.TextHeight = 14;
    p.AxisValuesTextHeight = 9;
    p.LegendTextHeight = 11;
    p.CustomLegend = true;
    p.CustomLegendText = "Total\r\nUser";
    p.LineWidth = 3;
    p.LegendPercentWidth = 40;
    p.AutosizeMin = true;
    p.AutosizeMax = false;
    return p;
}

// Fixture holding one chart dialog built fresh for each test. Tests that need a new dialog on each
// loop pass build a local one instead.
class ChartDialog : public VisualPropertiesDialogs {
protected:
    TfrmVisualPropertiesChart dialog_;
};

TEST_F(ChartDialog, ShowsItsCaptionsAndTheRecord) {
    dialog_.Properties = SampleChart();
    dialog_.show();
    // The caption is checked after show(), the state a user sees.
    EXPECT_EQ(dialog_.windowTitle(), "Chart Visual Properties");
    ExpectOkCancel(dialog_, dialog_.btnOK, dialog_.btnCancel);
    const QStringList labels = LabelTexts(dialog_);
    // The section headings and the "%" after the legend width edit are QLabels too, so they are
    // checked the same way as the field labels.
    for (const char* text : {"Title, Legend & Left Axis", "Text Height", "Other", "Title:",
                             "Maximum legend width:", "%", "Left axis label:", "Title text height:",
                             "Axis values text height:", "Legend text height:", "Time span:",
                             "Line width:"})
        EXPECT_TRUE(labels.contains(text)) << text;
    const QStringList boxes = CheckBoxTexts(dialog_);
    for (const char* text : {"Title visible", "Legend visible", "Custom legend",
                             "Left axis label visible", "Autosize minimum to visible history",
                             "Autosize maximum to visible history"})
        EXPECT_TRUE(boxes.contains(text)) << text;
    // The unit list has exactly three entries, in the order seconds, minutes, hours. This index is
    // what the dialog maps to and from TimeSpanUnit; OkWritesTheEditedRecord shows index 2 giving
    // tuHours.
    ASSERT_EQ(dialog_.cbxTimeSpanType->count(), 3);
    EXPECT_EQ(dialog_.cbxTimeSpanType->itemText(0), "seconds");
    EXPECT_EQ(dialog_.cbxTimeSpanType->itemText(1), "minutes");
    EXPECT_EQ(dialog_.cbxTimeSpanType->itemText(2), "hours");

    EXPECT_TRUE(dialog_.cbxTitleVisible->isChecked());
    EXPECT_EQ(dialog_.edtTitle->text(), "Processor");
    EXPECT_TRUE(dialog_.cbxLegendVisible->isChecked());
    EXPECT_TRUE(dialog_.cbxCustomLegend->isChecked());
    // The record's "Total\r\nUser" comes out of the memo as "Total\nUser": the dialog shows line
    // breaks as plain newlines.
    EXPECT_EQ(dialog_.memCustomLegendText->toPlainText(), "Total\nUser");
    EXPECT_EQ(dialog_.edtLegendPercentWidth->text(), "40");
    EXPECT_TRUE(dialog_.cbxLeftAxisLabelVisible->isChecked());
    EXPECT_EQ(dialog_.edtLeftAxisLabel->text(), "Percent");
    // Number fields are reached through pairs with an Edit member, and an UpDown member as checked
    // below for LegendPercentWidth, rather than only through their edt names.
    EXPECT_EQ(dialog_.TextHeight.Edit->text(), "14");
    EXPECT_EQ(dialog_.AxisValuesTextHeight.Edit->text(), "9");
    EXPECT_EQ(dialog_.LegendTextHeight.Edit->text(), "11");
    EXPECT_EQ(dialog_.TimeSpanValue.Edit->text(), "45");
    EXPECT_EQ(dialog_.cbxTimeSpanType->currentText(), "seconds");
    EXPECT_EQ(dialog_.LineWidth.Edit->text(), "3");
    EXPECT_TRUE(dialog_.cbxAutosizeMin->isChecked());
    EXPECT_FALSE(dialog_.cbxAutosizeMax->isChecked());
}

TEST_F(ChartDialog, NumberEditsKeepTheirRanges) {
    // Limits differ per field. The legend width runs 5 to 80 with three digits, the title text
    // height 1 to 99, the two other heights 0 to 100 with two digits, the time span 0 to 9999 with
    // four, and the line width 0 to 99.
    ExpectRanges(dialog_, {{"edtLegendPercentWidth", 5, 80, 3},
                           {"edtTextHeight", 1, 99, 2},
                           {"edtAxisValuesTextHeight", 0, 100, 2},
                           {"edtLegendTextHeight", 0, 100, 2},
                           {"edtTimeSpanValue", 0, 9999, 4},
                           {"edtLineWidth", 0, 99, 2}});
    // The named widgets and the pair members are the same objects, so either path reaches them.
    EXPECT_EQ(dialog_.edtLegendPercentWidth, dialog_.LegendPercentWidth.Edit);
    EXPECT_EQ(dialog_.udLegendPercentWidth, dialog_.LegendPercentWidth.UpDown);
    // Digits only, no more than the edit's length unless text is selected.
    dialog_.show();
    // Typing "1a23" into the empty two-digit edit: "1" is kept, "a" is refused as not a digit, "2"
    // is kept, and "3" is refused because the edit already holds two characters. The result is
    // "12".
    dialog_.TextHeight.Edit->clear();
    test::TypeText(dialog_.TextHeight.Edit, "1a23");
    EXPECT_EQ(dialog_.TextHeight.Edit->text(), "12");
    // With all text selected, a key replaces the selection, so the length limit does not block "7"
    // even though the edit is full.
    dialog_.TextHeight.Edit->selectAll();
    test::TypeText(dialog_.TextHeight.Edit, "7");
    EXPECT_EQ(dialog_.TextHeight.Edit->text(), "7");
}

// Starts from a default record and sets every control, so each field of the expected record below
// gets its value only through the dialog.
TEST_F(ChartDialog, OkWritesTheEditedRecord) {
    dialog_.Properties = TChartProperties{};
    dialog_.show();
    dialog_.cbxTitleVisible->setChecked(true);
    dialog_.edtTitle->setText("Memory");
    dialog_.cbxLegendVisible->setChecked(true);
    dialog_.cbxCustomLegend->setChecked(true);
    // The memo's "\n" must be stored as "\r\n", as expected.CustomLegendText shows.
    dialog_.memCustomLegendText->setPlainText("Free\nUsed");
    dialog_.edtLegendPercentWidth->setText("80");
    dialog_.cbxLeftAxisLabelVisible->setChecked(true);
    dialog_.edtLeftAxisLabel->setText("MB");
    dialog_.TextHeight.Edit->setText("20");
    dialog_.AxisValuesTextHeight.Edit->setText("0");
    dialog_.LegendTextHeight.Edit->setText("15");
    dialog_.TimeSpanValue.Edit->setText("2");
    // Index 2 is "hours", so the record must get tuHours.
    dialog_.cbxTimeSpanType->setCurrentIndex(2);
    dialog_.LineWidth.Edit->setText("5");
    dialog_.cbxAutosizeMin->setChecked(true);
    dialog_.cbxAutosizeMax->setChecked(true);
    dialog_.btnOK->click();

    // result() is Accepted only when OK passed validation and closed the dialog.
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    TChartProperties expected;
    expected.TitleVisible = true;
    expected.Title = "Memory";
    expected.LegendVisible = true;
    expected.CustomLegend = true;
    expected.CustomLegendText = "Free\r\nUsed";
    expected.LegendPercentWidth = 80;
    expected.LeftAxisLabelVisible = true;
    expected.LeftAxisLabel = "MB";
    expected.TextHeight = 20;
    expected.AxisValuesTextHeight = 0;
    expected.LegendTextHeight = 15;
    expected.TimeSpanValue = 2;
    expected.TimeSpanUnit = tuHours;
    expected.LineWidth = 5;
    expected.AutosizeMin = true;
    expected.AutosizeMax = true;
    // The whole record is compared, so a field that OK changes without being asked fails the test
    // as well.
    EXPECT_EQ(dialog_.Properties, expected);
    // An accepted OK raises no warning box.
    EXPECT_TRUE(notifier_.Boxes().empty());
}

// Every control gets a new value before Cancel, so a field written to the record before OK would
// show up in the comparison.
TEST_F(ChartDialog, CancelAfterChangingEveryFieldLeavesTheRecord) {
    const TChartProperties original = SampleChart();
    dialog_.Properties = original;
    dialog_.show();
    dialog_.cbxTitleVisible->setChecked(false);
    dialog_.edtTitle->setText("x");
    dialog_.cbxLegendVisible->setChecked(false);
    dialog_.cbxCustomLegend->setChecked(false);
    dialog_.memCustomLegendText->setPlainText("y");
    dialog_.edtLegendPercentWidth->setText("6");
    dialog_.cbxLeftAxisLabelVisible->setChecked(false);
    dialog_.edtLeftAxisLabel->setText("z");
    for (QLineEdit* edit : {dialog_.TextHeight.Edit, dialog_.AxisValuesTextHeight.Edit,
                            dialog_.LegendTextHeight.Edit, dialog_.TimeSpanValue.Edit,
                            dialog_.LineWidth.Edit})
        edit->setText("1");
    dialog_.cbxTimeSpanType->setCurrentIndex(2);
    dialog_.cbxAutosizeMin->setChecked(false);
    dialog_.cbxAutosizeMax->setChecked(true);
    dialog_.btnCancel->click();
    // Cancel must close the dialog with Rejected and leave Properties equal to the record that was
    // shown.
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
    EXPECT_EQ(dialog_.Properties, original);
}

// Checks the chain of enable rules: the legend settings follow Legend visible, and the custom
// legend memo needs both Legend visible and Custom legend checked.
TEST_F(ChartDialog, LegendSettingsFollowLegendVisibleAndCustomLegend) {
    TChartProperties p;
    p.LegendVisible = false;
    p.CustomLegend = false;
    dialog_.Properties = p;
    dialog_.show();
    const std::vector<QWidget*> legendControls = {
        dialog_.cbxCustomLegend, dialog_.memCustomLegendText, dialog_.lblLegendPercentWidth,
        dialog_.lblPercent, dialog_.edtLegendPercentWidth, dialog_.udLegendPercentWidth};
    // The class name in the message tells which control failed, since the list holds no names.
    for (QWidget* control : legendControls)
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();

    // click() toggles the box the way a user would. Turning the legend on enables every listed
    // control except the memo, which stays off while Custom legend is unchecked.
    dialog_.cbxLegendVisible->click();
    for (QWidget* control : legendControls) {
        if (control != dialog_.memCustomLegendText) {
            EXPECT_TRUE(control->isEnabled());
        }
    }
    EXPECT_FALSE(dialog_.memCustomLegendText->isEnabled());
    dialog_.cbxCustomLegend->click();
    EXPECT_TRUE(dialog_.memCustomLegendText->isEnabled());
    // Hiding the legend again disables the memo even though Custom legend stays checked.
    dialog_.cbxLegendVisible->click();
    EXPECT_FALSE(dialog_.memCustomLegendText->isEnabled());
}

// A default record has both the title and the axis label hidden, so their labels and edits start
// disabled. Each box then enables only its own label and edit.
TEST_F(ChartDialog, TitleAndAxisLabelEditsFollowTheirBoxes) {
    dialog_.Properties = TChartProperties{};
    dialog_.show();
    EXPECT_FALSE(dialog_.lblTitle->isEnabled());
    EXPECT_FALSE(dialog_.edtTitle->isEnabled());
    EXPECT_FALSE(dialog_.lblLeftAxisLabel->isEnabled());
    EXPECT_FALSE(dialog_.edtLeftAxisLabel->isEnabled());
    dialog_.cbxTitleVisible->click();
    EXPECT_TRUE(dialog_.lblTitle->isEnabled());
    EXPECT_TRUE(dialog_.edtTitle->isEnabled());
    // Checking the title box leaves the axis label edit disabled.
    EXPECT_FALSE(dialog_.edtLeftAxisLabel->isEnabled());
    dialog_.cbxLeftAxisLabelVisible->click();
    EXPECT_TRUE(dialog_.lblLeftAxisLabel->isEnabled());
    EXPECT_TRUE(dialog_.edtLeftAxisLabel->isEnabled());
}

TEST_F(ChartDialog, LegendWidthOutsideItsLimitsIsRefused) {
    // The warning text uses "\r\n" as its line break and is compared exactly.
    const char* warning = "Maximum legend width must have a minimum of 5 and a\r\nmaximum of 80.";
    struct {
        const char* Width;
        bool Refused;
    } const cases[] = {{"90", true}, {"4", true}, {"", true}, {"5", false}, {"80", false}};
    // Each pass builds its own dialog and clears the notifier, so an OK accepted in one case does
    // not carry over to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width);
        notifier_.Clear();
        TfrmVisualPropertiesChart dialog;
        TChartProperties p;
        p.LegendVisible = true;
        dialog.Properties = p;
        dialog.show();
        dialog.edtLegendPercentWidth->setText(c.Width);
        dialog.btnOK->click();
        // A refused OK raises exactly one warning, keeps the dialog open and leaves the record as
        // it was set.
        if (c.Refused) {
            ASSERT_EQ(notifier_.Boxes().size(), 1u);
            EXPECT_EQ(notifier_.Boxes()[0].Text, warning);
            EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Warning);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.Properties, p);
        } else {
            EXPECT_TRUE(notifier_.Boxes().empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // std::stoi is reached only in the accepted cases, whose texts are numbers.
            EXPECT_EQ(dialog.Properties.LegendPercentWidth, std::stoi(c.Width));
        }
    }
}

// A stored width outside the limits under a hidden legend once refused every OK with a
// warning about a box the user could not reach; the record keeps that width.
TEST_F(ChartDialog, HiddenLegendsWidthOutsideItsLimitsRefusesNothing) {
    // Widths below, above and far above the 5 to 80 limits, stored while the legend is hidden so
    // the width edit is disabled.
    for (const int stored : {0, 90, 200}) {
        SCOPED_TRACE(stored);
        notifier_.Clear();
        TfrmVisualPropertiesChart dialog;
        TChartProperties p;
        p.LegendVisible = false;
        p.LegendPercentWidth = stored;
        dialog.Properties = p;
        dialog.show();
        // Guards the premise: with the edit enabled, the checks below would test the ordinary
        // refusal instead.
        ASSERT_FALSE(dialog.edtLegendPercentWidth->isEnabled());
        dialog.edtTitle->setText("New title");
        dialog.btnOK->click();
        EXPECT_TRUE(notifier_.Boxes().empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Properties.Title, "New title");
        // The out-of-range width is written back unchanged, neither clamped nor replaced.
        EXPECT_EQ(dialog.Properties.LegendPercentWidth, stored);
    }
}

// tuDays has no entry among the three units, so the combo shows no selection (index -1). OK then
// saves the record with tuMinutes and keeps the number 2.
TEST_F(ChartDialog, SpanInDaysShowsNoUnitAndIsSavedAsMinutes) {
    TChartProperties p;
    p.TimeSpanValue = 2;
    p.TimeSpanUnit = tuDays;
    dialog_.Properties = p;
    dialog_.show();
    EXPECT_EQ(dialog_.cbxTimeSpanType->currentIndex(), -1);
    dialog_.btnOK->click();
    EXPECT_EQ(dialog_.Properties.TimeSpanValue, 2);
    EXPECT_EQ(dialog_.Properties.TimeSpanUnit, tuMinutes);
}

// An empty edit is saved as its up-down's minimum: 1 for the title text height and 0 for the time
// span, matching NumberEditsKeepTheirRanges.
TEST_F(ChartDialog, EmptyNumberEditIsSavedAsItsLowestValue) {
    dialog_.Properties = TChartProperties{};
    dialog_.show();
    dialog_.TextHeight.Edit->clear();
    dialog_.TimeSpanValue.Edit->clear();
    dialog_.btnOK->click();
    EXPECT_EQ(dialog_.Properties.TextHeight, 1);
    EXPECT_EQ(dialog_.Properties.TimeSpanValue, 0);
}

// ---- Item widgets ---------------------------------------------------------------------------

struct TItemCase {
    // Caption is the expected window title and CountEdit the object name of the count edit.
    // ZeroCountMessage is the warning for a zero count. The flags say whether the dialog has a
    // Display maximum value box, a min & max text height field, and a custom text memo that stays
    // enabled while its box is unchecked.
    const char* Caption;
    const char* CountEdit;
    const char* VerticalCaption;
    const char* ZeroCountMessage;
    bool HasMaxValue;
    bool HasMinMaxTextHeight;
    bool MemoAlwaysEnabled;
    std::function<std::unique_ptr<TfrmItemVisualProperties>()> Make;
};

// Returns a factory that builds a new Dialog behind the shared TfrmItemVisualProperties base. This
// lets one table hold all five dialog types and gives each loop pass a fresh dialog.
template <class Dialog>
std::function<std::unique_ptr<TfrmItemVisualProperties>()> Maker() {
    return [] { return std::make_unique<Dialog>(); };
}

// One row per item dialog. The speedometer shares the gauge's count edit name and message. Only
// the gauge lacks the maximum value box and has both a min & max text height and an always-enabled
// memo.
const TItemCase kItemCases[] = {
    {"Container Visual Properties", "edtNoOfContainers", "Display containers vertically",
     "Max number of containers must be greater than 0.", true, false, false,
     Maker<TfrmVisualPropertiesContainer>()},
    {"Spinner Visual Properties", "edtNoOfSpinners", "Display spinners vertically",
     "Max number of spinners must be greater than 0.", true, false, false,
     Maker<TfrmVisualPropertiesSpinner>()},
    {"Bouncer Visual Properties", "edtNoOfBouncers", "Display gauges vertically",
     "Max number of bouncers must be greater than 0.", true, false, false,
     Maker<TfrmVisualPropertiesBouncer>()},
    {"Gauge Visual Properties", "edtNoOfGauges", "Display gauges vertically",
     "Max number of gauges must be greater than 0.", false, true, true,
     Maker<TfrmVisualPropertiesGauge>()},
    {"Speedometer Visual Properties", "edtNoOfGauges", "Display gauges vertically",
     "Max number of gauges must be greater than 0.", true, false, false,
     Maker<TfrmVisualPropertiesNeedleGauge>()},
};

// Named fixture so the item tests share the notifier from VisualPropertiesDialogs.
class ItemDialogs : public VisualPropertiesDialogs {};

TEST_F(ItemDialogs, ShowTheirDifferences) {
    for (const TItemCase& c : kItemCases) {
        SCOPED_TRACE(c.Caption);
        const auto dialog = c.Make();
        dialog->show();
        // Each dialog type must set its own caption, although all of them share the base class.
        EXPECT_EQ(dialog->windowTitle(), c.Caption);
        ExpectOkCancel(*dialog, dialog->btnOK, dialog->btnCancel);
        // Count.Edit must be the edit carrying the case's object name, which ties the shared Count
        // pair to each dialog's own widget.
        EXPECT_EQ(dialog->Count.Edit, dialog->findChild<QLineEdit*>(c.CountEdit));
        EXPECT_EQ(dialog->cbxVertical->text(), c.VerticalCaption);

        const QStringList labels = LabelTexts(*dialog);
        for (const char* text : {"Display", "Text", "Text height:",
                                 "Max number of components when showing all instances:"})
            EXPECT_TRUE(labels.contains(text)) << text;
        EXPECT_EQ(labels.contains("Min & max text height:"), c.HasMinMaxTextHeight);
        const QStringList boxes = CheckBoxTexts(*dialog);
        EXPECT_TRUE(boxes.contains("Display instance text"));
        EXPECT_TRUE(boxes.contains("Custom text:"));
        EXPECT_EQ(boxes.contains("Display maximum value"), c.HasMaxValue);
        // Dialogs without the maximum value box leave cbxShowMaxValue null, and CheckItemRoundTrip
        // relies on that null to skip the box.
        EXPECT_EQ(dialog->cbxShowMaxValue != nullptr, c.HasMaxValue);

        const QString countName = QString(c.CountEdit).mid(3);
        // Every count edit is limited to 1 to 99 with two digits. For the gauge, the min & max
        // text height edit is checked as well.
        if (c.HasMinMaxTextHeight)
            ExpectRanges(*dialog, {{c.CountEdit, 1, 99, 2}, {"edtTextHeight", 1, 99, 2},
                                   {"edtMinMaxTextHeight", 1, 99, 2}});
        else
            ExpectRanges(*dialog, {{c.CountEdit, 1, 99, 2}, {"edtTextHeight", 1, 99, 2}});
        // Only the gauge has an edtMinMaxTextHeight edit at all.
        EXPECT_EQ(dialog->findChild<QLineEdit*>("edtMinMaxTextHeight") != nullptr,
                  c.HasMinMaxTextHeight);

        // Checking and then unchecking makes the unchecked state come from a change, so the enable
        // rule has been applied. After that, only the gauge's memo stays enabled.
        dialog->cbxShowCustomText->setChecked(true);
        dialog->cbxShowCustomText->setChecked(false);
        EXPECT_EQ(dialog->memCustomText->isEnabled(), c.MemoAlwaysEnabled);
        dialog->cbxShowCustomText->setChecked(true);
        EXPECT_TRUE(dialog->memCustomText->isEnabled());
    }
}

// Leaving the count edit checks its value: 7 passes, and 0 warns unless focus left because the
// window lost activation. OK then warns again and keeps the dialog open.
TEST_F(ItemDialogs, ZeroCountWarnsOnLeavingTheEditAndIsRefusedByOk) {
    for (const TItemCase& c : kItemCases) {
        SCOPED_TRACE(c.Caption);
        notifier_.Clear();
        const auto dialog = c.Make();
        dialog->show();
        dialog->Count.Edit->setText("7");
        test::LoseFocus(dialog->Count.Edit);
        EXPECT_TRUE(notifier_.Boxes().empty());

        dialog->Count.Edit->setText("0");
        // ActiveWindowFocusReason marks focus lost to another window; no warning may appear in
        // that case.
        test::LoseFocus(dialog->Count.Edit, Qt::ActiveWindowFocusReason);
        EXPECT_TRUE(notifier_.Boxes().empty());
        test::LoseFocus(dialog->Count.Edit);
        ASSERT_EQ(notifier_.Boxes().size(), 1u);
        EXPECT_EQ(notifier_.Boxes()[0].Text, c.ZeroCountMessage);
        EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Warning);

        dialog->btnOK->click();
        // OK repeats the same warning as a second box.
        ASSERT_EQ(notifier_.Boxes().size(), 2u);
        EXPECT_EQ(notifier_.Boxes()[1].Text, c.ZeroCountMessage);
        EXPECT_TRUE(dialog->isVisible());

        // The up-down keeps the count between 1 and 99.
        dialog->Count.UpDown->StepBy(-1);
        // Stepping down from "0" gives "1": the up-down clamps to its minimum instead of going to
        // -1.
        EXPECT_EQ(dialog->Count.Edit->text(), "1");
        dialog->Count.Edit->setText("99");
        dialog->Count.UpDown->StepBy(1);
        // Stepping up from 99 leaves 99.
        EXPECT_EQ(dialog->Count.Edit->text(), "99");
        // With the count back at 99, OK is accepted.
        dialog->btnOK->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
}

// When focus moves by mouse onto Cancel or OK, no zero-count warning appears, which leaves the
// check to those buttons. When focus moves elsewhere (Tab to the vertical box), exactly one
// warning appears and focus goes back to the count edit.
TEST_F(ItemDialogs, MovingToOkOrCancelLeavesTheCheckToThem) {
    TfrmVisualPropertiesContainer dialog;
    dialog.show();
    // Makes the dialog the active window, so that the focus moves below take effect and hasFocus
    // reports them.
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    // Each pass puts "0" in the count edit and moves focus by mouse to one button; no box may
    // appear for either.
    for (QPushButton* button : {dialog.btnCancel, dialog.btnOK}) {
        dialog.Count.Edit->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(dialog.Count.Edit->hasFocus());
        dialog.Count.Edit->setText("0");
        button->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_TRUE(notifier_.Boxes().empty());
    }
    dialog.Count.Edit->setFocus(Qt::OtherFocusReason);
    dialog.cbxVertical->setFocus(Qt::TabFocusReason);
    // The single box comes from the Tab move alone.
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_TRUE(dialog.Count.Edit->hasFocus()); // sent back to the edit
}

// Shows a record, checks the controls, edits every control, and checks the record OK wrote;
// a second dialog checks that Cancel leaves the record.
template <class Dialog, class Record>
void CheckItemRoundTrip(Record shown, int32_t Record::*count) {
    // The record is taken by value and filled here, so callers pass a default record. count points
    // at the record's own count member, which differs by type, for example
    // &TContainerProperties::MaxContainers.
    shown.Vertical = true;
    shown.*count = 7;
    shown.TextHeight = 21;
    shown.ShowCustomText = true;
    // Unlike the chart's legend text, the custom text is compared with a plain "\n" in both the
    // record and the memo.
    shown.CustomText = "Disk\nfree";
    shown.ShowInstanceText = true;
    // The requires expression is true only for record types that have this member, so the
    // assignment is compiled only for them; other types skip it.
    if constexpr (requires { shown.ShowMaxValue; })
        shown.ShowMaxValue = true;
    if constexpr (requires { shown.MinMaxTextHeight; })
        shown.MinMaxTextHeight = 8;

    Dialog dialog;
    dialog.Properties = shown;
    dialog.show();
    EXPECT_TRUE(dialog.cbxVertical->isChecked());
    EXPECT_EQ(dialog.Count.Edit->text(), "7");
    EXPECT_EQ(dialog.TextHeight.Edit->text(), "21");
    EXPECT_TRUE(dialog.cbxShowCustomText->isChecked());
    EXPECT_EQ(dialog.memCustomText->toPlainText(), "Disk\nfree");
    EXPECT_TRUE(dialog.cbxShowInstanceText->isChecked());
    // The dialog side is checked at run time through a null check box and a null Edit, while the
    // record side uses requires. The two must agree for each dialog type.
    if (dialog.cbxShowMaxValue) {
        EXPECT_TRUE(dialog.cbxShowMaxValue->isChecked());
    }
    if (dialog.MinMaxTextHeight.Edit) {
        EXPECT_EQ(dialog.MinMaxTextHeight.Edit->text(), "8");
    }

    dialog.cbxVertical->setChecked(false);
    dialog.Count.Edit->setText("12");
    dialog.TextHeight.Edit->setText("9");
    dialog.cbxShowCustomText->setChecked(false);
    dialog.memCustomText->setPlainText("Free");
    dialog.cbxShowInstanceText->setChecked(false);
    if (dialog.cbxShowMaxValue)
        dialog.cbxShowMaxValue->setChecked(false);
    if (dialog.MinMaxTextHeight.Edit)
        dialog.MinMaxTextHeight.Edit->setText("30");
    dialog.btnOK->click();

    // expected starts from shown, so any field the dialog does not edit must survive OK unchanged.
    Record expected = shown;
    expected.Vertical = false;
    expected.*count = 12;
    expected.TextHeight = 9;
    expected.ShowCustomText = false;
    expected.CustomText = "Free";
    expected.ShowInstanceText = false;
    if constexpr (requires { expected.ShowMaxValue; })
        expected.ShowMaxValue = false;
    if constexpr (requires { expected.MinMaxTextHeight; })
        expected.MinMaxTextHeight = 30;
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Properties, expected);

    // A second dialog is used because the first has already been accepted. Its changed count, memo
    // and box must not reach the record.
    Dialog cancelled;
    cancelled.Properties = shown;
    cancelled.show();
    cancelled.Count.Edit->setText("2");
    cancelled.memCustomText->setPlainText("other");
    cancelled.cbxVertical->setChecked(false);
    cancelled.btnCancel->click();
    // The record compared is the filled one that was shown, not a default.
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.Properties, shown);
}

// Each dialog type is paired with its record type and count member. SCOPED_TRACE names the dialog
// in any failure coming from the shared helper.
TEST_F(ItemDialogs, ShowTheRecordAndOkWritesItCancelLeavesIt) {
    {
        SCOPED_TRACE("container");
        CheckItemRoundTrip<TfrmVisualPropertiesContainer>(TContainerProperties{},
                                                          &TContainerProperties::MaxContainers);
    }
    {
        SCOPED_TRACE("spinner");
        CheckItemRoundTrip<TfrmVisualPropertiesSpinner>(TSpinnerProperties{},
                                                        &TSpinnerProperties::MaxSpinners);
    }
    {
        SCOPED_TRACE("bouncer");
        CheckItemRoundTrip<TfrmVisualPropertiesBouncer>(TBouncerProperties{},
                                                        &TBouncerProperties::MaxBouncers);
    }
    {
        SCOPED_TRACE("gauge");
        CheckItemRoundTrip<TfrmVisualPropertiesGauge>(TGaugeProperties{},
                                                      &TGaugeProperties::MaxGauges);
    }
    {
        SCOPED_TRACE("speedometer");
        CheckItemRoundTrip<TfrmVisualPropertiesNeedleGauge>(TSpeedometerProperties{},
                                                            &TSpeedometerProperties::MaxGauges);
    }
}

// ---- Text -----------------------------------------------------------------------------------

TEST(FormattedString, TagsAndLoneSigns) {
    // The cases pin the edges of FormattedStringValid. Empty and plain strings pass, and tags with
    // "m" or "M" pass. An unpaired "<" fails ("a < b", "<m:0> <"), as does a wrong letter or
    // separator after "<". Whether a lone ">" passes depends on its position.
    struct {
        const char* Text;
        bool Valid;
    } const cases[] = {
        {"Load <m:0>%", true},
        {"", true},
        {"plain text", true},
        {"<M:12>", true},
        {"<m:>", false},       // only three characters after "<"
        {"<m:>x", true},       // what stands between ":" and ">" is not looked at
        {"a < b", false},
        {"a>b", false},        // ">" at position 2
        {"ab>", false},        // position 3
        {"abc>", true},        // position 4
        {"<x:0>", false},
        {"<m;0>", false},
        {"<m:0> and <m:1>", true},
        {"<m:0> <", false},
    };
    // Each failure prints the text that was tested.
    for (const auto& c : cases)
        EXPECT_EQ(FormattedStringValid(c.Text), c.Valid) << c.Text;
}

// Fixture holding one text dialog per test.
class TextDialog : public VisualPropertiesDialogs {
protected:
    TfrmVisualPropertiesText dialog_;
};

// The expected warning for a formatted string that fails the check, compared exactly with its
// "\r\n".
const char kFormattedStringWarning[] =
    "The formatted string cannot contain \"<\" and \">\" characters unless\r\n"
    "they are part of the \"<m:X>\" tag.";

TEST_F(TextDialog, ShowsTheRecordAndOkWritesIt) {
    TTextProperties p;
    p.TextHeight = 30;
    p.ShowDescriptiveText = true;
    p.Alignment = 2;
    p.UseFormattedString = true;
    p.FormattedString = "CPU <m:0>%";
    p.NonMetricTextColor = clYellow;
    dialog_.Properties = p;
    dialog_.show();
    EXPECT_EQ(dialog_.windowTitle(), "Text Visual Properties");
    ExpectOkCancel(dialog_, dialog_.btnOK, dialog_.btnCancel);
    const QStringList labels = LabelTexts(dialog_);
    for (const char* text : {"Text height:", "Alignment:", "Non-metric text color:"})
        EXPECT_TRUE(labels.contains(text)) << text;
    // The note is compared as one whole string.
    EXPECT_EQ(dialog_.lblNote->text(),
              "Note: Use <m:X> to print metric values where X is the index of the metric "
              "starting at 0.");
    EXPECT_EQ(dialog_.cbxShowDescriptiveText->text(), "Show descriptive text");
    EXPECT_EQ(dialog_.cbxUseFormattedString->text(), "Use formatted string");
    ExpectRanges(dialog_, {{"edtTextHeight", 1, 99, 2}});
    // Alignment indices are 0 Left, 1 Right, 2 Center. The record's Alignment is that index, as
    // the 2 shown and the 1 written below confirm.
    ASSERT_EQ(dialog_.cbxAlignment->count(), 3);
    EXPECT_EQ(dialog_.cbxAlignment->itemText(0), "Left");
    EXPECT_EQ(dialog_.cbxAlignment->itemText(1), "Right");
    EXPECT_EQ(dialog_.cbxAlignment->itemText(2), "Center");

    EXPECT_EQ(dialog_.TextHeight.Edit->text(), "30");
    EXPECT_TRUE(dialog_.cbxShowDescriptiveText->isChecked());
    EXPECT_EQ(dialog_.cbxAlignment->currentIndex(), 2);
    // The color picker is read with Selected() and set with Select().
    EXPECT_EQ(dialog_.cbNonMetricTextColor->Selected(), clYellow);
    EXPECT_TRUE(dialog_.cbxUseFormattedString->isChecked());
    EXPECT_EQ(dialog_.memFormattedString->toPlainText(), "CPU <m:0>%");

    dialog_.TextHeight.Edit->setText("8");
    dialog_.cbxShowDescriptiveText->setChecked(false);
    dialog_.cbxAlignment->setCurrentIndex(1);
    dialog_.cbNonMetricTextColor->Select(RGBColor(1, 2, 3));
    // Two lines separated by "\n" in the memo are stored with "\r\n".
    dialog_.memFormattedString->setPlainText("<m:1>\n<m:0>");
    dialog_.btnOK->click();
    // expected copies p, so UseFormattedString stays true.
    TTextProperties expected = p;
    expected.TextHeight = 8;
    expected.ShowDescriptiveText = false;
    expected.Alignment = 1;
    expected.NonMetricTextColor = RGBColor(1, 2, 3);
    expected.FormattedString = "<m:1>\r\n<m:0>";
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    EXPECT_EQ(dialog_.Properties, expected);
}

TEST_F(TextDialog, CancelLeavesTheRecord) {
    // A default record. Every control is changed before Cancel, and none of the changes may reach
    // it.
    const TTextProperties original;
    dialog_.Properties = original;
    dialog_.show();
    dialog_.TextHeight.Edit->setText("50");
    dialog_.cbxShowDescriptiveText->setChecked(true);
    dialog_.cbxAlignment->setCurrentIndex(2);
    dialog_.cbNonMetricTextColor->Select(clRed);
    dialog_.cbxUseFormattedString->setChecked(true);
    dialog_.memFormattedString->setPlainText("x");
    dialog_.btnCancel->click();
    EXPECT_EQ(dialog_.Properties, original);
}

TEST_F(TextDialog, MemoAndNoteFollowUseFormattedString) {
    // A default record has UseFormattedString off, so the memo and the note start disabled;
    // checking the box enables both.
    dialog_.Properties = TTextProperties{};
    dialog_.show();
    EXPECT_FALSE(dialog_.memFormattedString->isEnabled());
    EXPECT_FALSE(dialog_.lblNote->isEnabled());
    dialog_.cbxUseFormattedString->click();
    EXPECT_TRUE(dialog_.memFormattedString->isEnabled());
    EXPECT_TRUE(dialog_.lblNote->isEnabled());
}

TEST_F(TextDialog, InvalidFormattedStringWarnsOnLeavingAndIsRefusedByOk) {
    TTextProperties p;
    p.UseFormattedString = true;
    dialog_.Properties = p;
    dialog_.show();
    // A valid string raises nothing when focus leaves the memo.
    dialog_.memFormattedString->setPlainText("Load <m:0>%");
    test::LoseFocus(dialog_.memFormattedString);
    EXPECT_TRUE(notifier_.Boxes().empty());

    dialog_.memFormattedString->setPlainText("a < b");
    test::LoseFocus(dialog_.memFormattedString);
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_EQ(notifier_.Boxes()[0].Text, kFormattedStringWarning);
    EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Warning);

    dialog_.btnOK->click();
    ASSERT_EQ(notifier_.Boxes().size(), 2u);
    EXPECT_TRUE(dialog_.isVisible());
    // The refused OK leaves the record as it was set before the dialog was shown.
    EXPECT_EQ(dialog_.Properties, p);

    // Not in use: the string is kept as it stands.
    dialog_.cbxUseFormattedString->setChecked(false);
    // With the box unchecked, OK neither validates nor warns: the box count stays at 2 and the
    // invalid string is saved as typed.
    dialog_.btnOK->click();
    EXPECT_EQ(notifier_.Boxes().size(), 2u);
    EXPECT_EQ(dialog_.Properties.FormattedString, "a < b");
}

// ---- Table, list, label ---------------------------------------------------------------------

TEST_F(VisualPropertiesDialogs, TableShowsTheRecordAndOkWritesIt) {
    // The table dialog, checked for its captions, one number range, the memo's enable rule, then
    // OK and Cancel in turn.
    TfrmVisualPropertiesGrid dialog;
    TGridProperties p;
    p.CustomColTitles = true;
    p.ColTitles = "Name\r\nValue";
    p.TextHeight = 16;
    p.AutosizeColumns = true;
    dialog.Properties = p;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Table Visual Properties");
    ExpectOkCancel(dialog, dialog.btnOK, dialog.btnCancel);
    EXPECT_TRUE(LabelTexts(dialog).contains("Text height:"));
    EXPECT_EQ(dialog.cbxCustomColumnTitles->text(), "Custom column titles");
    EXPECT_EQ(dialog.cbxAutosizeColumns->text(), "Autosize columns");
    ExpectRanges(dialog, {{"edtTextHeight", 1, 99, 2}});
    EXPECT_EQ(dialog.TextHeight.Edit->text(), "16");
    EXPECT_TRUE(dialog.cbxCustomColumnTitles->isChecked());
    EXPECT_EQ(dialog.memCustomColumnTitles->toPlainText(), "Name\nValue");
    EXPECT_TRUE(dialog.memCustomColumnTitles->isEnabled());
    EXPECT_TRUE(dialog.cbxAutosizeColumns->isChecked());

    // Unchecking custom titles disables the memo. The test still sets the memo's text afterwards
    // to see what OK saves.
    dialog.cbxCustomColumnTitles->click();
    EXPECT_FALSE(dialog.memCustomColumnTitles->isEnabled());
    dialog.TextHeight.Edit->setText("4");
    dialog.memCustomColumnTitles->setPlainText("A\nB\nC");
    dialog.cbxAutosizeColumns->setChecked(false);
    dialog.btnOK->click();
    // The aggregate order is CustomColTitles, ColTitles, TextHeight, AutosizeColumns. The memo
    // text is still written as "A\r\nB\r\nC" even though the memo was disabled.
    EXPECT_EQ(dialog.Properties, (TGridProperties{false, "A\r\nB\r\nC", 4, false}));

    // A second dialog checks that Cancel leaves the original record.
    TfrmVisualPropertiesGrid cancelled;
    cancelled.Properties = p;
    cancelled.show();
    cancelled.TextHeight.Edit->setText("3");
    cancelled.cbxAutosizeColumns->setChecked(false);
    cancelled.btnCancel->click();
    EXPECT_EQ(cancelled.Properties, p);
}

TEST_F(VisualPropertiesDialogs, ListShowsTheRecordAndOkWritesIt) {
    TfrmVisualPropertiesList dialog;
    TListProperties p;
    p.TextHeight = 13;
    p.RowCount = 8;
    p.EnableSorting = false;
    p.SortDescending = true;
    dialog.Properties = p;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "List Visual Properties");
    ExpectOkCancel(dialog, dialog.btnOK, dialog.btnCancel);
    const QStringList labels = LabelTexts(dialog);
    EXPECT_TRUE(labels.contains("Text height:"));
    EXPECT_TRUE(labels.contains("Row count:"));
    EXPECT_EQ(dialog.cbxEnableSorting->text(), "Enable sorting");
    EXPECT_EQ(dialog.cbxSortDescending->text(), "Sort list in descending order");
    // The row count has the same 1 to 99 and two-digit limits as the text height.
    ExpectRanges(dialog, {{"edtTextHeight", 1, 99, 2}, {"edtRowCount", 1, 99, 2}});
    EXPECT_EQ(dialog.TextHeight.Edit->text(), "13");
    EXPECT_EQ(dialog.RowCount.Edit->text(), "8");
    EXPECT_FALSE(dialog.cbxEnableSorting->isChecked());
    EXPECT_TRUE(dialog.cbxSortDescending->isChecked());
    // Sort descending is disabled while sorting is off, yet it still shows its stored check.
    EXPECT_FALSE(dialog.cbxSortDescending->isEnabled());

    dialog.cbxEnableSorting->click();
    EXPECT_TRUE(dialog.cbxSortDescending->isEnabled());
    dialog.RowCount.Edit->setText("20");
    dialog.TextHeight.Edit->setText("99");
    dialog.cbxSortDescending->setChecked(false);
    dialog.btnOK->click();
    // The order is TextHeight, RowCount, EnableSorting, SortDescending; 99 is the top of the text
    // height range.
    EXPECT_EQ(dialog.Properties, (TListProperties{99, 20, true, false}));

    TfrmVisualPropertiesList cancelled;
    cancelled.Properties = p;
    cancelled.show();
    cancelled.RowCount.Edit->setText("2");
    cancelled.cbxEnableSorting->setChecked(true);
    cancelled.btnCancel->click();
    EXPECT_EQ(cancelled.Properties, p);
}

TEST_F(VisualPropertiesDialogs, LabelShowsTheRecordAndOkWritesIt) {
    TfrmVisualPropertiesLabel dialog;
    TLabelProperties p;
    p.Text = "Server\nroom";
    p.TextHeight = 40;
    p.TextColor = clAqua;
    p.Alignment = 1;
    dialog.Properties = p;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Label Visual Properties");
    ExpectOkCancel(dialog, dialog.btnOK, dialog.btnCancel);
    const QStringList labels = LabelTexts(dialog);
    for (const char* text : {"Text:", "Height:", "Color:", "Alignment:"})
        EXPECT_TRUE(labels.contains(text)) << text;
    ExpectRanges(dialog, {{"edtHeight", 1, 99, 2}});
    // The label's text keeps its plain "\n" in the memo.
    EXPECT_EQ(dialog.memText->toPlainText(), "Server\nroom");
    EXPECT_EQ(dialog.Height.Edit->text(), "40");
    EXPECT_EQ(dialog.cbColor->Selected(), clAqua);
    // Alignment 1 shows as "Right", the same index order as in the text dialog.
    EXPECT_EQ(dialog.cbxAlignment->currentText(), "Right");

    dialog.memText->setPlainText("Rack 4");
    dialog.Height.Edit->setText("6");
    dialog.cbColor->Select(clLime);
    dialog.cbxAlignment->setCurrentIndex(2);
    dialog.btnOK->click();
    // The order is Text, TextHeight, TextColor, Alignment; combo index 2 gives Alignment 2.
    EXPECT_EQ(dialog.Properties, (TLabelProperties{"Rack 4", 6, clLime, 2}));

    TfrmVisualPropertiesLabel cancelled;
    cancelled.Properties = p;
    cancelled.show();
    cancelled.memText->setPlainText("x");
    cancelled.cbColor->Select(clRed);
    cancelled.btnCancel->click();
    // Only this Cancel checks result() as well as the record.
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.Properties, p);
}

} // namespace
} // namespace zt
