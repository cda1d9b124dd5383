/*
 * Edits the list's text height, row count and sorting in the usual cycle: the constructor builds
 * the controls once, FormShow fills them from Properties on each show, and btnOKClick writes them
 * back before accept. The descending-order box is usable only while sorting is enabled. The
 * toggled connection and FormShow's direct call to the same handler keep its enabling in step.
 */
#include "console/ui/visual/VisualPropertiesList.h"

#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

TfrmVisualPropertiesList::TfrmVisualPropertiesList(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("List Visual Properties");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 185, 145);
}

void TfrmVisualPropertiesList::BuildControls() {
    TextHeight = MakeNumberEdit(this, "TextHeight", kTextHeightRange, 2);
    RowCount = MakeNumberEdit(this, "RowCount", kListRowCountRange, 2);
    cbxEnableSorting = new QCheckBox("Enable sorting", this);
    cbxSortDescending = new QCheckBox("Sort list in descending order", this);

    auto* numbers = new QGridLayout;
    numbers->setHorizontalSpacing(4);
    numbers->addWidget(new QLabel("Text height:", this), 0, 0);
    numbers->addWidget(TextHeight.Edit, 0, 1);
    numbers->addWidget(TextHeight.UpDown, 0, 2);
    numbers->addWidget(new QLabel("Row count:", this), 1, 0);
    numbers->addWidget(RowCount.Edit, 1, 1);
    numbers->addWidget(RowCount.UpDown, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(numbers);
    layout->addWidget(cbxEnableSorting);
    layout->addWidget(cbxSortDescending);
    // The stretch takes the spare height of the fixed-size client area, keeping the fields at the
    // top and the buttons at the bottom.
    layout->addStretch(1);
    layout->addWidget(MakeOkCancelRow());

    connect(cbxEnableSorting, &QCheckBox::toggled, this, [this] { cbxEnableSortingClick(); });
}

void TfrmVisualPropertiesList::FormShow() {
    CenterOnScreen(this);
    ShowNumber(TextHeight.Edit, Properties.TextHeight);
    ShowNumber(RowCount.Edit, Properties.RowCount);
    cbxEnableSorting->setChecked(Properties.EnableSorting);
    cbxSortDescending->setChecked(Properties.SortDescending);
    // Called directly because setChecked emits toggled only when the state changes.
    cbxEnableSortingClick();
}

void TfrmVisualPropertiesList::cbxEnableSortingClick() {
    cbxSortDescending->setEnabled(cbxEnableSorting->isChecked());
}

void TfrmVisualPropertiesList::btnOKClick() {
    Properties.TextHeight = NumberOf(TextHeight);
    Properties.RowCount = NumberOf(RowCount);
    Properties.EnableSorting = cbxEnableSorting->isChecked();
    // SortDescending is stored even while sorting is off; the disabled box keeps its tick, so the
    // order comes back when sorting is turned on again.
    Properties.SortDescending = cbxSortDescending->isChecked();
    accept();
}

} // namespace zt
