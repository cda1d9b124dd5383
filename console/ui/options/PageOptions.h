#pragma once
// "Page Options": a custom page's two options, whether its information metrics are refreshed
// on connection and whether it can be selected outside design mode. One instance lives for
// the whole run. GUI thread only.
#include "console/forms/FormDialog.h"

class QCheckBox;
class QPushButton;

namespace zt {

class TVirtualTemplate;

class TfrmPageOptions : public TFormDialog {
public:
    explicit TfrmPageOptions(QWidget* parent = nullptr);

    QCheckBox* chbRefreshOnStartup;
    QCheckBox* chbPageSelectable;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void FormShow() override;
};

// The page options command for page: outside design mode it is refused with a notice;
// otherwise the dialog shows the page's options and OK stores them (the selectable option
// through TVirtualTemplate::SetSelectable). True when OK stored them (the caller marks the
// page's set and redraws the trees' selected items).
bool EditPageOptions(TfrmPageOptions& dialog, TVirtualTemplate& page, bool designMode);

} // namespace zt
