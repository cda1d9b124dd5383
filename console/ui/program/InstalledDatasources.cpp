/*
 * Builds a resizable dialog that lists the installed datasources with their catalogue versions,
 * rebuilt at every showing. The list takes all the stretch of the vertical layout, so it grows
 * with the dialog while the button row keeps its height. Close and the Escape key both reject the
 * dialog.
 */
#include "console/ui/program/InstalledDatasources.h"

#include "console/core/Datasource.h"
#include "console/core/MetricCatalog.h"
#include "console/core/Misc.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zt {

TfrmInstalledDatasources::TfrmInstalledDatasources(QWidget* parent) : TFormDialog(parent) {
    setWindowTitle("Installed Datasources");
    SetDialogBorder(this);
    SetDialogFont(this);
    BuildControls();
    resize(265, 193);
    setMinimumSize(235, 124);
}

void TfrmInstalledDatasources::BuildControls() {
    lvDatasources = new QTreeWidget(this);
    lvDatasources->setRootIsDecorated(false);
    lvDatasources->setItemsExpandable(false);
    lvDatasources->setHeaderLabels({"Datasource", "Version"});
    lvDatasources->setColumnWidth(0, 150);
    lvDatasources->setColumnWidth(1, 70);

    auto* buttons = new TButtonRow(this);
    btnClose = buttons->AddDefault("Close", "btnClose");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvDatasources, 1);
    layout->addWidget(buttons);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject); // also the Escape key
}

// The catalogue version of a datasource that is not loaded is empty.
void TfrmInstalledDatasources::FormShow() {
    CenterOnScreen(this);
    // Cleared at every showing so that rows from an earlier showing do not pile up.
    lvDatasources->clear();
    std::vector<std::string> names;
    Datasource_GetInstalled(names);
    // The names are filtered in place before the versions are looked up; each name left gives
    // exactly one row.
    KeepNamesOnly(names);
    for (const std::string& name : names) {
        std::string version;
        // The lookup's result is not checked: a row is added whatever it reports, with whatever
        // the version string then holds.
        Datasource_GetVersion(name, version);
        lvDatasources->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(name), QString::fromStdString(version)}));
    }
}

} // namespace zt
