#pragma once
// The package manager: the installed packages with their versions and datasources, installing
// another one and removing one.
#include "console/forms/FormDialog.h"

class QPushButton;
class QTreeWidget;

namespace zt {

class TfrmInstallPackage;

class TfrmManagePackages : public TFormDialog {
public:
    // installForm: the program's installer dialog (one of its own when null).
    explicit TfrmManagePackages(QWidget* parent = nullptr, TfrmInstallPackage* installForm = nullptr);

    // Columns "Package", "Version", "Uses Datasource(s)"; each row shows the package's small
    // icon, purple being transparent.
    QTreeWidget* lvPackages;
    QPushButton* btnInstall;
    QPushButton* btnRemove;
    QPushButton* btnClose;

    // Lists the installed packages anew (also done at every show).
    void FormShow() override;
    void ListPackages();

private:
    void BuildControls();
    void AddPackageRow(const std::string& package);
    void btnInstallClick();
    void btnRemoveClick();

    TfrmInstallPackage* installForm_;
};

} // namespace zt
