#pragma once
// "Table Visual Properties": the table's text height, its own column titles and autosizing.
#include "console/forms/FormDialog.h"
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class TfrmVisualPropertiesGrid : public TOkCancelDialog {
public:
    explicit TfrmVisualPropertiesGrid(QWidget* parent = nullptr);

    TGridProperties Properties; // the working copy: shown on opening, replaced on OK

    void FormShow() override;

    TNumberEdit TextHeight; // edtTextHeight
    QCheckBox* cbxCustomColumnTitles;
    QPlainTextEdit* memCustomColumnTitles;
    QCheckBox* cbxAutosizeColumns;

private:
    void BuildControls();
    void cbxCustomColumnTitlesClick();
    void btnOKClick() override;
};

} // namespace zt
