#pragma once
// "Table Visual Properties": the table's text height, its own column titles and autosizing.
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class TfrmVisualPropertiesGrid : public QDialog {
public:
    explicit TfrmVisualPropertiesGrid(QWidget* parent = nullptr);

    TGridProperties Properties; // the working copy: shown on opening, replaced on OK

    void FormShow();

    TNumberEdit TextHeight; // edtTextHeight
    QCheckBox* cbxCustomColumnTitles;
    QPlainTextEdit* memCustomColumnTitles;
    QCheckBox* cbxAutosizeColumns;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void cbxCustomColumnTitlesClick();
    void btnOKClick();
};

} // namespace zt
