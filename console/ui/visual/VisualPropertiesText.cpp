/*
 * Edits the text widget and checks its formatted string. FormattedStringValid scans the string in
 * one pass. memFormattedStringExit runs it on the memo's text and warns when it fails, both when
 * the memo is left and from btnOKClick, which refuses OK while the string is in use and invalid.
 * Properties is written only after that check. The memo and its note are enabled only while the
 * formatted string is in use.
 */
#include "console/ui/visual/VisualPropertiesText.h"

#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {

bool FormattedStringValid(const QString& text) {
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) { // i + 1 is the character's position
        const QChar c = text.at(i);
        // Example: in "<m:0>" the '<' at index 0 has four characters after it (5 − 1), index 1 is
        // 'm' and index 2 is ':', so it passes; "<m:" fails because only two characters follow.
        if (c == '<') {
            // The length test comes first, so text.at(i + 1) and text.at(i + 2) are read only when
            // they exist.
            const bool tag = length - (i + 1) >= 4 && (text.at(i + 1) == 'm' || text.at(i + 1) == 'M') &&
                             text.at(i + 2) == ':';
            if (!tag)
                return false;
        } else if (c == '>' && i + 1 < 4) {
            return false;
        }
    }
    // An empty string passes.
    return true;
}

TfrmVisualPropertiesText::TfrmVisualPropertiesText(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Text Visual Properties");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 237, 265);
}

void TfrmVisualPropertiesText::BuildControls() {
    cbxShowDescriptiveText = new QCheckBox("Show descriptive text", this);
    TextHeight = MakeNumberEdit(this, "TextHeight", kTextHeightRange, 2);
    cbxAlignment = MakeAlignmentList(this);
    cbNonMetricTextColor = new TColorBox(this);
    cbxUseFormattedString = new QCheckBox("Use formatted string", this);
    memFormattedString = new QPlainTextEdit(this);
    lblNote = new QLabel(
        "Note: Use <m:X> to print metric values where X is the index of the metric starting at 0.",
        this);
    // Plain text keeps the "<m:X>" in the note from being read as rich-text markup.
    lblNote->setTextFormat(Qt::PlainText);
    lblNote->setWordWrap(true);
    QFont small = lblNote->font();
    // Shrunk to 85% of the label's font, e.g. 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblNote->setFont(small);

    auto* height = new QHBoxLayout;
    height->setSpacing(4);
    height->addWidget(new QLabel("Text height:", this));
    height->addStretch(1);
    height->addWidget(TextHeight.Edit);
    height->addWidget(TextHeight.UpDown);
    auto* alignment = new QHBoxLayout;
    alignment->addWidget(new QLabel("Alignment:", this));
    alignment->addWidget(cbxAlignment, 1);
    auto* color = new QHBoxLayout;
    color->addWidget(new QLabel("Non-metric text color:", this));
    color->addWidget(cbNonMetricTextColor, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbxShowDescriptiveText);
    layout->addLayout(height);
    layout->addLayout(alignment);
    layout->addLayout(color);
    layout->addWidget(cbxUseFormattedString);
    layout->addWidget(memFormattedString, 1);
    layout->addWidget(lblNote);
    layout->addWidget(MakeOkCancelRow());

    connect(cbxUseFormattedString, &QCheckBox::toggled, this, [this] { cbxUseFormattedStringClick(); });
    OnControlExit(memFormattedString, [this] { memFormattedStringExit(); }, {btnOK, btnCancel});
}

void TfrmVisualPropertiesText::FormShow() {
    CenterOnScreen(this);
    const TTextProperties& p = Properties;
    cbxShowDescriptiveText->setChecked(p.ShowDescriptiveText);
    ShowNumber(TextHeight.Edit, p.TextHeight);
    ShowAlignment(cbxAlignment, p.Alignment);
    cbNonMetricTextColor->Select(p.NonMetricTextColor);
    cbxUseFormattedString->setChecked(p.UseFormattedString);
    ShowMemoText(memFormattedString, p.FormattedString);
    cbxUseFormattedStringClick();
}

void TfrmVisualPropertiesText::cbxUseFormattedStringClick() {
    const bool used = cbxUseFormattedString->isChecked();
    memFormattedString->setEnabled(used);
    lblNote->setEnabled(used);
}

bool TfrmVisualPropertiesText::memFormattedStringExit() {
    // Checked as the record will hold it, with CR LF line breaks.
    if (FormattedStringValid(QString::fromStdString(MemoText(memFormattedString))))
        return true;
    // The false result lets btnOKClick stop before any field of Properties changes.
    WarnAndRefocus(memFormattedString,
                   "The formatted string cannot contain \"<\" and \">\" characters unless\r\n"
                   "they are part of the \"<m:X>\" tag.");
    return false;
}

void TfrmVisualPropertiesText::btnOKClick() {
    // The memo can be left for OK directly; a string in use must pass the same check.
    if (cbxUseFormattedString->isChecked() && !memFormattedStringExit())
        return;
    // A string not in use is not checked and is still stored as typed.
    TTextProperties& p = Properties;
    p.ShowDescriptiveText = cbxShowDescriptiveText->isChecked();
    p.TextHeight = NumberOf(TextHeight);
    p.Alignment = uint8_t(std::max(cbxAlignment->currentIndex(), 0));
    p.NonMetricTextColor = cbNonMetricTextColor->Selected();
    p.UseFormattedString = cbxUseFormattedString->isChecked();
    p.FormattedString = MemoText(memFormattedString);
    accept();
}

} // namespace zt
