/*
 * Moves a widget's frame to the centre of the available area of its screen, or of the primary
 * screen, and does nothing when neither exists.
 */
#include "console/ui/FormPosition.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zt {

void CenterOnScreen(QWidget* form) {
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = form->frameGeometry();
    form->move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace zt
