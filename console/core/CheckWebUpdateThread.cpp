/*
 * Runs one update check in a worker thread. Execute calls Check, which reads the settings and
 * downloads the server's answer with libcurl into a buffer with a size cap. Check then hands the
 * answer to ProcessAnswer, which turns its name=value lines into an HTML notice of newer versions,
 * writes the notice atomically to the program folder and starts the updater through the GUI
 * thread. Each failure in Check becomes the thread's error text, either set directly or taken from
 * a std::exception that Execute catches. Finish always runs afterwards and uses that text, the
 * manual flag and any stop request to decide whether to log, show a box or stay silent.
 */
#include "console/core/CheckWebUpdateThread.h"

#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/CrashReport.h"
#include "console/core/CurlSession.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/IGuiBridgePort.h"
#include "console/core/ports/ILauncherPort.h"
#include "console/core/ports/INotifierPort.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace zt {

namespace {

// Ends in a blank line because Check appends either NoServerSet or the download's reason after it.
constexpr char ConnectFailure[] = "Could not connect to web server.\r\n\r\n";
constexpr char ParseFailure[] = "Could not parse data retrieved from web server.";
constexpr char NoUpdates[] = "There are no new updates available.";
constexpr char NoServerSet[] = "No update server is set (setting UpdateCheckUrl).";
constexpr char NoUpdaterSet[] =
    "Could not run the updater.\r\n\r\nNo updater program is set (setting UpdaterCommand).";

// The request as the update server has always seen it.
constexpr char UserAgent[] = "Mozilla/5.001 (windows; U; NT4.0; en-us) Gecko/25250101";
// Sent on every request; Download builds a one-item curl_slist from it.
constexpr char ContentTypeHeader[] = "Content-Type: text/plain";
// The answer is fetched over HTTP or HTTPS only, redirects included.
constexpr TCurlProtocols WebProtocols{"http,https", CURLPROTO_HTTP | CURLPROTO_HTTPS};

// BuildNotice concatenates NoticeStart, one NoticeLine per newer item and NoticeEnd, in that
// order.
constexpr char NoticeStart[] = "<HTML>The following updates are available for download:<BR>";
constexpr char NoticeBullet[] = "&nbsp;&nbsp;&nbsp;&#149; <B>";
constexpr char NoticeEnd[] =
    "<BR><a href=\"Update\">Click here</a> to go to the download web page.</HTML>\r\n";

// ---- Versions ------------------------------------------------------------------------------

using TVersion = std::array<std::int64_t, 3>;

// Only a non-empty run of ASCII digits passes the precheck, so "", "-1", "+1", " 1" and "1a" all
// throw. A digit run too large for int64 makes from_chars report result_out_of_range, which throws
// as well. For example, "12" gives 12.
std::int64_t VersionNumber(std::string_view part, const std::string& version) {
    std::int64_t number = 0;
    const char* end = part.data() + part.size();
    const bool digitsOnly = !part.empty() && part.find_first_not_of("0123456789") == part.npos;
    const auto [stop, error] = digitsOnly ? std::from_chars(part.data(), end, number)
                                          : std::from_chars_result{part.data(), std::errc::invalid_argument};
    if (error != std::errc() || stop != end)
        throw std::invalid_argument("IsNewerVersion: \"" + version + "\" is not a version");
    return number;
}

// Split at the first two ".": a fourth number makes the third part "3.4", which is no number.
TVersion SplitVersion(const std::string& version) {
    // "1.2" has no second dot and throws here. "1..3" passes this check, but its empty middle part
    // then throws in VersionNumber.
    const size_t first = version.find('.');
    const size_t second = first == version.npos ? version.npos : version.find('.', first + 1);
    if (second == version.npos)
        throw std::invalid_argument("IsNewerVersion: \"" + version + "\" is not a version");
    const std::string_view text(version);
    return {VersionNumber(text.substr(0, first), version),
            VersionNumber(text.substr(first + 1, second - first - 1), version),
            VersionNumber(text.substr(second + 1), version)};
}

// ---- The notice ----------------------------------------------------------------------------

// Everything in the notice that came from the server: it is outside input and must stay text.
std::string NoticeLine(const std::string& what, const std::string& version) {
    // For a package, "what" already carries the " Package" suffix that BuildNotice adds. The
    // result is one bullet line ending in <BR>.
    return NoticeBullet + HtmlEscapeAll(what) + "</B> version " + HtmlEscapeAll(version) + "<BR>";
}

// The installed package that the server's name stands for (names ignore case); empty if none.
std::string InstalledPackage(const std::vector<std::string>& installed, const std::string& name) {
    // The first case-insensitive match wins, and the installed spelling is returned, so
    // PackageVersion is given the name as installed rather than as the server wrote it.
    for (const std::string& package : installed)
        if (SameText(package, name))
            return package;
    return {};
}

// Builds the notice from the server's answer; answers whether anything is newer. Throws on an
// answer that is not the expected list.
bool BuildNotice(const std::string& answer, std::string& notice) {
    // An empty answer, or a first line not named Console (in any case), throws. Any bad version
    // also throws through IsNewerVersion, whether it is on the server's side or an installed
    // PackageVersion. So a single malformed line for an installed package fails the whole answer.
    const std::vector<std::string> lines = SplitLines(answer);
    if (lines.empty() || !SameText(LineName(lines[0]), "Console"))
        throw std::invalid_argument("the answer does not begin with the console's version");
    bool newer = false;
    // The notice is rebuilt even when nothing turns out newer; ProcessAnswer ignores it in that
    // case.
    notice = NoticeStart;
    const std::string consoleVersion = LineValue(lines[0]);
    if (IsNewerVersion(consoleVersion, ProductVersion)) {
        notice += NoticeLine("Zentharion Console", consoleVersion);
        newer = true;
    }
    // The installed list is read once per answer, not once per line.
    const std::vector<std::string> installed = ListInstalledPackages();
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string name = LineName(lines[i]);
        const std::string package = InstalledPackage(installed, name);
        // Lines naming packages that are not installed are skipped before their version is parsed,
        // so their versions are never checked. For example, server line "Foo=2.0.0" with Foo 1.9.9
        // installed adds "Foo Package version 2.0.0".
        if (package.empty() || !IsNewerVersion(LineValue(lines[i]), PackageVersion(package)))
            continue;
        notice += NoticeLine(name + " Package", LineValue(lines[i]));
        newer = true;
    }
    notice += NoticeEnd;
    return newer;
}

// ---- HTTP ----------------------------------------------------------------------------------

struct TTransfer {
    // State for the write callback. Body collects the answer up to MaxBytes. TooLarge lets
    // Download tell its own size abort apart from other transfer errors.
    std::string Body;
    std::size_t MaxBytes = 0;
    bool TooLarge = false;
};

// libcurl write callback. Returning a count other than size*count makes libcurl abort the transfer
// with a write error. For example, with MaxBytes 262144 and 262000 bytes held, a 200-byte chunk is
// refused.
size_t ReceiveAnswer(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    // Body.size() never exceeds MaxBytes, so the subtraction cannot wrap. Comparing against the
    // remaining room avoids overflowing the sum Body.size() + bytes.
    if (bytes > transfer.MaxBytes - transfer.Body.size()) {
        transfer.TooLarge = true;
        return 0; // ends the transfer
    }
    transfer.Body.append(data, bytes);
    return bytes;
}

// MAXFILESIZE_LARGE lets libcurl refuse an answer whose announced size is too large; the write
// callback catches answers without an announced size. FAILONERROR turns an HTTP status of 400 or
// more into a failure, so an error page is never parsed as the answer.
void SetRequestOptions(CURL* curl, const std::string& url, const TWebUpdateLimits& limits,
                       curl_slist* headers) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.MaxRedirects);
    // Less than one byte a second for the read time-out (whole seconds) ends the request.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounds up to whole seconds: 6000 ms gives 6 s and 1500 ms gives 2 s. Zero or a negative
    // value gives 1 s through std::max.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (limits.ReadTimeoutMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxAnswerBytes));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
}

// ---- GUI thread, boxes, log ----------------------------------------------------------------

// Runs fn in the GUI thread and waits; false when the GUI thread's loop is gone.
bool RunInGuiThread(const std::function<void()>& fn) {
    // With no bridge registered, fn runs right here in the calling thread and the call reports
    // true.
    IGuiBridgePort* bridge = GuiBridgeOrNull();
    if (!bridge) {
        fn();
        return true;
    }
    return bridge->Synchronize(fn);
}

// Joins the non-empty lines from SplitLines with single spaces, so a multi-line box message fits
// into one log entry without doubled gaps.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const std::string& part : SplitLines(text))
        if (!part.empty())
            line += (line.empty() ? "" : " ") + part;
    return line;
}

// The entry carries no connection name. Without a registered error log the message is dropped.
void LogGeneralError(const std::string& message) {
    if (TErrorLogs* logs = ErrorLogsOrNull())
        logs->Add("", "TCheckWebUpdateThread: " + OneLine(message), false, Now());
}

// Only the part after the last '/' is shown in the box; a command with no '/' is shown whole.
std::string ProgramFileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == path.npos ? path : path.substr(slash + 1);
}

} // namespace

// std::array's operator< compares major, then minor, then patch, numerically. For example, offered
// "1.10.0" against installed "1.9.5" is newer, because {1,9,5} < {1,10,0}. Both strings are parsed
// first, so a bad installed version throws even when the offered one is valid.
bool IsNewerVersion(const std::string& offered, const std::string& installed) {
    const TVersion o = SplitVersion(offered);
    const TVersion i = SplitVersion(installed);
    return i < o;
}

// ---- TCheckWebUpdateThread -----------------------------------------------------------------

TCheckWebUpdateThread::TCheckWebUpdateThread(bool manual, std::function<void()> manualEnd,
                                             TWebUpdateLimits limits)
    : manual_(manual), manualEnd_(std::move(manualEnd)), limits_(limits) {}

// Terminate comes first so a running request is cut short instead of being waited out up to
// TotalTimeoutMs.
TCheckWebUpdateThread::~TCheckWebUpdateThread() {
    Terminate();
    WaitFor();
}

// Finish runs even after Check has thrown, so a manual run's manualEnd still runs. A
// std::exception from Finish is logged and reported as unexpected.
void TCheckWebUpdateThread::Execute() {
    try {
        Check();
    } catch (const std::exception& e) {
        SetErrorText(std::string("TCheckWebUpdateThread.Execute: ") + e.what());
    }
    try {
        Finish();
    } catch (const std::exception& e) {
        LogGeneralError(std::string("Finish: ") + e.what());
        ReportUnexpectedException("update check thread");
    }
}

void TCheckWebUpdateThread::Check() {
    // Cleared first so that Finish judges only this run.
    SetErrorText("");
    // Read once, so the URL and the updater command come from the same snapshot.
    const TSettings settings = GetSettings();
    if (settings.UpdateCheckUrl.empty()) {
        SetErrorText(std::string(ConnectFailure) + NoServerSet);
        return;
    }
    std::string answer, reason;
    if (!Download(settings.UpdateCheckUrl, answer, reason)) {
        SetErrorText(ConnectFailure + reason);
        return;
    }
    // A stop after a successful download skips parsing, saving the notice and starting the
    // updater.
    if (StopRequested())
        return;
    ProcessAnswer(answer, settings.UpdaterCommand);
}

bool TCheckWebUpdateThread::Download(const std::string& url, std::string& answer,
                                     std::string& reason) {
    // The stop token lets Terminate abort the transfer; the timeouts come from limits_.
    TCurlSession httpClient(WebProtocols, limits_.ConnectTimeoutMs, limits_.TotalTimeoutMs, StopToken());
    // CURLOPT_HTTPHEADER keeps the list pointer and does not copy the list, so headers must live
    // until Perform returns.
    TCurlList headers(curl_slist_append(nullptr, ContentTypeHeader));
    if (!httpClient || !headers) {
        reason = "The HTTP client could not be created.";
        return false;
    }
    TTransfer transfer;
    transfer.MaxBytes = limits_.MaxAnswerBytes;
    CURL* curl = httpClient.Handle();
    SetRequestOptions(curl, url, limits_, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReceiveAnswer);
    // transfer lives in this frame for the whole Perform.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = httpClient.Perform();
    if (code == CURLE_OK) {
        answer = std::move(transfer.Body);
        return true;
    }
    // Size is checked before cancellation, so an answer that is too large is reported as such even
    // if a stop came too.
    if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        reason = "The answer is larger than " + std::to_string(limits_.MaxAnswerBytes) + " bytes.";
    else if (StopRequested())
        reason = "The check was cancelled.";
    else
        reason = httpClient.ErrorText(code);
    return false;
}

void TCheckWebUpdateThread::ProcessAnswer(const std::string& answer,
                                          const std::string& updaterCommand) {
    std::string notice;
    try {
        // nothingNewer_ is set only here. Finish shows the "no new updates" box only on a manual
        // run whose error text is empty.
        if (!BuildNotice(answer, notice)) {
            nothingNewer_ = true;
            return;
        }
    } catch (const std::exception&) {
        SetErrorText(ParseFailure);
        return;
    }
    std::string reason;
    // The updater is started only once the notice is saved.
    if (!WriteFileAtomic(AppFolder() + WebUpdateFileName, notice, &reason)) {
        SetErrorText(std::string("Could not save '") + WebUpdateFileName + "'.\r\n\r\n" + reason);
        return;
    }
    StartUpdater(updaterCommand);
}

void TCheckWebUpdateThread::StartUpdater(const std::string& command) {
    if (command.empty()) {
        SetErrorText(NoUpdaterSet);
        return;
    }
    // A relative path lies in the program folder, where the updater has always been.
    const std::string program = command[0] == '/' ? command : AppFolder() + command;
    // If RunInGuiThread returns false without running the lambda, started stays false and reason
    // keeps this text.
    bool started = false;
    std::string reason = "The program is closing.";
    try {
        // The lambda writes started and reason by reference. RunInGuiThread waits for it, so both
        // are set before the check below.
        RunInGuiThread([&] { started = Launcher().StartProgram(program, {}, AppFolder(), &reason); });
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!started)
        SetErrorText("Could not run '" + ProgramFileName(command) + "'.\r\n\r\n" + reason);
}

// An automatic run only logs its error, and not when stopped. A manual run calls manualEnd first,
// even after a stop; a stop then suppresses any box. An error box wins over the "no updates" box,
// and a successful updater start shows nothing.
void TCheckWebUpdateThread::Finish() {
    const std::string error = ErrorText();
    if (!manual_) {
        if (!error.empty() && !StopRequested())
            LogGeneralError(error);
        return;
    }
    if (manualEnd_)
        RunInGuiThread(manualEnd_);
    if (StopRequested())
        return;
    if (!error.empty())
        Notifier().QueueBox(TBoxKind::Error, error);
    else if (nothingNewer_)
        Notifier().QueueBox(TBoxKind::Information, NoUpdates);
}

// ---- TUpdateCheck --------------------------------------------------------------------------

TUpdateCheck::TUpdateCheck(TWebUpdateLimits limits) : limits_(limits) { SetUpdateCheckPort(this); }

TUpdateCheck::~TUpdateCheck() {
    // Unregisters only if this instance is still the registered port.
    if (UpdateCheckOrNull() == this)
        SetUpdateCheckPort(nullptr);
    checks_.Shutdown();
}

void TUpdateCheck::StartUpdateCheck() {
    if (GetSettings().UpdateCheckUrl.empty())
        return;
    StartCheck(false, {});
}

void TUpdateCheck::StartManualUpdateCheck(std::function<void()> whenDone) {
    // Set before the check starts, so it records the attempt whatever the outcome. Automatic
    // checks do not update it.
    SetLastUpdateCheck(Now());
    StartCheck(true, std::move(whenDone));
}

void TUpdateCheck::StartCheck(bool manual, std::function<void()> whenDone) {
    // Each start creates a new thread holding its own copy of limits_.
    checks_.Start(std::make_unique<TCheckWebUpdateThread>(manual, std::move(whenDone), limits_));
}

} // namespace zt
