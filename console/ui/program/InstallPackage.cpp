/*
 * Builds the Install Package dialog at a fixed size, lets the user browse for or type a package
 * file, and installs it when Install is clicked. FormShow clears the edit and the last result at
 * every showing, so InstalledPackage reports only what the current showing installed. The browse
 * folder outlives showings: it is stored after each browse and after each successful install. A
 * successful install closes the dialog as accepted, shows a success box and then reloads every
 * datasource; a failed one closes it as rejected and does nothing more.
 */
#include "console/ui/program/InstallPackage.h"

#include "console/core/Datasource.h"
#include "console/core/PackageInstall.h"
#include "console/core/ports/INotifierPort.h"
#include "console/core/Misc.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FileDialog.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

#include <exception>

namespace zt {

TfrmInstallPackage::TfrmInstallPackage(QWidget* parent) : TFormDialog(parent) {
    setWindowTitle("Install Package");
    // A dialog border: no resizing, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    SetDialogFont(this);
    BuildControls();
    // The fixed size fits the hand-placed controls: the button row ends at 46+23=69, leaving 4
    // pixels below, and the browse button ends at 260+21=281, leaving 8 to the right.
    setFixedSize(289, 73);
}

void TfrmInstallPackage::BuildControls() {
    lblPackageFile = new QLabel("Package file:", this);
    lblPackageFile->setGeometry(8, 4, 120, 16);
    edtPackageFile = new QLineEdit(this);
    edtPackageFile->setGeometry(8, 21, 249, 21);
    lblPackageFile->setBuddy(edtPackageFile);
    sbBrowse = new QToolButton(this);
    sbBrowse->setText("...");
    sbBrowse->setGeometry(260, 21, 21, 21);
    auto* buttons = new TButtonRow(this);
    btnOK = buttons->AddDefault("Install", "btnOK");
    btnCancel = buttons->Add("Cancel", "btnCancel");
    // Two 75-pixel buttons take 150 of the 156 pixels the row is given below.
    for (QPushButton* button : {btnOK, btnCancel})
        button->setFixedSize(75, 23);
    buttons->setGeometry(125, 46, 156, 23);

    connect(sbBrowse, &QToolButton::clicked, this, [this] { sbBrowseClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmInstallPackage::FormShow() {
    CenterOnScreen(this);
    // Cleared so that a dialog reopened and then cancelled does not report a package from an
    // earlier Install.
    installed_.clear();
    edtPackageFile->clear();
    edtPackageFile->setFocus();
}

QString TfrmInstallPackage::BrowseFolder() const {
    return packageFolder_.isEmpty() ? QString::fromStdString(AppFolder()) : packageFolder_;
}

void TfrmInstallPackage::sbBrowseClick() {
    TFileDialogSetup setup;
    setup.Name = "odPackage";
    setup.Title = "Select Package File";
    setup.Filter = "Zentharion Package (*.zpk)";
    QString folder = BrowseFolder();
    const QString file = ExecFileDialog(this, setup, odPackage, folder);
    // The folder is stored whether or not a file was chosen; an empty result leaves the edit's
    // text unchanged.
    packageFolder_ = folder;
    if (!file.isEmpty())
        edtPackageFile->setText(file);
}

// Installs the file the edit names (browsed or typed); the dialog closes whatever the outcome.
// The new datasources are loaded after the success box, so they can be used without a restart.
void TfrmInstallPackage::btnOKClick() {
    installed_ = Package_Install(edtPackageFile->text().toStdString());
    // done comes before any box, so the dialog is hidden before the success box or a load error
    // appears over it.
    done(installed_.empty() ? QDialog::Rejected : QDialog::Accepted);
    if (installed_.empty())
        return;
    packageFolder_ = QFileInfo(edtPackageFile->text()).absolutePath();
    // Lets the hide take effect on screen before the blocking success box is shown.
    QCoreApplication::processEvents();
    Notifier().ShowBox(TBoxKind::Information, PackageInstalledText(installed_));
    // A load failure is only reported: installed_ stays set and the dialog's result stays
    // Accepted.
    try {
        Datasource_LoadAll();
    } catch (const std::exception& error) {
        Notifier().ShowBox(TBoxKind::Error, error.what());
    }
}

} // namespace zt
