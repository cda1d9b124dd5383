#pragma once
// "About": the banner, the version, links to the maker and the license agreement, and the
// way to the package manager.
#include "console/forms/FormDialog.h"

#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zt {

class THtmlPanel;

// The About panel's text: version, web site and mail links (each left out when empty) and
// the license agreement link (target "LoadLicense").
std::string AboutHtml(const std::string& version, const std::string& webSite,
                      const std::string& email);

class TfrmAbout : public TFormDialog {
public:
    bool HasShowPackages() const { return bool(showPackages_); }
    // showPackages: the package manager, shown modally.
    explicit TfrmAbout(std::function<void()> showPackages = {}, QWidget* parent = nullptr);

    // The maker's web site for the link; none when empty. The mail link goes to the setting
    // SupportEmail.
    std::string WebSite;

    QLabel* imgBanner;
    THtmlPanel* htmMisc;
    QPushButton* JvTransparentButton1; // "Packages..."
    QPushButton* JvTransparentButton2; // "OK"
    // The license text, read-only; made at its first showing.
    QDialog* frmLicense = nullptr;
    QPlainTextEdit* memLicense = nullptr;

    void htmMiscHotSpotClick(const std::string& target);

private:
    void BuildControls();
    void FormShow() override;
    void ShowLicense(const QString& text);

    std::function<void()> showPackages_;
};

} // namespace zt
