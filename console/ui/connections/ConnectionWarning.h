#pragma once
// "Connection Warning": a connection pack's one-time warning about a metric, made for one use
// by the main window, which puts the text into the memo.
#include "console/forms/FormDialog.h"

class QPlainTextEdit;
class QPushButton;

namespace zt {

class TfrmConnectionWarning : public TFormDialog {
public:
    explicit TfrmConnectionWarning(QWidget* parent = nullptr);

    QPlainTextEdit* memWarning;
    QPushButton* btnOK;

protected:
    void FormShow() override;
};

} // namespace zt
