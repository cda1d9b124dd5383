#pragma once
// "Chart Time Span": how much time the history chart shows before the selected reading.
#include "console/core/Misc.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zt {

class TUpDown;

class TfrmChartTimeSpan : public QDialog {
public:
    explicit TfrmChartTimeSpan(QWidget* parent = nullptr);

    // In: the span shown when the dialog opens; out (after OK): the span chosen.
    TPackedTimeSpan TimeSpan = MakeTimeSpan(10, tuMinutes);

    QLineEdit* edtValue;
    TUpDown* udValue;
    QComboBox* cbxValueType;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void btnOKClick();
};

} // namespace zt
