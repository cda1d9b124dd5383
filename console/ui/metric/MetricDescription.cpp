#include "console/ui/metric/MetricDescription.h"

#include "console/forms/ButtonRow.h"
#include "console/ui/program/Assistance.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

TfrmMetricDescription::TfrmMetricDescription(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Metric Description");
    htmDescription = new THtmlPanel(this);
    StyleDescriptionPanel(htmDescription);
    auto* buttons = new TButtonRow(this);
    btnClose = buttons->AddDefault("Close", "btnClose");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(htmDescription, 1);
    layout->addWidget(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    resize(277, 257);
}

void TfrmMetricDescription::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

} // namespace zt
