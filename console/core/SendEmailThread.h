#pragma once
// Alarm e-mails. Every e-mail is sent by a TSendEmailThread of its own over SMTP (libcurl): to
// the server of the settings SMTPServer and SMTPServerPort, from FromEmailAddress, without
// authentication. A thread uses only its own copies of the texts, so it may outlive the
// refresh cycle and the connection that fired the alarm. Its failures become general error log
// lines beginning "Alarm Action Error - ", added in the GUI thread.
//
// The program's e-mail threads belong to one owner, SendEmailThreads(): it frees the threads
// that have ended and, at closing, cuts the running ones short and waits for them, so no e-mail
// thread is left behind touching what the program frees.
#include "console/core/WorkerThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zt {

// The texts of one alarm e-mail (copies, taken when the e-mail is queued).
struct TEmailTexts {
    std::string ConnectionName;
    std::string AlarmMessage;
    std::string TimeText;
    std::string AdditionalMessage; // may hold several lines; empty: no "Additional message:"
    std::string Recipients;        // addresses delimited by ";" (or ",")
};

// The SMTP session's limits; tests shorten them.
struct TEmailLimits {
    long ConnectTimeoutMs = 15000;
    long TotalTimeoutMs = 120000; // the whole session: connect, greeting, commands and upload
};

// One address of a recipient list: as written (for the To header) and the bare address (for
// the envelope).
struct TMailAddress {
    std::string Written;
    std::string Address;
};

// Splits a recipient text at ";" and "," (not inside quotes or angle brackets) into addresses;
// blanks around entries and empty entries are dropped. "Name <a@b>" gives the bare address
// "a@b". Throws std::invalid_argument when an entry holds a line break or another control
// character (it would add header lines or SMTP commands) or no usable bare address.
std::vector<TMailAddress> ParseAddressList(const std::string& text);

// The whole message as uploaded: header lines, an empty line and the body, every line ended by
// CR LF. Line breaks of any kind inside the texts become CR LF; a line that starts with "."
// is left as it is (the SMTP upload doubles it on the wire).
std::string AlarmEmailMessage(const std::string& from, const std::vector<TMailAddress>& to,
                              const TEmailTexts& texts);
// The body alone, as above.
std::string AlarmEmailBody(const TEmailTexts& texts);

class TSendEmailThread final : public TOneRunThread {
public:
    TSendEmailThread(TEmailTexts texts, TEmailLimits limits);
    ~TSendEmailThread() override; // Terminate, then WaitFor

    const std::string ConnectionName;
    const std::string AdditionalMessage;
    const std::string Recipients;
    const std::string TimeText;
    const std::string AlarmMessage;
    // Terminate cuts the session short (within about a second); a cut-short e-mail logs
    // nothing. ErrorText is empty when the e-mail went out.

private:
    void Execute() override;
    void Send();
    bool Transfer(const std::string& server, int port, const std::string& from,
                  const std::vector<TMailAddress>& to, const std::string& message,
                  std::string& failure);
    void Fail(const std::string& text);

    const TEmailLimits limits_;
};

class TSendEmailThreads {
public:
    TSendEmailThreads() = default;
    ~TSendEmailThreads(); // Shutdown
    TSendEmailThreads(const TSendEmailThreads&) = delete;
    TSendEmailThreads& operator=(const TSendEmailThreads&) = delete;

    // Starts a thread for one e-mail and returns at once; threads that have ended are freed.
    void Start(TEmailTexts texts);
    // Waits until every e-mail started so far has ended (GUI thread: serving its work meanwhile).
    void WaitForAll() { threads_.WaitForAll(); }
    // Closing: cuts every running e-mail short and waits for them all.
    void Shutdown() { threads_.Shutdown(); }
    int RunningCount() const { return threads_.RunningCount(); }

    TEmailLimits Limits() const;
    void SetLimits(const TEmailLimits& limits);

private:
    mutable std::mutex mutex_; // for the limits
    TEmailLimits limits_;
    TWorkerThreadList<TSendEmailThread> threads_;
};

// The program's e-mail threads. The main window calls Shutdown at closing, after the refresh
// threads have stopped and before the GUI bridge and the error logs go.
TSendEmailThreads& SendEmailThreads();

} // namespace zt
