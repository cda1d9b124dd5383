/*
 * Builds the Metric Description window: a styled HTML panel above a single Close button, centred
 * on screen each time it is shown, while the caller supplies the panel's content.
 */
#include "console/ui/metric/MetricDescription.h"

#include "console/ui/program/Assistance.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QPushButton>

namespace zt {

TfrmMetricDescription::TfrmMetricDescription(QWidget* parent) : TFormDialog(parent) {
    setWindowTitle("Metric Description");
    htmDescription = new THtmlPanel(this);
    StyleDescriptionPanel(htmDescription);
    btnClose = LayOutWithOneAnswer(htmDescription, "Close", "btnClose", false);

    resize(277, 257);
}

void TfrmMetricDescription::FormShow() {
    CenterOnScreen(this);
}

} // namespace zt
