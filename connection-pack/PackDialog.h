#pragma once
// What the connection packs' dialogs share: text between UTF-8 and Qt, a password edit that
// shows "*", centring on the screen, and the check that a dialog can be shown at all.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QString>
#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zt {

QString FromUtf8(const std::string& text);
std::string ToUtf8(const QString& text);

// The password edit shows "*" for each character, whatever the platform style would use.
class TStarPasswordStyle : public QProxyStyle {
public:
    explicit TStarPasswordStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

// An edit and a label with their object names (tests find the controls by them).
QLineEdit* NewEdit(QWidget* parent, const char* name);
QLabel* NewLabel(const char* text, QWidget* parent, const char* name);

void CentreOnScreen(QWidget* form, QWidget* parent);

// What the packs' connection forms share: the caption "New Connection", a dialog border, the
// password row, and Next > (the default) and Cancel on the right, which accept and reject.
class TPackConnectionForm : public QDialog {
public:
    QLabel* lblPassword = nullptr;
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    explicit TPackConnectionForm(QWidget* parent);
    // Makes the password row and the buttons, after the form's own fields (the tab order
    // follows); answers the buttons' row for the form's layout.
    QHBoxLayout* AddPasswordAndButtons();
};

// Throws unless the caller is the GUI thread of a widget application (a pack's dialog needs it).
void RequireGuiThread(const char* operation);

// A line break inside a setting would start a line of its own in the parameter text.
std::string OneLine(const std::string& text);

// Shows a pack's form (a QDialog with edtPassword and btnNext) over parent and answers what run
// makes of it: the captions are the caller's, the password shows "*", fill puts the stored
// settings in, and the form is freed before this returns, whatever happens. run gets a guarded
// pointer, as the parent may destroy the form while it is shown.
template <class TForm>
std::string ShowPackForm(QWidget* parent, const std::string& caption, const std::string& nextCaption,
                         const std::function<void(TForm&)>& fill,
                         const std::function<std::string(const QPointer<TForm>&)>& run) {
    RequireGuiThread("ShowConnection");
    // Declared first so that it outlives the form that uses it.
    TStarPasswordStyle passwordStyle(QApplication::style()->name());
    QPointer<TForm> form = new TForm(parent);
    form->edtPassword->setStyle(&passwordStyle);
    form->setWindowTitle(FromUtf8(caption));
    form->btnNext->setText(FromUtf8(nextCaption));
    fill(*form);
    CentreOnScreen(form, parent);
    std::string result;
    try {
        result = run(form);
    } catch (...) {
        delete form.data();
        throw;
    }
    delete form.data();
    return result;
}

// Shows form until it is cancelled or answer accepts it, warning with the problem answer names
// in between; answer's lines, or "" for a cancel. The parent may destroy the form while it
// runs: that reads as a cancel.
template <class TForm>
std::string RunUntilAccepted(const QPointer<TForm>& form,
                             const std::function<std::string(TForm&, const char*& problem)>& answer) {
    for (;;) {
        if (form->exec() != QDialog::Accepted || !form)
            return "";
        const char* problem = nullptr;
        std::string lines = answer(*form, problem);
        if (!problem)
            return lines;
        QMessageBox::warning(form, "Warning", problem);
        if (!form)
            return "";
    }
}

} // namespace zt
