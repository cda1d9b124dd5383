#pragma once
// "Chart Time Span": how much time the history chart shows before the selected reading.
#include "console/core/Misc.h"
#include "console/forms/FormDialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zt {

class TUpDown;

class TfrmChartTimeSpan : public TOkCancelDialog {
public:
    explicit TfrmChartTimeSpan(QWidget* parent = nullptr);

    // In: the span shown when the dialog opens; out (after OK): the span chosen.
    TPackedTimeSpan TimeSpan = MakeTimeSpan(10, tuMinutes);

    QLineEdit* edtValue;
    TUpDown* udValue;
    QComboBox* cbxValueType;

private:
    void FormShow() override;
    void btnOKClick() override;
};

} // namespace zt
