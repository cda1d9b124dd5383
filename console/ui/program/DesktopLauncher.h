#pragma once
// The launcher of the running program: links and mails go to the desktop's xdg tools,
// programs are started detached. Arguments always travel as a list, never through a shell.
//
// Threads: GUI thread only (the opener's end is reported through its event loop).
#include "console/core/ports/ILauncherPort.h"

#include <memory>
#include <string>

class QObject;

namespace zt {

class TDesktopLauncher final : public ILauncherPort {
public:
    // mailProgram and openProgram are looked up on PATH unless they hold a "/"; saveFolder
    // (AppFolder when empty) takes the mails that could not be handed over.
    explicit TDesktopLauncher(std::string mailProgram = "xdg-email",
                              std::string openProgram = "xdg-open",
                              std::string saveFolder = {}, int mailWaitMs = 15000);

    ~TDesktopLauncher() override;

    // The opener runs on: a desktop without a browser makes it fail only after it started.
    // Then a box names what could not be opened (a file link by its file) and why.
    bool OpenLink(const std::string& url, std::string* error) override;
    // Hands the mail to the mail program through TMailHandover; when it is missing or fails,
    // saves the mail to a text file and answers false with a text that says where the file is.
    bool ComposeMail(const TMailDraft& mail, std::string* error) override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder, std::string* error) override;

    // Where the last mail that could not be handed over was saved; empty when none was.
    const std::string& LastSavedMail() const { return lastSavedMail_; }

private:
    std::string mailProgram_;
    std::string openProgram_;
    std::string saveFolder_;
    int mailWaitMs_;
    std::string lastSavedMail_;
    std::unique_ptr<QObject> openers_; // parent of the running openers
};

// The box's text when the opener ended without opening target (a link, or a file's path).
std::string OpenFailedText(const std::string& target, const std::string& reason);

} // namespace zt
