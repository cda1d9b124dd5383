#pragma once
// The dialog the program's forms derive from: FormShow runs each time the program shows the
// dialog, before its first paint, to fill it from what the caller set. A show the window system
// sends (the dialog restored after being minimized) is not one: filling the fields again would
// drop what the user typed. The OK/Cancel kind adds the usual button row, whose OK runs
// btnOKClick and whose Cancel rejects.
#include <QDialog>

class QPushButton;

namespace zt {

class TButtonRow;

class TFormDialog : public QDialog {
public:
    explicit TFormDialog(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    virtual void FormShow() {}

    // A dialog that shows one thing and has one answer: the body above, the answer alone in
    // the row below. The answer's button accepts or rejects the dialog as asked.
    QPushButton* LayOutWithOneAnswer(QWidget* body, const QString& caption, const char* objectName,
                                     bool accepts);
};

class TOkCancelDialog : public TFormDialog {
public:
    explicit TOkCancelDialog(QWidget* parent = nullptr);

    // What OK does: the dialog checks and takes its fields, and accepts when they are good.
    virtual void btnOKClick() { accept(); }

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    // Made once by the dialog's constructor, which places it in its layout.
    TButtonRow* MakeOkCancelRow();
};

} // namespace zt
