#pragma once
// Helpers for driving dialogs in offscreen tests: typing into an edit the way a keyboard
// does (through the edit's event filters) and running a modal dialog's work from inside its
// own event loop.
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace zt::test {

// One typed character; answers whether the edit took it.
inline bool TypeChar(QLineEdit* edit, QChar c) {
    const QString before = edit->text();
    const int key = c == '\b' ? int(Qt::Key_Backspace) : int(c.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &release);
    return edit->text() != before;
}

inline void TypeText(QLineEdit* edit, const QString& text) {
    for (QChar c : text)
        TypeChar(edit, c);
}

// The widget loses the focus for reason (offscreen windows get no real focus changes).
inline void LoseFocus(QWidget* widget, Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(widget, &out);
}

// Runs dialog modally; work runs once its event loop is up (it should close the dialog).
inline int ExecWith(QDialog& dialog, const std::function<void()>& work) {
    QTimer::singleShot(0, &dialog, work);
    return dialog.exec();
}

// The top-level widget of type D on show; null when none shows.
template <class D>
D* ShownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<D*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Acts once on the first dialog of type D that shows while this object lives. The window may
// serve events before its dialog shows (while a refresh thread still holds a component's lock,
// say), so the next turn of the event loop need not be the dialog's: it is looked for until
// it comes.
template <class D>
class TWhenShown {
public:
    explicit TWhenShown(std::function<void(D&)> act) : act_(std::move(act)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (D* dialog = ShownDialog<D>()) {
                poll_.stop();
                Acted = true;
                act_(*dialog);
            }
        });
        poll_.start(10);
    }

    bool Acted = false;

private:
    std::function<void(D&)> act_;
    QTimer poll_;
};

} // namespace zt::test
