#pragma once
// "Label Visual Properties": the label's text, height, colour and alignment.
#include "console/forms/FormDialog.h"
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class TColorBox;

class TfrmVisualPropertiesLabel : public TOkCancelDialog {
public:
    explicit TfrmVisualPropertiesLabel(QWidget* parent = nullptr);

    TLabelProperties Properties; // the working copy: shown on opening, replaced on OK

    void FormShow() override;

    QPlainTextEdit* memText;
    TNumberEdit Height; // edtHeight
    TColorBox* cbColor;
    QComboBox* cbxAlignment;

private:
    void BuildControls();
    void btnOKClick() override;
};

} // namespace zt
