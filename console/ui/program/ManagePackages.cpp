/*
 * Builds the Manage Packages dialog, which lists the installed packages with icon, version and
 * datasources, and installs or removes one. ListPackages rebuilds the whole list at each showing
 * and after each Install click, whether or not the installer installed anything. Remove deletes
 * only the selected row, and only when the removal reports success, leaving the other rows as they
 * were. The installer dialog is either the caller's or one created as a child of this dialog.
 */
#include "console/ui/program/ManagePackages.h"

#include "common/TextUtil.h"
#include "console/core/Misc.h"
#include "console/core/PackageFuncts.h"
#include "console/core/PackageInstall.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/ui/program/InstallPackage.h"

#include <QBitmap>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace zt {

namespace {

// The old bitmaps mark transparent pixels purple (clPurple).
QIcon IconWithoutPurple(const QImage& bitmap) {
    QPixmap pixmap = QPixmap::fromImage(bitmap);
    // Only pixels of exactly (128,0,128) become transparent; near-purple pixels stay opaque.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(128, 0, 128), Qt::MaskInColor));
    return QIcon(pixmap);
}

std::vector<std::string> SortedWithoutCase(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); });
    return names;
}

} // namespace

TfrmManagePackages::TfrmManagePackages(QWidget* parent, TfrmInstallPackage* installForm)
    : TFormDialog(parent), installForm_(installForm ? installForm : new TfrmInstallPackage(this)) {
    setWindowTitle("Manage Packages");
    SetDialogBorder(this);
    SetDialogFont(this);
    BuildControls();
    resize(413, 225);
    setMinimumSize(337, 123);
}

void TfrmManagePackages::BuildControls() {
    lvPackages = new QTreeWidget(this);
    lvPackages->setRootIsDecorated(false);
    lvPackages->setItemsExpandable(false);
    lvPackages->setSelectionMode(QAbstractItemView::SingleSelection);
    lvPackages->setHeaderLabels({"Package", "Version", "Uses Datasource(s)"});
    lvPackages->setColumnWidth(0, 120);
    lvPackages->setColumnWidth(1, 70);
    lvPackages->setColumnWidth(2, 180);
    lvPackages->setIconSize(QSize(16, 16));

    // None is the default: Enter presses no button here.
    auto* buttons = new TButtonRow(this);
    btnInstall = buttons->AddAtStart("Install...", "btnInstall");
    btnRemove = buttons->AddAtStart("Remove", "btnRemove");
    btnClose = buttons->Add("Close", "btnClose");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvPackages, 1);
    layout->addWidget(buttons);

    connect(btnInstall, &QPushButton::clicked, this, [this] { btnInstallClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject); // also the Escape key
}

void TfrmManagePackages::FormShow() {
    CenterOnScreen(this);
    ListPackages();
}

// Asks each package's pack for its datasources: a pack that cannot be loaded stops the listing
// with its error, and the rows listed before it stay.
void TfrmManagePackages::ListPackages() {
    lvPackages->clear();
    try {
        // Any throw from the listing or from AddPackageRow leaves this loop, so one failing
        // package ends the listing for all that follow it.
        for (const std::string& package : ListInstalledPackages())
            AddPackageRow(package);
    } catch (const std::exception& error) {
        Notifier().ShowBox(TBoxKind::Error, error.what());
    }
}

void TfrmManagePackages::AddPackageRow(const std::string& package) {
    QImage icon;
    // The result is not checked; the row is added with whatever the image holds.
    LoadPackageSmallIcon(package, icon);
    // For datasources "zeta" and "Alpha" the column reads "Alpha" then "zeta", whatever order the
    // pack gave them in.
    const std::string datasources = JoinWithCommas(SortedWithoutCase(ListPackageDatasources(package)));
    auto* item = new QTreeWidgetItem({QString::fromStdString(package), QString::fromStdString(PackageVersion(package)),
                                      QString::fromStdString(datasources)});
    item->setIcon(0, IconWithoutPurple(icon));
    lvPackages->addTopLevelItem(item);
}

void TfrmManagePackages::btnInstallClick() {
    installForm_->exec();
    // Relisted even after a cancelled installer, as exec's result is not checked.
    ListPackages();
}

void TfrmManagePackages::btnRemoveClick() {
    const QList<QTreeWidgetItem*> selected = lvPackages->selectedItems();
    if (selected.isEmpty()) {
        Notifier().ShowBox(TBoxKind::Information, "You must select a package to remove first.");
        return;
    }
    // The list allows single selection only, so this is the one selected row.
    QTreeWidgetItem* item = selected.constFirst();
    try {
        // The row goes only when Package_Remove returns true; on false it stays silently, on a
        // throw the error is shown and it stays.
        if (Package_Remove(item->text(0).toStdString()))
            delete item;
    } catch (const std::exception& error) {
        Notifier().ShowBox(TBoxKind::Error, error.what());
    }
}

} // namespace zt
