#pragma once
// The installer dialog: the user names a package file ("*.zpk") and installs it.
#include "console/forms/FormDialog.h"

#include <QString>

#include <string>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zt {

class TfrmInstallPackage : public TFormDialog {
public:
    explicit TfrmInstallPackage(QWidget* parent = nullptr);

    QLabel* lblPackageFile;
    QLineEdit* edtPackageFile;
    QToolButton* sbBrowse;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QFileDialog* odPackage = nullptr; // only while the browse dialog is open

    // Where the browse dialog starts: the folder of the last package browsed or installed,
    // else the program folder (where a build leaves its packages).
    QString BrowseFolder() const;

    // The package the last Install click installed; empty when it installed none.
    const std::string& InstalledPackage() const { return installed_; }

private:
    void BuildControls();
    void FormShow() override;
    void sbBrowseClick();
    void btnOKClick();

    std::string installed_;
    QString packageFolder_;
};

} // namespace zt
