/*
 * One dialog class serves five item widgets. Each subclass passes a TItemDialogLayout and two
 * lambdas that translate between its own Properties record and the shared TItemVisualValues.
 * BuildControls creates the min & max height edit and the maximum-value box only when the layout
 * asks for them, and every later step tests those controls rather than the layout. FormShow loads
 * through load_ and fills the controls. btnOKClick refuses a zero count, then gathers the controls
 * and hands them to store_, so Properties changes only on an accepted OK.
 */
#include "console/ui/visual/VisualPropertiesItem.h"

#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

// Field order is caption, count name, vertical caption, zero-count warning, HasMaxValue,
// HasMinMaxTextHeight, CustomTextAlwaysEnabled, then client width and height.
const TItemDialogLayout kContainerDialogLayout = {
    "Container Visual Properties", "NoOfContainers", "Display containers vertically",
    "Max number of containers must be greater than 0.", true, false, false, 217, 305};
const TItemDialogLayout kSpinnerDialogLayout = {
    "Spinner Visual Properties", "NoOfSpinners", "Display spinners vertically",
    "Max number of spinners must be greater than 0.", true, false, false, 217, 305};
const TItemDialogLayout kBouncerDialogLayout = {
    "Bouncer Visual Properties", "NoOfBouncers", "Display gauges vertically",
    "Max number of bouncers must be greater than 0.", true, false, false, 217, 305};
// Only the gauge drops the maximum-value box, adds the min & max height edit and keeps its custom
// text always enabled; its client area is 8 pixels taller, 313 against 305.
const TItemDialogLayout kGaugeDialogLayout = {
    "Gauge Visual Properties", "NoOfGauges", "Display gauges vertically",
    "Max number of gauges must be greater than 0.", false, true, true, 217, 313};
const TItemDialogLayout kSpeedometerDialogLayout = {
    "Speedometer Visual Properties", "NoOfGauges", "Display gauges vertically",
    "Max number of gauges must be greater than 0.", true, false, false, 217, 305};

namespace {

// The records differ in the count's name and in which of ShowMaxValue and MinMaxTextHeight
// they have.
template <class Record>
TItemVisualValues ValuesOf(const Record& r, int32_t Record::*count) {
    // v starts from TItemVisualValues' defaults, so a field the record lacks stays 0 or false.
    TItemVisualValues v;
    v.Vertical = r.Vertical;
    // count points at the record's own count member, e.g. &TGaugeProperties::MaxGauges, so
    // r.*count reads MaxGauges for a gauge.
    v.MaxCount = r.*count;
    v.TextHeight = r.TextHeight;
    // With if constexpr and a requires-expression, the copy is compiled only for records that have
    // the member and discarded for the rest, so one template fits all five record types.
    if constexpr (requires { r.MinMaxTextHeight; })
        v.MinMaxTextHeight = r.MinMaxTextHeight;
    if constexpr (requires { r.ShowMaxValue; })
        v.ShowMaxValue = r.ShowMaxValue;
    v.ShowCustomText = r.ShowCustomText;
    v.CustomText = r.CustomText;
    v.ShowInstanceText = r.ShowInstanceText;
    return v;
}

// The reverse of ValuesOf. A value whose member the record lacks is dropped, and the record's
// other members are left as they were.
template <class Record>
void StoreValues(const TItemVisualValues& v, Record& r, int32_t Record::*count) {
    r.Vertical = v.Vertical;
    r.*count = v.MaxCount;
    r.TextHeight = v.TextHeight;
    if constexpr (requires { r.MinMaxTextHeight; })
        r.MinMaxTextHeight = v.MinMaxTextHeight;
    if constexpr (requires { r.ShowMaxValue; })
        r.ShowMaxValue = v.ShowMaxValue;
    r.ShowCustomText = v.ShowCustomText;
    r.CustomText = v.CustomText;
    r.ShowInstanceText = v.ShowInstanceText;
}

// caption may be null, as for the count row, whose caption is the wrapped label above it; the
// stretch pushes the edit and its up-down to the right edge.
QHBoxLayout* NumberRow(QLabel* caption, const TNumberEdit& number) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    if (caption)
        row->addWidget(caption);
    row->addStretch(1);
    row->addWidget(number.Edit);
    row->addWidget(number.UpDown);
    return row;
}

} // namespace

// layout_ is kept by reference, so the TItemDialogLayout must outlive the dialog; the subclasses
// pass namespace-scope constants. load and store capture the subclass's this, which is safe only
// because they are called from FormShow and btnOKClick, after the subclass's Properties has been
// constructed.
TfrmItemVisualProperties::TfrmItemVisualProperties(const TItemDialogLayout& layout,
                                                   std::function<TItemVisualValues()> load,
                                                   std::function<void(const TItemVisualValues&)> store,
                                                   QWidget* parent)
    : TOkCancelDialog(parent), layout_(layout), load_(std::move(load)), store_(std::move(store)) {
    setWindowTitle(layout.Caption);
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, layout.ClientWidth, layout.ClientHeight);
}

void TfrmItemVisualProperties::BuildControls() {
    lblCount = new QLabel("Max number of components when showing all instances:", this);
    lblCount->setWordWrap(true);
    Count = MakeNumberEdit(this, layout_.CountName, kItemCountRange, 2);
    cbxVertical = new QCheckBox(layout_.VerticalCaption, this);
    TextHeight = MakeNumberEdit(this, "TextHeight", kTextHeightRange, 2);
    // Without this part of the layout, lblMinMaxTextHeight stays null and MinMaxTextHeight is not
    // made. Layout building tests the label, and FormShow and btnOKClick test
    // MinMaxTextHeight.Edit.
    if (layout_.HasMinMaxTextHeight) {
        lblMinMaxTextHeight = new QLabel("Min & max text height:", this);
        MinMaxTextHeight = MakeNumberEdit(this, "MinMaxTextHeight", kTextHeightRange, 2);
    }
    cbxShowInstanceText = new QCheckBox("Display instance text", this);
    if (layout_.HasMaxValue)
        cbxShowMaxValue = new QCheckBox("Display maximum value", this);
    cbxShowCustomText = new QCheckBox("Custom text:", this);
    memCustomText = new QPlainTextEdit(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SectionHeader("Display", this));
    layout->addWidget(lblCount);
    layout->addLayout(NumberRow(nullptr, Count));
    layout->addWidget(cbxVertical);
    layout->addWidget(SectionHeader("Text", this));
    layout->addLayout(NumberRow(new QLabel("Text height:", this), TextHeight));
    if (lblMinMaxTextHeight)
        layout->addLayout(NumberRow(lblMinMaxTextHeight, MinMaxTextHeight));
    layout->addWidget(cbxShowInstanceText);
    if (cbxShowMaxValue)
        layout->addWidget(cbxShowMaxValue);
    layout->addWidget(cbxShowCustomText);
    layout->addWidget(memCustomText, 1);
    layout->addWidget(MakeOkCancelRow());

    // With CustomTextAlwaysEnabled nothing is connected, and cbxShowCustomTextClick keeps the memo
    // enabled whatever the box shows.
    if (!layout_.CustomTextAlwaysEnabled)
        connect(cbxShowCustomText, &QCheckBox::toggled, this, [this] { cbxShowCustomTextClick(); });
    OnControlExit(Count.Edit, [this] { edtCountExit(); }, {btnOK, btnCancel});
}

void TfrmItemVisualProperties::FormShow() {
    CenterOnScreen(this);
    // load_ reads the subclass's Properties afresh on every show, so changes made to it between
    // shows appear.
    const TItemVisualValues v = load_();
    ShowNumber(Count.Edit, v.MaxCount);
    cbxVertical->setChecked(v.Vertical);
    ShowNumber(TextHeight.Edit, v.TextHeight);
    if (MinMaxTextHeight.Edit)
        ShowNumber(MinMaxTextHeight.Edit, v.MinMaxTextHeight);
    cbxShowInstanceText->setChecked(v.ShowInstanceText);
    if (cbxShowMaxValue)
        cbxShowMaxValue->setChecked(v.ShowMaxValue);
    cbxShowCustomText->setChecked(v.ShowCustomText);
    ShowMemoText(memCustomText, v.CustomText);
    // Called directly because setChecked emits toggled only on a change, and with
    // CustomTextAlwaysEnabled there is no connection at all.
    cbxShowCustomTextClick();
}

void TfrmItemVisualProperties::cbxShowCustomTextClick() {
    // E.g. gauge: enabled with the box unticked; container: enabled only while ticked.
    memCustomText->setEnabled(layout_.CustomTextAlwaysEnabled || cbxShowCustomText->isChecked());
}

void TfrmItemVisualProperties::edtCountExit() {
    // This compares the raw text with "0", so "00" passes here; btnOKClick checks the parsed
    // number as well.
    if (Count.Edit->text() == "0")
        WarnAndRefocus(Count.Edit, layout_.ZeroCountMessage);
}

void TfrmItemVisualProperties::btnOKClick() {
    // A count of nought would show no item at all for an all-instances metric.
    if (NumberOf(Count) == 0) {
        // Returning without accept() keeps the dialog open and leaves Properties untouched.
        WarnAndRefocus(Count.Edit, layout_.ZeroCountMessage);
        return;
    }
    // v is built fresh rather than from load_, so a field with no control in this layout goes out
    // as its default.
    TItemVisualValues v;
    v.MaxCount = NumberOf(Count);
    v.Vertical = cbxVertical->isChecked();
    v.TextHeight = NumberOf(TextHeight);
    if (MinMaxTextHeight.Edit)
        v.MinMaxTextHeight = NumberOf(MinMaxTextHeight);
    v.ShowInstanceText = cbxShowInstanceText->isChecked();
    if (cbxShowMaxValue)
        v.ShowMaxValue = cbxShowMaxValue->isChecked();
    v.ShowCustomText = cbxShowCustomText->isChecked();
    v.CustomText = MemoText(memCustomText);
    // store_ writes into the subclass's Properties; only after that does accept() close the
    // dialog.
    store_(v);
    accept();
}

// The five subclass constructors differ only in the layout constant and the count member passed to
// ValuesOf and StoreValues.
TfrmVisualPropertiesContainer::TfrmVisualPropertiesContainer(QWidget* parent)
    : TfrmItemVisualProperties(
          kContainerDialogLayout,
          [this] { return ValuesOf(Properties, &TContainerProperties::MaxContainers); },
          [this](const TItemVisualValues& v) {
              StoreValues(v, Properties, &TContainerProperties::MaxContainers);
          },
          parent) {}

TfrmVisualPropertiesSpinner::TfrmVisualPropertiesSpinner(QWidget* parent)
    : TfrmItemVisualProperties(
          kSpinnerDialogLayout,
          [this] { return ValuesOf(Properties, &TSpinnerProperties::MaxSpinners); },
          [this](const TItemVisualValues& v) {
              StoreValues(v, Properties, &TSpinnerProperties::MaxSpinners);
          },
          parent) {}

TfrmVisualPropertiesBouncer::TfrmVisualPropertiesBouncer(QWidget* parent)
    : TfrmItemVisualProperties(
          kBouncerDialogLayout,
          [this] { return ValuesOf(Properties, &TBouncerProperties::MaxBouncers); },
          [this](const TItemVisualValues& v) {
              StoreValues(v, Properties, &TBouncerProperties::MaxBouncers);
          },
          parent) {}

TfrmVisualPropertiesGauge::TfrmVisualPropertiesGauge(QWidget* parent)
    : TfrmItemVisualProperties(
          kGaugeDialogLayout,
          [this] { return ValuesOf(Properties, &TGaugeProperties::MaxGauges); },
          [this](const TItemVisualValues& v) {
              StoreValues(v, Properties, &TGaugeProperties::MaxGauges);
          },
          parent) {}

// The needle gauge uses the speedometer layout and record.
TfrmVisualPropertiesNeedleGauge::TfrmVisualPropertiesNeedleGauge(QWidget* parent)
    : TfrmItemVisualProperties(
          kSpeedometerDialogLayout,
          [this] { return ValuesOf(Properties, &TSpeedometerProperties::MaxGauges); },
          [this](const TItemVisualValues& v) {
              StoreValues(v, Properties, &TSpeedometerProperties::MaxGauges);
          },
          parent) {}

} // namespace zt
