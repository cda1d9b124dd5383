#pragma once
// TfrmPleaseWait: the small borderless "Please wait..." box over the main window. Without a
// Cancel button it is shown non-modally while its opener keeps the main window disabled; when
// it offers Cancel it is application-modal, so its button still takes clicks while another
// modal dialog is open, and the button runs the callback its opener set.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace zt {

class TfrmPleaseWait : public QDialog {
public:
    static constexpr int ClientWidth = 187;
    static constexpr int ClientHeight = 87;

    explicit TfrmPleaseWait(QWidget* parent = nullptr);

    QLabel* lblMessage;
    QPushButton* btnCancel;

    // Shows the box with text; with onCancel set, Cancel is offered and runs it.
    void ShowMessage(const QString& text, std::function<void()> onCancel = {});
    // Hides the box and forgets the callback.
    void HideMessage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void reject() override; // Escape does not close it

private:
    std::function<void()> onCancel_;
};

} // namespace zt
