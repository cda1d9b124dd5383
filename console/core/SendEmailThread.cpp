/*
 * Builds and sends one alarm e-mail per thread. The recipient text is split into checked
 * addresses, and a header-plus-body message is built from the thread's own copies of the texts.
 * That message is uploaded through a libcurl SMTP session whose URL is assembled part by part. Any
 * failure, whether returned or thrown, ends in Fail. Fail stores the error text and, unless a stop
 * was requested, hands a log line to the GUI thread. TSendEmailThreads gives each new thread a
 * copy of the limits taken under its mutex, then passes the thread to the worker list, which frees
 * ended threads and stops the rest at shutdown.
 */
#include "console/core/SendEmailThread.h"

#include "common/TextUtil.h"
#include "console/core/AlarmFuncts.h"
#include "console/core/CrashReport.h"
#include "console/core/CurlSession.h"
#include "console/core/MiscFuncts.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/IGuiBridgePort.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <stdexcept>

namespace zt {

namespace {

constexpr char NoRecipients[] = "Cannot send email. Receipient email address(es) not specified.";
constexpr char NoServer[] = "Cannot send email. SMTP server & email address not set.";
constexpr char EmailErrorStart[] = "Email error. ";
constexpr char Subject[] = "Zentharion Alarm";

// ---- Addresses -------------------------------------------------------------------------------

bool IsControl(char c) {
    // Bytes 0x00 to 0x1F and 0x7F count as control characters; bytes from 0x80 up, as in UTF-8
    // text, do not.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The bare address of one entry: what stands inside the last "<...>", else the entry itself.
std::string BareAddress(const std::string& entry) {
    // Only the last "<" counts: for "Ann <x> <a@b>" the result is "a@b". An entry with "<" but no
    // later ">" gives an empty address, which UsableAddress then refuses.
    const size_t open = entry.rfind('<');
    if (open == entry.npos)
        return entry;
    const size_t close = entry.find('>', open);
    return close == entry.npos ? std::string() : Trim(entry.substr(open + 1, close - open - 1));
}

bool UsableAddress(const std::string& address) {
    // Blanks, tabs, angle brackets and double quotes would break the "<...>" envelope form built
    // in Transfer.
    return !address.empty() && address.find_first_of(" \t<>\"") == address.npos;
}

TMailAddress CheckedEntry(const std::string& written) {
    // The written form is checked before the bare address is taken, because the To header uses the
    // written form as it stands.
    if (std::any_of(written.begin(), written.end(), IsControl))
        throw std::invalid_argument(
            "An email address holds a line break or another control character.");
    TMailAddress address{written, BareAddress(written)};
    if (!UsableAddress(address.Address))
        throw std::invalid_argument("\"" + written + "\" is not an email address.");
    return address;
}

// ---- The message -----------------------------------------------------------------------------

void AppendLines(std::vector<std::string>& lines, const std::string& text) {
    const std::vector<std::string> parts = SplitLines(text);
    // An empty text still yields one empty line, so an empty alarm message keeps its place in the
    // body.
    if (parts.empty())
        lines.emplace_back();
    lines.insert(lines.end(), parts.begin(), parts.end());
}

// "Tue, 05 Mar 2024 14:07:09 +0100": English names, whatever the locale.
std::string DateHeader() {
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC. For example, 3600 gives 60 minutes, printed as "+0100",
    // and -18000 gives -300, printed as "-0500".
    const long offset = local.tm_gmtoff / 60;
    const long absolute = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  Days[local.tm_wday % 7], local.tm_mday, Months[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

bool IsAscii(const std::string& text) {
    // The result chooses the Content-Transfer-Encoding: "7bit" when every byte is below 0x80,
    // otherwise "8bit".
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ---- SMTP ------------------------------------------------------------------------------------

constexpr TCurlProtocols SmtpProtocols{"smtp", CURLPROTO_SMTP};

struct TUpload {
    const std::string* Text = nullptr;
    size_t Sent = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto& upload = *static_cast<TUpload*>(user);
    // This gives at most the buffer's size and at most what is left of the message. Once Sent
    // reaches the message's size the result is 0, which ends the upload.
    const size_t length = std::min(size * count, upload.Text->size() - upload.Sent);
    std::memcpy(buffer, upload.Text->data() + upload.Sent, length);
    upload.Sent += length;
    return length;
}

// The server's URL built part by part, so nothing in the setting can turn into a path, a user
// or another scheme. An IPv6 address is taken with or without brackets.
TCurlUrl ServerUrl(const std::string& server, int port) {
    TCurlUrl url(curl_url());
    const std::string host =
        server.find(':') != server.npos && server.front() != '[' ? "[" + server + "]" : server;
    const std::string portText = std::to_string(port);
    if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK)
        throw std::invalid_argument("\"" + server + "\" is not a server name or address.");
    return url;
}

// Hands one log line to the GUI thread and waits; logs it here when there is no GUI thread.
void LogInGuiThread(const std::string& connection, const std::string& line) {
    // The lambda captures by reference; the caller has to wait for it to run before these
    // references go out of scope.
    const auto log = [&] { TMiscFuncts::LogGeneralErrorFor(connection, line); };
    IGuiBridgePort* bridge = GuiBridgeOrNull();
    if (!bridge || !bridge->Synchronize(log))
        log();
}

} // namespace

std::vector<TMailAddress> ParseAddressList(const std::string& text) {
    std::vector<TMailAddress> addresses;
    std::string entry;
    bool quoted = false, bracketed = false;
    // An entry that holds a control character goes to CheckedEntry untrimmed, so the character is
    // still present when checked, and CheckedEntry throws. Other entries are trimmed, and blank
    // ones are dropped.
    const auto finish = [&] {
        if (std::any_of(entry.begin(), entry.end(), IsControl))
            addresses.push_back(CheckedEntry(entry)); // refused
        else if (const std::string trimmed = Trim(entry); !trimmed.empty())
            addresses.push_back(CheckedEntry(trimmed));
        entry.clear();
    };
    for (char c : text) {
        // Quotes and brackets are tracked so that delimiters inside them do not split. For
        // example, "\"Doe, J\" <j@x>; k@y" gives two entries. The quote and bracket characters
        // themselves stay in the entry.
        if (c == '"' && !bracketed)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            bracketed = true;
        else if (c == '>' && !quoted)
            bracketed = false;
        if ((c == ';' || c == ',') && !quoted && !bracketed) {
            finish();
            continue;
        }
        entry += c;
    }
    finish();
    return addresses;
}

std::string AlarmEmailBody(const TEmailTexts& texts) {
    std::vector<std::string> lines{"Zentharion has triggered the following alarm:", ""};
    AppendLines(lines, "Date/Time: " + texts.TimeText);
    AppendLines(lines, "Connection: " + texts.ConnectionName);
    lines.emplace_back();
    AppendLines(lines, texts.AlarmMessage);
    if (!texts.AdditionalMessage.empty()) {
        lines.emplace_back();
        lines.emplace_back("Additional message:");
        AppendLines(lines, texts.AdditionalMessage);
    }
    return JoinLines(lines);
}

std::string AlarmEmailMessage(const std::string& from, const std::vector<TMailAddress>& to,
                              const TEmailTexts& texts) {
    std::string recipients;
    for (const TMailAddress& address : to)
        recipients += (recipients.empty() ? "" : ", ") + address.Written;
    const std::string body = AlarmEmailBody(texts);
    std::string message;
    message += "Date: " + DateHeader() + "\r\n";
    message += "From: " + from + "\r\n";
    message += "To: " + recipients + "\r\n";
    message += std::string("Subject: ") + Subject + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += std::string("Content-Transfer-Encoding: ") + (IsAscii(body) ? "7bit" : "8bit") + "\r\n";
    // The blank line ends the headers, and everything after it is the body.
    message += "\r\n";
    message += body;
    return message;
}

// ---- TSendEmailThread ----------------------------------------------------------------------

TSendEmailThread::TSendEmailThread(TEmailTexts texts, TEmailLimits limits)
    : ConnectionName(std::move(texts.ConnectionName)),
      AdditionalMessage(std::move(texts.AdditionalMessage)),
      Recipients(std::move(texts.Recipients)), TimeText(std::move(texts.TimeText)),
      AlarmMessage(std::move(texts.AlarmMessage)), limits_(limits) {}

TSendEmailThread::~TSendEmailThread() {
    // Requesting the stop before waiting keeps a running SMTP session from holding up destruction
    // until its own timeouts run out.
    Terminate();
    WaitFor();
}

void TSendEmailThread::Execute() {
    try {
        Send();
    } catch (const std::exception& e) {
        // Exceptions thrown by ParseAddressList, ServerUrl or Transfer arrive here and become
        // "Email error. " followed by their trimmed message.
        Fail(EmailErrorStart + Trim(e.what()));
    } catch (...) {
        Fail(std::string(EmailErrorStart) + "Unknown failure.");
        ReportUnexpectedException("e-mail thread");
    }
}

void TSendEmailThread::Fail(const std::string& text) {
    SetErrorText(text);
    // The error text is always kept. The log line is left out for a thread that was told to stop.
    if (!StopRequested())
        LogInGuiThread(ConnectionName, AlarmActionErrorPrefix + text);
}

void TSendEmailThread::Send() {
    // The order of checks decides the message: an empty recipient text gives NoRecipients before
    // the server settings are checked. A text of only delimiters, such as " ; , ", passes this
    // check but parses to no addresses, so it gives NoRecipients at the later check.
    if (Recipients.empty()) {
        Fail(NoRecipients);
        return;
    }
    // A single copy of the settings is taken, so the server, port and sender all come from the
    // same snapshot even if the settings change meanwhile.
    const TSettings settings = GetSettings();
    if (settings.SMTPServer.empty() || settings.FromEmailAddress.empty()) {
        Fail(NoServer);
        return;
    }
    const std::vector<TMailAddress> to = ParseAddressList(Recipients);
    if (to.empty()) {
        Fail(NoRecipients);
        return;
    }
    const std::vector<TMailAddress> from = ParseAddressList(settings.FromEmailAddress);
    // "a@b, c@d" in FromEmailAddress parses to two entries and is refused here. The sender has to
    // be exactly one address.
    if (from.size() != 1)
        throw std::invalid_argument("The sender address \"" + settings.FromEmailAddress +
                                    "\" is not one email address.");
    // The field order follows TEmailTexts: ConnectionName, AlarmMessage, TimeText,
    // AdditionalMessage, Recipients.
    const TEmailTexts texts{ConnectionName, AlarmMessage, TimeText, AdditionalMessage, Recipients};
    const std::string message = AlarmEmailMessage(from[0].Written, to, texts);
    std::string failure;
    if (!Transfer(settings.SMTPServer, settings.SMTPServerPort, from[0].Address, to, message,
                  failure))
        Fail(EmailErrorStart + Trim(failure));
}

bool TSendEmailThread::Transfer(const std::string& server, int port, const std::string& from,
                                const std::vector<TMailAddress>& to, const std::string& message,
                                std::string& failure) {
    TCurlSession smtpClient(SmtpProtocols, limits_.ConnectTimeoutMs, limits_.TotalTimeoutMs, StopToken());
    TCurlList recipients;
    for (const TMailAddress& address : to) {
        // The first append returns a new head; later appends return the same head, which the list
        // already owns.
        curl_slist* head = curl_slist_append(recipients.get(), ("<" + address.Address + ">").c_str());
        if (!head)
            throw std::runtime_error("Out of memory.");
        if (head != recipients.get())
            recipients.reset(head); // only the first append makes a new head
    }
    if (!smtpClient)
        throw std::runtime_error("The SMTP client could not be created.");
    // url, sender, upload and recipients are locals, so they stay alive through Perform, which
    // reads them.
    const auto url = ServerUrl(server, port);
    const std::string sender = "<" + from + ">";
    TUpload upload{&message, 0};
    CURL* curl = smtpClient.Handle();
    curl_easy_setopt(curl, CURLOPT_CURLU, url.get());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);

    // The session was built with the stop token, so Terminate can end Perform before the timeouts.
    const CURLcode code = smtpClient.Perform();
    if (code == CURLE_OK)
        return true;
    failure = smtpClient.ErrorText(code);
    return false;
}

// ---- TSendEmailThreads ---------------------------------------------------------------------

TSendEmailThreads::~TSendEmailThreads() { Shutdown(); }

void TSendEmailThreads::Start(TEmailTexts texts) {
    // Limits() copies the limits under the lock. A later SetLimits changes only e-mails started
    // after it.
    threads_.Start(std::make_unique<TSendEmailThread>(std::move(texts), Limits()));
}

TEmailLimits TSendEmailThreads::Limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

void TSendEmailThreads::SetLimits(const TEmailLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

TSendEmailThreads& SendEmailThreads() {
    // This object is created on first call and shared by every caller.
    static TSendEmailThreads threads;
    return threads;
}

} // namespace zt
