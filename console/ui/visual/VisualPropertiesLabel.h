#pragma once
// "Label Visual Properties": the label's text, height, colour and alignment.
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class TColorBox;

class TfrmVisualPropertiesLabel : public QDialog {
public:
    explicit TfrmVisualPropertiesLabel(QWidget* parent = nullptr);

    TLabelProperties Properties; // the working copy: shown on opening, replaced on OK

    void FormShow();

    QPlainTextEdit* memText;
    TNumberEdit Height; // edtHeight
    TColorBox* cbColor;
    QComboBox* cbxAlignment;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void btnOKClick();
};

} // namespace zt
