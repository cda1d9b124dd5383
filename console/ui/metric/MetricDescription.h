#pragma once
// "Metric Description": the catalogue's description of a metric, which the caller puts into
// the panel before showing the window.
#include "console/forms/FormDialog.h"

class QPushButton;

namespace zt {

class THtmlPanel;

class TfrmMetricDescription : public TFormDialog {
public:
    explicit TfrmMetricDescription(QWidget* parent = nullptr);

    THtmlPanel* htmDescription;
    QPushButton* btnClose;

protected:
    void FormShow() override;
};

} // namespace zt
