#include "console/ui/program/DesktopLauncher.h"

#include "console/core/Misc.h"
#include "console/core/ports/INotifierPort.h"
#include "qtcommon/MailHandover.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace zt {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

QStringList ToQStringList(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items)
        list << QString::fromStdString(item);
    return list;
}

// What the user knows the link as: a file link by its file's path.
std::string OpenTarget(const std::string& url) {
    const QUrl link(QString::fromStdString(url));
    return link.isLocalFile() ? link.toLocalFile().toStdString() : url;
}

// The opener's last line of complaint; its exit code when it said nothing.
std::string OpenerReason(const std::string& opener, const QByteArray& errors, int exitCode,
                         bool crashed) {
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    const QString last = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.constLast()).trimmed();
    if (!last.isEmpty())
        return last.toStdString();
    return crashed ? opener + " stopped unexpectedly"
                   : opener + " ended with code " + std::to_string(exitCode);
}

constexpr qsizetype OpenerErrorKept = 4096; // the tail of what the opener (or a browser) writes

} // namespace

std::string OpenFailedText(const std::string& target, const std::string& reason) {
    return "\"" + target + "\" could not be opened.\r\n\r\n" + reason +
           "\r\n\r\nNo program of this desktop opens it; install a web browser.";
}

// An opener still running (one that waits for the browser it started) is ended without a word:
// the program is going, and so may the notifier.
TDesktopLauncher::~TDesktopLauncher() {
    if (!openers_)
        return;
    for (QObject* opener : openers_->children())
        QObject::disconnect(opener, nullptr, nullptr, nullptr);
}

TDesktopLauncher::TDesktopLauncher(std::string mailProgram, std::string openProgram,
                                   std::string saveFolder, int mailWaitMs)
    : mailProgram_(std::move(mailProgram)), openProgram_(std::move(openProgram)),
      saveFolder_(std::move(saveFolder)), mailWaitMs_(mailWaitMs) {}

bool TDesktopLauncher::OpenLink(const std::string& url, std::string* error) {
    const QString program = FindProgram(openProgram_);
    if (program.isEmpty()) {
        SetError(error, openProgram_ + " is not installed.");
        return false;
    }
    // A link is never an option of the opener.
    if (url.empty() || url[0] == '-') {
        SetError(error, "Not a link: \"" + url + "\".");
        return false;
    }
    if (!openers_)
        openers_ = std::make_unique<QObject>();
    // Not detached: its exit status is the only word of a failure. A browser it starts in its
    // place writes to the same pipes, so the output is dropped and only the errors' tail kept.
    auto* opener = new QProcess(openers_.get());
    opener->setProgram(program);
    opener->setArguments({QString::fromStdString(url)});
    opener->setStandardOutputFile(QProcess::nullDevice());
    auto errors = std::make_shared<QByteArray>();
    QObject::connect(opener, &QProcess::readyReadStandardError, opener, [opener, errors] {
        *errors += opener->readAllStandardError();
        if (errors->size() > OpenerErrorKept)
            *errors = errors->right(OpenerErrorKept);
    });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, errors, url, name = openProgram_](int exitCode, QProcess::ExitStatus status) {
                         *errors += opener->readAllStandardError();
                         opener->deleteLater();
                         const bool crashed = status == QProcess::CrashExit;
                         if (exitCode == 0 && !crashed)
                             return;
                         Notifier().ShowBox(TBoxKind::Error,
                                            OpenFailedText(OpenTarget(url),
                                                           OpenerReason(name, *errors, exitCode, crashed)));
                     });
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        SetError(error, "Could not run " + openProgram_ + ".");
        return false;
    }
    return true;
}

bool TDesktopLauncher::ComposeMail(const TMailDraft& mail, std::string* error) {
    TMailHandover handover(saveFolder_.empty() ? AppFolder() : saveFolder_, mailProgram_,
                           mailWaitMs_);
    const bool handed =
        handover.ComposeMail({mail.To, mail.Subject, mail.Body, mail.Attachments}, error);
    if (!handover.LastSavedMail().empty())
        lastSavedMail_ = handover.LastSavedMail();
    return handed;
}

bool TDesktopLauncher::StartProgram(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const std::string& workingFolder, std::string* error) {
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(ToQStringList(args));
    process.setWorkingDirectory(QString::fromStdString(workingFolder));
    if (!process.startDetached()) {
        SetError(error, "Could not run \"" + program + "\": " + process.errorString().toStdString());
        return false;
    }
    return true;
}

} // namespace zt
