#pragma once
// "Text Visual Properties": the text widget's height, alignment, colour of the text around the
// values, and the formatted string with its value tags.
#include "console/forms/FormDialog.h"
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class TColorBox;

// A formatted string may hold "<" and ">" only as parts of a value tag: a "<" needs at least
// four more characters after it, the first "m" or "M", the second ":"; a ">" may stand from
// the fourth character on. What lies between ":" and ">" is not looked at.
bool FormattedStringValid(const QString& text);

class TfrmVisualPropertiesText : public TOkCancelDialog {
public:
    explicit TfrmVisualPropertiesText(QWidget* parent = nullptr);

    TTextProperties Properties; // the working copy: shown on opening, replaced on OK

    void FormShow() override;

    QCheckBox* cbxShowDescriptiveText;
    TNumberEdit TextHeight; // edtTextHeight
    QComboBox* cbxAlignment;
    TColorBox* cbNonMetricTextColor;
    QCheckBox* cbxUseFormattedString;
    QPlainTextEdit* memFormattedString;
    QLabel* lblNote;

private:
    void BuildControls();
    void cbxUseFormattedStringClick();
    bool memFormattedStringExit();
    void btnOKClick() override;
};

} // namespace zt
