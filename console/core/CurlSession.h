#pragma once
// TCurlSession: one libcurl easy handle set up the way every transfer of the console needs it.
// The process-wide curl_global_init runs once, with the first handle (libcurl is loaded then,
// CurlLibrary.cpp); time-outs are always set; signals stay off (transfers run in threads); no
// proxy is asked; only the named protocols are allowed, redirects included; and a stop request
// ends the transfer at once.
#include <curl/curl.h>

#include <memory>
#include <stop_token>
#include <string>

namespace zt {

struct TCurlProtocols {
    const char* Names; // as CURLOPT_PROTOCOLS_STR takes them: "http,https"
    long Mask;         // the same as CURLPROTO_ bits, for a libcurl older than 7.85
};

struct TCurlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurlList = std::unique_ptr<curl_slist, TCurlDeleter>;
using TCurlUrl = std::unique_ptr<CURLU, TCurlDeleter>;

class TCurlSession {
public:
    // A stop requested on stop ends a running transfer.
    TCurlSession(TCurlProtocols protocols, long connectTimeoutMs, long totalTimeoutMs,
                 std::stop_token stop);
    ~TCurlSession();
    TCurlSession(const TCurlSession&) = delete;
    TCurlSession& operator=(const TCurlSession&) = delete;

    // The process-wide set-up's end, after every transfer thread has been joined; nothing when
    // no transfer was ever made.
    static void GlobalCleanup();

    // False when libcurl could not make a handle; then nothing else may be called.
    explicit operator bool() const { return curl_ != nullptr; }
    // For the transfer's own options (URL, callbacks, mail envelope...).
    CURL* Handle() const { return curl_; }

    CURLcode Perform();
    // Why a transfer failed: libcurl's detailed message, else the text of its code.
    std::string ErrorText(CURLcode code) const;

private:
    CURL* curl_ = nullptr;
    std::stop_token stop_; // the progress callback's
    char errorBuffer_[CURL_ERROR_SIZE] = "";
};

} // namespace zt
