#pragma once
// TfrmPleaseWait2: the small second wait window ("Please Wait") shown while a report or the alarm
// log is being built. Created and freed by its users; it never takes the focus from them.
#include <QDialog>

class QLabel;

namespace zt {

class TfrmPleaseWait2 : public QDialog {
public:
    explicit TfrmPleaseWait2(QWidget* parent = nullptr);

    QLabel* lblMessage;

    // Sets the text, shows the window centred and lets pending events run so it is drawn.
    void ShowMessage(const QString& text);
};

} // namespace zt
