#pragma once
// "Metric Description": the catalogue's description of a metric, which the caller puts into
// the panel before showing the window.
#include <QDialog>

class QPushButton;

namespace zt {

class THtmlPanel;

class TfrmMetricDescription : public QDialog {
public:
    explicit TfrmMetricDescription(QWidget* parent = nullptr);

    THtmlPanel* htmDescription;
    QPushButton* btnClose;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace zt
