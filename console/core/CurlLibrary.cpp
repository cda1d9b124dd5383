// libcurl, loaded at the first transfer instead of with the program. It brings some thirty
// libraries of its own (TLS, Kerberos, LDAP, SSH...), and loading and relocating them was over a
// tenth of the console's start-up, for an e-mail or an update check that may never come. These
// definitions stand for the libcurl functions the console calls and forward to the library's own.
// Threads: any; the library is loaded once, by the first call that needs it, and never unloaded.
#include <curl/curl.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace {

// The soname every libcurl since 7.16 has had.
constexpr char CurlLibraryName[] = "libcurl.so.4";

struct TCurlLibrary {
    decltype(&::curl_global_init) GlobalInit = nullptr;
    decltype(&::curl_global_cleanup) GlobalCleanup = nullptr;
    decltype(&::curl_easy_init) EasyInit = nullptr;
    decltype(&::curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&::curl_easy_perform) EasyPerform = nullptr;
    decltype(&::curl_easy_setopt) EasySetopt = nullptr;
    decltype(&::curl_easy_strerror) EasyStrerror = nullptr;
    decltype(&::curl_slist_append) SlistAppend = nullptr;
    decltype(&::curl_slist_free_all) SlistFreeAll = nullptr;
    decltype(&::curl_url) Url = nullptr;
    decltype(&::curl_url_cleanup) UrlCleanup = nullptr;
    decltype(&::curl_url_set) UrlSet = nullptr;
};

std::once_flag g_loadOnce;
std::atomic<const TCurlLibrary*> g_library{nullptr}; // set once, by the load that bound it

template <typename F>
bool Bind(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(handle, name));
    return function != nullptr;
}

void Load() {
    void* handle = ::dlopen(CurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return; // every call then fails as libcurl's own do when they cannot start
    static TCurlLibrary library;
    const bool bound = Bind(handle, "curl_global_init", library.GlobalInit) &&
                       Bind(handle, "curl_global_cleanup", library.GlobalCleanup) &&
                       Bind(handle, "curl_easy_init", library.EasyInit) &&
                       Bind(handle, "curl_easy_cleanup", library.EasyCleanup) &&
                       Bind(handle, "curl_easy_perform", library.EasyPerform) &&
                       Bind(handle, "curl_easy_setopt", library.EasySetopt) &&
                       Bind(handle, "curl_easy_strerror", library.EasyStrerror) &&
                       Bind(handle, "curl_slist_append", library.SlistAppend) &&
                       Bind(handle, "curl_slist_free_all", library.SlistFreeAll) &&
                       Bind(handle, "curl_url", library.Url) &&
                       Bind(handle, "curl_url_cleanup", library.UrlCleanup) &&
                       Bind(handle, "curl_url_set", library.UrlSet);
    if (bound)
        g_library.store(&library, std::memory_order_release);
}

const TCurlLibrary* Library() {
    std::call_once(g_loadOnce, Load);
    return g_library.load(std::memory_order_acquire);
}

// A clean-up never loads the library: whatever it frees was made through a loaded one.
const TCurlLibrary* LoadedLibrary() { return g_library.load(std::memory_order_acquire); }

} // namespace

// The names are in parentheses: curl.h makes curl_easy_setopt a macro that checks its argument.
extern "C" {

CURLcode(curl_global_init)(long flags) {
    const TCurlLibrary* library = Library();
    return library ? library->GlobalInit(flags) : CURLE_FAILED_INIT;
}

void(curl_global_cleanup)(void) {
    if (const TCurlLibrary* library = LoadedLibrary())
        library->GlobalCleanup();
}

CURL*(curl_easy_init)(void) {
    const TCurlLibrary* library = Library();
    return library ? library->EasyInit() : nullptr;
}

void(curl_easy_cleanup)(CURL* curl) {
    if (const TCurlLibrary* library = LoadedLibrary())
        library->EasyCleanup(curl);
}

CURLcode(curl_easy_perform)(CURL* curl) {
    const TCurlLibrary* library = Library();
    return library ? library->EasyPerform(curl) : CURLE_FAILED_INIT;
}

// Every option takes one argument whose type its number's range says, as libcurl reads it.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    const TCurlLibrary* library = Library();
    if (!library)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = library->EasySetopt(curl, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = library->EasySetopt(curl, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        code = library->EasySetopt(curl, option, va_arg(arguments, void (*)(void)));
    else if (option < CURLOPTTYPE_BLOB)
        code = library->EasySetopt(curl, option, va_arg(arguments, curl_off_t));
    else
        code = library->EasySetopt(curl, option, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

const char*(curl_easy_strerror)(CURLcode code) {
    const TCurlLibrary* library = Library();
    return library ? library->EasyStrerror(code) : "libcurl (libcurl.so.4) cannot be loaded";
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text) {
    const TCurlLibrary* library = Library();
    return library ? library->SlistAppend(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list) {
    if (const TCurlLibrary* library = LoadedLibrary())
        library->SlistFreeAll(list);
}

CURLU*(curl_url)(void) {
    const TCurlLibrary* library = Library();
    return library ? library->Url() : nullptr;
}

void(curl_url_cleanup)(CURLU* url) {
    if (const TCurlLibrary* library = LoadedLibrary())
        library->UrlCleanup(url);
}

CURLUcode(curl_url_set)(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
    const TCurlLibrary* library = Library();
    return library ? library->UrlSet(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

} // extern "C"
