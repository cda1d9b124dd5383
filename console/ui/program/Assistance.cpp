/*
 * Builds the Assistance dialog, which has one HTML panel and a Close button. Each time it is
 * shown, it centres itself and fills the panel through AssistanceHtml from the metric in Metric.
 * With no metric set, the name is empty and the panel shows the no-tips note.
 */
#include "console/ui/program/Assistance.h"

#include "console/core/Metrics.h"
#include "console/core/Misc.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QPushButton>

namespace zt {

std::string AssistanceHtml(const std::string& displayName, const std::string& assistanceText) {
    // The name comes from a catalogue: it is text, not markup.
    std::string html = "<HTML><FONT SIZE=\"4\"><B>" +
                       HtmlEscapeAll(displayName) +
                       "</B></FONT><BR><BR>";
    // Empty tips give the fixed note instead of the alarm heading; that is also the result when no
    // metric is set.
    if (assistanceText.empty())
        return html + "This metric has no assistance tips.</HTML>";
    // The tips are inserted as markup, unescaped, unlike the name above.
    return html + "When this metric alarms, you should...<BR><BR>" + assistanceText + "</HTML>";
}

void StyleDescriptionPanel(THtmlPanel* panel) {
    panel->setFont(QFont("Tahoma", 8));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    panel->document()->setDefaultStyleSheet(
        "pre, code, tt, kbd, samp { font-family: 'Courier New', monospace; }");
}

TfrmAssistance::TfrmAssistance(QWidget* parent) : TFormDialog(parent) {
    setWindowTitle("Assistance");
    htmAssistance = new THtmlPanel(this);
    StyleDescriptionPanel(htmAssistance);
    btnClose = LayOutWithOneAnswer(htmAssistance, "Close", "btnClose", false);

    resize(333, 373);
    setMinimumSize(150, 150);
}

void TfrmAssistance::FormShow() {
    CenterOnScreen(this);
    std::string tips;
    std::string name;
    if (Metric) {
        Metric->GetAssistanceFile(tips);
        name = Metric->DisplayName;
    }
    htmAssistance->setHtml(QString::fromStdString(AssistanceHtml(name, tips)));
}

} // namespace zt
