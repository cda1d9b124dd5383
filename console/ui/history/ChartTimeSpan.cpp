#include "console/ui/history/ChartTimeSpan.h"

#include "console/core/RegistrySettings.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zt {

namespace {
} // namespace

TfrmChartTimeSpan::TfrmChartTimeSpan(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("Chart Time Span");
    SetDialogBorder(this);

    edtValue = new QLineEdit(this);
    InstallDigitKeyFilter(edtValue, 4);
    udValue = new TUpDown(edtValue, int(HistoryChartTimeSpanCountRange.Min),
                           int(HistoryChartTimeSpanCountRange.Max), this);
    cbxValueType = new QComboBox(this);
    cbxValueType->addItems({"seconds", "minutes", "hours"});
    auto* buttons = MakeOkCancelRow();

    auto* span = new QHBoxLayout;
    span->setSpacing(4);
    span->addWidget(new QLabel("Time span:", this));
    span->addWidget(edtValue, 1);
    span->addWidget(udValue);
    span->addWidget(cbxValueType, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(span);
    layout->addStretch(1);
    layout->addWidget(buttons);

    FixClientSize(this, 201, 73);
}

// A span in days has no entry here: the list then shows none.
void TfrmChartTimeSpan::FormShow() {
    CenterOnScreen(this);
    edtValue->setText(QString::number(TimeSpanCount(TimeSpan)));
    const QString unit = QString::fromStdString(TimeUnitName(TimeSpanUnit(TimeSpan))).toLower();
    cbxValueType->setCurrentIndex(cbxValueType->findText(unit));
}

// A count the up-down would not give (empty, 0) is taken within its range, so the chart
// never gets an empty window; no unit chosen reads as minutes.
void TfrmChartTimeSpan::btnOKClick() {
    const int count = int(IntegerHeldTo(edtValue->text().toStdString(), HistoryChartTimeSpanCountRange,
                                        HistoryChartTimeSpanCountRange.Min));
    TimeSpan = MakeTimeSpan(uint16_t(count),
                            TimeUnitFromName(cbxValueType->currentText().toStdString()));
    accept();
}

} // namespace zt
