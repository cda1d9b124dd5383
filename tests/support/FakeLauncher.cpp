/*
 * Provides a fake launcher port that records each link, mail and program request under one mutex
 * and answers every request with Succeed. The constructor registers it as the port and the
 * destructor clears the port.
 */
#include "tests/support/FakeLauncher.h"

namespace zt::test {

FakeLauncher::FakeLauncher() { SetLauncherPort(this); }
FakeLauncher::~FakeLauncher() { SetLauncherPort(nullptr); }

bool FakeLauncher::Answer(std::string* error) const {
    // The error text is written only on failure and only when the caller passes somewhere to put
    // it.
    if (!Succeed && error)
        *error = FailureText;
    return Succeed;
}

bool FakeLauncher::OpenLink(const std::string& url, std::string* error) {
    std::lock_guard lock(mutex_);
    links_.push_back(url);
    // Answer runs while mutex_ is still held, so Succeed and FailureText are read under the same
    // lock as the record.
    return Answer(error);
}

bool FakeLauncher::ComposeMail(const TMailDraft& mail, std::string* error) {
    std::lock_guard lock(mutex_);
    mails_.push_back(mail);
    return Answer(error);
}

bool FakeLauncher::StartProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string&, std::string* error) {
    std::lock_guard lock(mutex_);
    // The program comes first in the record, followed by its arguments; the working folder is not
    // kept.
    std::vector<std::string> call{program};
    call.insert(call.end(), args.begin(), args.end());
    programs_.push_back(std::move(call));
    return Answer(error);
}

std::vector<std::string> FakeLauncher::Links() const {
    std::lock_guard lock(mutex_);
    return links_;
}

std::vector<TMailDraft> FakeLauncher::Mails() const {
    std::lock_guard lock(mutex_);
    return mails_;
}

std::vector<std::vector<std::string>> FakeLauncher::Programs() const {
    std::lock_guard lock(mutex_);
    return programs_;
}

} // namespace zt::test
