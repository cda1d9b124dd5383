#pragma once
// TfrmReadingHistory, "Please Wait": the window shown while the history viewer waits for the
// refresh thread and reads the history files. Made for one opening of the viewer and freed after
// it.
#include <QDialog>

class QLabel;

namespace zt {

class TALProgressBar;

class TfrmReadingHistory : public QDialog {
public:
    explicit TfrmReadingHistory(QWidget* parent = nullptr);

    // Shows text and repaints at once (the GUI thread is busy reading meanwhile).
    void ShowMessage(const QString& text);
    // Moves the bar and repaints it at once.
    void SetProgress(int position);

    QLabel* lblMsg;
    TALProgressBar* pbReadingProgress;
};

} // namespace zt
