/*
 * Implements a frameless, always-on-top dark wait box with a centred message and an optional
 * Cancel button. ShowMessage stores the cancel handler, re-lays the label, sets the modality and
 * centres the box before showing it; HideMessage drops the handler and makes the box non-modal
 * again. paintEvent draws the dark background and light border itself, since automatic background
 * filling is off.
 */
#include "console/ui/program/PleaseWait.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace zt {

TfrmPleaseWait::TfrmPleaseWait(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog) {
    setObjectName("frmPleaseWait");
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(false);
    lblMessage = new QLabel(QStringLiteral("Please wait..."), this);
    lblMessage->setObjectName("lblMessage");
    // Without the button the label fills the client area less a 4-pixel margin on every side.
    lblMessage->setGeometry(4, 4, ClientWidth - 8, ClientHeight - 8);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    lblMessage->setFont(font);
    lblMessage->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(65, 52, 57, 23);
    btnCancel->setFlat(true);
    btnCancel->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; border: 1px solid #808080; background: #404040; }"
        "QPushButton:hover { background: #505070; }"));
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // The handler is copied first, so a cancel that calls HideMessage, which clears onCancel_,
        // does not destroy the function while it runs.
        if (auto cancel = onCancel_)
            cancel();
    });
}

void TfrmPleaseWait::ShowMessage(const QString& text, std::function<void()> onCancel) {
    onCancel_ = std::move(onCancel);
    const bool offerCancel = bool(onCancel_);
    lblMessage->setText(text);
    // With the button the text keeps to the upper part.
    lblMessage->setGeometry(4, 4, ClientWidth - 8, offerCancel ? 46 : ClientHeight - 8);
    btnCancel->setVisible(offerCancel);
    // Hidden before the modality is changed, since a new modality takes effect only when the
    // window is shown again.
    hide();
    setWindowModality(offerCancel ? Qt::ApplicationModal : Qt::NonModal);
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    // Centred over the parent's window when that is visible, else over the primary screen's
    // available area, else over a rectangle at the origin when there is no screen.
    const QRect area = over && over->isVisible() ? over->geometry()
                       : QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, ClientWidth, ClientHeight);
    move(area.center() - QPoint(ClientWidth / 2, ClientHeight / 2));
    show();
    raise();
}

void TfrmPleaseWait::HideMessage() {
    onCancel_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
}

void TfrmPleaseWait::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x30, 0x30, 0x30));
    painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(1, 1, width() - 2, height() - 2));
}

// Left empty so that Escape cannot close the box; only HideMessage ends it, the Cancel button
// running the handler.
void TfrmPleaseWait::reject() {}

} // namespace zt
