#pragma once
// The installed datasources with the versions of their catalogues.
#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace zt {

class TfrmInstalledDatasources : public QDialog {
public:
    explicit TfrmInstalledDatasources(QWidget* parent = nullptr);

    QTreeWidget* lvDatasources; // columns "Datasource" and "Version"
    QPushButton* btnClose;

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
};

} // namespace zt
