/*
 * Builds and shows the list of group indexes in use. GroupIndexLine turns one grouped metric into
 * a "<padded index>=<description>" line, GroupIndexRows sorts those lines and folds equal
 * neighbours into counted rows, and the form shows the rows in a three-column, read-only,
 * single-selection list centred on screen.
 */
#include "console/ui/metric/GroupIndexes.h"

#include "common/TextUtil.h"
#include "console/core/Metrics.h"
#include "console/core/Misc.h"
#include "console/forms/FormPosition.h"
#include "console/widgets/ComponentHolder.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace zt {

// ZeroPad5 makes the text sort match the numeric order: "00007" sorts before "00012", while plain
// "7" would sort after "12".
std::string GroupIndexLine(const TComponentHolder& component, int metricIndex) {
    const TMetric& metric = *component.Metrics->Get(metricIndex);
    return ZeroPad5(metric.GroupIndex) + "=" + Trim(component.AObject) + " / " + Trim(metric.DisplayName) +
           InstanceCaption(metric.Instance, component.InstanceTotalText, component.InstancePrefix,
                           component.InstanceSuffix);
}

// Sorting whole lines puts the padded index first, so equal lines become neighbours and a single
// pass counts them. Example: "00003=A / x", "00005=A / x", "00003=A / x" sort to two "00003" lines
// and one "00005", giving rows (A / x, 3, 2) and (A / x, 5, 1).
std::vector<TGroupIndexRow> GroupIndexRows(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::vector<TGroupIndexRow> rows;
    for (const std::string& line : lines) {
        const size_t equals = line.find('=');
        // A line with no '=' keeps its whole text as the description.
        const std::string description = equals == std::string::npos ? line : line.substr(equals + 1);
        // std::stoi drops the padding, so "00012" becomes 12.
        const int index = std::stoi(line.substr(0, equals));
        if (rows.empty() || rows.back().Description != description || rows.back().GroupIndex != index)
            rows.push_back({description, index, 1});
        else
            ++rows.back().Count;
    }
    return rows;
}

TfrmGroupIndexes::TfrmGroupIndexes(QWidget* parent) : TFormDialog(parent) {
    lvMetrics = new QTreeWidget(this);
    lvMetrics->setRootIsDecorated(false);
    lvMetrics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMetrics->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMetrics->setHeaderLabels({"Metric", "Group Index", "Metric Count"});
    lvMetrics->header()->resizeSection(0, 230);
    lvMetrics->header()->resizeSection(1, 80);
    lvMetrics->header()->resizeSection(2, 80);
    lvMetrics->header()->setSectionsMovable(false);
    btnClose = LayOutWithOneAnswer(lvMetrics, "Close", "btnClose", true);
    setMinimumSize(120, 120);
    resize(445, 452);
}

void TfrmGroupIndexes::FormShow() {
    CenterOnScreen(this);
}

// The list is cleared first so repeated calls never accumulate rows; each new item is owned by the
// tree.
void TfrmGroupIndexes::ShowRows(const std::vector<TGroupIndexRow>& rows) {
    lvMetrics->clear();
    for (const TGroupIndexRow& row : rows)
        new QTreeWidgetItem(lvMetrics, {QString::fromStdString(row.Description), QString::number(row.GroupIndex),
                                        QString::number(row.Count)});
}

} // namespace zt
