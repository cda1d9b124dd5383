/*
 * Helpers the visual property dialogs build their controls with. A number edit pairs a
 * digit-filtered line edit with an up-down, and the up-down's minimum stands in for an empty edit.
 * The memo helpers convert between stored text and the LF-only text a QPlainTextEdit holds.
 * OnControlExit attaches an event filter that calls a check when the focus leaves a control.
 */
#include "console/ui/visual/VisualProperties.h"

#include "common/TextUtil.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/FormControls.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace zt {

namespace {

// Parented to the watched widget, so the filter is deleted together with it.
class TExitFilter : public QObject {
public:
    TExitFilter(QWidget* watched, std::function<void()> check,
                std::initializer_list<const QWidget*> skipped)
        : QObject(watched), watched_(watched), check_(std::move(check)), skipped_(skipped) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == watched_ && event->type() == QEvent::FocusOut && IsExit(*event))
            check_();
        // Returning false lets the focus event still reach the widget.
        return false;
    }

private:
    bool IsExit(const QEvent& event) const {
        const Qt::FocusReason reason = static_cast<const QFocusEvent&>(event).reason();
        // Losing activation to another window or opening a popup such as a context menu is not
        // leaving the control.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        // The application already names the widget that takes the focus.
        const QWidget* next = QApplication::focusWidget();
        // Example: with the OK button skipped, clicking OK does not run the check, and OK's own
        // handler validates instead.
        return std::find(skipped_.begin(), skipped_.end(), next) == skipped_.end();
    }

    QWidget* watched_;
    std::function<void()> check_;
    std::vector<const QWidget*> skipped_;
};

} // namespace

TNumberEdit MakeNumberEdit(QWidget* parent, const QString& name, int min, int max, int maxDigits) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName("edt" + name);
    InstallDigitKeyFilter(edit, maxDigits);
    edit->setMaximumWidth(48);
    auto* upDown = new TUpDown(edit, min, max, parent);
    upDown->setObjectName("ud" + name);
    return {edit, upDown};
}

TNumberEdit MakeNumberEdit(QWidget* parent, const QString& name, TIntRange range, int maxDigits) {
    // The record's range bounds are converted to int for the up-down.
    return MakeNumberEdit(parent, name, int(range.Min), int(range.Max), maxDigits);
}

void ShowNumber(QLineEdit* edit, int value) { edit->setText(QString::number(value)); }

int NumberOf(const TNumberEdit& number) {
    // Example: an empty edit whose up-down spans 1..100 reads as 1.
    return NumberFromText(number.Edit->text()).value_or(number.UpDown->Min());
}

void ShowMemoText(QPlainTextEdit* memo, const std::string& text) {
    std::string lines = NormalizeLineBreaks(text);
    // After normalizing to CR LF, removing every CR leaves one LF per break.
    std::erase(lines, '\r'); // the memo breaks lines at LF alone
    memo->setPlainText(QString::fromStdString(lines));
}

std::string MemoText(const QPlainTextEdit* memo) {
    return NormalizeLineBreaks(memo->toPlainText().toStdString());
}

QComboBox* MakeAlignmentList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->addItems({"Left", "Right", "Center"});
    return list;
}

void ShowAlignment(QComboBox* list, int alignment) {
    // Example: 1 selects "Right"; 3 or -1 clears the selection.
    list->setCurrentIndex(alignment >= 0 && alignment < list->count() ? alignment : -1);
}

void OnControlExit(QWidget* watched, std::function<void()> check,
                   std::initializer_list<const QWidget*> skipped) {
    watched->installEventFilter(new TExitFilter(watched, std::move(check), skipped));
}

void WarnAndRefocus(QWidget* control, const std::string& text) {
    Notifier().ShowBox(TBoxKind::Warning, text);
    // The focus comes back after the box, with OtherFocusReason, to the control that needs
    // mending.
    control->setFocus(Qt::OtherFocusReason);
}

} // namespace zt
