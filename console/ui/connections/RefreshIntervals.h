#pragma once
// "Refresh Intervals": every live connection with its slow and fast interval. Rows are edited
// through "Edit Refresh Interval"; OK applies every row to its connection, Cancel drops the
// edits.
#include "console/forms/FormDialog.h"

#include <functional>

class QPushButton;
class QTreeWidget;

namespace zt {

class TfrmEditRefreshInterval;

class TfrmRefreshIntervals : public TFormDialog {
public:
    bool HasOnIntervalsChanged() const { return bool(onIntervalsChanged_); }
    // editor edits the selected row; onIntervalsChanged: the status bar repaints after OK.
    explicit TfrmRefreshIntervals(TfrmEditRefreshInterval& editor,
                                  std::function<void()> onIntervalsChanged = {},
                                  QWidget* parent = nullptr);

    QTreeWidget* lvConnections;
    QPushButton* btnEdit;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void BuildControls();
    void FormShow() override;
    void btnOKClick();
    void btnEditClick();
    void lvConnectionsSelectItem();

    TfrmEditRefreshInterval& editor_;
    std::function<void()> onIntervalsChanged_;
};

} // namespace zt
