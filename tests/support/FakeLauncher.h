#pragma once
// Records launcher requests instead of starting anything; each answers Succeed (default true).
#include "console/core/ports/ILauncherPort.h"

#include <mutex>
#include <string>
#include <vector>

namespace zt::test {

class FakeLauncher final : public ILauncherPort {
public:
    FakeLauncher();  // registers itself
    ~FakeLauncher() override;

    bool OpenLink(const std::string& url, std::string* error) override;
    bool ComposeMail(const TMailDraft& mail, std::string* error) override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder, std::string* error) override;

    bool Succeed = true;
    std::string FailureText = "not available";

    std::vector<std::string> Links() const;
    std::vector<TMailDraft> Mails() const;
    std::vector<std::vector<std::string>> Programs() const; // program first, then its arguments

private:
    bool Answer(std::string* error) const;
    mutable std::mutex mutex_;
    std::vector<std::string> links_;
    std::vector<TMailDraft> mails_;
    std::vector<std::vector<std::string>> programs_;
};

} // namespace zt::test
