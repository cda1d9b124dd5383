/*
 * Holds what the pack dialogs share: UTF-8 and QString conversion, a style that shows stars in
 * password edits, control factories that set object names, the base form with its password row and
 * buttons, centring, the GUI-thread check and line-break removal. ShowPackForm strings these
 * together: it checks the thread, styles the password edit and centres the form.
 */
#include "connection-pack/PackDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <stdexcept>

namespace zt {

// The explicit size keeps embedded NUL bytes instead of stopping at the first one.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

int TStarPasswordStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                  QStyleHintReturn* returnData) const {
    if (hint == SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(129);
    return edit;
}

QLabel* NewLabel(const char* text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

TPackConnectionForm::TPackConnectionForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("New Connection");
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
}

QHBoxLayout* TPackConnectionForm::AddPasswordAndButtons() {
    lblPassword = NewLabel("Password:", this, "lblPassword");
    edtPassword = NewEdit(this, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    btnNext = new QPushButton("Next >", this);
    btnNext->setObjectName("btnNext");
    // Next is the default button so Enter presses it; Cancel turns autoDefault off so it does not
    // become the default while it has focus.
    btnNext->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnNext);
    row->addWidget(btnCancel);
    // Direct connections only: a queued one would register argument types with Qt, which must
    // not outlive the pack's library.
    connect(btnNext, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    return row;
}

void CentreOnScreen(QWidget* form, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // adjustSize first lets rect reflect the laid-out size, so the form's centre lands on the
    // centre of the screen's available area.
    form->adjustSize();
    form->move(screen->availableGeometry().center() - form->rect().center());
}

void RequireGuiThread(const char* operation) {
    // A null instance makes qobject_cast answer null, so the short circuit keeps thread() from
    // being called on it.
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                     QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!gui)
        throw std::runtime_error(std::string(operation) + ": needs the GUI thread of a widget application");
}

// CR and LF are removed wherever they stand, not only at the ends: a, CR, LF, b becomes ab.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

} // namespace zt
