#pragma once
// Hands a prepared mail to the desktop's mail program (xdg-email); when that is missing or
// fails, the mail is saved to an "UnsentMail-<stamp>.txt" file so it is not lost. Both the
// console's launcher and the freeze notifier send their mails through it. Arguments travel as
// a list, never through a shell, and the recipient is percent-encoded into a mailto address.
#include <QString>

#include <string>
#include <vector>

namespace zt {

struct TMailMessage {
    std::string To;
    std::string Subject;
    std::string Body;
    std::vector<std::string> Attachments; // file paths
};

// The full path of a program, or empty when it cannot be run: looked up on PATH unless the
// name holds a "/".
QString FindProgram(const std::string& program);

class TMailHandover {
public:
    // mailProgram is looked up with FindProgram; unsent mails go to saveFolder. The mail
    // program gets mailWaitMs to start and as long again to end (some keep running while
    // their composer is open: those are left be and count as handed over).
    explicit TMailHandover(std::string saveFolder, std::string mailProgram = "xdg-email",
                           int mailWaitMs = 15000);

    // True when the mail program took the mail. Otherwise false, with a text for the user
    // in *error that says where the mail was saved (or why it could not be).
    bool ComposeMail(const TMailMessage& mail, std::string* error);

    // Where the last mail that could not be handed over was saved; empty when none was.
    const std::string& LastSavedMail() const { return lastSavedMail_; }

private:
    bool RunMailProgram(const TMailMessage& mail, std::string& reason);
    bool SaveMail(const TMailMessage& mail, std::string& fileName, std::string& reason);

    std::string saveFolder_;
    std::string mailProgram_;
    int mailWaitMs_;
    std::string lastSavedMail_;
};

} // namespace zt
