/*
 * Builds and runs the table dialog in three steps. The constructor lays out the controls once.
 * FormShow copies Properties into them each time the dialog opens, and btnOKClick copies them back
 * into Properties before accepting, so Cancel leaves Properties as it was. The custom-titles memo
 * is usable only while its check box is ticked.
 */
#include "console/ui/visual/VisualPropertiesGrid.h"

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

TfrmVisualPropertiesGrid::TfrmVisualPropertiesGrid(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Table Visual Properties");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 201, 221);
}

void TfrmVisualPropertiesGrid::BuildControls() {
    TextHeight = MakeNumberEdit(this, "TextHeight", kTextHeightRange, 2);
    cbxCustomColumnTitles = new QCheckBox("Custom column titles", this);
    memCustomColumnTitles = new QPlainTextEdit(this);
    cbxAutosizeColumns = new QCheckBox("Autosize columns", this);

    auto* height = new QHBoxLayout;
    height->setSpacing(4);
    height->addWidget(new QLabel("Text height:", this));
    height->addStretch(1);
    height->addWidget(TextHeight.Edit);
    height->addWidget(TextHeight.UpDown);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(height);
    layout->addWidget(cbxCustomColumnTitles);
    layout->addWidget(memCustomColumnTitles, 1);
    layout->addWidget(cbxAutosizeColumns);
    layout->addWidget(MakeOkCancelRow());

    // The toggled connection keeps the memo's enabling in step while the dialog is open.
    connect(cbxCustomColumnTitles, &QCheckBox::toggled, this, [this] { cbxCustomColumnTitlesClick(); });
}

void TfrmVisualPropertiesGrid::FormShow() {
    CenterOnScreen(this);
    ShowNumber(TextHeight.Edit, Properties.TextHeight);
    cbxCustomColumnTitles->setChecked(Properties.CustomColTitles);
    ShowMemoText(memCustomColumnTitles, Properties.ColTitles);
    cbxAutosizeColumns->setChecked(Properties.AutosizeColumns);
    // setChecked emits toggled only when the state changes, so FormShow calls the handler itself;
    // otherwise a record whose box already matched would keep the memo's enabling from the last
    // show.
    cbxCustomColumnTitlesClick();
}

void TfrmVisualPropertiesGrid::cbxCustomColumnTitlesClick() {
    memCustomColumnTitles->setEnabled(cbxCustomColumnTitles->isChecked());
}

void TfrmVisualPropertiesGrid::btnOKClick() {
    Properties.TextHeight = NumberOf(TextHeight);
    Properties.CustomColTitles = cbxCustomColumnTitles->isChecked();
    // The memo text is stored even with the box unticked, so titles typed earlier survive turning
    // custom titles off and on again.
    Properties.ColTitles = MemoText(memCustomColumnTitles);
    Properties.AutosizeColumns = cbxAutosizeColumns->isChecked();
    accept();
}

} // namespace zt
