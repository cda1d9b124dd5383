#pragma once
// "View History - Instances": which instance of an "<All Instances>" metric to show the
// history of. The caller fills lbInstances and reads SelectedInstance after OK.
#include "console/forms/FormDialog.h"

#include <string>

class QListWidget;
class QPushButton;

namespace zt {

class TfrmHistoryInstanceList : public TOkCancelDialog {
public:
    explicit TfrmHistoryInstanceList(QWidget* parent = nullptr);

    std::string SelectedInstance; // set by OK when an entry is selected

    QListWidget* lbInstances;

private:
    void FormShow() override;
    void btnOKClick() override;
};

} // namespace zt
