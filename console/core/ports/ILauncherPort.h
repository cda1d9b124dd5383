#pragma once
// Hands links, mails and programs to the desktop. Arguments always travel as a list,
// never as a shell command line.
#include <string>
#include <vector>

namespace zt {

struct TMailDraft {
    std::string To;
    std::string Subject;
    std::string Body;
    std::vector<std::string> Attachments; // file paths
};

class ILauncherPort {
public:
    virtual ~ILauncherPort() = default;
    // Each answers false with a reason in *error when the desktop could not take the request.
    virtual bool OpenLink(const std::string& url, std::string* error) = 0;
    virtual bool ComposeMail(const TMailDraft& mail, std::string* error) = 0;
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingFolder, std::string* error) = 0;
};

ILauncherPort& Launcher(); // throws std::logic_error when none is registered
void SetLauncherPort(ILauncherPort* port);

} // namespace zt
