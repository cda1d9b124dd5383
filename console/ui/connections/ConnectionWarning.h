#pragma once
// "Connection Warning": a connection pack's one-time warning about a metric, made for one use
// by the main window, which puts the text into the memo.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace zt {

class TfrmConnectionWarning : public QDialog {
public:
    explicit TfrmConnectionWarning(QWidget* parent = nullptr);

    QPlainTextEdit* memWarning;
    QPushButton* btnOK;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace zt
