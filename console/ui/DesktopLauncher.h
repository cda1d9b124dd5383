#pragma once
// The launcher of the running program: links and mails go to the desktop's xdg tools,
// programs are started detached. Arguments always travel as a list, never through a shell.
#include "console/core/ports/ILauncherPort.h"

#include <string>

namespace zt {

class TDesktopLauncher final : public ILauncherPort {
public:
    // mailProgram and openProgram are looked up on PATH unless they hold a "/"; saveFolder
    // (AppFolder when empty) takes the mails that could not be handed over.
    explicit TDesktopLauncher(std::string mailProgram = "xdg-email",
                              std::string openProgram = "xdg-open",
                              std::string saveFolder = {}, int mailWaitMs = 15000);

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
};

} // namespace zt
