/*
 * Lists every live connection with its interval texts and lets the shared editor rewrite the cells
 * of the selected row. Nothing reaches a connection until OK: each row's connection is looked up
 * again by name, both cells are parsed, and the spans are applied, after which the change callback
 * runs once. Cancel just rejects. The abandoned row edits vanish because FormShow rebuilds the
 * rows from the connections on every showing.
 */
#include "console/ui/connections/RefreshIntervals.h"

#include "console/core/LiveConnection.h"
#include "console/forms/ButtonRow.h"
#include "console/ui/connections/EditRefreshInterval.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zt {

TfrmRefreshIntervals::TfrmRefreshIntervals(TfrmEditRefreshInterval& editor,
                                           std::function<void()> onIntervalsChanged,
                                           QWidget* parent)
    : TFormDialog(parent), editor_(editor), onIntervalsChanged_(std::move(onIntervalsChanged)) {
    setWindowTitle("Refresh Intervals");
    BuildControls();
    resize(377, 273);
    setMinimumSize(245, 139);
}

void TfrmRefreshIntervals::BuildControls() {
    lvConnections = new QTreeWidget(this);
    lvConnections->setHeaderLabels({"Connection", "Slow", "Fast"});
    lvConnections->setRootIsDecorated(false);
    lvConnections->setItemsExpandable(false);
    lvConnections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvConnections->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvConnections->setSelectionMode(QAbstractItemView::SingleSelection);
    lvConnections->setColumnWidth(ricConnection, 157);
    lvConnections->setColumnWidth(ricSlow, 100);
    // The last column takes the rest of the width, less than its 100 pixels too, so the columns
    // fill the view without a scroll bar while they fit. The header's stretched last section
    // never shrinks below its default size (100), which left a bar with 4 pixels to scroll.
    lvConnections->header()->setStretchLastSection(false);
    lvConnections->header()->setSectionResizeMode(ricFast, QHeaderView::Stretch);

    auto* buttons = new TButtonRow(this);
    btnEdit = buttons->AddAtStart("Edit...", "btnEdit");
    btnOK = buttons->AddDefault("OK", "btnOK");
    btnCancel = buttons->Add("Cancel", "btnCancel");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvConnections, 1);
    layout->addWidget(buttons);

    // Any change of selection brings Edit's enabled state up to date.
    connect(lvConnections, &QTreeWidget::itemSelectionChanged, this,
            [this] { lvConnectionsSelectItem(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmRefreshIntervals::FormShow() {
    CenterOnScreen(this);
    lvConnections->clear();
    // The rows are rebuilt from the connections on each showing, so edits dropped by Cancel never
    // return.
    for (TLiveConnection* live : LiveConnections().Items()) {
        auto* row = new QTreeWidgetItem(lvConnections);
        row->setText(ricConnection, QString::fromStdString(live->Name));
        row->setText(ricSlow, QString::fromStdString(TimeSpanText(live->SlowInterval)));
        row->setText(ricFast, QString::fromStdString(TimeSpanText(live->FastInterval)));
    }
    // The first row is selected so that Edit works at once; with no connections there is no row to
    // select.
    if (QTreeWidgetItem* first = lvConnections->topLevelItem(0))
        lvConnections->setCurrentItem(first);
    // This is called directly, so Edit's state is also right when no selection signal fires, as
    // with an empty list.
    lvConnectionsSelectItem();
    lvConnections->setFocus();
}

void TfrmRefreshIntervals::lvConnectionsSelectItem() {
    btnEdit->setEnabled(!lvConnections->selectedItems().isEmpty());
}

void TfrmRefreshIntervals::btnEditClick() {
    const QList<QTreeWidgetItem*> selected = lvConnections->selectedItems();
    if (selected.isEmpty())
        return;
    // The editor's fields are set before exec because its FormShow reads them to fill the edits
    // from this row's cells.
    editor_.FromList = true;
    editor_.Row = selected.first();
    // The connection found by name supplies the warning limit; if none is found, the row is still
    // edited but no warning can be shown.
    editor_.Connection = FindLiveConnection(editor_.Row->text(ricConnection).toStdString());
    editor_.exec();
    // Row is cleared once the editor closes, so the editor holds no pointer into this list.
    editor_.Row = nullptr;
}

// Rows are matched to connections by name: a connection that went meanwhile is skipped.
void TfrmRefreshIntervals::btnOKClick() {
    for (int i = 0; i < lvConnections->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvConnections->topLevelItem(i);
        TLiveConnection* live = FindLiveConnection(row->text(ricConnection).toStdString());
        // A row is skipped whole when its connection is gone or either cell fails to parse; both
        // cells must parse before either interval is applied.
        TPackedTimeSpan slow = 0, fast = 0;
        if (live && ParseIntervalCell(row->text(ricSlow).toStdString(), slow) &&
            ParseIntervalCell(row->text(ricFast).toStdString(), fast))
            ApplyRefreshIntervals(*live, slow, fast);
    }
    // The callback runs once, after every row has been applied.
    if (onIntervalsChanged_)
        onIntervalsChanged_();
    accept();
}

} // namespace zt
