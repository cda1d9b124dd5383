/*
 * Builds the General Options dialog, fills its controls from the stored settings each time it is
 * shown, and writes them back on OK. Each count field pairs an edit with an up-down, and the
 * up-down is bounded by the same range that OK later holds the typed value to. The port field has
 * no up-down, so only OK keeps it in range. OK changes every setting in one ChangeSettings call,
 * saves, runs the alarm-totals callback when one was given, and only then accepts. Nothing here
 * runs on Cancel.
 */
#include "console/ui/options/GeneralOptions.h"

#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

namespace {

// Values OK stores when the matching field holds no number: the SMTP port, the pop-up seconds and
// the history count.
constexpr int kDefaultSmtpPort = 25;
constexpr int kDefaultPopupSecs = 10;
constexpr int kDefaultRecordingCount = 2;

// maxDigits goes to the key filter: 4 for the history count, 5 for the port, 3 for the seconds. No
// range is applied here; OK does that.
QLineEdit* NumberEdit(int maxDigits, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    InstallDigitKeyFilter(edit, maxDigits);
    edit->setFixedWidth(49);
    return edit;
}

// The edit and its up-down side by side.
QHBoxLayout* WithUpDown(QLineEdit* edit, TUpDown* upDown) {
    auto* row = new QHBoxLayout;
    // No spacing, so the up-down sits directly against its edit.
    row->setSpacing(0);
    row->addWidget(edit);
    row->addWidget(upDown);
    return row;
}

} // namespace

// applyShowAlarmTotals may be empty; btnOKClick checks it before calling. The controls exist
// before FixClientSize fixes the client area at 277 by 313.
TfrmGeneralOptions::TfrmGeneralOptions(std::function<void()> applyShowAlarmTotals, QWidget* parent)
    : TOkCancelDialog(parent), applyShowAlarmTotals_(std::move(applyShowAlarmTotals)) {
    setWindowTitle("General Options");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 277, 313);
}

void TfrmGeneralOptions::BuildControls() {
    cbxShowConnectionsOnStartup = new QCheckBox("Show connections dialog on startup", this);
    cbxShowAlarmTotals = new QCheckBox("Show alarm totals", this);
    cbxExpandTree = new QCheckBox("Expand connection tree once connected", this);

    edtHistoryRecordingValue = NumberEdit(4, this);
    // The range values are converted to int for the widget and are the same
    // HistoryRecordingCountRange that OK holds the typed count to.
    udHistoryRecordingValue = new TUpDown(edtHistoryRecordingValue, int(HistoryRecordingCountRange.Min),
                                          int(HistoryRecordingCountRange.Max), this);
    cbxHistoryRecordingType = new QComboBox(this);
    // These texts are looked up from TimeUnitName when shown and passed to TimeUnitFromName on OK,
    // so each must stay a name both functions accept.
    cbxHistoryRecordingType->addItems({"Hours", "Days"});

    edtSMTPServer = new QLineEdit(this);
    // No up-down here: only OK holds the port to SMTPServerPortRange.
    edtSMTPServerPort = NumberEdit(5, this);
    edtFromEmailAddress = new QLineEdit(this);

    edtPopupSecs = NumberEdit(3, this);
    udPopupSecs = new TUpDown(edtPopupSecs, int(PopupMessageSecsRange.Min),
                              int(PopupMessageSecsRange.Max), this);

    auto* buttons = MakeOkCancelRow();

    auto* history = new QHBoxLayout;
    history->addWidget(new QLabel("Record history for:", this));
    history->addLayout(WithUpDown(edtHistoryRecordingValue, udHistoryRecordingValue));
    history->addWidget(cbxHistoryRecordingType);
    history->addStretch(1);

    auto* mail = new QGridLayout;
    mail->addWidget(new QLabel("SMTP server:", this), 0, 0);
    mail->addWidget(edtSMTPServer, 0, 1);
    mail->addWidget(new QLabel("Port:", this), 0, 2);
    mail->addWidget(edtSMTPServerPort, 0, 3);
    mail->addWidget(new QLabel("From email address:", this), 1, 0, 1, 4);
    mail->addWidget(edtFromEmailAddress, 2, 0, 1, 4);

    auto* popup = new QHBoxLayout;
    popup->addWidget(new QLabel("Show popup message for:", this));
    popup->addLayout(WithUpDown(edtPopupSecs, udPopupSecs));
    popup->addWidget(new QLabel("seconds", this));
    popup->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SectionHeader("Misc", this));
    layout->addWidget(cbxShowConnectionsOnStartup);
    layout->addWidget(cbxShowAlarmTotals);
    layout->addWidget(cbxExpandTree);
    layout->addWidget(SectionHeader("History", this));
    layout->addLayout(history);
    layout->addWidget(SectionHeader("Email Alarm Action", this));
    layout->addLayout(mail);
    layout->addWidget(SectionHeader("Popup Message Alarm Action", this));
    layout->addLayout(popup);
    layout->addStretch(1);
    layout->addWidget(buttons);

}

void TfrmGeneralOptions::FormShow() {
    CenterOnScreen(this);
    // Every control is refilled on each show, so text left in a cancelled earlier showing is
    // replaced by the stored values.
    const TSettings settings = GetSettings();
    cbxShowConnectionsOnStartup->setChecked(settings.ShowConnectionsOnStartup);
    cbxShowAlarmTotals->setChecked(settings.ShowAlarmTotals);
    cbxExpandTree->setChecked(settings.ExpandConnectionTree);
    // The stored span is split into count and unit. For example, a span of 2 days shows 2 in the
    // edit and selects "Days".
    edtHistoryRecordingValue->setText(QString::number(TimeSpanCount(settings.HistoryRecording)));
    cbxHistoryRecordingType->setCurrentIndex(cbxHistoryRecordingType->findText(
        QString::fromStdString(TimeUnitName(TimeSpanUnit(settings.HistoryRecording))),
        Qt::MatchFixedString)); // case-insensitive; another unit selects nothing
    edtSMTPServer->setText(QString::fromStdString(settings.SMTPServer));
    edtSMTPServerPort->setText(QString::number(settings.SMTPServerPort));
    edtFromEmailAddress->setText(QString::fromStdString(settings.FromEmailAddress));
    edtPopupSecs->setText(QString::number(settings.PopupMessageSecs));
}

// What was typed is held to the range the up-downs give (and the settings reader holds the
// stored value to): no history kept for 0 hours, no pop-up shown for 0 seconds, no port past
// the last one. A field that holds no number takes the default.
void TfrmGeneralOptions::btnOKClick() {
    // Read before ChangeSettings. With no item selected this is an empty text.
    const std::string unitText = cbxHistoryRecordingType->currentText().toStdString();
    // Turns an edit's text into an int within range, or into fallback when the text holds no
    // number. For example, an empty port field gives 25.
    const auto held = [](const QLineEdit* edit, TIntRange range, int fallback) {
        return int(IntegerHeldTo(edit->text().toStdString(), range, fallback));
    };
    // The count is narrowed to uint16_t for MakeTimeSpan, which keeps its value only while
    // HistoryRecordingCountRange lies within 0 to 65535.
    const int count = held(edtHistoryRecordingValue, HistoryRecordingCountRange, kDefaultRecordingCount);
    ChangeSettings([&](TSettings& s) {
        s.ShowConnectionsOnStartup = cbxShowConnectionsOnStartup->isChecked();
        s.ShowAlarmTotals = cbxShowAlarmTotals->isChecked();
        s.ExpandConnectionTree = cbxExpandTree->isChecked();
        s.HistoryRecording = MakeTimeSpan(uint16_t(count), TimeUnitFromName(unitText));
        s.SMTPServer = edtSMTPServer->text().toStdString();
        s.SMTPServerPort = held(edtSMTPServerPort, SMTPServerPortRange, kDefaultSmtpPort);
        s.FromEmailAddress = edtFromEmailAddress->text().toStdString();
        s.PopupMessageSecs = held(edtPopupSecs, PopupMessageSecsRange, kDefaultPopupSecs);
    });
    // Saving comes after every field is stored. The alarms view is told next, and the dialog is
    // accepted last.
    SaveSettingsShowingFailure();
    if (applyShowAlarmTotals_)
        applyShowAlarmTotals_();
    accept();
}

} // namespace zt
