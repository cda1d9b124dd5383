/*
 * Builds the instance picker: a label, the list the caller fills and an OK/Cancel row. On show it
 * centres itself and preselects the first entry if there is one. OK copies the text of the first
 * selected entry into SelectedInstance and accepts.
 */
#include "console/ui/history/HistoryInstanceList.h"

#include "console/forms/ButtonRow.h"
#include "console/forms/FormPosition.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zt {

TfrmHistoryInstanceList::TfrmHistoryInstanceList(QWidget* parent) : TOkCancelDialog(parent) {
    setWindowTitle("View History - Instances");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    lbInstances = new QListWidget(this);
    auto* buttons = MakeOkCancelRow();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select an instance:", this));
    layout->addWidget(lbInstances, 1);
    layout->addWidget(buttons);

    setMinimumSize(153, 115);
    resize(221, 289);
}

void TfrmHistoryInstanceList::FormShow() {
    CenterOnScreen(this);
    if (lbInstances->count() > 0)
        lbInstances->setCurrentRow(0);
}

void TfrmHistoryInstanceList::btnOKClick() {
    // With nothing selected, SelectedInstance keeps whatever it held before, and the dialog still
    // accepts.
    const QList<QListWidgetItem*> selected = lbInstances->selectedItems();
    if (!selected.isEmpty())
        SelectedInstance = selected.first()->text().toStdString();
    accept();
}

} // namespace zt
