/*
 * Helpers for the control tests. Some read the colour or the alpha of one pixel from a rendered
 * image. Others send enter, leave and mouse events straight to a widget with
 * QCoreApplication::sendEvent, so its handlers run at once without a real pointer.
 */
#pragma once
// Pixels and mouse events for the control tests.
#include "console/core/ColorNames.h"
#include "tests/ui/QtTestApp.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

namespace zt::test {

inline TColor PixelColor(const QImage& image, int x, int y) {
    QColor color = image.pixelColor(x, y);
    // Keeps only red, green and blue; PixelAlpha reads the alpha separately.
    return RGBColor(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()));
}

inline int PixelAlpha(const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha(); }

inline void SendEnter(QWidget& widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&widget, &event);
}

inline void SendLeave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

// A press carries the left button both as the button and as held. A release carries it as the
// button with nothing held, and a move carries none, following Qt's convention.
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace zt::test
