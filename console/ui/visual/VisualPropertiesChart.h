#pragma once
// "Chart Visual Properties": the chart's title, legend, left axis, text heights, time span,
// line width and autosizing. The chart's style is not edited here.
#include "console/forms/FormDialog.h"
#include "console/ui/visual/VisualProperties.h"
#include "console/widgets/WidgetProperties.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class TfrmVisualPropertiesChart : public TOkCancelDialog {
public:
    explicit TfrmVisualPropertiesChart(QWidget* parent = nullptr);

    // The working copy: shown when the dialog opens, replaced by the controls on OK.
    TChartProperties Properties;

    // Copies Properties into the controls and sets the enabling (done on every show).
    void FormShow() override;

    QCheckBox* cbxTitleVisible;
    QLabel* lblTitle;
    QLineEdit* edtTitle;
    QCheckBox* cbxLegendVisible;
    QCheckBox* cbxCustomLegend;
    QPlainTextEdit* memCustomLegendText;
    QLabel* lblLegendPercentWidth;
    TNumberEdit LegendPercentWidth; // edtLegendPercentWidth with udLegendPercentWidth
    QLineEdit* edtLegendPercentWidth;
    TUpDown* udLegendPercentWidth;
    QLabel* lblPercent;
    QCheckBox* cbxLeftAxisLabelVisible;
    QLabel* lblLeftAxisLabel;
    QLineEdit* edtLeftAxisLabel;
    TNumberEdit TextHeight;           // edtTextHeight
    TNumberEdit AxisValuesTextHeight; // edtAxisValuesTextHeight
    TNumberEdit LegendTextHeight;     // edtLegendTextHeight
    TNumberEdit TimeSpanValue;        // edtTimeSpanValue
    QComboBox* cbxTimeSpanType;
    TNumberEdit LineWidth;            // edtLineWidth
    QCheckBox* cbxAutosizeMin;
    QCheckBox* cbxAutosizeMax;

private:
    void BuildControls();
    void cbxTitleVisibleClick();
    void cbxLeftAxisLabelVisibleClick();
    void cbxLegendVisibleClick();
    void cbxCustomLegendClick();
    // The width box holds a whole number within the up-down's limits.
    bool LegendWidthTyped() const;
    bool LegendWidthInRange();
    void btnOKClick() override;
};

} // namespace zt
