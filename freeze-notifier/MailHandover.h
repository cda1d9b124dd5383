#pragma once
// Hands a prepared mail to the desktop's mail program (xdg-email), the way the console's
// launcher does; when that is missing or fails, the mail is saved to a text file in the
// program folder so the report is not lost. Arguments travel as a list, never through a shell.
#include <string>

namespace zt {

struct TNotifierMail {
    std::string To;
    std::string Subject;
    std::string Body;
};

class TMailHandover {
public:
    // mailProgram is looked up on PATH unless it holds a "/"; unsent mails go to saveFolder.
    explicit TMailHandover(std::string saveFolder, std::string mailProgram = "xdg-email",
                           int mailWaitMs = 15000);

    // True when the mail program took the mail. Otherwise false, with a text for the user
    // in *error that says where the mail was saved (or why it could not be).
    bool ComposeMail(const TNotifierMail& mail, std::string* error);

    const std::string& LastSavedMail() const { return lastSavedMail_; }

private:
    bool RunMailProgram(const TNotifierMail& mail, std::string& reason);
    bool SaveMail(const TNotifierMail& mail, std::string& fileName, std::string& reason);

    std::string saveFolder_;
    std::string mailProgram_;
    int mailWaitMs_;
    std::string lastSavedMail_;
};

} // namespace zt
