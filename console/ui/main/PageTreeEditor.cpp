/*
 * Checks a page name before the editor commits it, at two points. The event filter catches the
 * commit keys and the focus leaving the editor, and RefuseText asks Refusal and shows Warn's
 * warning. setModelData repeats the check for any other commit the view makes and reports an
 * accepted name through Accepted. warning_ is set only while a warning is up, so the focus-out the
 * warning causes does not count as a commit.
 */
#include "console/ui/main/PageTreeEditor.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace zt {

namespace {

QString EditorText(const QWidget* editor) {
    const auto* line = qobject_cast<const QLineEdit*>(editor);
    return line ? line->text() : QString();
}

bool IsCommitKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

} // namespace

bool TPageTreeEditDelegate::RefuseText(QWidget* editor) {
    if (!Refusal)
        return false;
    const std::string why = Refusal(EditorText(editor));
    if (why.empty())
        return false;
    // The flag holds only while Warn runs; after it, the focus goes back to the editor so the
    // typed text can be corrected.
    warning_ = true;
    if (Warn)
        Warn(why);
    warning_ = false;
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TPageTreeEditDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && qobject_cast<QLineEdit*>(editor)) {
        if (event->type() == QEvent::FocusOut && warning_)
            return true; // the warning took the focus: the edit goes on
        // Returning true consumes the key or focus-out, so the base delegate neither commits the
        // text nor closes the editor.
        if ((IsCommitKey(event) || event->type() == QEvent::FocusOut) && RefuseText(editor))
            return true;
    }
    return TPageTreeDelegate::eventFilter(object, event);
}

// Every other way the view commits (another item made current) writes only an accepted name.
void TPageTreeEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
    const QString text = EditorText(editor);
    // A refused text leaves the model untouched and Accepted is not called. Accepted only runs
    // after the base delegate has written the text.
    if (Refusal && !Refusal(text).empty())
        return;
    TPageTreeDelegate::setModelData(editor, model, index);
    if (Accepted)
        Accepted(index, text);
}

} // namespace zt
