#pragma once
// The installed datasources with the versions of their catalogues.
#include "console/forms/FormDialog.h"

class QPushButton;
class QTreeWidget;

namespace zt {

class TfrmInstalledDatasources : public TFormDialog {
public:
    explicit TfrmInstalledDatasources(QWidget* parent = nullptr);

    QTreeWidget* lvDatasources; // columns "Datasource" and "Version"
    QPushButton* btnClose;

    void FormShow() override;

private:
    void BuildControls();
};

} // namespace zt
