/*
 * Finds the mail program and runs it with the mail as an argument list, waiting while the caller's
 * events keep being handled. When the program cannot be found, fails to start, or ends with an
 * error, ComposeMail falls back to SaveMail, which writes the mail as a text file in the save
 * folder and records its path in lastSavedMail_. A composer still running after the wait counts as
 * handed over. Whenever ComposeMail answers false, *error gets a text for the user.
 */
#include "qtcommon/MailHandover.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace zt {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

// A recipient as a mailto address: percent-encoded, so no text of the setting can become
// an option of the mail program or a header of the message.
QString MailtoArgument(const std::string& to) {
    // Apart from the characters that are never encoded, only "@" is kept as is; a "?" in the
    // setting becomes "%3F", so it cannot start header fields of the mailto address.
    return "mailto:" + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(to), "@"));
}

// Waits for a tool while the calling thread keeps handling its events, so the GUI stays
// painted and its watchdog fed. True when the tool has ended.
bool WaitProcessingEvents(QProcess& process, int ms) {
    // A process that has already ended would never emit finished, so without this check the loop
    // would sit out the whole timeout.
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QTimer timer;
    // Whichever comes first, the tool's end or the single-shot timeout, quits the loop; the answer
    // then comes from the state, not from which one fired.
    timer.setSingleShot(true);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
    return process.state() == QProcess::NotRunning;
}

} // namespace

QString FindProgram(const std::string& program) {
    const QString name = QString::fromStdString(program);
    // A name holding a "/" is taken as a path and must itself be executable; PATH is not searched
    // for it.
    if (name.contains('/'))
        return QFileInfo(name).isExecutable() ? name : QString();
    return QStandardPaths::findExecutable(name);
}

TMailHandover::TMailHandover(std::string saveFolder, std::string mailProgram, int mailWaitMs)
    : saveFolder_(std::move(saveFolder)), mailProgram_(std::move(mailProgram)),
      mailWaitMs_(mailWaitMs) {}

bool TMailHandover::RunMailProgram(const TMailMessage& mail, std::string& reason) {
    const QString program = FindProgram(mailProgram_);
    if (program.isEmpty()) {
        reason = mailProgram_ + " is not installed";
        return false;
    }
    QStringList args{"--utf8", "--subject", QString::fromStdString(mail.Subject), "--body",
                     QString::fromStdString(mail.Body)};
    for (const std::string& file : mail.Attachments)
        args << "--attach" << QString::fromStdString(file);
    if (!mail.To.empty())
        args << MailtoArgument(mail.To);

    // Kept on the heap because a tool still running at the end is left to delete itself when it
    // finishes; a local QProcess would end the composer on return.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(args);
    // Gives the tool an empty input, so it never blocks reading one.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    // The start and the end each get mailWaitMs_, so a call can block for up to twice that.
    if (!process->waitForStarted(mailWaitMs_)) {
        reason = mailProgram_ + ": " + process->errorString().toStdString();
        delete process;
        return false;
    }
    if (!WaitProcessingEvents(*process, mailWaitMs_)) {
        // Some desktops keep the tool running while the composer is open: leave it be.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    // A crash counts as failure just like a nonzero exit code.
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!ok)
        reason = mailProgram_ + " failed with exit code " + std::to_string(process->exitCode());
    delete process;
    return ok;
}

bool TMailHandover::SaveMail(const TMailMessage& mail, std::string& fileName,
                             std::string& reason) {
    // The milliseconds in the stamp keep two saves within one second from landing on the same file
    // name.
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss-zzz");
    const QString path =
        QDir(QString::fromStdString(saveFolder_)).filePath("UnsentMail-" + stamp + ".txt");
    std::string text = "To: " + mail.To + "\r\nSubject: " + mail.Subject + "\r\n";
    for (const std::string& file : mail.Attachments)
        text += "Attachment: " + file + "\r\n";
    text += "\r\n" + mail.Body + "\r\n";
    QSaveFile file(path); // a temporary file renamed over at commit
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        reason = file.errorString().toStdString();
        return false;
    }
    // Native separators, because this path is shown to the user in the error text.
    fileName = QDir::toNativeSeparators(path).toStdString();
    return true;
}

bool TMailHandover::ComposeMail(const TMailMessage& mail, std::string* error) {
    std::string reason;
    if (RunMailProgram(mail, reason))
        return true;
    std::string fileName, saveReason;
    if (!SaveMail(mail, fileName, saveReason)) {
        SetError(error, "The message could not be handed to a mail program (" + reason +
                            "), and it could not be saved either: " + saveReason);
        return false;
    }
    // Set only after a successful save; a later mail that is handed over leaves the earlier path
    // in place.
    lastSavedMail_ = fileName;
    std::string text = "The message could not be handed to a mail program (" + reason +
                       ").\r\n\r\nIt was saved to \"" + fileName + "\".";
    if (!mail.To.empty())
        text += "\r\n\r\nPlease send it to " + mail.To + ".";
    SetError(error, text);
    return false;
}

} // namespace zt
