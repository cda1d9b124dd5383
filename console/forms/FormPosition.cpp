/*
 * Places a form before it is shown: its size is first grown to at least its minimum size hint,
 * then its frame is centred on the available area of its screen.
 */
#include "console/forms/FormPosition.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zt {

void KeepMinimumHint(QWidget* form) {
    const QSize hint = form->minimumSizeHint();
    if (!hint.isValid())
        return;
    // Equal minimum and maximum mean a fixed-size form, which can only grow by fixing a new size.
    if (form->minimumSize() == form->maximumSize()) {
        form->setFixedSize(form->size().expandedTo(hint));
        return;
    }
    form->setMinimumSize(form->minimumSize().expandedTo(hint));
    form->resize(form->size().expandedTo(hint));
}

void CenterOnScreen(QWidget* form) {
    KeepMinimumHint(form);
    // Falls back to the primary screen while the form has no screen; with no screen at all, it
    // stays put.
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = form->frameGeometry();
    // The frame, title bar included, is centred, not just the client area.
    form->move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace zt
