/*
 * The chart visual properties dialog. FormShow loads every control from the working record
 * Properties and then sets which controls are enabled. The check-box handlers enable dependent
 * controls only while their box is checked. btnOKClick first checks the legend width against its
 * up-down, then writes every control back into Properties and accepts. The legend width is the
 * only number checked here; the others are read with NumberOf, so an empty edit stores its
 * up-down's minimum.
 */
#include "console/ui/visual/VisualPropertiesChart.h"

#include "common/TextUtil.h"
#include "console/core/Misc.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

namespace {

// A caption, the edit and its up-down, and an optional unit text or list after them.
QHBoxLayout* NumberRow(QLabel* caption, const TNumberEdit& number, QWidget* after = nullptr) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(caption);
    // The stretch pushes each edit and up-down to the right edge, so the number rows line up under
    // one another.
    row->addStretch(1);
    row->addWidget(number.Edit);
    row->addWidget(number.UpDown);
    if (after)
        row->addWidget(after);
    return row;
}

} // namespace

TfrmVisualPropertiesChart::TfrmVisualPropertiesChart(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Chart Visual Properties");
    SetDialogBorder(this);
    BuildControls();
    // Sized after BuildControls, once the layout exists.
    FixClientSize(this, 285, 529);
}

void TfrmVisualPropertiesChart::BuildControls() {
    cbxTitleVisible = new QCheckBox("Title visible", this);
    lblTitle = new QLabel("Title:", this);
    edtTitle = new QLineEdit(this);
    cbxLegendVisible = new QCheckBox("Legend visible", this);
    cbxCustomLegend = new QCheckBox("Custom legend", this);
    memCustomLegendText = new QPlainTextEdit(this);
    lblLegendPercentWidth = new QLabel("Maximum legend width:", this);
    // The edit and up-down are also kept in their own fields, because cbxLegendVisibleClick and
    // the width checks use them directly.
    LegendPercentWidth = MakeNumberEdit(this, "LegendPercentWidth", kLegendPercentWidthRange, 3);
    edtLegendPercentWidth = LegendPercentWidth.Edit;
    udLegendPercentWidth = LegendPercentWidth.UpDown;
    lblPercent = new QLabel("%", this);
    cbxLeftAxisLabelVisible = new QCheckBox("Left axis label visible", this);
    lblLeftAxisLabel = new QLabel("Left axis label:", this);
    edtLeftAxisLabel = new QLineEdit(this);
    TextHeight = MakeNumberEdit(this, "TextHeight", kTextHeightRange, 2);
    // The axis values and legend heights share one range.
    AxisValuesTextHeight = MakeNumberEdit(this, "AxisValuesTextHeight", kChartSmallTextHeightRange, 2);
    LegendTextHeight = MakeNumberEdit(this, "LegendTextHeight", kChartSmallTextHeightRange, 2);
    TimeSpanValue = MakeNumberEdit(this, "TimeSpanValue", kChartTimeSpanValueRange, 4);
    cbxTimeSpanType = new QComboBox(this);
    // FormShow selects an item by its text and btnOKClick reads the unit back from the selected
    // text, so no index stands for a unit.
    cbxTimeSpanType->addItems({"seconds", "minutes", "hours"});
    LineWidth = MakeNumberEdit(this, "LineWidth", kChartLineWidthRange, 2);
    cbxAutosizeMin = new QCheckBox("Autosize minimum to visible history", this);
    cbxAutosizeMax = new QCheckBox("Autosize maximum to visible history", this);

    auto* title = new QHBoxLayout;
    title->addWidget(lblTitle);
    title->addWidget(edtTitle, 1);
    auto* axisLabel = new QHBoxLayout;
    axisLabel->addWidget(lblLeftAxisLabel);
    axisLabel->addWidget(edtLeftAxisLabel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SectionHeader("Title, Legend & Left Axis", this));
    layout->addWidget(cbxTitleVisible);
    layout->addLayout(title);
    layout->addWidget(cbxLegendVisible);
    layout->addWidget(cbxCustomLegend);
    layout->addWidget(memCustomLegendText, 1);
    layout->addLayout(NumberRow(lblLegendPercentWidth, LegendPercentWidth, lblPercent));
    layout->addWidget(cbxLeftAxisLabelVisible);
    layout->addLayout(axisLabel);
    layout->addWidget(SectionHeader("Text Height", this));
    layout->addLayout(NumberRow(new QLabel("Title text height:", this), TextHeight));
    layout->addLayout(NumberRow(new QLabel("Axis values text height:", this), AxisValuesTextHeight));
    layout->addLayout(NumberRow(new QLabel("Legend text height:", this), LegendTextHeight));
    layout->addWidget(SectionHeader("Other", this));
    layout->addLayout(NumberRow(new QLabel("Time span:", this), TimeSpanValue, cbxTimeSpanType));
    layout->addLayout(NumberRow(new QLabel("Line width:", this), LineWidth));
    layout->addWidget(cbxAutosizeMin);
    layout->addWidget(cbxAutosizeMax);
    layout->addWidget(MakeOkCancelRow());

    // toggled fires only when the checked state changes, which is why FormShow also calls these
    // handlers itself.
    connect(cbxTitleVisible, &QCheckBox::toggled, this, [this] { cbxTitleVisibleClick(); });
    connect(cbxLeftAxisLabelVisible, &QCheckBox::toggled, this,
            [this] { cbxLeftAxisLabelVisibleClick(); });
    connect(cbxLegendVisible, &QCheckBox::toggled, this, [this] { cbxLegendVisibleClick(); });
    connect(cbxCustomLegend, &QCheckBox::toggled, this, [this] { cbxCustomLegendClick(); });
}

void TfrmVisualPropertiesChart::FormShow() {
    CenterOnScreen(this);
    const TChartProperties& p = Properties;
    cbxTitleVisible->setChecked(p.TitleVisible);
    edtTitle->setText(QString::fromStdString(p.Title));
    cbxLegendVisible->setChecked(p.LegendVisible);
    cbxCustomLegend->setChecked(p.CustomLegend);
    ShowMemoText(memCustomLegendText, p.CustomLegendText);
    ShowNumber(edtLegendPercentWidth, p.LegendPercentWidth);
    cbxLeftAxisLabelVisible->setChecked(p.LeftAxisLabelVisible);
    edtLeftAxisLabel->setText(QString::fromStdString(p.LeftAxisLabel));
    ShowNumber(TextHeight.Edit, p.TextHeight);
    ShowNumber(AxisValuesTextHeight.Edit, p.AxisValuesTextHeight);
    ShowNumber(LegendTextHeight.Edit, p.LegendTextHeight);
    ShowNumber(TimeSpanValue.Edit, p.TimeSpanValue);
    // A span in days has no entry: nothing is selected.
    cbxTimeSpanType->setCurrentIndex(cbxTimeSpanType->findText(
        QString::fromStdString(LowerCase(TimeUnitName(p.TimeSpanUnit))), Qt::MatchExactly));
    ShowNumber(LineWidth.Edit, p.LineWidth);
    cbxAutosizeMin->setChecked(p.AutosizeMin);
    cbxAutosizeMax->setChecked(p.AutosizeMax);
    // Called explicitly because setChecked emits nothing when a box's state is unchanged, yet the
    // enabled states must match the loaded record.
    cbxTitleVisibleClick();
    cbxLeftAxisLabelVisibleClick();
    // This also runs cbxCustomLegendClick, so the memo's state is set as well.
    cbxLegendVisibleClick();
}

void TfrmVisualPropertiesChart::cbxTitleVisibleClick() {
    const bool visible = cbxTitleVisible->isChecked();
    lblTitle->setEnabled(visible);
    edtTitle->setEnabled(visible);
}

void TfrmVisualPropertiesChart::cbxLeftAxisLabelVisibleClick() {
    const bool visible = cbxLeftAxisLabelVisible->isChecked();
    lblLeftAxisLabel->setEnabled(visible);
    edtLeftAxisLabel->setEnabled(visible);
}

void TfrmVisualPropertiesChart::cbxLegendVisibleClick() {
    const bool visible = cbxLegendVisible->isChecked();
    // The up-down is disabled along with its edit, so a hidden legend's width cannot be stepped
    // either.
    for (QWidget* control : std::initializer_list<QWidget*>{
             cbxCustomLegend, lblLegendPercentWidth, lblPercent, edtLegendPercentWidth,
             udLegendPercentWidth})
        control->setEnabled(visible);
    // The memo depends on both boxes, so it is re-evaluated whenever legend visibility changes.
    cbxCustomLegendClick();
}

void TfrmVisualPropertiesChart::cbxCustomLegendClick() {
    // Example: with Custom legend checked but Legend visible unchecked, the memo stays disabled.
    memCustomLegendText->setEnabled(cbxCustomLegend->isChecked() && cbxLegendVisible->isChecked());
}

bool TfrmVisualPropertiesChart::LegendWidthTyped() const {
    const std::optional<int> width = NumberFromText(edtLegendPercentWidth->text());
    // Empty or non-numeric text gives no value and counts as untyped; a number outside the
    // up-down's limits counts the same.
    return width && *width >= udLegendPercentWidth->Min() && *width <= udLegendPercentWidth->Max();
}

// Checked when OK is pressed, by mouse or by keyboard alike, so that a width outside the
// up-down's limits never reaches the record. A hidden legend's width box is disabled: a width
// the user cannot mend there refuses nothing (the record keeps its width, see btnOKClick).
bool TfrmVisualPropertiesChart::LegendWidthInRange() {
    if (!cbxLegendVisible->isChecked() || LegendWidthTyped())
        return true;
    const int min = udLegendPercentWidth->Min(), max = udLegendPercentWidth->Max();
    // The CR LF splits the warning over two lines in the box.
    WarnAndRefocus(edtLegendPercentWidth, "Maximum legend width must have a minimum of " +
                                              std::to_string(min) + " and a\r\nmaximum of " +
                                              std::to_string(max) + ".");
    return false;
}

void TfrmVisualPropertiesChart::btnOKClick() {
    if (!LegendWidthInRange())
        return;
    TChartProperties& p = Properties;
    p.TitleVisible = cbxTitleVisible->isChecked();
    p.Title = edtTitle->text().toStdString();
    p.LegendVisible = cbxLegendVisible->isChecked();
    p.CustomLegend = cbxCustomLegend->isChecked();
    p.CustomLegendText = MemoText(memCustomLegendText);
    // With the legend hidden and the width invalid, the record keeps its old width; a valid width
    // is stored even while the legend is hidden.
    if (LegendWidthTyped())
        p.LegendPercentWidth = NumberOf(LegendPercentWidth);
    p.LeftAxisLabelVisible = cbxLeftAxisLabelVisible->isChecked();
    p.LeftAxisLabel = edtLeftAxisLabel->text().toStdString();
    // These numbers are not range-checked here; an edit left empty stores its up-down's minimum.
    p.TextHeight = NumberOf(TextHeight);
    p.AxisValuesTextHeight = NumberOf(AxisValuesTextHeight);
    p.LegendTextHeight = NumberOf(LegendTextHeight);
    // The field is 16 bits; the edit allows at most four digits, so up to 9999, which fits.
    p.TimeSpanValue = uint16_t(NumberOf(TimeSpanValue));
    p.TimeSpanUnit = TimeUnitFromName(cbxTimeSpanType->currentText().toStdString());
    p.LineWidth = NumberOf(LineWidth);
    p.AutosizeMin = cbxAutosizeMin->isChecked();
    p.AutosizeMax = cbxAutosizeMax->isChecked();
    // Called only after every field is written, so the caller takes back a complete record after
    // OK.
    accept();
}

} // namespace zt
