/*
 * Builds the small "Please Wait" window and shows it on request. The window has a title bar with
 * no close controls and stays on top. ShowMessage centres it on the screen and processes pending
 * events, so it is drawn before the caller starts its long work.
 */
#include "console/ui/history/ReportWait.h"

#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace zt {

TfrmPleaseWait2::TfrmPleaseWait2(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Please Wait");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    // The window is shown without activating, so the focus stays with whatever window had it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    lblMessage = new QLabel("Building alarm log...", this);
    lblMessage->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMessage);
    FixClientSize(this, 205, 37);
}

void TfrmPleaseWait2::ShowMessage(const QString& text) {
    lblMessage->setText(text);
    show();
    CenterOnScreen(this);
    // This lets the show and the new text be painted now, because the caller blocks the event loop
    // right after this call.
    QApplication::processEvents();
}

} // namespace zt
