#pragma once

#include <curl/curl.h>

namespace ferrick::platform {

/// The libcurl functions the program's transfers call, handed out by the curl
/// module (CurlLibrary.h) so that only the module links libcurl. Each is the
/// libcurl function of the same name; curl's own headers still give the types
/// and constants. Calls through easySetopt and easyGetinfo skip curl's
/// compile-time type check: pass `long`, `curl_off_t`, pointers and callbacks
/// exactly as curl documents for each option.
struct CurlFunctions {
    CURL *(*easyInit)();
    CURLcode (*easySetopt)(CURL *handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL *handle);
    CURLcode (*easyGetinfo)(CURL *handle, CURLINFO info, ...);
    void (*easyCleanup)(CURL *handle);
    const char *(*easyStrerror)(CURLcode code);
    curl_slist *(*slistAppend)(curl_slist *list, const char *text);
    void (*slistFreeAll)(curl_slist *list);
    CURLM *(*multiInit)();
    CURLMcode (*multiAddHandle)(CURLM *multi, CURL *handle);
    CURLMcode (*multiRemoveHandle)(CURLM *multi, CURL *handle);
    CURLMcode (*multiPerform)(CURLM *multi, int *running);
    CURLMsg *(*multiInfoRead)(CURLM *multi, int *queued);
    CURLMcode (*multiPoll)(CURLM *multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int *ready);
    CURLMcode (*multiCleanup)(CURLM *multi);
};

} // namespace ferrick::platform

/// The curl module's file and entry (the accessor is CurlLibrary.h).
namespace ferrick::platform::CurlLibrary {

inline constexpr char moduleFileName[] = "ondrel-curl.so";
inline constexpr char entryName[] = "ondrel_curl_functions";

/// The module's entry: its table of functions, libcurl being set up
/// (curl_global_init) on the first call; null when that failed.
using Entry = const CurlFunctions *(*)();

} // namespace ferrick::platform::CurlLibrary
