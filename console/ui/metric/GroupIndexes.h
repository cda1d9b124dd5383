#pragma once
// The list of every group index in use on some pages: one row per metric description and
// group index, with how many metrics share it. The group index dialog fills and shows it.
//
// GUI thread only.
#include "console/forms/FormDialog.h"

#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace zt {

class TComponentHolder;

// One row of the list.
struct TGroupIndexRow {
    std::string Description; // "<object> / <metric><instance caption>"
    int GroupIndex = 0;
    int Count = 0;

    bool operator==(const TGroupIndexRow&) const = default;
};

// The line a grouped metric of component contributes: ZeroPad5(index), "=", the trimmed
// object name, " / " and the trimmed display name with its instance caption.
std::string GroupIndexLine(const TComponentHolder& component, int metricIndex);
// The rows of the lines, sorted (by index, then description): a new row starts whenever the
// description or the index changes, so two groups of one metric stay two rows.
std::vector<TGroupIndexRow> GroupIndexRows(std::vector<std::string> lines);

class TfrmGroupIndexes : public TFormDialog {
public:
    explicit TfrmGroupIndexes(QWidget* parent = nullptr);

    // Replaces the list's rows.
    void ShowRows(const std::vector<TGroupIndexRow>& rows);

    QTreeWidget* lvMetrics;
    QPushButton* btnClose;

protected:
    void FormShow() override;
};

} // namespace zt
