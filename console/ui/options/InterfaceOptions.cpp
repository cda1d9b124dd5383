/*
 * Builds the Interface Options dialog, fills it from the settings when shown, and stores it back
 * on OK. Snap spacing is kept as a track bar position that indexes SnapSpaceSteps: FormShow turns
 * the stored percentage into a position, and the label and OK turn the position back into that
 * percentage. An event filter watches the picture file edit so that moving focus away from it
 * warns about a missing file. The "Display graphic file" box enables or disables the edit and its
 * browse button. OK writes all fields in one ChangeSettings call, saves, and then runs the
 * background callback when one was given.
 */
#include "console/ui/options/InterfaceOptions.h"

#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace zt {

namespace {

// Horizontal, range 0 to max, ticks below; callers set the page step and tick interval themselves.
QSlider* TrackBar(int max, QWidget* parent) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(0, max);
    bar->setTickPosition(QSlider::TicksBelow);
    return bar;
}

// The shortest decimal form: 12.5, 50, 0.625.
QString PercentText(double value) { return QString::number(value, 'g', 15) + "%"; }

// Returns the position whose step equals space exactly; for example, 12.5 gives 3. A spacing not
// in the table falls back to position 0, which is 50%.
int SnapStepOf(double space) {
    for (size_t i = 0; i < SnapSpaceSteps.size(); ++i)
        if (SnapSpaceSteps[i] == space)
            return int(i);
    return 0;
}

} // namespace

// Qt filter syntax: entries are separated by ";;", and the first entry is the one selected when
// the file dialog opens.
const char* const TfrmInterfaceOptions::BackgroundFilter =
    "All (*.jpg *.bmp);;JPEG Image File (*.jpg);;Bitmaps (*.bmp)";

TfrmInterfaceOptions::TfrmInterfaceOptions(std::function<void()> applyBackground, QWidget* parent)
    : TOkCancelDialog(parent), applyBackground_(std::move(applyBackground)) {
    setWindowTitle("Interface Options");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 257, 0); // as high as its controls: a taller form left an empty band
}

void TfrmInterfaceOptions::BuildControls() {
    cbxSmoothEdges =
        new QCheckBox("Smooth edges on text (antialiasing) when enough space available", this);
    cbxThresholdsOnCharts = new QCheckBox(
        "Show metric threshold colors on charts when legend item is selected", this);
    // 0 to 100, with 10 per page step and per tick, matching the percent shown in
    // lblPanelBrightness.
    tbPanelBrightness = TrackBar(100, this);
    tbPanelBrightness->setPageStep(10);
    tbPanelBrightness->setTickInterval(10);
    lblPanelBrightness = new QLabel(this);
    // One position per step, 0 to 15 for the 16 entries. QSlider keeps its value inside that
    // range, so the value is a valid index into SnapSpaceSteps.
    tbSnapSpace = TrackBar(int(SnapSpaceSteps.size()) - 1, this);
    tbSnapSpace->setPageStep(1);
    lblSnapSpace = new QLabel(this);
    cbSnapPointsColor = new TColorBox(this);
    cbxDisplayPic = new QCheckBox("Display graphic file:", this);
    edtBackgroundPicFile = new QLineEdit(this);
    // The dialog filters the edit's events to catch focus leaving it; see eventFilter.
    edtBackgroundPicFile->installEventFilter(this);
    sbBackgroundPicSelect = new QToolButton(this);
    sbBackgroundPicSelect->setText("...");
    auto* buttons = MakeOkCancelRow();

    auto* brightness = new QHBoxLayout;
    brightness->addWidget(tbPanelBrightness, 1);
    brightness->addWidget(lblPanelBrightness);

    auto* snap = new QGridLayout;
    snap->addWidget(new QLabel("Spacing:", this), 0, 0);
    snap->addWidget(tbSnapSpace, 0, 1);
    snap->addWidget(lblSnapSpace, 0, 2);
    snap->addWidget(new QLabel("Color:", this), 1, 0);
    snap->addWidget(cbSnapPointsColor, 1, 1, 1, 2);

    auto* picture = new QHBoxLayout;
    picture->addWidget(edtBackgroundPicFile, 1);
    picture->addWidget(sbBackgroundPicSelect);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SectionHeader("Misc", this));
    layout->addWidget(cbxSmoothEdges);
    layout->addWidget(cbxThresholdsOnCharts);
    layout->addWidget(new QLabel("Panel background brightness:", this));
    layout->addLayout(brightness);
    layout->addWidget(SectionHeader("Snap Points", this));
    layout->addLayout(snap);
    layout->addWidget(SectionHeader("Background Bitmap", this));
    layout->addWidget(cbxDisplayPic);
    layout->addLayout(picture);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // valueChanged fires only when the position actually changes, which is why FormShow calls the
    // label updaters itself.
    connect(tbSnapSpace, &QSlider::valueChanged, this, [this] { tbSnapSpaceChange(); });
    connect(tbPanelBrightness, &QSlider::valueChanged, this, [this] { tbPanelBrightnessChange(); });
    connect(cbxDisplayPic, &QCheckBox::toggled, this, [this] { cbxDisplayPicClick(); });
    connect(sbBackgroundPicSelect, &QToolButton::clicked, this, [this] { sbBackgroundPicSelectClick(); });
}

// The event is never consumed: after the check it passes on to QDialog's filter, so the edit still
// handles its own focus change.
bool TfrmInterfaceOptions::eventFilter(QObject* watched, QEvent* event) {
    // Focus moving to another control of this dialog; not the window losing activation
    // (which the warning box itself would cause).
    if (watched == edtBackgroundPicFile && event->type() == QEvent::FocusOut) {
        // The cast holds because FocusOut events are QFocusEvents.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            edtBackgroundPicFileExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmInterfaceOptions::FormShow() {
    CenterOnScreen(this);
    const TSettings settings = GetSettings();
    // A stored spacing that is not among the steps shows as position 0, and OK would then store
    // 50.
    tbSnapSpace->setValue(SnapStepOf(settings.SnapPointsSpace));
    tbSnapSpaceChange(); // also when the position did not change
    cbxSmoothEdges->setChecked(settings.SmoothEdges);
    cbxThresholdsOnCharts->setChecked(settings.ThresholdsOnCharts);
    // QSlider clamps setValue to 0 to 100, so a stored brightness outside that range shows at the
    // nearer end.
    tbPanelBrightness->setValue(settings.PanelBrightness);
    tbPanelBrightnessChange();
    cbSnapPointsColor->Select(settings.SnapPointsColor);
    cbxDisplayPic->setChecked(settings.ShowBackgroundPic);
    edtBackgroundPicFile->setText(QString::fromStdString(settings.BackgroundPicFile));
    // Called directly because toggled fires only on a change; this sets the enabled state of the
    // edit and button for the loaded value.
    cbxDisplayPicClick();
}

void TfrmInterfaceOptions::tbSnapSpaceChange() {
    lblSnapSpace->setText(PercentText(SnapSpaceSteps[size_t(tbSnapSpace->value())]));
}

void TfrmInterfaceOptions::tbPanelBrightnessChange() {
    lblPanelBrightness->setText(QString::number(tbPanelBrightness->value()) + "%");
}

void TfrmInterfaceOptions::cbxDisplayPicClick() {
    const bool enabled = cbxDisplayPic->isChecked();
    edtBackgroundPicFile->setEnabled(enabled);
    sbBackgroundPicSelect->setEnabled(enabled);
}

void TfrmInterfaceOptions::sbBackgroundPicSelectClick() {
    // Opens in the folder of the path now in the edit. A cancelled dialog returns an empty name
    // and leaves the edit as it was.
    const QString fileName = QFileDialog::getOpenFileName(
        this, {}, QFileInfo(edtBackgroundPicFile->text()).path(), BackgroundFilter);
    if (!fileName.isEmpty())
        edtBackgroundPicFile->setText(fileName);
}

void TfrmInterfaceOptions::edtBackgroundPicFileExit() {
    // Only a warning: the text stays, and OK stores it even when no file exists there. isFile is
    // false for a folder, an empty text or a missing path, so each of these warns.
    if (!QFileInfo(edtBackgroundPicFile->text()).isFile())
        Notifier().ShowBox(TBoxKind::Warning,
                           "The background bitmap file you have specified does not exist.");
}

void TfrmInterfaceOptions::btnOKClick() {
    ChangeSettings([this](TSettings& s) {
        s.SmoothEdges = cbxSmoothEdges->isChecked();
        s.ThresholdsOnCharts = cbxThresholdsOnCharts->isChecked();
        s.PanelBrightness = tbPanelBrightness->value();
        // The position maps back through the same table that FormShow used.
        s.SnapPointsSpace = SnapSpaceSteps[size_t(tbSnapSpace->value())];
        s.SnapPointsColor = cbSnapPointsColor->Selected();
        s.ShowBackgroundPic = cbxDisplayPic->isChecked();
        s.BackgroundPicFile = edtBackgroundPicFile->text().toStdString();
    });
    SaveSettingsShowingFailure();
    // May be empty. It runs only after the settings are changed and saved.
    if (applyBackground_)
        applyBackground_();
    accept();
}

} // namespace zt
