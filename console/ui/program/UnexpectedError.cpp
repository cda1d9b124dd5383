/*
 * Builds and runs the bug-report dialog. SetBugReport fills the read-only report memo with masked
 * text. FormShow centers the dialog and clears the description for a fresh entry. The Email button
 * assembles MailBody from the product version, the user's description and the memo's report, and
 * hands it to the launcher's mail composer. Email closes the dialog with accept even when
 * composing failed and a warning was shown; Close closes it with reject.
 */
#include "console/ui/program/UnexpectedError.h"

#include "common/TextUtil.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/ILauncherPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zt {

namespace {

const char kCaption[] = "Zentharion Application Error";
const char kMailSubject[] = "Zentharion Bug Report";
const char kEmailCaption[] = "Email Details && Bug Report"; // "&&" shows one "&"
const char kCrLf[] = "\r\n";

// Memo text uses LF alone; the mail uses CR LF throughout.
std::string MemoText(const QPlainTextEdit* memo) {
    return NormalizeLineBreaks(memo->toPlainText().toStdString());
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text format keeps the label from ever being read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

std::string BugReportMailBody(const std::string& version, const std::string& description,
                              const std::string& report) {
    // Example: version "5" and an empty description give "ZENTHARION 5 USER ERROR", CR LF, CR LF,
    // "Bug Report:", CR LF, CR LF, then the report; a description "d" adds "d" followed by three
    // CR LF pairs, leaving two blank lines.
    std::string body = "ZENTHARION " + version + " USER ERROR" + kCrLf + kCrLf;
    if (!description.empty())
        body += description + kCrLf + kCrLf + kCrLf;
    body += std::string("Bug Report:") + kCrLf + kCrLf + report;
    return body;
}

TfrmUnexpectedError::TfrmUnexpectedError(QWidget* parent) : TFormDialog(parent) {
    setWindowTitle(kCaption);
    // Only the system menu (and its close box) in the border.
    SetDialogBorder(this);
    SetDialogFont(this);
    BuildControls();
    resize(573, 509);
    // The minimum size keeps the fixed-height description and the labels visible while the report
    // memo shrinks.
    setMinimumSize(477, 327);
}

void TfrmUnexpectedError::BuildControls() {
    lblTitle = new QLabel("Zentharion has unexpectedly generated an internal error.", this);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);

    lblDetails = WrappedLabel(
        "Please enter any details you might have that are related to the occurrence of this "
        "error. Also, please breifly explain what you were doing in the application before "
        "this error occurred.",
        this);

    memDescription = new QPlainTextEdit(this);
    // The fixed height keeps the description short; the report memo, added with stretch 1, takes
    // all extra height.
    memDescription->setFixedHeight(53);

    lblReport = new QLabel("Technical bug report:", this);

    memError = new QPlainTextEdit(this);
    memError->setReadOnly(true);
    memError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With no wrapping and a monospaced font, the report's columns stay aligned and long lines
    // scroll sideways.
    memError->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Courier New", 8);
    mono.setStyleHint(QFont::TypeWriter);
    memError->setFont(mono);

    auto* buttons = new TButtonRow(this);
    btnEmail = buttons->AddAtStart(kEmailCaption, "btnEmail");
    btnClose = buttons->AddDefault("Close", "btnClose");

    // The button's text keeps the "&&" escape, but the plain-text label would show both
    // characters, so it is turned into a single "&".
    QString shownCaption = btnEmail->text();
    shownCaption.replace("&&", "&");
    lblEmail = WrappedLabel("Please click \"" + shownCaption +
                                "\" to email the information to development support.",
                            this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblDetails);
    layout->addWidget(memDescription);
    layout->addWidget(lblReport);
    layout->addWidget(memError, 1);
    layout->addWidget(lblEmail);
    layout->addWidget(buttons);

    connect(btnEmail, &QPushButton::clicked, this, [this] { btnEmailClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TfrmUnexpectedError::SetBugReport(const std::string& report) {
    // Masking on entry means the memo never shows the report unmasked.
    memError->setPlainText(QString::fromStdString(RedactSecrets(report)));
}

std::string TfrmUnexpectedError::MailBody() const {
    // Masking again over the whole body also covers whatever the user typed into the description.
    return RedactSecrets(
        BugReportMailBody(ProductVersion, MemoText(memDescription), MemoText(memError)));
}

void TfrmUnexpectedError::FormShow() {
    // screen() can be null before the window is placed, so the primary screen is used instead;
    // centering uses the available geometry.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Cleared on every show, so a reused dialog does not carry a description typed for an earlier
    // error.
    memDescription->clear();
    memDescription->setFocus();
    raise();
    activateWindow();
}

void TfrmUnexpectedError::btnEmailClick() {
    TMailDraft mail;
    mail.To = GetSettings().SupportEmail;
    mail.Subject = kMailSubject;
    mail.Body = MailBody();
    std::string error;
    // On failure, error holds the launcher's message, shown in a warning box under the dialog's
    // caption.
    if (!Launcher().ComposeMail(mail, &error))
        Notifier().ShowBox(TBoxKind::Warning, error, kCaption);
    // The dialog closes whether or not the mail program opened.
    accept();
}

void TfrmUnexpectedError::btnCloseClick() { reject(); }

} // namespace zt
