#pragma once
// "List Visual Properties": the list's text height, row count and sorting.
#include "console/forms/FormDialog.h"
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

class QCheckBox;
class QPushButton;

namespace zt {

class TfrmVisualPropertiesList : public TOkCancelDialog {
public:
    explicit TfrmVisualPropertiesList(QWidget* parent = nullptr);

    TListProperties Properties; // the working copy: shown on opening, replaced on OK

    void FormShow() override;

    TNumberEdit TextHeight; // edtTextHeight
    TNumberEdit RowCount;   // edtRowCount
    QCheckBox* cbxEnableSorting;
    QCheckBox* cbxSortDescending;

private:
    void BuildControls();
    void cbxEnableSortingClick();
    void btnOKClick() override;
};

} // namespace zt
