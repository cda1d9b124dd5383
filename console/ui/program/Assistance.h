#pragma once
// "Assistance": the tips of a metric's assistance file, what to do when the metric alarms.
#include "console/forms/FormDialog.h"

#include <string>

class QPushButton;

namespace zt {

class THtmlPanel;
class TMetric;

// The panel's text: the metric's name as a heading, then the tips (HTML of the package's
// assistance file) or the note that there are none.
std::string AssistanceHtml(const std::string& displayName, const std::string& assistanceText);

// The panel style shared by the assistance and description windows: Tahoma 8, fixed-pitch
// text in Courier New, a frame and a vertical scroll bar.
void StyleDescriptionPanel(THtmlPanel* panel);

class TfrmAssistance : public TFormDialog {
public:
    explicit TfrmAssistance(QWidget* parent = nullptr);

    TMetric* Metric = nullptr; // set by the caller before showing

    THtmlPanel* htmAssistance;
    QPushButton* btnClose;

private:
    void FormShow() override;
};

} // namespace zt
