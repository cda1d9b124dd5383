#pragma once
// "View History - Instances": which instance of an "<All Instances>" metric to show the
// history of. The caller fills lbInstances and reads SelectedInstance after OK.
#include <QDialog>

#include <string>

class QListWidget;
class QPushButton;

namespace zt {

class TfrmHistoryInstanceList : public QDialog {
public:
    explicit TfrmHistoryInstanceList(QWidget* parent = nullptr);

    std::string SelectedInstance; // set by OK when an entry is selected

    QListWidget* lbInstances;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void btnOKClick();
};

} // namespace zt
