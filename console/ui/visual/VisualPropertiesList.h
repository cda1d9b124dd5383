#pragma once
// "List Visual Properties": the list's text height, row count and sorting.
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace zt {

class TfrmVisualPropertiesList : public QDialog {
public:
    explicit TfrmVisualPropertiesList(QWidget* parent = nullptr);

    TListProperties Properties; // the working copy: shown on opening, replaced on OK

    void FormShow();

    TNumberEdit TextHeight; // edtTextHeight
    TNumberEdit RowCount;   // edtRowCount
    QCheckBox* cbxEnableSorting;
    QCheckBox* cbxSortDescending;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void cbxEnableSortingClick();
    void btnOKClick();
};

} // namespace zt
