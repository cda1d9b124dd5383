/*
 * Sets up one libcurl easy handle with the options every console transfer shares and runs
 * transfers on it. The constructor runs the process-wide init once, makes the handle, limits
 * protocols (by name list or bit mask, whichever the curl headers support), sets time-outs, and
 * sends progress to a callback that aborts once the stop token is requested. Perform clears the
 * error buffer first, so ErrorText describes only the latest transfer.
 */
#include "console/core/CurlSession.h"

#include <mutex>

namespace zt {

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK; user is the
// session's stop_ member.
int AbortWhenStopped(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

} // namespace

void TCurlSession::GlobalCleanup() { curl_global_cleanup(); }

TCurlSession::TCurlSession(TCurlProtocols protocols, long connectTimeoutMs, long totalTimeoutMs,
                           std::stop_token stop)
    : stop_(std::move(stop)) {
    InitCurlOnce();
    curl_ = curl_easy_init();
    if (!curl_)
        return;
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, protocols.Names);
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, protocols.Names);
#else
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS, protocols.Mask);
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS, protocols.Mask);
#endif
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L); // signals are no use in a thread
    curl_easy_setopt(curl_, CURLOPT_PROXY, "");    // straight to the server, as always
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Progress must be on, or libcurl never calls the transfer-info callback and a stop request
    // would go unseen.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, AbortWhenStopped);
    // The address of the member is kept by the handle, so it stays valid for the handle's whole
    // life; the session cannot be copied.
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &stop_);
}

TCurlSession::~TCurlSession() {
    if (curl_)
        curl_easy_cleanup(curl_);
}

CURLcode TCurlSession::Perform() {
    errorBuffer_[0] = '\0';
    return curl_easy_perform(curl_);
}

std::string TCurlSession::ErrorText(CURLcode code) const {
    return errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
}

} // namespace zt
