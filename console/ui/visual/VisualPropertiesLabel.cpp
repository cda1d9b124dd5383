/*
 * Edits a label in the same cycle as the other dialogs: the constructor builds the controls once,
 * FormShow copies Properties into them on each show, and btnOKClick copies them back and accepts.
 * There are no check boxes, so nothing is enabled or disabled, and OK never refuses.
 */
#include "console/ui/visual/VisualPropertiesLabel.h"

#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {

TfrmVisualPropertiesLabel::TfrmVisualPropertiesLabel(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Label Visual Properties");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 209, 221);
}

void TfrmVisualPropertiesLabel::BuildControls() {
    memText = new QPlainTextEdit(this);
    Height = MakeNumberEdit(this, "Height", kTextHeightRange, 2);
    cbColor = new TColorBox(this);
    cbxAlignment = MakeAlignmentList(this);

    // The edit and up-down come first, with the stretch after them, so they sit at the left of the
    // grid's second column under the same left edge as the colour box and alignment list.
    auto* height = new QHBoxLayout;
    height->setSpacing(4);
    height->addWidget(Height.Edit);
    height->addWidget(Height.UpDown);
    height->addStretch(1);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Height:", this), 0, 0);
    fields->addLayout(height, 0, 1);
    fields->addWidget(new QLabel("Color:", this), 1, 0);
    fields->addWidget(cbColor, 1, 1);
    fields->addWidget(new QLabel("Alignment:", this), 2, 0);
    fields->addWidget(cbxAlignment, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Text:", this));
    layout->addWidget(memText, 1);
    layout->addLayout(fields);
    layout->addWidget(MakeOkCancelRow());

}

void TfrmVisualPropertiesLabel::FormShow() {
    CenterOnScreen(this);
    ShowMemoText(memText, Properties.Text);
    ShowNumber(Height.Edit, Properties.TextHeight);
    cbColor->Select(Properties.TextColor);
    ShowAlignment(cbxAlignment, Properties.Alignment);
}

void TfrmVisualPropertiesLabel::btnOKClick() {
    Properties.Text = MemoText(memText);
    Properties.TextHeight = NumberOf(Height);
    Properties.TextColor = cbColor->Selected();
    // currentIndex is -1 when nothing is selected; std::max turns that into 0, so the uint8_t cast
    // never sees a negative value.
    Properties.Alignment = uint8_t(std::max(cbxAlignment->currentIndex(), 0));
    accept();
}

} // namespace zt
