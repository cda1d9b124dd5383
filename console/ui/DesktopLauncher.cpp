/*
 * Carries out the launcher's requests with QProcess. Links go to the opener program, mails go
 * through TMailHandover, and other programs start detached with their own argument list and
 * working folder. Each method answers true on success; otherwise it answers false and writes a
 * reason into error when error is given.
 */
#include "console/ui/DesktopLauncher.h"

#include "console/core/Misc.h"
#include "qtcommon/MailHandover.h"

#include <QProcess>
#include <QStringList>

namespace zt {

namespace {

// error may be null, so callers that do not want the reason pass nullptr.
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

} // namespace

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
    // The link travels as the one element of the argument list, so a link holding spaces reaches
    // the opener as a single argument.
    if (!QProcess::startDetached(program, {QString::fromStdString(url)})) {
        SetError(error, "Could not run " + openProgram_ + ".");
        return false;
    }
    return true;
}

bool TDesktopLauncher::ComposeMail(const TMailDraft& mail, std::string* error) {
    // An empty saveFolder falls back to AppFolder for mails that cannot be handed over.
    TMailHandover handover(saveFolder_.empty() ? AppFolder() : saveFolder_, mailProgram_,
                           mailWaitMs_);
    const bool handed =
        handover.ComposeMail({mail.To, mail.Subject, mail.Body, mail.Attachments}, error);
    // A handover that saved nothing leaves the earlier path in place, so LastSavedMail tells the
    // latest save over all calls, not just this one.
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
        // errorString carries QProcess's own reason for the failed start.
        SetError(error, "Could not run \"" + program + "\": " + process.errorString().toStdString());
        return false;
    }
    return true;
}

} // namespace zt
